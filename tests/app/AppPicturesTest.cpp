// The built-in pictures: every one is in the program, at the size asked for,
// and is a real drawing (some opaque and some clear pixels).

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "app/AppPictures.h"
#include "tests/support/TestSupport.h"

namespace {

struct TAlphaCount {
  int Opaque = 0, Clear = 0;
};
// Walks every pixel and reads alpha from the top byte of its 32-bit value. A pixel can fall in
// neither count: alpha 128 is not 255 and not below 16, so it is left out of both.
TAlphaCount CountAlpha(const TWrenBitmap32& b) {
  TAlphaCount n;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const uint32_t a = b.Pixel(x, y) >> 24;
      n.Opaque += a == 255;
      n.Clear += a < 16;  // a filtered small dot leaves a faint trace in its corners
    }
  return n;
}

// A solid square fails because it has no clear pixel, and an empty one fails because it has no
// opaque pixel. ASSERT_NE returns early on a null image, so the size checks never read through
// null.
void ExpectDrawing(const TWrenImage32& img, int size) {
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->Width(), size);
  EXPECT_EQ(img->Height(), size);
  const TAlphaCount n = CountAlpha(*img);
  EXPECT_GT(n.Opaque, 0);
  EXPECT_GT(n.Clear, 0);
}

// Only string names that start with "APP_" are kept. Integer IDs are skipped because
// IS_INTRESOURCE names are numbers, not pointers to text.
std::set<std::wstring> PictureResourceNames(HMODULE module) {
  std::set<std::wstring> names;
  EnumResourceNamesW(
      module, MAKEINTRESOURCEW(10) /* RT_RCDATA */,
      [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) -> BOOL {
        // The set reaches the callback through the LONG_PTR parameter. Returning TRUE keeps the
        // enumeration going over every name of the type.
        if (!IS_INTRESOURCE(name) && wcsncmp(name, L"APP_", 4) == 0)
          reinterpret_cast<std::set<std::wstring>*>(param)->insert(name);
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&names));
  return names;
}

}  // namespace

// The expected side is the base size times the factor, rounded by lround, which rounds halves away
// from zero. For example, 84 at 1.25 gives 105, 20 at 1.75 gives 35, and Badge's 10 at 1.25 gives
// lround(12.5) = 13.
TEST(AppPicturesTest, EveryPictureAtEveryFactorHasItsSize) {
  const struct {
    TAppPicture Which;
    int Size;
  } pictures[] = {
      {TAppPicture::Feature1, 84},    {TAppPicture::Feature2, 84},    {TAppPicture::Feature3, 84},
      {TAppPicture::StatusStart, 48}, {TAppPicture::StatusFound, 48}, {TAppPicture::StatusClean, 48},
      {TAppPicture::Badge, 10},       {TAppPicture::MsgCaptionIcon, 16}, {TAppPicture::Product, 128},
      {TAppPicture::Share0, 20},      {TAppPicture::Share3, 20},      {TAppPicture::Share5, 20},
  };
  // The drawn factors, one between them (filtered from the 1.5 drawing) and one beyond 2.0.
  const double factors[] = {1.0, 1.5, 2.0, 1.25, 1.75, 2.5};
  for (const auto& p : pictures)
    for (double f : factors) {
      // The trace names the picture by its enum value and factor, so a failure deep in
      // ExpectDrawing still says which case broke.
      SCOPED_TRACE(testing::Message() << "picture " << static_cast<int>(p.Which) << " factor " << f);
      EXPECT_EQ(AppPictureSize(p.Which).cx, p.Size);
      ExpectDrawing(LoadAppPicture(p.Which, f), static_cast<int>(std::lround(p.Size * f)));
    }
}

// Each row image must draw at every list size. The sizes 40 and 80 are not multiples of 32, like
// some of the others are.
TEST(AppPicturesTest, RowImagesAtTheListSizes) {
  for (int index = 0; index < AppRowImageCount; ++index)
    for (int size : {32, 48, 64, 40, 80}) {
      SCOPED_TRACE(testing::Message() << "row image " << index << " at " << size);
      ExpectDrawing(LoadRowImage(index, size), size);
    }
  // An index one past the end, a negative index and a zero size each give null rather than an
  // image.
  EXPECT_EQ(LoadRowImage(AppRowImageCount, 32), nullptr);
  EXPECT_EQ(LoadRowImage(-1, 32), nullptr);
  EXPECT_EQ(LoadRowImage(0, 0), nullptr);
}

TEST(AppPicturesTest, PicturesBetweenDrawnFactorsAreFilteredNotPicked) {
  // Nearest-neighbour picking would only reuse the drawing's own pixel
  // values; a filter makes new in-between ones along the edges.
  const TWrenImage32 drawn = LoadAppPicture(TAppPicture::Product, 1.5);
  const TWrenImage32 scaled = LoadAppPicture(TAppPicture::Product, 1.25);
  ASSERT_NE(drawn, nullptr);
  ASSERT_NE(scaled, nullptr);
  // Every distinct pixel value of the 1.5 drawing is collected. Values of the 1.25 picture that
  // are not in that set are counted, and more than 50 of them is taken as proof of filtering.
  std::set<uint32_t> drawnValues, newValues;
  for (int y = 0; y < drawn->Height(); ++y)
    for (int x = 0; x < drawn->Width(); ++x) drawnValues.insert(drawn->Pixel(x, y));
  for (int y = 0; y < scaled->Height(); ++y)
    for (int x = 0; x < scaled->Width(); ++x)
      if (!drawnValues.count(scaled->Pixel(x, y))) newValues.insert(scaled->Pixel(x, y));
  EXPECT_GT(newValues.size(), 50u);
}

TEST(AppPicturesTest, TheProgramCarriesEveryPicture) {
  // GetModuleHandleW(nullptr) is the running test executable. Its picture names are the reference
  // set.
  const std::set<std::wstring> here = PictureResourceNames(GetModuleHandleW(nullptr));
  EXPECT_EQ(here.size(), 15u * 3 + 5 * 3);
  const std::wstring exe = PathFromExeDir(L"" TW_TIDEWELL_EXE);
  // The program is loaded as a data file and resource image, so its resources can be listed
  // without running its code. Its picture names must match the test executable's exactly.
  HMODULE program = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(PictureResourceNames(program), here);
  FreeLibrary(program);
}

// Icon pictures: icon files written here at each colour depth with an AND
// mask, and one PNG image, decoded directly and through the system's icon
// extraction; then cut and spoiled copies that must be refused without harm.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "base/IconBitmap.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr int N = 16;  // every fixture is 16 x 16

using TPixelFn = std::function<uint32_t(int x, int y)>;  // 0xAARRGGBB, or a palette index
using TMaskFn = std::function<bool(int x, int y)>;

// Packs channels into 0xAARRGGBB; callers keep each channel within 0..255, for instance x * 16 for
// x up to 15 gives at most 240.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }
// Palette entries carry no alpha here, so their colours are taken as fully opaque.
uint32_t PaletteArgb(const RGBQUAD& q) { return Argb(255, q.rgbRed, q.rgbGreen, q.rgbBlue); }

void PutBytes(std::vector<uint8_t>& out, const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  out.insert(out.end(), b, b + n);
}

// Bytes per row rounded up to a multiple of four: 1 bit gives 4, 8 bits 16, 24 bits 48, 32 bits
// 64.
size_t Stride(int bpp) { return ((size_t(N) * bpp + 31) / 32) * 4; }

// A BMP-style icon image: header (height doubled), palette, picture rows and
// AND mask rows, both bottom-up and padded to 32 bits.
std::vector<uint8_t> DibImage(int bpp, const std::vector<RGBQUAD>& palette, const TPixelFn& value, const TMaskFn& masked) {
  // biHeight counts picture and mask together, which is why it is twice N.
  BITMAPINFOHEADER h{};
  h.biSize = sizeof(h);
  h.biWidth = N;
  h.biHeight = 2 * N;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bpp);
  std::vector<uint8_t> out;
  PutBytes(out, &h, sizeof(h));
  // Only the 1- and 8-bit fixtures pass a palette; the others pass an empty one, so nothing is
  // written here.
  PutBytes(out, palette.data(), palette.size() * sizeof(RGBQUAD));
  // Rows go out from the bottom up, so y = N - 1 is written first.
  for (int y = N - 1; y >= 0; --y) {
    std::vector<uint8_t> row(Stride(bpp), 0);
    for (int x = 0; x < N; ++x) {
      const uint32_t v = value(x, y);
      switch (bpp) {
        // The leftmost pixel goes in the high bit of each byte.
        case 1: row[x / 8] |= static_cast<uint8_t>((v & 1) << (7 - x % 8)); break;
        case 8: row[x] = static_cast<uint8_t>(v); break;
        // 24-bit pixels are stored blue, green, red: the low byte of v first.
        case 24: row[x * 3] = v & 0xFF; row[x * 3 + 1] = (v >> 8) & 0xFF; row[x * 3 + 2] = (v >> 16) & 0xFF; break;
        // Copying the 32-bit value lays down blue, green, red, alpha on the little-endian machines
        // Windows runs on.
        case 32: std::memcpy(&row[x * 4], &v, 4); break;
      }
    }
    PutBytes(out, row.data(), row.size());
  }
  // The AND mask follows, one bit per pixel, set where the pixel is transparent, again bottom-up
  // with 4-byte rows.
  for (int y = N - 1; y >= 0; --y) {
    std::vector<uint8_t> row(Stride(1), 0);
    for (int x = 0; x < N; ++x)
      if (masked(x, y)) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    PutBytes(out, row.data(), row.size());
  }
  return out;
}

// The CRC-32 that ends each PNG chunk, computed bit by bit over the chunk type and data.
uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

// PNG lengths, dimensions and checksums are big-endian.
void PutBigEndian(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// The length covers only the data, while the CRC covers type and data, which is why they are
// joined in body first.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  PutBigEndian(out, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  PutBytes(out, body.data(), body.size());
  PutBigEndian(out, Crc32(body.data(), body.size()));
}

// An 8-bit RGBA PNG with its picture in one stored (uncompressed) deflate block.
std::vector<uint8_t> PngImage(const TPixelFn& argb) {
  // Each row is a filter byte and 16 RGBA pixels: 16 × (1 + 64) = 1040 bytes, which fits in a
  // single stored block.
  std::vector<uint8_t> raw;
  for (int y = 0; y < N; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < N; ++x) {
      const uint32_t v = argb(x, y);
      raw.insert(raw.end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), uint8_t(v >> 24)});
    }
  }
  // After the header bytes come the stored block's length and its one's complement, both
  // little-endian; 1040 gives low byte 0x10 and high byte 0x04.
  std::vector<uint8_t> z = {0x78, 0x01, 0x01, uint8_t(raw.size()), uint8_t(raw.size() >> 8),
                            uint8_t(~raw.size()), uint8_t(~raw.size() >> 8)};
  z.insert(z.end(), raw.begin(), raw.end());
  // The Adler-32 of the uncompressed data closes the zlib stream, big-endian.
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  PutBigEndian(z, (b << 16) | a);

  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> ihdr;
  PutBigEndian(ihdr, N);
  PutBigEndian(ihdr, N);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter method, no interlace
  PutChunk(out, "IHDR", ihdr);
  PutChunk(out, "IDAT", z);
  // IEND has no data, so it is 12 bytes: length, type and CRC; the cut test below leans on that
  // size.
  PutChunk(out, "IEND", {});
  return out;
}

// An icon file with one image.
std::vector<uint8_t> IconFile(const std::vector<uint8_t>& image, int bpp) {
  // Directory: reserved 0, type 1 and one image; the broken-header test spoils exactly these
  // words.
  const uint16_t dir[3] = {0, 1, 1};
  std::vector<uint8_t> out;
  PutBytes(out, dir, sizeof(dir));
  // Entry: width, height, palette size (2 for 1 bit, 16 for 4 bits, 0 from 8 bits up) and a
  // reserved byte.
  const uint8_t head[4] = {N, N, static_cast<uint8_t>(bpp < 8 ? 1 << bpp : 0), 0};
  const uint16_t planesBits[2] = {1, static_cast<uint16_t>(bpp)};
  // The image starts at 22: the 6-byte directory plus this 16-byte entry.
  const uint32_t sizeOffset[2] = {static_cast<uint32_t>(image.size()), 22};
  PutBytes(out, head, 4);
  PutBytes(out, planesBits, 4);
  PutBytes(out, sizeOffset, 8);
  PutBytes(out, image.data(), image.size());
  return out;
}

struct TIconFixture {
  const char* name;
  int bpp;
  bool png;
  std::vector<uint8_t> image;
  TPixelFn expected;  // 0xAARRGGBB; the colour counts only where alpha is not 0
  // The PNG fixture has bpp 32 as well, so its entry claims 32 bits either way.
  std::vector<uint8_t> File() const { return IconFile(image, png ? 32 : bpp); }
};

// The masked square: pixels with x and y below 4, top-left as the picture is seen.
bool TopLeftBlock(int x, int y) { return x < 4 && y < 4; }

std::vector<TIconFixture> Fixtures() {
  std::vector<TIconFixture> all;
  // For images whose transparency comes from the AND mask, the expected colour keeps its RGB but
  // loses its alpha inside the masked square.
  auto withMask = [](std::function<uint32_t(int, int)> colour) {
    return [colour](int x, int y) { return TopLeftBlock(x, y) ? colour(x, y) & 0x00FFFFFF : colour(x, y); };
  };
  {  // black and white: white in the top right quarter
    const std::vector<RGBQUAD> pal = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    auto index = [](int x, int y) -> uint32_t { return y < 8 && x >= 8 ? 1 : 0; };
    all.push_back({"1-bit black and white", 1, false, DibImage(1, pal, index, TopLeftBlock),
                   withMask([=](int x, int y) { return PaletteArgb(pal[index(x, y)]); })});
  }
  {  // two colours: red above, blue below
    const std::vector<RGBQUAD> pal = {{255, 0, 0, 0}, {0, 0, 255, 0}};
    auto index = [](int, int y) -> uint32_t { return y < 8 ? 1 : 0; };
    all.push_back({"1-bit colour", 1, false, DibImage(1, pal, index, TopLeftBlock),
                   withMask([=](int x, int y) { return PaletteArgb(pal[index(x, y)]); })});
  }
  {  // every palette entry used once
    std::vector<RGBQUAD> pal(256);
    // Blue, green and red vary with the index so that each entry has its own colour.
    for (int i = 0; i < 256; ++i) pal[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0};
    // 16 × 16 pixels use the indexes 0 to 255, each once.
    auto index = [](int x, int y) -> uint32_t { return y * N + x; };
    all.push_back({"8-bit", 8, false, DibImage(8, pal, index, TopLeftBlock),
                   withMask([=](int x, int y) { return PaletteArgb(pal[index(x, y)]); })});
  }
  {
    auto colour = [](int x, int y) { return Argb(255, x * 16, y * 16, 0x40); };
    all.push_back({"24-bit", 24, false, DibImage(24, {}, colour, TopLeftBlock), withMask(colour)});
  }
  {  // its own alpha: opaque on the left, a ramp on the right; the AND mask does not count
    // At x >= 8 alpha runs from 8 on the top row to 248 on the bottom, so none is 0 and every
    // colour is checked.
    auto colour = [](int x, int y) { return Argb(x < 8 ? 255 : y * 16 + 8, x * 16, y * 16, 0x40); };
    all.push_back({"32-bit", 32, false, DibImage(32, {}, colour, TopLeftBlock), colour});
  }
  {  // alpha by column, the first one fully transparent
    // x * 17 goes from 0 to 255, so column 0 is fully transparent and its colour is not compared.
    auto colour = [](int x, int y) { return Argb(x * 17, x * 16, y * 16, 0x80); };
    all.push_back({"PNG", 32, true, PngImage(colour), colour});
  }
  return all;
}

// Alpha may differ by up to alphaTolerance; RGB must match exactly wherever the wanted alpha is
// not 0. Only the first five wrong pixels are reported one by one, and the total is checked at the
// end.
void ExpectPicture(const TBitmap32& picture, const TPixelFn& expected, int alphaTolerance) {
  ASSERT_EQ(picture.Width, N);
  ASSERT_EQ(picture.Height, N);
  ASSERT_EQ(picture.Pixels.size(), size_t(N) * N);
  int wrong = 0;
  for (int y = 0; y < N; ++y) {
    for (int x = 0; x < N; ++x) {
      const uint32_t want = expected(x, y), got = picture.Pixel(x, y);
      const int wantAlpha = want >> 24, gotAlpha = got >> 24;
      const bool ok = std::abs(wantAlpha - gotAlpha) <= alphaTolerance &&
                      (wantAlpha == 0 || (want & 0xFFFFFF) == (got & 0xFFFFFF));
      if (!ok && ++wrong <= 5)
        ADD_FAILURE() << "pixel " << x << "," << y << ": want " << std::hex << want << " got " << got;
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(DecodeIconImage, DecodesEachDepthWithMaskAndPngWithItsOwnAlpha) {
  for (const TIconFixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    const std::vector<uint8_t> file = f.File();
    TBitmap32 picture;
    ASSERT_TRUE(DecodeIconImage(file.data(), file.size(), picture));
    ExpectPicture(picture, f.expected, 0);
  }
}

TEST(ExtractIconBitmap, ReadsIconFilesThroughTheSystem) {
  TTempDir dir;
  for (const TIconFixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    const std::wstring path = dir / (std::to_wstring(f.bpp) + (f.png ? L"-png" : L"-bmp") + L".ico");
    const std::vector<uint8_t> file = f.File();
    ASSERT_TRUE(WriteFileBytes(path, file.data(), file.size()));
    TBitmap32 picture;
    ASSERT_TRUE(ExtractIconBitmap(path, 0, N, picture));
    ExpectPicture(picture, f.expected, 0);
  }
  TBitmap32 picture;
  // A missing file and a text file must both fail rather than give a picture.
  EXPECT_FALSE(ExtractIconBitmap(dir / L"missing.ico", 0, N, picture));
  ASSERT_TRUE(WriteTextFile(dir / L"text.ico", "not an icon"));
  EXPECT_FALSE(ExtractIconBitmap(dir / L"text.ico", 0, N, picture));
  // Fixtures()[3] is the 24-bit one; a file with one image has no index 1.
  const std::vector<uint8_t> one = Fixtures()[3].File();
  ASSERT_TRUE(WriteFileBytes(dir / L"one.ico", one.data(), one.size()));
  EXPECT_FALSE(ExtractIconBitmap(dir / L"one.ico", 1, N, picture)) << "there is no second icon";
}

// Bytes placed right before a page that cannot be read: any read past the
// end stops the test program at once.
class TGuardedBytes {
public:
  // Reserves the data pages plus one, makes the last page no-access, and copies the bytes so that
  // they end exactly at it. For 5000 bytes: two data pages, the guard at offset 8192, data from
  // 3192. Empty input leaves FData at the guard itself, which a zero-size read must not touch.
  explicit TGuardedBytes(const std::vector<uint8_t>& bytes) {
    const size_t page = 4096, dataPages = (bytes.size() + page - 1) / page;
    FBase = static_cast<uint8_t*>(VirtualAlloc(nullptr, (dataPages + 1) * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old;
    VirtualProtect(FBase + dataPages * page, page, PAGE_NOACCESS, &old);
    FData = FBase + dataPages * page - bytes.size();
    if (!bytes.empty()) std::memcpy(FData, bytes.data(), bytes.size());
  }
  // Releasing the whole reservation frees the guard page too.
  ~TGuardedBytes() { VirtualFree(FBase, 0, MEM_RELEASE); }
  TGuardedBytes(const TGuardedBytes&) = delete;
  TGuardedBytes& operator=(const TGuardedBytes&) = delete;
  const uint8_t* Data() const { return FData; }

private:
  uint8_t* FBase = nullptr;
  uint8_t* FData = nullptr;
};

bool DecodeGuarded(const std::vector<uint8_t>& bytes) {
  TGuardedBytes guarded(bytes);
  TBitmap32 picture;
  // The size passed is the real one, so any read beyond it lands on the guard page.
  return DecodeIconImage(guarded.Data(), bytes.size(), picture);
}

TEST(DecodeIconImage, RefusesCutIconFilesWithoutReadingPastThem) {
  for (const TIconFixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    const std::vector<uint8_t> file = f.File();
    // Every prefix shorter than the whole file, from 0 bytes up, while the directory in it still
    // claims the full image size.
    for (size_t size = 0; size < file.size(); ++size)
      EXPECT_FALSE(DecodeGuarded({file.begin(), file.begin() + size})) << size << " bytes";
  }
}

// The directory agrees with the cut image: a picture cut short is refused; one
// that lost only (part of) its AND mask is shown without transparency.
TEST(DecodeIconImage, RefusesImagesCutInsideThePicture) {
  for (const TIconFixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    // Palette bytes as DibImage wrote them: 8 for 1 bit, 1024 for 8 bits, none for 24, 32 or PNG.
    const size_t paletteBytes = f.bpp <= 8 && !f.png ? (size_t(1) << f.bpp) * 4 : 0;
    // Where the picture rows end and the AND mask begins: for 24 bits, 40 + 48 × 16 = 808.
    const size_t pictureEnd = sizeof(BITMAPINFOHEADER) + paletteBytes + Stride(f.bpp) * N;
    for (size_t size = 0; size < f.image.size(); ++size) {
      const bool decoded = DecodeGuarded(IconFile({f.image.begin(), f.image.begin() + size}, f.bpp));
      if (f.png) {
        // Whether a PNG that lost only its end marker still decodes is the PNG reader's business.
        if (size < f.image.size() - 12) {
          EXPECT_FALSE(decoded) << size << " bytes";
        }
      } else {
        // A BMP image decodes exactly when all its picture rows are present, whether the mask is
        // whole or not.
        EXPECT_EQ(decoded, size >= pictureEnd) << size << " bytes";
      }
    }
  }
}

TEST(DecodeIconImage, RefusesBrokenHeaders) {
  const std::vector<uint8_t> good = Fixtures()[3].File();  // 24-bit
  // The bitmap header sits right after the 22 bytes of directory and entry.
  auto header = [](std::vector<uint8_t>& f) { return reinterpret_cast<BITMAPINFOHEADER*>(&f[22]); };
  struct TCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> spoil;
  };
  // Bytes 14-15 and 18-19 are the low halves of the entry's size and offset; setting them to 0xFF
  // pushes each past the end of the 872-byte image.
  const TCase cases[] = {
      {"reserved word set", [](auto& f) { f[0] = 1; }},
      {"cursor, not icon", [](auto& f) { f[2] = 2; }},
      {"no images", [](auto& f) { f[4] = 0; }},
      {"image offset past the end", [](auto& f) { f[18] = 0xFF; f[19] = 0xFF; }},
      {"image size past the end", [](auto& f) { f[14] = 0xFF; f[15] = 0xFF; }},
      {"header size 0", [&](auto& f) { header(f)->biSize = 0; }},
      {"header size past the image", [&](auto& f) { header(f)->biSize = 100000; }},
      {"16 bits per pixel", [&](auto& f) { header(f)->biBitCount = 16; }},
      {"width 0", [&](auto& f) { header(f)->biWidth = 0; }},
      {"negative height", [&](auto& f) { header(f)->biHeight = -2 * N; }},
      {"huge width", [&](auto& f) { header(f)->biWidth = 0x7FFFFFFF; }},
      {"compressed", [&](auto& f) { header(f)->biCompression = BI_BITFIELDS; }},
      {"PNG signature with junk", [](auto& f) { std::memcpy(&f[22], "\x89PNG\r\n\x1a\n", 8); }},
  };
  for (const TCase& c : cases) {
    std::vector<uint8_t> file = good;
    c.spoil(file);
    EXPECT_FALSE(DecodeGuarded(file)) << c.name;
  }
  TBitmap32 picture;
  // A null pointer with a nonzero size is refused.
  EXPECT_FALSE(DecodeIconImage(nullptr, 100, picture));
  // The unspoilt file decodes from a guarded copy, so the refusals above come from the spoiling
  // alone.
  EXPECT_TRUE(DecodeGuarded(good)) << "the unspoilt file decodes";
}

TEST(DecodeIconImage, SurvivesRandomHeadersAndData) {
  uint32_t seed = 12345;
  // A fixed-seed linear congruential generator, so every run sees the same 400 cases; the shift
  // drops the weakest low bits.
  auto next = [&seed] { return seed = seed * 1103515245 + 12345, seed >> 8; };
  const int depths[] = {1, 4, 8, 24, 32};
  for (int round = 0; round < 400; ++round) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof(h);
    // Width -4..75 and height -4..155 include zero, negative and odd sizes; biClrUsed is sometimes
    // up to 299, beyond any 8-bit palette.
    h.biWidth = static_cast<LONG>(next() % 80) - 4;
    h.biHeight = static_cast<LONG>(next() % 160) - 4;
    h.biBitCount = static_cast<WORD>(depths[next() % 5]);
    h.biClrUsed = next() % 3 == 0 ? next() % 300 : 0;
    std::vector<uint8_t> image(sizeof(h));
    std::memcpy(image.data(), &h, sizeof(h));
    // Up to 3999 random bytes follow the header as palette, picture and mask, so most lengths
    // disagree with what the header implies.
    const size_t extra = next() % 4000;
    for (size_t i = 0; i < extra; ++i) image.push_back(static_cast<uint8_t>(next()));
    TGuardedBytes guarded(IconFile(image, h.biBitCount));
    TBitmap32 picture;
    // image.size() + 22 is the whole icon file. A decode may succeed, but then the picture must
    // have a positive width and exactly width × height pixels.
    if (DecodeIconImage(guarded.Data(), image.size() + 22, picture)) {
      EXPECT_GT(picture.Width, 0);
      EXPECT_EQ(picture.Pixels.size(), size_t(picture.Width) * picture.Height);
    }
  }
}

}  // namespace

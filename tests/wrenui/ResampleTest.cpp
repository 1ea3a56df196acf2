// Filtered resizing of premultiplied pictures (pictures scaled once at load).

#include <gtest/gtest.h>

#include "wrenui/WrenBitmap.h"

namespace {
TWrenBitmap32 Filled(int w, int h, uint32_t argb) {
  TWrenBitmap32 b(w, h);
  b.Clear(argb);
  return b;
}
}  // namespace

TEST(ResampleTest, UniformPicturesStayUniformAtEverySize) {
  const uint32_t colour = 0x80402010;  // premultiplied, half alpha
  const TWrenBitmap32 src = Filled(126, 126, colour);
  for (int size : {126, 105, 63, 7, 1, 168, 200}) {
    SCOPED_TRACE(size);
    const TWrenImage32 out = WrenResample(src, size, size);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->Width(), size);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) ASSERT_EQ(out->Pixel(x, y), colour) << x << "," << y;
  }
}

TEST(ResampleTest, ReducingAveragesWhatEachPixelCovers) {
  // A one-pixel checkerboard of opaque white and clear halves to even grey at
  // half alpha (inside: at the border the edge pixels count twice).
  TWrenBitmap32 src(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) src.Row(y)[x] = (x + y) % 2 ? 0xFFFFFFFF : 0;
  const TWrenImage32 out = WrenResample(src, 4, 4);
  ASSERT_NE(out, nullptr);
  for (int y = 1; y < 3; ++y)
    for (int x = 1; x < 3; ++x) EXPECT_EQ(out->Pixel(x, y), 0x80808080u) << x << "," << y;
}

TEST(ResampleTest, EdgesGetInBetweenValuesThatStayPremultiplied) {
  // Opaque red on the left half, clear on the right, reduced from 4 to 3 across.
  TWrenBitmap32 src(4, 1);
  src.Row(0)[0] = src.Row(0)[1] = 0xFFFF0000;
  const TWrenImage32 out = WrenResample(src, 3, 1);
  ASSERT_NE(out, nullptr);
  const uint32_t left = out->Pixel(0, 0), middle = out->Pixel(1, 0), right = out->Pixel(2, 0);
  EXPECT_GT(left >> 24, middle >> 24);
  EXPECT_GT(middle >> 24, right >> 24);
  EXPECT_GT(middle >> 24, 0u);
  EXPECT_LT(middle >> 24, 255u);
  for (uint32_t p : {left, middle, right}) {
    const uint32_t a = p >> 24;
    EXPECT_LE((p >> 16) & 0xFF, a);
    EXPECT_EQ(p & 0xFFFF, 0u);  // no green or blue appears
  }
}

TEST(ResampleTest, NothingFromNothing) {
  TWrenBitmap32 empty;
  EXPECT_EQ(WrenResample(empty, 4, 4), nullptr);
  const TWrenBitmap32 src = Filled(4, 4, 0xFF000000);
  EXPECT_EQ(WrenResample(src, 0, 4), nullptr);
  EXPECT_EQ(WrenResample(src, 4, -1), nullptr);
}

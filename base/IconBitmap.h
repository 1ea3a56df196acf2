#pragma once
// Pictures of files' icons: extracted and decoded to 32-bit pixels, and the
// DIB section that holds such pixels for drawing.

#include <windows.h>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A 32-bit top-down BGRA picture with straight alpha.
struct TBitmap32 {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Pixels;  // 0xAARRGGBB, row by row from the top
  uint32_t Pixel(int x, int y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
};
bool ExtractIconBitmap(const std::wstring& file, int iconIndex, int size, TBitmap32& picture);
// A 32-bit top-down DIB section (dc may be null); its pixels at *bits. Null
// (and *bits null) when the system refuses it.
HBITMAP CreateTopDownDib32(HDC dc, int width, int height, void** bits);
// Decodes the first image of an icon file held in memory (BMP-style or PNG).
bool DecodeIconImage(const void* data, size_t size, TBitmap32& picture);

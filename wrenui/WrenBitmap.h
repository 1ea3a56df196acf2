#pragma once
// 32-bit premultiplied bitmaps (top-down DIB sections) and the pixel work on
// them that must be exact: nearest-neighbour stretching, state cells,
// nine-part stretching and source-over blending with a master alpha.

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Handles.h"
#include "wrenui/WrenTypes.h"

// Pixels are premultiplied BGRA in memory (0xAARRGGBB as a uint32_t).
class TWrenBitmap32 {
public:
  TWrenBitmap32() = default;
  TWrenBitmap32(int width, int height) { SetSize(width, height); }
  TWrenBitmap32(const TWrenBitmap32&) = delete;
  TWrenBitmap32& operator=(const TWrenBitmap32&) = delete;
  TWrenBitmap32(TWrenBitmap32&& o) noexcept { *this = std::move(o); }
  TWrenBitmap32& operator=(TWrenBitmap32&& o) noexcept {
    if (this == &o) return *this;
    FDC = std::move(o.FDC);
    FDib = std::move(o.FDib);
    FBits = std::exchange(o.FBits, nullptr);
    FWidth = std::exchange(o.FWidth, 0);
    FHeight = std::exchange(o.FHeight, 0);
    return *this;
  }

  // Makes a transparent bitmap of that size; false (and empty) when the
  // system refuses the memory or the size is not positive.
  bool SetSize(int width, int height);
  void Clear(uint32_t premultipliedArgb = 0);
  void ClearRect(const RECT& r, uint32_t premultipliedArgb = 0);
  bool Empty() const { return FBits == nullptr; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  uint32_t* Bits() const { return FBits; }
  uint32_t* Row(int y) const { return FBits + static_cast<size_t>(y) * FWidth; }
  uint32_t Pixel(int x, int y) const { return Row(y)[x]; }
  HBITMAP Handle() const { return static_cast<HBITMAP>(FDib.Get()); }
  // A memory DC with the bitmap selected, made on first use.
  HDC DC();

  // Loads a PNG (or any format the imaging component reads) from a file or
  // from memory, premultiplied once here. False and empty on any failure.
  bool LoadFromFile(const std::wstring& path);
  bool LoadFromMemory(const void* data, size_t size);
  // From an RCDATA resource of the module (nullptr = the program).
  bool LoadFromResource(HMODULE module, const wchar_t* name);

private:
  TUniqueGdiObject FDib;
  struct TDCTraits {
    using Handle = HDC;
    static Handle Invalid() noexcept { return nullptr; }
    static bool IsValid(Handle h) noexcept { return h != nullptr; }
    static void Close(Handle h) noexcept { ::DeleteDC(h); }
  };
  TUniqueHandle<TDCTraits> FDC;
  uint32_t* FBits = nullptr;
  int FWidth = 0, FHeight = 0;
};
using TWrenImage32 = std::shared_ptr<TWrenBitmap32>;

// Loads a shared image; nullptr when it cannot be read.
TWrenImage32 WrenLoadImage(const std::wstring& path);
TWrenImage32 WrenLoadImageResource(HMODULE module, const wchar_t* name);

// A new image of width x height from the whole of src, filtered (a tent
// that widens with the reduction, on premultiplied pixels), for pictures
// scaled once at load; nullptr when src is empty or a size is not positive.
TWrenImage32 WrenResample(const TWrenBitmap32& src, int width, int height);

// Premultiplied 0xAARRGGBB from a form colour and an alpha.
uint32_t WrenPremultiply(TWrenColor color, uint8_t alpha);

// One source rectangle drawn into one target rectangle.
struct TWrenPart {
  RECT Src;
  RECT Dst;
};

// The state cell: the state's ordinal, except that a disabled control uses
// cell 0 on strips of 3 cells or fewer and a selected one cell 2 (down) on
// strips of 4 cells or fewer. Never beyond the strip's last cell.
int WrenStateCell(TWrenUIBtnStatus state, int stateCount);
// The state of a control from its flags (disabled wins, then selected, down, over).
TWrenUIBtnStatus WrenControlState(bool enabled, bool selected, bool down, bool over);
// Cell `index` of a strip of `stateCount` equal cells side by side inside
// `strip`; an empty rectangle when the strip holds no whole cell.
RECT WrenStripCell(const RECT& strip, int stateCount, int index);
// How a cell of size cellW x cellH is stretched into target: nine parts for
// a valid split, three across for a horizontal-only split, else one part.
// Parts of no area are left out.
std::vector<TWrenPart> WrenStretchParts(int cellW, int cellH, const TWrenUIPadding& split, const RECT& target);

// Nearest-neighbour stretch of src's srcRect onto dst's dstRect, source-over
// with the master alpha, touching only pixels inside clip.
void WrenBlendStretch(TWrenBitmap32& dst, const RECT& dstRect, const RECT& clip, const TWrenBitmap32& src,
                      const RECT& srcRect, uint8_t alpha);
// A cell (in src coordinates) stretched to target by the split rules.
void WrenDrawCell(TWrenBitmap32& dst, const RECT& target, const RECT& clip, const TWrenBitmap32& src,
                  const RECT& cell, const TWrenUIPadding& split, uint8_t alpha);
// Source-over fill of a rectangle with a premultiplied colour.
void WrenFillBlend(TWrenBitmap32& dst, const RECT& r, const RECT& clip, uint32_t premultipliedArgb);

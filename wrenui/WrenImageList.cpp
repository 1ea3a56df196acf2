/*
 * Keeps a strip bitmap of equal cells and a store of named bitmaps of their own sizes, and draws
 * from either onto a canvas. AddImage rebuilds the strip wider by the new cells and names each
 * one, keeping Items and the strip's width in step. CellRect maps an item index to its cell, which
 * Draw copies into a destination rectangle, building a grey copy when disabled. The store is
 * searched by name with IndexOf and drawn at a point by DrawTo.
 */
#include "wrenui/WrenImageList.h"

#include <cmath>

int TWrenUIBMP32List::AddImage(const TWrenBitmap32& img) {
  // Rejects an empty image, an unset cell size, a width that is not a whole number of cells or a
  // height other than one cell: with 16x16 cells, a 48x16 image adds three items and a 40x16 one
  // returns -1.
  if (img.Empty() || ImgWidth <= 0 || ImgHeight <= 0 || img.Width() % ImgWidth != 0 || img.Height() != ImgHeight)
    return -1;
  const int added = img.Width() / ImgWidth;
  const int first = Count();
  // The strip grows as one row; copy the old cells and the new ones.
  TWrenBitmap32 next;
  // The combined strip is built apart and swapped in, so a failed allocation leaves the strip and
  // Items unchanged.
  if (!next.SetSize((first + added) * ImgWidth, ImgHeight)) return -1;
  for (int y = 0; y < ImgHeight; ++y) {
    if (!WorkBmp.Empty()) std::copy(WorkBmp.Row(y), WorkBmp.Row(y) + first * ImgWidth, next.Row(y));
    std::copy(img.Row(y), img.Row(y) + img.Width(), next.Row(y) + first * ImgWidth);
  }
  std::swap(WorkBmp, next);
  // Names count from 1 in strip order: three cells added after three existing ones become BMP_4,
  // BMP_5 and BMP_6.
  for (int i = 0; i < added; ++i) Items.push_back(TItem{L"BMP_" + std::to_wstring(first + i + 1)});
  return first;
}

RECT TWrenUIBMP32List::CellRect(int index) const {
  // An out-of-range index gives an empty rectangle, which Draw treats as nothing to draw.
  if (index < 0 || index >= Count()) return RECT{0, 0, 0, 0};
  return RECT{index * ImgWidth, 0, (index + 1) * ImgWidth, ImgHeight};
}

void TWrenUIBMP32List::Draw(TWrenCanvas& canvas, int index, const RECT& dst, bool enabled, uint8_t alpha) const {
  const RECT cell = CellRect(index);
  if (IsRectEmpty(&cell) || WorkBmp.Empty()) return;
  if (enabled) {
    canvas.DrawImage(WorkBmp, cell, dst, alpha);
    return;
  }
  // Greyed: the cell's luminance at half strength.
  TWrenBitmap32 grey(ImgWidth, ImgHeight);
  if (grey.Empty()) return;
  for (int y = 0; y < ImgHeight; ++y)
    for (int x = 0; x < ImgWidth; ++x) {
      const uint32_t p = WorkBmp.Pixel(cell.left + x, y);
      const uint32_t a = p >> 24;
      // The weights 77, 151 and 28 sum to 256, so the shift by 8 keeps l within 0..255; white
      // gives 255.
      const uint32_t l = (((p >> 16) & 0xFF) * 77 + ((p >> 8) & 0xFF) * 151 + (p & 0xFF) * 28) >> 8;
      grey.Row(y)[x] = (a << 24) | (l << 16) | (l << 8) | l;
    }
  // The grey copy is one cell in size and is drawn at half the given alpha: 255 becomes 127.
  canvas.DrawImage(grey, dst, static_cast<uint8_t>(alpha / 2));
}

TWrenUIBMP32Storage::TItem& TWrenUIBMP32Storage::Add(const std::wstring& name, TWrenImage32 bmp) {
  Images.push_back(TItem{name, std::move(bmp)});
  return Images.back();
}

int TWrenUIBMP32Storage::IndexOf(const std::wstring& name) const {
  for (size_t i = 0; i < Images.size(); ++i)
    if (Images[i].Name == name) return static_cast<int>(i);
  return -1;
}

void TWrenUIBMP32Storage::DrawTo(TWrenCanvas& canvas, int index, int x, int y, uint8_t alpha, bool scaled) const {
  if (index < 0 || index >= static_cast<int>(Images.size()) || !Images[index].Bmp || Images[index].Bmp->Empty()) return;
  const TWrenBitmap32& b = *Images[index].Bmp;
  // With scaled set, the size is multiplied by the canvas factor and rounded: a 20x10 image at
  // factor 1.5 fills 30x15.
  const double f = scaled ? canvas.DFactor() : 1.0;
  canvas.DrawImage(b, RECT{x, y, x + static_cast<int>(std::lround(b.Width() * f)),
                           y + static_cast<int>(std::lround(b.Height() * f))}, alpha);
}

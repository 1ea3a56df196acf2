#pragma once
// Image stores: a strip of equal cells with named items, and a store of
// separately sized named bitmaps.

#include <string>
#include <vector>

#include "wrenui/WrenCanvas.h"
#include "wrenui/WrenControl.h"

class TWrenUIBMP32List : public TWrenComponent {
public:
  using TWrenComponent::TWrenComponent;
  int ImgWidth = 16, ImgHeight = 16;
  // The strip: cells of ImgWidth x ImgHeight side by side (rows wrap).
  TWrenBitmap32 WorkBmp;
  struct TItem {
    std::wstring Name;
  };
  std::vector<TItem> Items;

  // Appends the cells of an image (its width a multiple of ImgWidth);
  // answers the index of the first new item, -1 when the image does not fit.
  int AddImage(const TWrenBitmap32& img);
  int Count() const { return static_cast<int>(Items.size()); }
  // Draws item `index` into dst; greyed when not enabled.
  void Draw(TWrenCanvas& canvas, int index, const RECT& dst, bool enabled = true, uint8_t alpha = 255) const;
  RECT CellRect(int index) const;
};

class TWrenUIBMP32Storage : public TWrenComponent {
public:
  using TWrenComponent::TWrenComponent;
  struct TItem {
    std::wstring Name;
    TWrenImage32 Bmp;
  };
  std::vector<TItem> Images;
  TItem& Add(const std::wstring& name, TWrenImage32 bmp);
  int IndexOf(const std::wstring& name) const;
  // Draws image `index` at (x, y) in its own size (scaled by the factor when asked).
  void DrawTo(TWrenCanvas& canvas, int index, int x, int y, uint8_t alpha = 255, bool scaled = false) const;
};

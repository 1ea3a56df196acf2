/*
 * Builds the built-in pictures from image resources named after the picture and the scale, and
 * keeps each result for the process in one map guarded by one mutex. A tinted request first gets
 * the stored picture, then builds and caches a new bitmap that paints the tint through the stored
 * alpha. The public functions only choose the scale from a DPI factor and, for drawing, centre one
 * cell of the picture in a rectangle.
 */
#include "wrenui/WrenPictures.h"

#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "wrenui/WrenCanvas.h"

namespace {
const wchar_t* const kNames[] = {
    L"CAPTION_CLOSE", L"CAPTION_MINIMIZE", L"CAPTION_MAXIMIZE", L"CAPTION_RESTORE", L"CAPTION_MENU", L"CAPTION_SKIN",
    L"CHECK", L"ARROW_DOWN", L"ARROW_UP", L"ARROW_RIGHT", L"KNOB",
    L"ICON_WARNING", L"ICON_ERROR", L"ICON_INFORMATION", L"ICON_CONFIRMATION"};

// Loaded once and kept for the process: a few kilobytes in all.
std::mutex Lock;
// Keyed by picture, scale and tint; stored pictures use WrenColorNone as the tint, and each
// distinct tint that is asked for adds an entry that stays.
std::map<std::tuple<int, int, TWrenColor>, TWrenImage32> Cache;

// The picture as stored; the lock is held.
TWrenImage32 LoadStored(int picture, int scale) {
  const auto key = std::make_tuple(picture, scale, WrenColorNone);
  if (auto it = Cache.find(key); it != Cache.end()) return it->second;
  const std::wstring name = L"WRENUI_" + std::wstring(kNames[picture]) + L"_" + std::to_wstring(scale);
  // The result is cached even when it is empty, so a missing resource is looked up only once per
  // picture and scale.
  return Cache[key] = WrenLoadImageResource(nullptr, name.c_str());
}

TWrenImage32 Load(TWrenPicture picture, int scale, TWrenColor tint) {
  // Out-of-range values return nullptr before the lock is taken; kNames is indexed by the enum
  // value, so both lists must stay in the same order.
  if (picture < 0 || picture >= static_cast<int>(std::size(kNames))) return nullptr;
  std::lock_guard<std::mutex> hold(Lock);
  const TWrenImage32 stored = LoadStored(picture, scale);
  if (tint == WrenColorNone || !stored) return stored;
  const auto key = std::make_tuple(static_cast<int>(picture), scale, tint);
  if (auto it = Cache.find(key); it != Cache.end()) return it->second;
  // The mask's alpha carries the shape; the colour is the control's.
  auto img = std::make_shared<TWrenBitmap32>(stored->Width(), stored->Height());
  for (int y = 0; y < stored->Height(); ++y)
    for (int x = 0; x < stored->Width(); ++x)
      img->Row(y)[x] = WrenPremultiply(tint, static_cast<uint8_t>(stored->Pixel(x, y) >> 24));
  return Cache[key] = img;
}
}  // namespace

int WrenPictureScale(double dfactor) {
  // Example: 1.25 gives 125 and so 150, 1.74 also gives 150, and 1.75 or more gives 200.
  const int pct = static_cast<int>(std::lround(dfactor * 100));
  if (pct < 125) return 100;
  if (pct < 175) return 150;
  return 200;
}

TWrenImage32 WrenPictureImage(TWrenPicture picture, double dfactor) {
  return Load(picture, WrenPictureScale(dfactor), WrenColorNone);
}

TWrenImage32 WrenPictureImage(TWrenPicture picture, double dfactor, TWrenColor tint) {
  return Load(picture, WrenPictureScale(dfactor), tint);
}

void WrenDrawPicture(TWrenCanvas& canvas, TWrenPicture picture, const RECT& r, TWrenColor tint, uint8_t alpha, int cell,
                     int cellCount) {
  const TWrenImage32 img = Load(picture, WrenPictureScale(canvas.DFactor()), tint);
  if (!img || cellCount <= 0) return;
  const RECT src = WrenStripCell(RECT{0, 0, img->Width(), img->Height()}, cellCount, cell);
  const int w = src.right - src.left, h = src.bottom - src.top;
  if (w <= 0 || h <= 0) return;
  // Centred at its own size with integer halving: a 16-pixel picture in a 30-pixel rectangle
  // starts 7 pixels in, and a picture larger than r overhangs it on both sides.
  const int x = r.left + (r.right - r.left - w) / 2, y = r.top + (r.bottom - r.top - h) / 2;
  canvas.DrawImage(*img, src, RECT{x, y, x + w, y + h}, alpha);
}

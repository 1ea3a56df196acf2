#pragma once
// What a control draws with: a view of the form's 32-bit buffer with the
// control's origin and clip. Coordinates are the control's own (0,0 = its
// top-left corner). Images are blended exactly (WrenBitmap); shapes and text
// go through GDI+ on the premultiplied buffer, so text keeps a correct alpha.

#include <windows.h>

#include <memory>
#include <string>

#include "wrenui/WrenBitmap.h"
#include "wrenui/WrenTypes.h"

namespace Gdiplus {
class Graphics;
}

// A font as forms describe it. The default face draws Latin and Chinese.
struct TWrenFont {
  std::wstring Name = L"Microsoft YaHei";
  double Size = 9.0;  // points at 96 dpi, scaled by the canvas's DPI factor
  bool Bold = false, Italic = false, Underline = false;
  TWrenColor Color = 0x000000;
  bool operator==(const TWrenFont&) const = default;
};

enum TWrenAlign { waLeft, waCenter, waRight };
enum TWrenVAlign { wvTop, wvCenter, wvBottom };

struct TWrenTextFormat {
  TWrenAlign Align = waLeft;
  TWrenVAlign VAlign = wvCenter;
  bool WordBreak = false;
  bool Ellipsis = false;
  // '&' marks the next character as the accelerator (underlined) when set.
  bool ShowAccelChar = false;
};

class TWrenCanvas {
public:
  // Draws into `target`; origin and clip in target coordinates.
  TWrenCanvas(TWrenBitmap32& target, POINT origin, const RECT& clip, double dfactor = 1.0);
  ~TWrenCanvas();
  TWrenCanvas(const TWrenCanvas&) = delete;
  TWrenCanvas& operator=(const TWrenCanvas&) = delete;

  // Moves the origin and narrows the clip (both in the current coordinates);
  // Restore undoes the last Push.
  void Push(POINT offset, const RECT& clip);
  void Pop();
  // The clip in the current coordinates.
  RECT ClipRect() const;
  double DFactor() const { return FDFactor; }
  TWrenBitmap32& Target() { return FTarget; }

  void FillRect(const RECT& r, TWrenColor color, uint8_t alpha = 255);
  // A filled rectangle, rounded when radius > 0; nothing for WrenColorNone.
  void FillRoundRect(const RECT& r, int radius, TWrenColor color, uint8_t alpha = 255);
  // A one-pixel (or wider) frame inside r, rounded when radius > 0.
  void FrameRoundRect(const RECT& r, int radius, TWrenColor color, uint8_t alpha = 255, int width = 1);
  void Line(int x1, int y1, int x2, int y2, TWrenColor color, uint8_t alpha = 255, int width = 1);
  void FillEllipse(const RECT& r, TWrenColor color, uint8_t alpha = 255);

  // The whole image, or a part of it, stretched (nearest neighbour) into dst.
  void DrawImage(const TWrenBitmap32& img, const RECT& dst, uint8_t alpha = 255);
  void DrawImage(const TWrenBitmap32& img, const RECT& src, const RECT& dst, uint8_t alpha = 255);
  // A cell of an image stretched by the split rules into dst.
  void DrawCell(const TWrenBitmap32& img, const RECT& cell, const TWrenUIPadding& split, const RECT& dst,
                uint8_t alpha = 255);

  void DrawText(const std::wstring& text, const RECT& r, const TWrenFont& font, const TWrenTextFormat& fmt = {},
                uint8_t alpha = 255);
  SIZE MeasureText(const std::wstring& text, const TWrenFont& font, int maxWidth = 0, bool wordBreak = false);

private:
  Gdiplus::Graphics& Graphics();
  RECT ToTarget(const RECT& r) const;

  TWrenBitmap32& FTarget;
  double FDFactor;
  struct TState {
    POINT Origin;
    RECT Clip;  // target coordinates
  };
  std::vector<TState> FStates;
  struct TGdi;
  std::unique_ptr<TGdi> FGdi;
};

// Text size without a canvas (layout before the first paint).
SIZE WrenMeasureText(const std::wstring& text, const TWrenFont& font, double dfactor, int maxWidth = 0,
                     bool wordBreak = false);
// Width of one line of text as drawn left-aligned, trailing spaces included
// (text boxes place their caret after them).
int WrenMeasureTextRun(const std::wstring& text, const TWrenFont& font, double dfactor);
// The text as one line of at most width pixels: cut with "…" when longer.
std::wstring WrenEllipsisText(const std::wstring& text, const TWrenFont& font, double dfactor, int width);
// Starts GDI+ once for the process; true when it is available.
bool WrenGdiplusReady();

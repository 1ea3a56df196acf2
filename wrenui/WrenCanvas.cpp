/*
 * Draws onto a TWrenBitmap32 in two ways: rectangles, images and cells go through the exact
 * blending routines of WrenBitmap, while rounded shapes, diagonal lines, ellipses and text go
 * through a GDI+ Graphics that wraps the same pixel memory. A TWrenCanvas keeps a stack of states,
 * each an origin and a clip in target coordinates. Callers pass coordinates relative to the
 * current origin, ToTarget moves them onto the bitmap, and every call clips to the top state; Push
 * must be matched by Pop. Fonts are cached, and measuring without a canvas uses a private 1 x 1
 * GDI+ surface.
 */
#include "wrenui/WrenCanvas.h"

#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

// Starts GDI+ on the first call, once and thread-safely through the static initializer, and
// reports whether it started.
bool WrenGdiplusReady() {
  // Started once and never shut down: windows may draw until the process ends.
  static const bool ready = [] {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
  }();
  return ready;
}

namespace {
Gdiplus::Color ToGdiColor(TWrenColor c, uint8_t alpha) {
  // GDI+ takes straight colour plus a separate alpha; it premultiplies itself when drawing into
  // the PARGB target.
  return Gdiplus::Color(alpha, WrenRed(c), WrenGreen(c), WrenBlue(c));
}

// GDI+ fonts are costly to make and the program uses a handful: keep them.
// Only the UI thread draws, so the cache needs no lock.
Gdiplus::Font& CachedFont(const TWrenFont& font, double dfactor) {
  using TKey = std::tuple<std::wstring, int, int, int>;
  static std::map<TKey, std::unique_ptr<Gdiplus::Font>> cache;
  const int style = (font.Bold ? Gdiplus::FontStyleBold : 0) | (font.Italic ? Gdiplus::FontStyleItalic : 0) |
                    (font.Underline ? Gdiplus::FontStyleUnderline : 0);
  // Size is keyed in hundredths of the scaled point size, with the factor floored at 0.5. Example:
  // 9 pt at factor 1.5 gives key 1350 and a 9 * 1.5 * 96 / 72 = 18 pixel font. The fourth key slot
  // is always 0.
  const int sizeKey = static_cast<int>(std::lround(font.Size * std::max(dfactor, 0.5) * 100));
  TKey key{font.Name, sizeKey, style, 0};
  auto it = cache.find(key);
  if (it != cache.end()) return *it->second;
  const float px = static_cast<float>(font.Size * std::max(dfactor, 0.5) * 96.0 / 72.0);
  auto made = std::make_unique<Gdiplus::Font>(font.Name.c_str(), px, style, Gdiplus::UnitPixel);
  // When the face cannot be made, Tahoma is used, still stored under the requested name, so the
  // failing face is not tried again.
  if (made->GetLastStatus() != Gdiplus::Ok) made = std::make_unique<Gdiplus::Font>(L"Tahoma", px, style, Gdiplus::UnitPixel);
  // Returned references stay valid: entries are never removed, and map nodes and their heap fonts
  // do not move.
  return *cache.emplace(key, std::move(made)).first->second;
}

void SetupFormat(Gdiplus::StringFormat& sf, const TWrenTextFormat& fmt) {
  static const Gdiplus::StringAlignment h[] = {Gdiplus::StringAlignmentNear, Gdiplus::StringAlignmentCenter,
                                               Gdiplus::StringAlignmentFar};
  // The alignment enums are used as indices, so their ordinals must run near, centre, far.
  sf.SetAlignment(h[fmt.Align]);
  sf.SetLineAlignment(h[fmt.VAlign]);
  int flags = 0;
  if (!fmt.WordBreak) flags |= Gdiplus::StringFormatFlagsNoWrap;
  // SetFormatFlags replaces the generic typographic format's flags rather than adding to them.
  sf.SetFormatFlags(flags);
  sf.SetTrimming(fmt.Ellipsis ? Gdiplus::StringTrimmingEllipsisCharacter : Gdiplus::StringTrimmingNone);
  sf.SetHotkeyPrefix(fmt.ShowAccelChar ? Gdiplus::HotkeyPrefixShow : Gdiplus::HotkeyPrefixNone);
}

SIZE Measure(Gdiplus::Graphics& g, const std::wstring& text, const TWrenFont& font, double dfactor, int maxWidth,
             bool wordBreak) {
  if (text.empty()) return SIZE{0, 0};
  Gdiplus::StringFormat sf(Gdiplus::StringFormat::GenericTypographic());
  TWrenTextFormat fmt;
  fmt.WordBreak = wordBreak;
  SetupFormat(sf, fmt);
  // Alignment is forced to near so the measured box starts at the layout's origin.
  sf.SetAlignment(Gdiplus::StringAlignmentNear);
  sf.SetLineAlignment(Gdiplus::StringAlignmentNear);
  // No width limit means a 100000-pixel layout, wide enough that nothing wraps; the height is
  // always that open. The box is rounded up to whole pixels.
  Gdiplus::RectF layout(0, 0, maxWidth > 0 ? static_cast<float>(maxWidth) : 100000.0f, 100000.0f);
  Gdiplus::RectF box;
  g.MeasureString(text.c_str(), static_cast<INT>(text.size()), &CachedFont(font, dfactor), layout, &sf, &box);
  return SIZE{static_cast<LONG>(std::ceil(box.Width)), static_cast<LONG>(std::ceil(box.Height))};
}

Gdiplus::Graphics& MeasureGraphics() {
  // Static 1 x 1 surface shared by every canvas-less measurement; the hint is set on each call to
  // match the hint used for drawing.
  static Gdiplus::Bitmap bmp(1, 1, PixelFormat32bppPARGB);
  static Gdiplus::Graphics g(&bmp);
  g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
  return g;
}

void AddRoundRect(Gdiplus::GraphicsPath& path, float l, float t, float w, float h, float radius) {
  // The corner diameter is capped by width and height so opposite arcs never overlap: radius 10 on
  // a 12-high rectangle gives 12-pixel arcs, a pill shape.
  const float d = std::min({radius * 2, w, h});
  path.AddArc(l, t, d, d, 180, 90);
  path.AddArc(l + w - d, t, d, d, 270, 90);
  path.AddArc(l + w - d, t + h - d, d, d, 0, 90);
  path.AddArc(l, t + h - d, d, d, 90, 90);
  path.CloseFigure();
}
}  // namespace

SIZE WrenMeasureText(const std::wstring& text, const TWrenFont& font, double dfactor, int maxWidth, bool wordBreak) {
  if (!WrenGdiplusReady()) return SIZE{0, 0};
  return Measure(MeasureGraphics(), text, font, dfactor, maxWidth, wordBreak);
}

int WrenMeasureTextRun(const std::wstring& text, const TWrenFont& font, double dfactor) {
  if (text.empty() || !WrenGdiplusReady()) return 0;
  Gdiplus::StringFormat sf(Gdiplus::StringFormat::GenericTypographic());
  // Trailing spaces are counted, unlike the default, so a run measures its full advance.
  sf.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
  Gdiplus::RectF box;
  MeasureGraphics().MeasureString(text.c_str(), static_cast<INT>(text.size()), &CachedFont(font, dfactor),
                                  Gdiplus::PointF(0, 0), &sf, &box);
  return static_cast<int>(std::lround(box.Width));
}

std::wstring WrenEllipsisText(const std::wstring& text, const TWrenFont& font, double dfactor, int width) {
  // The imaging library's own trimming is not there everywhere (Wine draws the
  // text cut off), so a line that does not fit is shortened here.
  if (width <= 0 || WrenMeasureTextRun(text, font, dfactor) <= width) return text;
  const std::wstring dots = L"\u2026";
  size_t lo = 0, hi = text.size();  // the longest prefix that fits with the dots is in [lo, hi]
  while (lo < hi) {
    // Upper midpoint, so the search still moves when lo and hi are adjacent. Each step measures
    // prefix plus ellipsis; lo ends as the longest prefix that fits, and 0 leaves the ellipsis
    // alone.
    const size_t mid = (lo + hi + 1) / 2;
    if (WrenMeasureTextRun(text.substr(0, mid) + dots, font, dfactor) <= width)
      lo = mid;
    else
      hi = mid - 1;
  }
  // Never split a surrogate pair.
  if (lo > 0 && IS_HIGH_SURROGATE(text[lo - 1])) --lo;
  return text.substr(0, lo) + dots;
}

struct TWrenCanvas::TGdi {
  // GDI+ objects behind a canvas, made only when a shape or text first needs them.
  std::unique_ptr<Gdiplus::Bitmap> Bmp;
  std::unique_ptr<Gdiplus::Graphics> G;
};

TWrenCanvas::TWrenCanvas(TWrenBitmap32& target, POINT origin, const RECT& clip, double dfactor)
    : FTarget(target), FDFactor(dfactor) {
  // The base clip is cut to the bitmap; no overlap gives an empty clip that blocks all drawing.
  RECT c;
  const RECT bounds{0, 0, target.Width(), target.Height()};
  if (!IntersectRect(&c, &clip, &bounds)) c = RECT{0, 0, 0, 0};
  FStates.push_back({origin, c});
}

TWrenCanvas::~TWrenCanvas() = default;

void TWrenCanvas::Push(POINT offset, const RECT& clip) {
  const TState& s = FStates.back();
  // The offset adds to the current origin, and clip is taken in the coordinates in force before
  // the push. The new clip is cut to the old one, so pushing can only shrink it.
  TState n{POINT{s.Origin.x + offset.x, s.Origin.y + offset.y}, ToTarget(clip)};
  if (!IntersectRect(&n.Clip, &n.Clip, &s.Clip)) n.Clip = RECT{0, 0, 0, 0};
  FStates.push_back(n);
}

void TWrenCanvas::Pop() {
  // The base state is never popped, so an extra Pop does nothing.
  if (FStates.size() > 1) FStates.pop_back();
}

RECT TWrenCanvas::ClipRect() const {
  RECT r = FStates.back().Clip;
  // Moves the current clip back into the caller's coordinates.
  OffsetRect(&r, -FStates.back().Origin.x, -FStates.back().Origin.y);
  return r;
}

RECT TWrenCanvas::ToTarget(const RECT& r) const {
  RECT t = r;
  OffsetRect(&t, FStates.back().Origin.x, FStates.back().Origin.y);
  return t;
}

Gdiplus::Graphics& TWrenCanvas::Graphics() {
  if (!FGdi) {
    WrenGdiplusReady();
    FGdi = std::make_unique<TGdi>();
    // The GDI+ bitmap writes straight into the target's pixels with the same stride and
    // premultiplied layout, so GDI+ drawing and the exact blending routines share one surface. The
    // target must keep its size and memory while this canvas lives.
    FGdi->Bmp = std::make_unique<Gdiplus::Bitmap>(FTarget.Width(), FTarget.Height(), FTarget.Width() * 4,
                                                  PixelFormat32bppPARGB, reinterpret_cast<BYTE*>(FTarget.Bits()));
    FGdi->G = std::make_unique<Gdiplus::Graphics>(FGdi->Bmp.get());
    FGdi->G->SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    FGdi->G->SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    FGdi->G->SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    FGdi->G->SetCompositingMode(Gdiplus::CompositingModeSourceOver);
  }
  // The clip is set on each call because Push and Pop may have changed the state since the
  // Graphics was last used.
  const RECT& c = FStates.back().Clip;
  FGdi->G->SetClip(Gdiplus::Rect(c.left, c.top, c.right - c.left, c.bottom - c.top));
  return *FGdi->G;
}

void TWrenCanvas::FillRect(const RECT& r, TWrenColor color, uint8_t alpha) {
  if (color == WrenColorNone || alpha == 0) return;
  // Exact, unantialiased fill through the bitmap routines, clipped to the current state.
  WrenFillBlend(FTarget, ToTarget(r), FStates.back().Clip, WrenPremultiply(color, alpha));
}

void TWrenCanvas::FillRoundRect(const RECT& r, int radius, TWrenColor color, uint8_t alpha) {
  if (color == WrenColorNone || alpha == 0 || r.right <= r.left || r.bottom <= r.top) return;
  // Without a radius the exact fill is used.
  if (radius <= 0) return FillRect(r, color, alpha);
  const RECT t = ToTarget(r);
  Gdiplus::GraphicsPath path;
  AddRoundRect(path, static_cast<float>(t.left), static_cast<float>(t.top), static_cast<float>(t.right - t.left),
               static_cast<float>(t.bottom - t.top), static_cast<float>(radius));
  Gdiplus::SolidBrush brush(ToGdiColor(color, alpha));
  Graphics().FillPath(&brush, &path);
}

void TWrenCanvas::FrameRoundRect(const RECT& r, int radius, TWrenColor color, uint8_t alpha, int width) {
  if (color == WrenColorNone || alpha == 0 || width <= 0 || r.right <= r.left || r.bottom <= r.top) return;
  if (radius <= 0) {
    // Four strips that do not overlap, full-width top and bottom with the sides between them, so
    // no pixel is blended twice.
    FillRect(RECT{r.left, r.top, r.right, r.top + width}, color, alpha);
    FillRect(RECT{r.left, r.bottom - width, r.right, r.bottom}, color, alpha);
    FillRect(RECT{r.left, r.top + width, r.left + width, r.bottom - width}, color, alpha);
    FillRect(RECT{r.right - width, r.top + width, r.right, r.bottom - width}, color, alpha);
    return;
  }
  const RECT t = ToTarget(r);
  // The path is inset by half the pen width so the stroke, centred on the path, stays inside r.
  const float half = width / 2.0f;
  Gdiplus::GraphicsPath path;
  AddRoundRect(path, t.left + half, t.top + half, t.right - t.left - width, t.bottom - t.top - width,
               static_cast<float>(radius));
  Gdiplus::Pen pen(ToGdiColor(color, alpha), static_cast<float>(width));
  Graphics().DrawPath(&pen, &path);
}

void TWrenCanvas::Line(int x1, int y1, int x2, int y2, TWrenColor color, uint8_t alpha, int width) {
  if (color == WrenColorNone || alpha == 0) return;
  if (y1 == y2 || x1 == x2) {  // crisp axis-aligned lines without antialiasing
    RECT r{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    // The rectangle runs from the smaller to the larger coordinate, end excluded, and is width
    // pixels thick toward the right or bottom.
    if (y1 == y2) r.bottom = r.top + width; else r.right = r.left + width;
    return FillRect(r, color, alpha);
  }
  const POINT o = FStates.back().Origin;
  Gdiplus::Pen pen(ToGdiColor(color, alpha), static_cast<float>(width));
  // Diagonal lines go through GDI+, with the origin added by hand.
  Graphics().DrawLine(&pen, static_cast<INT>(x1 + o.x), static_cast<INT>(y1 + o.y), static_cast<INT>(x2 + o.x), static_cast<INT>(y2 + o.y));
}

void TWrenCanvas::FillEllipse(const RECT& r, TWrenColor color, uint8_t alpha) {
  if (color == WrenColorNone || alpha == 0) return;
  const RECT t = ToTarget(r);
  Gdiplus::SolidBrush brush(ToGdiColor(color, alpha));
  Graphics().FillEllipse(&brush, Gdiplus::RectF(static_cast<float>(t.left), static_cast<float>(t.top),
                                                static_cast<float>(t.right - t.left), static_cast<float>(t.bottom - t.top)));
}

void TWrenCanvas::DrawImage(const TWrenBitmap32& img, const RECT& dst, uint8_t alpha) {
  DrawImage(img, RECT{0, 0, img.Width(), img.Height()}, dst, alpha);
}

void TWrenCanvas::DrawImage(const TWrenBitmap32& img, const RECT& src, const RECT& dst, uint8_t alpha) {
  // src is in image pixels; dst moves to target coordinates and is clipped by the current state.
  WrenBlendStretch(FTarget, ToTarget(dst), FStates.back().Clip, img, src, alpha);
}

void TWrenCanvas::DrawCell(const TWrenBitmap32& img, const RECT& cell, const TWrenUIPadding& split, const RECT& dst,
                           uint8_t alpha) {
  WrenDrawCell(FTarget, ToTarget(dst), FStates.back().Clip, img, cell, split, alpha);
}

void TWrenCanvas::DrawText(const std::wstring& text, const RECT& r, const TWrenFont& font, const TWrenTextFormat& fmt,
                           uint8_t alpha) {
  // GDI+ takes an empty layout box as "no bounds": an empty box draws nothing here.
  if (text.empty() || font.Color == WrenColorNone || alpha == 0 || FTarget.Empty() || r.right <= r.left ||
      r.bottom <= r.top)
    return;
  const RECT t = ToTarget(r);
  Gdiplus::StringFormat sf(Gdiplus::StringFormat::GenericTypographic());
  SetupFormat(sf, fmt);
  Gdiplus::SolidBrush brush(ToGdiColor(font.Color, alpha));
  Gdiplus::RectF layout(static_cast<float>(t.left), static_cast<float>(t.top), static_cast<float>(t.right - t.left),
                        static_cast<float>(t.bottom - t.top));
  // Single-line text with ellipsis is shortened here to the box width by WrenEllipsisText; GDI+'s
  // own trimming stays set as well.
  const std::wstring shown = fmt.Ellipsis && !fmt.WordBreak ? WrenEllipsisText(text, font, FDFactor, t.right - t.left)
                                                             : text;
  Graphics().DrawString(shown.c_str(), static_cast<INT>(shown.size()), &CachedFont(font, FDFactor), layout, &sf,
                        &brush);
}

SIZE TWrenCanvas::MeasureText(const std::wstring& text, const TWrenFont& font, int maxWidth, bool wordBreak) {
  // Measures with this canvas's Graphics and display factor, creating its GDI+ objects if needed.
  return Measure(Graphics(), text, font, FDFactor, maxWidth, wordBreak);
}

/*
 * Implements the behaviour and painting of the image button, the standard push button, the label
 * and the panel. Each control paints itself in DrawControl onto a TWrenCanvas in client
 * coordinates, with colours, images and fonts from its colour set, look and font set. TWrenButton
 * adds a checked state: SetChecked unchecks the other buttons of the same non-zero GroupIndex
 * under the same parent, Click turns a click into a toggle or a selection before the base Click
 * runs, and StateChanged reports status changes and repaints. TWrenStdButton maps its state plus
 * focus onto five background cells and presses on Enter and Space.
 */
#include "wrenui/WrenButton.h"

#include <algorithm>
#include <cmath>

#include "wrenui/WrenImageList.h"

TWrenButton::TWrenButton(TWrenComponent* owner, TWrenControl* parent) : TWrenUIGraphicControl(owner, parent) {
  ColorSet = TWrenBtnColorSet{0xE1E1E1, 0xF0E0CC, 0xE0C8A8, 0xEEEEEE, 0xE0C8A8};
}

void TWrenButton::SetChecked(bool checked) {
  // Returning on no change also bounds the recursion below: siblings are unchecked through
  // SetChecked(false), which never reaches the group loop again.
  if (checked == FChecked) return;
  FChecked = checked;
  // Only the parent's direct children that are TWrenButtons form the group; GroupIndex 0 means no
  // group.
  if (checked && GroupIndex != 0 && Parent()) {
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
      auto* other = dynamic_cast<TWrenButton*>(Parent()->Controls(i));
      if (other && other != this && other->GroupIndex == GroupIndex) other->SetChecked(false);
    }
  }
  // Selected depends on FChecked, so the state may have changed: this repaints and may fire
  // OnStatusChange.
  StateChanged();
}

void TWrenButton::Click() {
  // A check button toggles. A tab or grouped button only becomes checked on click, so clicking the
  // checked one keeps it checked, and OnSelect fires only when it changes. The base Click runs
  // last, so its handlers see the new state.
  if (ButtonCheck) {
    SetChecked(!FChecked);
  } else if (ButtonTab || GroupIndex != 0) {
    const bool was = FChecked;
    SetChecked(true);
    if (!was) WrenFire(OnSelect, this);
  }
  TWrenUIGraphicControl::Click();
}

void TWrenButton::StateChanged() {
  // OnStatusChange fires only when the computed state differs from the last one reported; the
  // repaint happens either way.
  const TWrenUIBtnStatus now = State();
  if (now != FLastStatus) {
    FLastStatus = now;
    WrenFire(OnStatusChange, this, now);
  }
  Invalidate();
}

void TWrenButton::LoadStyle() {
  TWrenUIGraphicControl::LoadStyle();
  // AutoFit takes the height from the first image available: the skin cell, then the style image,
  // then the control's own image. The width is left unchanged.
  if (!AutoFit) return;
  int h = 0;
  if (FStyleSkin && !FStyleSkin->Empty()) h = FStyleSkin->Rect.Height();
  else if (FStyleImg && !FStyleImg->Empty()) h = FStyleImg->Img->Height();
  else if (!ImgRes.Empty()) h = ImgRes.Img->Height();
  if (h <= 0) return;
  const double f = DFactor();
  // The image height is scaled only for factors above 1; at or below 1 it is used as is.
  if (f > 1) h = static_cast<int>(std::lround(h * f));
  SetBounds(Left(), Top(), Width(), h);
}

void TWrenButton::DrawContent(TWrenCanvas& canvas, const RECT& r, TWrenColor textColor) {
  const double f = DFactor();
  TWrenFont font = FontSet.Font;
  font.Color = textColor;
  // The glyph is drawn only for a valid index into an assigned image list, and the spacing only
  // applies when there is both a glyph and a caption.
  const bool glyph = ImageList && ImageIndex >= 0 && ImageIndex < ImageList->Count();
  const int gw = glyph ? static_cast<int>(std::lround(ImageList->ImgWidth * f)) : 0;
  const int gh = glyph ? static_cast<int>(std::lround(ImageList->ImgHeight * f)) : 0;
  const SIZE ts = canvas.MeasureText(Caption, font);
  const int space = glyph && !Caption.empty() ? static_cast<int>(std::lround(Spacing * f)) : 0;
  const int w = r.right - r.left, h = r.bottom - r.top;
  const bool across = Layout == wlGlphyLeft || Layout == wlGlphyRight;
  // Glyph and text are sized as one block, side by side for left/right layouts and stacked
  // otherwise, and the block is centred in r. Example: glyph 16, spacing 4 and text 50 in a
  // 100-wide r give a 70-wide block starting at r.left + 15.
  const int totalW = across ? gw + space + ts.cx : std::max<int>(gw, ts.cx);
  const int totalH = across ? std::max<int>(gh, ts.cy) : gh + space + ts.cy;
  int x = r.left + (w - totalW) / 2, y = r.top + (h - totalH) / 2;
  // A non-negative Margin pins the block to the side named by Layout instead; the final else
  // covers wlGlphyBottom.
  if (Margin >= 0) {
    const int m = static_cast<int>(std::lround(Margin * f));
    if (Layout == wlGlphyLeft) x = r.left + m;
    else if (Layout == wlGlphyRight) x = r.right - m - totalW;
    else if (Layout == wlGlphyTop) y = r.top + m;
    else y = r.bottom - m - totalH;
  }
  RECT g{}, t{};
  switch (Layout) {
    case wlGlphyLeft:
      g = RECT{x, r.top + (h - gh) / 2, x + gw, r.top + (h - gh) / 2 + gh};
      // For a left glyph the text box reaches at least r.right, leaving left-aligned text room to
      // the edge; the other layouts widen the text box by one pixel past the measured size.
      t = RECT{x + gw + space, r.top, std::max<int>(x + gw + space + ts.cx, r.right), r.bottom};
      break;
    case wlGlphyRight:
      t = RECT{x, r.top, x + ts.cx + 1, r.bottom};
      g = RECT{x + ts.cx + space, r.top + (h - gh) / 2, x + ts.cx + space + gw, r.top + (h - gh) / 2 + gh};
      break;
    case wlGlphyTop:
      g = RECT{r.left + (w - gw) / 2, y, r.left + (w - gw) / 2 + gw, y + gh};
      t = RECT{r.left, y + gh + space, r.right, y + gh + space + ts.cy + 1};
      break;
    case wlGlphyBottom:
      t = RECT{r.left, y, r.right, y + ts.cy + 1};
      g = RECT{r.left + (w - gw) / 2, y + ts.cy + space, r.left + (w - gw) / 2 + gw, y + ts.cy + space + gh};
      break;
  }
  if (glyph) ImageList->Draw(canvas, ImageIndex, g, EnabledInForm(), Alpha);
  if (Caption.empty()) return;
  TWrenTextFormat fmt;
  fmt.Align = across ? waLeft : waCenter;
  // Without a glyph the caption is centred in the whole of r, ignoring the block layout.
  if (!glyph) {
    fmt.Align = waCenter;
    t = r;
  }
  fmt.Ellipsis = true;
  fmt.ShowAccelChar = true;
  // The glow is the caption drawn in white at a third of the alpha, offset one pixel in each of
  // four directions, beneath the real text.
  if (TxtEffect) {
    TWrenFont glow = font;
    glow.Color = 0xFFFFFF;
    for (POINT o : {POINT{-1, 0}, POINT{1, 0}, POINT{0, -1}, POINT{0, 1}}) {
      RECT gr = t;
      OffsetRect(&gr, o.x, o.y);
      canvas.DrawText(Caption, gr, glow, fmt, static_cast<uint8_t>(Alpha / 3));
    }
  }
  canvas.DrawText(Caption, t, font, fmt, Alpha);
  // Set on every paint: the hint holds the caption only while its measured width exceeds r's
  // width, and is cleared otherwise.
  if (AutoHint) Hint = ts.cx > w ? Caption : std::wstring();
}

void TWrenButton::DrawControl(TWrenCanvas& canvas) {
  const TWrenUIBtnStatus state = State();
  // The background is drawn unshifted; only the content moves.
  DrawBackground(canvas, ClientRect(), ColorSet);
  RECT r = ClientRect();
  // With Reflect, a pressed button moves its glyph and text one pixel right and down.
  if (state == bsDown && Reflect) OffsetRect(&r, 1, 1);
  DrawContent(canvas, r, FontSet.ForState(state));
}

TWrenStdButton::TWrenStdButton(TWrenComponent* owner, TWrenControl* parent) : TWrenUIParentControl(owner, parent) {
  BorderColor = 0xADADAD;
  BorderActiveColor = 0xD77800;
  RoundValue = 3;
}

TWrenUIStdBtnStatus TWrenStdButton::StdStatus() const {
  // Disabled, down and over come before focus; selected and normal both fall to the default, where
  // focus decides.
  switch (State()) {
    case bsDisable: return bsStdDisable;
    case bsDown: return bsStdDown;
    case bsOver: return bsStdOver;
    default: return Focused() ? bsStdFocus : bsStdNormal;
  }
}

bool TWrenStdButton::KeyDown(WORD key, TWrenShiftState shift) {
  // Enter or Space without Ctrl or Alt presses the button, and true marks the key as handled;
  // Shift does not stop it.
  if ((key == VK_RETURN || key == VK_SPACE) && !(shift & (ssCtrl | ssAlt))) {
    Click();
    return true;
  }
  return false;
}

void TWrenStdButton::DrawControl(TWrenCanvas& canvas) {
  const TWrenUIStdBtnStatus s = StdStatus();
  // Five cells: normal, over, down, disabled, focused.
  const TWrenUIBtnStatus cell = s == bsStdFocus ? bsSelect : static_cast<TWrenUIBtnStatus>(s);
  TWrenLook look = Look(ColorSet);
  // When painting from colours, the focused state uses the normal colour.
  if (s == bsStdFocus) look.Colors.Select = ColorSet.Normal;
  WrenDrawBackground(canvas, ClientRect(), cell, look);
  TWrenFont font = FontSet.Font;
  // Text colour follows State(), not the standard status, so focus leaves it unchanged.
  font.Color = FontSet.ForState(State());
  TWrenTextFormat fmt;
  fmt.Align = waCenter;
  fmt.Ellipsis = true;
  fmt.ShowAccelChar = true;
  canvas.DrawText(Caption, ClientRect(), font, fmt, Alpha);
}

TWrenLabel::TWrenLabel(TWrenComponent* owner, TWrenControl* parent) : TWrenUIGraphicControl(owner, parent) {
  Transparent = true;
}

void TWrenLabel::SetCaption(const std::wstring& caption) {
  // Repaints only on an actual change.
  if (caption == FCaption) return;
  FCaption = caption;
  Invalidate();
}

void TWrenLabel::DrawControl(TWrenCanvas& canvas) {
  if (!Transparent) canvas.FillRoundRect(ClientRect(), RoundValue, Color, Alpha);
  const double f = DFactor();
  RECT r = ClientRect();
  // Margin is scaled and taken off both sides of the text area.
  const int m = static_cast<int>(std::lround(Margin * f));
  r.left += m;
  r.right -= m;
  if (Graph && !Graph->Empty()) {
    const int gw = static_cast<int>(std::lround(Graph->Width() * f)), gh = static_cast<int>(std::lround(Graph->Height() * f));
    // The picture is centred vertically on the control's full height, and the text starts 4 scaled
    // pixels to its right.
    const int gy = (Height() - gh) / 2;
    canvas.DrawImage(*Graph, RECT{r.left, gy, r.left + gw, gy + gh}, Alpha);
    r.left += gw + static_cast<int>(std::lround(4 * f));
  }
  TWrenTextFormat fmt;
  fmt.Align = Alignment;
  fmt.VAlign = Layout;
  fmt.WordBreak = WordBreak;
  fmt.ShowAccelChar = ShowAccelChar;
  // Ellipsis only for single-line text; wrapped text is not trimmed.
  fmt.Ellipsis = !WordBreak;
  TWrenFont font = Font;
  // A disabled label draws grey text whatever its font colour.
  if (!EnabledInForm()) font.Color = 0x808080;
  canvas.DrawText(FCaption, r, font, fmt, Alpha);
}

TWrenPanel::TWrenPanel(TWrenComponent* owner, TWrenControl* parent) : TWrenUIGraphicControl(owner, parent) {
  Color = 0xFFFFFF;
  BorderColor = 0xDDDDDD;
}

void TWrenPanel::DrawControl(TWrenCanvas& canvas) {
  const TWrenColor border = BorderColor;
  // The panel draws its border only on the sides of Borders.
  TWrenLook look = Look(TWrenBtnColorSet::All(Color));
  // The background is drawn without a frame; the panel adds its own borders per side below.
  look.BorderColor = WrenColorNone;
  const TWrenUIBtnStatus state = EnabledInForm() ? bsNormal : bsDisable;
  const TWrenBackSource src = WrenDrawBackground(canvas, ClientRect(), bsNormal, look);
  const TWrenColor b = state == bsDisable ? WrenDisabledBorder : border;
  // One-pixel borders are drawn only when the background was painted from colours (bkColors); a
  // disabled panel uses the disabled border colour.
  if (src == bkColors && b != WrenColorNone) {
    const int w = Width(), h = Height();
    if (Borders.Has(FbLeft)) canvas.FillRect(RECT{0, 0, 1, h}, b, Alpha);
    if (Borders.Has(FbTop)) canvas.FillRect(RECT{0, 0, w, 1}, b, Alpha);
    if (Borders.Has(FbRight)) canvas.FillRect(RECT{w - 1, 0, w, h}, b, Alpha);
    if (Borders.Has(FbBottom)) canvas.FillRect(RECT{0, h - 1, w, h}, b, Alpha);
  }
  if (!Caption.empty()) {
    TWrenTextFormat fmt;
    fmt.Align = waCenter;
    canvas.DrawText(Caption, ClientRect(), Font, fmt, Alpha);
  }
}

/*
 * Draws and drives a one-axis scroll bar over a TWrenScrollModel holding Max, PageSize and
 * Position. Program calls only update the model and redraw. User input goes through ScrollBy and
 * UserMove, which fire OnScroll only when the model reports a change. The thumb's offset and
 * length come from the model, given the track length and a scaled MinThumb.
 */
#include "wrenui/WrenScrollBar.h"

#include <algorithm>

TWrenScrollBar::TWrenScrollBar(TWrenComponent* owner, TWrenControl* parent, TWrenScrollKind kind)
    : TWrenUIGraphicControl(owner, parent), Kind(kind) {}

void TWrenScrollBar::SetRange(int max, int page) {
  max = std::max(0, max);
  page = std::max(0, page);
  // Negative values become 0, and an unchanged range returns without redrawing. Otherwise the
  // current position is passed through the model again under the new range.
  if (max == FModel.Max && page == FModel.PageSize) return;
  FModel.Max = max;
  FModel.PageSize = page;
  FModel.SetPosition(FModel.Position);
  Invalidate();
}

void TWrenScrollBar::SetPosition(int pos) {
  if (FModel.SetPosition(pos)) Invalidate();
}

void TWrenScrollBar::UserMove(int pos) {
  if (!FModel.SetPosition(pos)) return;
  Invalidate();
  WrenFire(OnScroll, this, FModel.Position);
}

void TWrenScrollBar::ScrollBy(int delta) { UserMove(FModel.Position + delta); }

RECT TWrenScrollBar::ThumbRect() const {
  const int minThumb = WrenScaled(MinThumb, DFactor());
  const int off = FModel.ThumbOffset(Track(), minThumb), len = FModel.ThumbLength(Track(), minThumb);
  return Kind == skVertical ? RECT{0, off, Width(), off + len} : RECT{off, 0, off + len, Height()};
}

void TWrenScrollBar::MouseDown(const TWrenMouseEvent& e) {
  TWrenUIGraphicControl::MouseDown(e);
  if (e.Button != mbLeft || !Scrollable()) return;
  const RECT thumb = ThumbRect();
  const int at = Along(e);
  const int start = Kind == skVertical ? thumb.top : thumb.left;
  const int end = Kind == skVertical ? thumb.bottom : thumb.right;
  if (at >= start && at < end) {
    FDragging = true;
    // MouseMove subtracts this grip, so the thumb keeps the pressed point under the pointer.
    FDragGrip = at - start;
    Invalidate();
  } else {
    // A press on the track pages toward the press.
    ScrollBy(at < start ? -std::max(1, FModel.PageSize) : std::max(1, FModel.PageSize));
  }
}

void TWrenScrollBar::MouseMove(const TWrenMouseEvent& e) {
  TWrenUIGraphicControl::MouseMove(e);
  if (!FDragging) return;
  UserMove(FModel.PositionFromThumb(Along(e) - FDragGrip, Track(), WrenScaled(MinThumb, DFactor())));
}

void TWrenScrollBar::MouseUp(const TWrenMouseEvent& e) {
  TWrenUIGraphicControl::MouseUp(e);
  if (FDragging) {
    FDragging = false;
    Invalidate();
  }
}

bool TWrenScrollBar::MouseWheel(int delta, TWrenShiftState, int, int) {
  if (!Scrollable()) return false;
  // A positive delta moves back. One notch (120) with LineStep 20 moves -60 at factor 1 and -90 at
  // factor 1.5.
  ScrollBy(-delta * 3 * WrenScaled(LineStep, DFactor()) / WHEEL_DELTA);
  return true;
}

void TWrenScrollBar::DrawControl(TWrenCanvas& canvas) {
  const RECT all = ClientRect();
  canvas.FillRect(all, BackColor, Alpha);
  if (!Scrollable()) return;
  TWrenUIBtnStatus state = bsNormal;
  // Disabled takes precedence over dragging, and dragging over hover.
  if (!EnabledInForm()) state = bsDisable;
  else if (FDragging) state = bsDown;
  else if (MouseInControl()) state = bsOver;
  RECT thumb = ThumbRect();
  TWrenLook look = Look(TWrenBtnColorSet::All(WrenColorNone));
  // With a skin or image set, the thumb is drawn from it, and the rounded thumb below is skipped.
  if ((look.Skin && !look.Skin->Empty()) || (look.ImgSet && !look.ImgSet->Empty())) {
    WrenDrawBackground(canvas, thumb, state, look);
    return;
  }
  // A slim rounded thumb, inset from the track's sides.
  const int inset = std::max(2, WrenScaled(3, DFactor()));
  if (Kind == skVertical) InflateRect(&thumb, -inset, -1);
  else InflateRect(&thumb, -1, -inset);
  const int thick = Kind == skVertical ? thumb.right - thumb.left : thumb.bottom - thumb.top;
  // A radius of half the thickness gives round ends; max keeps the radius from going negative when
  // the inset thumb has no thickness left.
  canvas.FillRoundRect(thumb, std::max(0, thick / 2), ThumbColor.ForState(state), Alpha);
}

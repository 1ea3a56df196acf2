#include "wrenui/WrenListBox.h"

#include <algorithm>

namespace {
constexpr int kScrollWidth = 12;  // at 96 dpi
}

TWrenListBox::TWrenListBox(TWrenComponent* owner, TWrenControl* parent)
    : TWrenUIParentControl(owner, parent), FScrollBar(new TWrenScrollBar(this, this, skVertical)) {
  TabStop = true;
  Color = 0xFFFFFF;
  BorderColor = 0xDCDCDC;
  FScrollBar->SetVisible(false);
  FScrollBar->OnScroll = [this](TWrenComponent*, int pos) { SetScrollY(pos); };
}

TWrenListBoxItem* TWrenListBox::AddItem(const std::wstring& caption) {
  FItems.push_back(std::make_unique<TWrenListBoxItem>());
  FItems.back()->Caption = caption;
  LayoutScrollBar();
  InvalidateItem(Count() - 1);
  return FItems.back().get();
}

void TWrenListBox::Clear() {
  FItems.clear();
  FItemIndex = FHot = FPressed = -1;
  FScrollY = 0;
  LayoutScrollBar();
  Invalidate();
}

void TWrenListBox::DeleteSelected() {
  if (FItemIndex < 0 || FItemIndex >= Count()) return;
  FItems.erase(FItems.begin() + FItemIndex);
  FItemIndex = std::min(FItemIndex, Count() - 1);
  FHot = FPressed = -1;
  LayoutScrollBar();
  Invalidate();
}

TWrenListBoxItem* TWrenListBox::Items(int index) const {
  return index >= 0 && index < Count() ? FItems[index].get() : nullptr;
}

TWrenLvGeometry TWrenListBox::Geometry() const {
  TWrenLvGeometry g;
  const int inset = BorderColor == WrenColorNone ? 0 : 1;
  g.Width = std::max(0, Width() - 2 * inset - (FScrollBar->Visible() ? FScrollBar->Width() : 0));
  g.Height = std::max(0, Height() - 2 * inset);
  g.HeadHeight = 0;
  g.ItemHeight = std::max(1, Px(ItemHeight));
  g.ScrollY = FScrollY;
  return g;
}

void TWrenListBox::LayoutScrollBar() {
  const int inset = BorderColor == WrenColorNone ? 0 : 1;
  FScrollBar->SetVisible(false);
  TWrenLvGeometry g = Geometry();
  if (g.MaxScrollY(Count()) > 0) {
    const int w = Px(kScrollWidth);
    FScrollBar->SetBounds(Width() - inset - w, inset, w, std::max(0, Height() - 2 * inset));
    FScrollBar->SetVisible(true);
    g = Geometry();
  }
  FScrollBar->SetRange(g.MaxScrollY(Count()), g.ViewHeight());
  FScrollY = g.ClampScrollY(FScrollY, Count());
  FScrollBar->SetPosition(FScrollY);
}

void TWrenListBox::SetBounds(int left, int top, int width, int height) {
  TWrenUIParentControl::SetBounds(left, top, width, height);
  LayoutScrollBar();
}

void TWrenListBox::ChangeScale(int m, int d) {
  TWrenUIParentControl::ChangeScale(m, d);
  if (d != 0) FScrollY = MulDiv(FScrollY, m, d);
  LayoutScrollBar();
}

void TWrenListBox::SetScrollY(int y) {
  y = Geometry().ClampScrollY(y, Count());
  if (y == FScrollY) return;
  FScrollY = y;
  FScrollBar->SetPosition(y);
  Invalidate();
}

int TWrenListBox::TopIndex() const { return Geometry().FirstVisibleRow(Count()); }

RECT TWrenListBox::ItemRect(int index) const {
  if (index < 0 || index >= Count()) return RECT{};
  const int inset = BorderColor == WrenColorNone ? 0 : 1;
  RECT r = Geometry().RowRect(index);
  OffsetRect(&r, inset, inset);
  return r;
}

int TWrenListBox::ItemAt(int x, int y) const {
  const int inset = BorderColor == WrenColorNone ? 0 : 1;
  const TWrenLvGeometry g = Geometry();
  return g.HitTest(x - inset, y - inset, Count(), {g.Width}).Row;
}

void TWrenListBox::MakeVisible(int index) {
  if (index < 0 || index >= Count()) return;
  const TWrenLvGeometry g = Geometry();
  const int top = index * g.ItemHeight;
  if (top < FScrollY) SetScrollY(top);
  else if (top + g.ItemHeight > FScrollY + g.ViewHeight()) SetScrollY(top + g.ItemHeight - g.ViewHeight());
}

void TWrenListBox::InvalidateItem(int index) {
  if (RECT r = ItemRect(index); r.bottom > r.top) InvalidateRect(r);
}

void TWrenListBox::SetItemIndex(int index) {
  if (index < -1 || index >= Count()) index = -1;
  if (index == FItemIndex) return;
  InvalidateItem(FItemIndex);
  FItemIndex = index;
  InvalidateItem(FItemIndex);
  MakeVisible(index);
}

void TWrenListBox::SetHotIndex(int index) {
  if (index == FHot) return;
  InvalidateItem(FHot);
  FHot = index;
  InvalidateItem(FHot);
}

void TWrenListBox::UserSelect(int index) {
  if (index < 0 || index >= Count() || index == FItemIndex) return;
  SetItemIndex(index);
  WrenFire(OnChange, this);
}

void TWrenListBox::MouseDown(const TWrenMouseEvent& e) {
  TWrenUIParentControl::MouseDown(e);
  if (TabStop) SetFocus();
  FPressed = e.Button == mbLeft ? ItemAt(e.X, e.Y) : -1;
  if (FPressed >= 0) UserSelect(FPressed);
}

void TWrenListBox::MouseMove(const TWrenMouseEvent& e) {
  TWrenUIParentControl::MouseMove(e);
  if (HotTrack) SetHotIndex(ItemAt(e.X, e.Y));
}

void TWrenListBox::MouseUp(const TWrenMouseEvent& e) {
  TWrenUIParentControl::MouseUp(e);
  const int at = ItemAt(e.X, e.Y);
  if (e.Button == mbLeft && at >= 0 && at == FPressed) WrenFire(OnItemClick, this, at);
  FPressed = -1;
}

void TWrenListBox::MouseLeave() {
  TWrenUIParentControl::MouseLeave();
  SetHotIndex(-1);
}

bool TWrenListBox::MouseWheel(int delta, TWrenShiftState, int, int) {
  const TWrenLvGeometry g = Geometry();
  if (g.MaxScrollY(Count()) == 0) return false;
  SetScrollY(FScrollY + g.WheelPixels(delta));
  return true;
}

bool TWrenListBox::KeyDown(WORD key, TWrenShiftState) {
  if (Count() == 0) return false;
  const TWrenLvGeometry g = Geometry();
  const int page = std::max(1, g.ViewHeight() / g.ItemHeight);
  switch (key) {
    case VK_UP: UserSelect(std::max(0, FItemIndex - 1)); return true;
    case VK_DOWN: UserSelect(std::min(Count() - 1, FItemIndex + 1)); return true;
    case VK_PRIOR: UserSelect(std::max(0, FItemIndex - page)); return true;
    case VK_NEXT: UserSelect(std::min(Count() - 1, FItemIndex + page)); return true;
    case VK_HOME: UserSelect(0); return true;
    case VK_END: UserSelect(Count() - 1); return true;
    default: return false;
  }
}

void TWrenListBox::DrawControl(TWrenCanvas& canvas) {
  DrawBackground(canvas);
  const int inset = BorderColor == WrenColorNone ? 0 : 1;
  const TWrenLvGeometry g = Geometry();
  if (Count() == 0 || g.ViewHeight() <= 0) return;
  RECT clip = canvas.ClipRect();
  OffsetRect(&clip, -inset, -inset);
  const int first = std::max(g.FirstVisibleRow(Count()), (std::max(0, int(clip.top)) + FScrollY) / g.ItemHeight);
  const int last = std::min(g.LastVisibleRow(Count()), (std::max(0, int(clip.bottom) - 1) + FScrollY) / g.ItemHeight);
  TWrenTextFormat fmt;
  fmt.Ellipsis = true;
  TWrenFont font = Font;
  if (!EnabledInForm()) font.Color = 0xA0A0A0;
  canvas.Push(POINT{inset, inset}, RECT{0, 0, g.Width, g.Height});
  for (int i = first; i <= last; ++i) {
    const RECT r = g.RowRect(i);
    const TWrenUIBtnStatus state = !EnabledInForm() ? bsDisable
                                   : i == FItemIndex ? bsSelect
                                   : i == FHot ? (i == FPressed ? bsDown : bsOver)
                                               : bsNormal;
    canvas.FillRect(r, ItemColor.ForState(state), Alpha);
    canvas.DrawText(FItems[i]->Caption, RECT{r.left + Px(TextMargin), r.top, r.right - Px(4), r.bottom}, font, fmt,
                    Alpha);
  }
  canvas.Pop();
}

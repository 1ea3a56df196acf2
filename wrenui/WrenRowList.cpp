/*
 * Base for row lists. It keeps the vertical offset FScrollY in content pixels, builds row geometry
 * from the sizes a kind supplies, and owns a vertical TWrenScrollBar that is shown only when the
 * rows overflow. The bar's OnScroll feeds SetScrollY, and SetScrollY moves the bar with its silent
 * SetPosition, so the two never call each other in a loop.
 */
#include "wrenui/WrenRowList.h"

#include <algorithm>

namespace {
constexpr int kScrollWidth = 12;  // at 96 dpi
}

TWrenRowList::TWrenRowList(TWrenComponent* owner, TWrenControl* parent)
    : TWrenUIParentControl(owner, parent), FScrollBar(new TWrenScrollBar(this, this, skVertical)) {
  TabStop = true;
  Color = 0xFFFFFF;
  BorderColor = 0xDCDCDC;
  FScrollBar->SetVisible(false);
  FScrollBar->OnScroll = [this](TWrenComponent*, int pos) { SetScrollY(pos); };
}

TWrenLvGeometry TWrenRowList::Geometry() const {
  TWrenLvGeometry g;
  // The inset is taken on both sides, and the bar's width only while the bar is visible.
  g.Width = std::max(0, Width() - 2 * Inset() - (FScrollBar->Visible() ? FScrollBar->Width() : 0));
  g.Height = std::max(0, Height() - 2 * Inset());
  g.HeadHeight = HeadHeightPx();
  g.ItemHeight = std::max(1, RowHeightPx());
  g.ScrollY = FScrollY;
  CompleteGeometry(g);
  return g;
}

void TWrenRowList::LayoutScrollBar() {
  const int inset = Inset(), rows = RowCount();
  // Measured first without the bar. When the rows overflow, the bar is placed below the header and
  // the geometry is measured again at the narrower width before the range is set.
  FScrollBar->SetVisible(false);
  TWrenLvGeometry g = Geometry();
  if (g.MaxScrollY(rows) > 0) {
    const int w = Px(kScrollWidth);
    FScrollBar->SetBounds(Width() - inset - w, inset + g.HeadHeight, w,
                          std::max(0, Height() - 2 * inset - g.HeadHeight));
    FScrollBar->SetVisible(true);
    g = Geometry();
  }
  FScrollBar->SetRange(g.MaxScrollY(rows), g.ViewHeight());
  const int clamped = g.ClampScrollY(FScrollY, rows);
  // A clamp, such as after rows are removed, repaints but does not call Scrolled.
  if (clamped != FScrollY) {
    FScrollY = clamped;
    Invalidate();
  }
  FScrollBar->SetPosition(FScrollY);
}

void TWrenRowList::SetScrollY(int y) {
  y = Geometry().ClampScrollY(y, RowCount());
  if (y == FScrollY) return;
  FScrollY = y;
  FScrollBar->SetPosition(y);
  Scrolled();
  Invalidate();
}

void TWrenRowList::SetBounds(int left, int top, int width, int height) {
  TWrenUIParentControl::SetBounds(left, top, width, height);
  LayoutScrollBar();
}

void TWrenRowList::ChangeScale(int m, int d) {
  TWrenUIParentControl::ChangeScale(m, d);
  // Keeps the same content at the top: with m 3 and d 2, an offset of 100 becomes 150.
  if (d != 0) FScrollY = MulDiv(FScrollY, m, d);
  LayoutScrollBar();
}

bool TWrenRowList::MouseWheel(int delta, TWrenShiftState, int, int) {
  const TWrenLvGeometry g = Geometry();
  // Returning false leaves the wheel unused when there is nothing to scroll.
  if (g.MaxScrollY(RowCount()) == 0) return false;
  SetScrollY(FScrollY + g.WheelPixels(delta));
  return true;
}

RECT TWrenRowList::RowRectOf(int row) const {
  if (row < 0 || row >= RowCount()) return RECT{};
  RECT r = Geometry().RowRect(row);
  OffsetRect(&r, Inset(), Inset());
  return r;
}

void TWrenRowList::InvalidateRow(int row) {
  if (RECT r = RowRectOf(row); r.bottom > r.top) InvalidateRect(r);
}

void TWrenRowList::MakeRowVisible(int row) {
  if (row < 0 || row >= RowCount()) return;
  const TWrenLvGeometry g = Geometry();
  const int top = g.ContentTop(row), height = g.RowHeight(row);
  if (top < FScrollY) SetScrollY(top);
  else if (top + height > FScrollY + g.ViewHeight()) SetScrollY(top + height - g.ViewHeight());
}

void TWrenRowList::RowsToPaint(const TWrenCanvas& canvas, int& first, int& last) const {
  const TWrenLvGeometry g = Geometry();
  const int rows = RowCount();
  first = 0;
  last = -1;
  if (rows == 0 || g.ViewHeight() <= 0) return;
  RECT clip = canvas.ClipRect();
  OffsetRect(&clip, -Inset(), -Inset());
  // The clip is moved inside the inset, the part over the header is dropped, and the rest becomes
  // content y, with clip.bottom - 1 as the last painted pixel. Example: header 24, clip 0 to 100
  // and offset 50 give 50 to 125.
  const int top = std::max(static_cast<int>(clip.top), g.HeadHeight) - g.HeadHeight + FScrollY;
  const int bottom = std::max(static_cast<int>(clip.bottom) - 1, g.HeadHeight) - g.HeadHeight + FScrollY;
  first = std::max(g.FirstVisibleRow(rows), g.RowAtContent(top));
  last = std::min(g.LastVisibleRow(rows), g.RowAtContent(bottom));
}

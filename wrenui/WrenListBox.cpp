/*
 * Implements a text list box on the row list base, which supplies geometry, scrolling and per-row
 * repainting. FItems owns the items; FItemIndex is the current row, FHot the row under the
 * pointer, FPressed the row a left press landed on and FAnchor the start of a Shift range. Mouse
 * and key input go through UserSelect or ClickSelect, which fire OnChange, while SetItemIndex does
 * not. DrawControl paints the rows RowsToPaint reports, each coloured by its state.
 */
#include "wrenui/WrenListBox.h"

#include <algorithm>

TWrenListBox::TWrenListBox(TWrenComponent* owner, TWrenControl* parent) : TWrenRowList(owner, parent) {}

TWrenListBoxItem* TWrenListBox::AddItem(const std::wstring& caption) {
  FItems.push_back(std::make_unique<TWrenListBoxItem>());
  FItems.back()->Caption = caption;
  // The scroll bar is laid out for the new count before only the new last row is repainted.
  LayoutScrollBar();
  InvalidateRow(Count() - 1);
  return FItems.back().get();
}

void TWrenListBox::Clear() {
  FItems.clear();
  FAnchor = -1;
  // No index can point at a row any more, so all return to -1 and scrolling returns to the top.
  FItemIndex = FHot = FPressed = -1;
  FScrollY = 0;
  LayoutScrollBar();
  Invalidate();
}

void TWrenListBox::DeleteSelected() {
  if (MultiSelect) {
    // Every row whose Selected flag is set goes; the remaining rows shift, so the current, anchor,
    // hot and pressed indices are all dropped.
    std::erase_if(FItems, [](const std::unique_ptr<TWrenListBoxItem>& item) { return item->Selected; });
    FItemIndex = FAnchor = -1;
    FHot = FPressed = -1;
    LayoutScrollBar();
    Invalidate();
    return;
  }
  if (FItemIndex < 0 || FItemIndex >= Count()) return;
  FItems.erase(FItems.begin() + FItemIndex);
  // The current index stays at the same position, now on the next item, or moves back to the new
  // last row; deleting the only row leaves -1.
  FItemIndex = std::min(FItemIndex, Count() - 1);
  FHot = FPressed = -1;
  LayoutScrollBar();
  Invalidate();
}

bool TWrenListBox::IsSelected(int index) const {
  if (index < 0 || index >= Count()) return false;
  // With MultiSelect the item's own flag counts; otherwise only the current index does and
  // Selected flags are ignored.
  return MultiSelect ? FItems[index]->Selected : index == FItemIndex;
}

TWrenListBoxItem* TWrenListBox::Items(int index) const {
  return index >= 0 && index < Count() ? FItems[index].get() : nullptr;
}

int TWrenListBox::TopIndex() const { return Geometry().FirstVisibleRow(Count()); }

RECT TWrenListBox::ItemRect(int index) const { return RowRectOf(index); }

int TWrenListBox::ItemAt(int x, int y) const {
  const TWrenLvGeometry g = Geometry();
  // Points are moved into the inner area and tested against one column as wide as the rows; off
  // the rows the result is -1.
  return g.HitTest(x - Inset(), y - Inset(), Count(), {g.Width}).Row;
}

void TWrenListBox::MakeVisible(int index) { MakeRowVisible(index); }

void TWrenListBox::SetItemIndex(int index) {
  // Any out-of-range index becomes -1, meaning no current row.
  if (index < -1 || index >= Count()) index = -1;
  if (index == FItemIndex) return;
  InvalidateRow(FItemIndex);
  FItemIndex = index;
  InvalidateRow(FItemIndex);
  MakeVisible(index);
}

void TWrenListBox::SetHotIndex(int index) {
  if (index == FHot) return;
  InvalidateRow(FHot);
  FHot = index;
  InvalidateRow(FHot);
}

void TWrenListBox::UserSelect(int index) {
  // A row that is already current does nothing and fires no OnChange; this is where keys at the
  // first or last row end, since they clamp to the current index.
  if (index < 0 || index >= Count() || index == FItemIndex) return;
  // Keys take the plain click path with no shift, collapsing the selection to one row; ClickSelect
  // fires OnChange itself.
  if (MultiSelect) {
    // Keys move a selection of one row.
    ClickSelect(index, 0);
    MakeVisible(index);
    return;
  }
  SetItemIndex(index);
  WrenFire(OnChange, this);
}

void TWrenListBox::MouseDown(const TWrenMouseEvent& e) {
  TWrenRowList::MouseDown(e);
  if (TabStop) SetFocus();
  // Only a left press records a row; any other button clears FPressed, so MouseUp fires no item
  // click.
  FPressed = e.Button == mbLeft ? ItemAt(e.X, e.Y) : -1;
  if (FPressed < 0) return;
  if (MultiSelect) ClickSelect(FPressed, e.Shift);
  else UserSelect(FPressed);
}

void TWrenListBox::ClickSelect(int index, TWrenShiftState shift) {
  // Ctrl flips one row and makes it the anchor, leaving every other row as it was.
  if (shift & ssCtrl) {
    FItems[index]->Selected = !FItems[index]->Selected;
    FAnchor = index;
  } else {
    // Shift with a valid anchor selects the range between it and the clicked row; otherwise the
    // range is the row alone. With anchor 2, Shift+click on 5 selects rows 2 to 5 and clears the
    // rest.
    const int from = (shift & ssShift) && FAnchor >= 0 && FAnchor < Count() ? FAnchor : index;
    for (int i = 0; i < Count(); ++i) FItems[i]->Selected = i >= std::min(from, index) && i <= std::max(from, index);
    // A Shift range keeps its anchor, so the next Shift+click measures from the same row.
    if (!(shift & ssShift)) FAnchor = index;
  }
  FItemIndex = index;
  // The whole control repaints because any number of rows may have changed.
  Invalidate();
  WrenFire(OnChange, this);
}

void TWrenListBox::MouseMove(const TWrenMouseEvent& e) {
  TWrenRowList::MouseMove(e);
  if (HotTrack) SetHotIndex(ItemAt(e.X, e.Y));
}

void TWrenListBox::MouseUp(const TWrenMouseEvent& e) {
  TWrenRowList::MouseUp(e);
  const int at = ItemAt(e.X, e.Y);
  // An item click needs the left button released over the same row it was pressed on.
  if (e.Button == mbLeft && at >= 0 && at == FPressed) WrenFire(OnItemClick, this, at);
  FPressed = -1;
}

void TWrenListBox::MouseLeave() {
  TWrenRowList::MouseLeave();
  SetHotIndex(-1);
}

bool TWrenListBox::KeyDown(WORD key, TWrenShiftState) {
  if (Count() == 0) return false;
  const TWrenLvGeometry g = Geometry();
  // Page size is the number of whole rows in view, at least one: a 200-pixel view of 24-pixel rows
  // gives 8.
  const int page = std::max(1, g.ViewHeight() / g.ItemHeight);
  switch (key) {
    // With no current row (-1), Up clamps to 0 and Down gives 0, so both select the first row.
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
  const TWrenLvGeometry g = Geometry();
  int first, last;
  RowsToPaint(canvas, first, last);
  if (last < first) return;
  TWrenTextFormat fmt;
  fmt.Ellipsis = true;
  TWrenFont font = Font;
  if (!EnabledInForm()) font.Color = WrenDisabledText;
  canvas.Push(POINT{Inset(), Inset()}, RECT{0, 0, g.Width, g.Height});
  for (int i = first; i <= last; ++i) {
    const RECT r = g.RowRect(i);
    // Disabled wins over selection and selection over hover; a hovered row that is also the
    // pressed one shows as down.
    const TWrenUIBtnStatus state = !EnabledInForm() ? bsDisable
                                   : IsSelected(i) ? bsSelect
                                   : i == FHot ? (i == FPressed ? bsDown : bsOver)
                                               : bsNormal;
    canvas.FillRect(r, ItemColor.ForState(state), Alpha);
    canvas.DrawText(FItems[i]->Caption, RECT{r.left + Px(TextMargin), r.top, r.right - Px(4), r.bottom}, font, fmt,
                    Alpha);
  }
  canvas.Pop();
}

/*
 * Implements a multi-column list view on the row list base, with a header, check boxes, image-list
 * icons, collapsible groups and in-place caption editing. FModel holds items, header columns and
 * groups, and maps them to display rows; group and item rows share one row index space, and
 * RowItem or RowGroup tells which kind a row is. CompleteGeometry adds the check-box size and,
 * when rows have their own heights, the model's row tops to the base geometry. Mouse and key
 * handlers hit-test that geometry, route selection through SelectRow and SetSelected and fire the
 * owner's events. DrawControl offers each row to the owner-draw events before drawing it itself.
 */
#include "wrenui/WrenListView.h"
#include "wrenui/WrenPictures.h"

#include <algorithm>
#include <utility>

#include "wrenui/WrenEdit.h"
#include "wrenui/WrenImageList.h"

namespace {
// Side of the drawn check box in 96-dpi pixels, used when no check image is set.
constexpr int kCheckSize = 14;
// Narrowest width, in 96-dpi pixels, a column can be dragged to.
constexpr int kMinColumn = 12;

// One cell of a strip of two states (off, on) drawn into box.
void DrawOnOffCell(TWrenCanvas& canvas, const TWrenImgSet& strip, bool on, const RECT& box, uint8_t alpha) {
  // A strip without a state count counts as one cell; 'on' takes cell 1 only when there are two or
  // more cells, else cell 0. A 28-wide strip of two states draws 'on' from x 14 to 28.
  const int cells = std::max(1, strip.StateCount);
  const int cw = strip.Img->Width() / cells;
  const int cell = std::min(cells - 1, on ? 1 : 0);
  canvas.DrawImage(*strip.Img, RECT{cell * cw, 0, cell * cw + cw, strip.Img->Height()}, box, alpha);
}
}  // namespace

// The box a caption is edited in: Enter keeps the text, Escape drops it,
// leaving the box keeps it.
class TWrenListView::TCaptionEditor : public TWrenEdit {
public:
  // The editor is a child of the list, created once in EditCaption and reused for later edits.
  explicit TCaptionEditor(TWrenListView* list) : TWrenEdit(list, list), FList(list) { Name = L"CaptionEditor"; }
  bool KeyDown(WORD key, TWrenShiftState shift) override {
    if (key == VK_RETURN || key == VK_ESCAPE) {
      FList->EndCaptionEdit(key == VK_RETURN);
      return true;
    }
    return TWrenEdit::KeyDown(key, shift);
  }
  void FocusChanged(bool focused) override {
    TWrenEdit::FocusChanged(focused);
    if (!focused) FList->EndCaptionEdit(true);
  }

private:
  TWrenListView* FList;
};

TWrenListView::TWrenListView(TWrenComponent* owner, TWrenControl* parent) : TWrenRowList(owner, parent) {
  // The model measures rows through MeasureRow, so group height, item height, item margin and
  // OnMeasureItem all feed its row tops.
  FModel.SetRowHeights(
      [this](const TWrenLvItem* item, const TWrenGroupItem* group) { return MeasureRow(item, group); });
}

int TWrenListView::MeasureRow(const TWrenLvItem* item, const TWrenGroupItem* group) {
  // Group rows take the group height; OnMeasureItem is not asked for them.
  if (group) return Px(GroupSetting.Height);
  int height = ItemHeight;
  // OnMeasureItem may change the height, still in 96-dpi units; the item margin is scaled and
  // added afterwards.
  if (item) WrenFire(OnMeasureItem, this, const_cast<TWrenLvItem*>(item), height);
  return Px(height) + Px(MarginSet.Item);
}

// Heights vary only when the owner measures items or groups exist; otherwise the geometry gets no
// table of row tops.
bool TWrenListView::OwnRowHeights() const { return OnMeasureItem || FModel.GroupCount() > 0; }

// ---- caption editing ----

TWrenEdit* TWrenListView::CaptionEditor() const { return FEditor; }

void TWrenListView::EditCaption(TWrenLvItem* item) {
  // An edit already in progress is committed before another starts.
  EndCaptionEdit(true);
  const int row = FModel.RowOf(item);
  if (row < 0) return;
  bool canEdit = true;
  WrenFire(OnBeforeRename, this, item, canEdit);
  // The owner may veto; the row is looked up again because the handler may have moved or removed
  // the item.
  if (!canEdit || FModel.RowOf(item) != row) return;
  MakeRowVisible(row);
  if (!FEditor) FEditor = new TCaptionEditor(this);
  FEditor->Font = CellFont(item, 0, true);
  FEditor->MarginSet.Left = 3;  // the text stays where the caption was drawn
  // The box covers the caption area of the first visible column, in control coordinates.
  const RECT r = CaptionRect(row);
  FEditor->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
  FEditor->SetText(item->Caption);
  FEditor->SetVisible(true);
  FEditItem = item;
  FEditor->SetFocus();
  FEditor->DoSelectAll();
}

void TWrenListView::EndCaptionEdit(bool commit) {
  if (!FEditItem) return;
  TWrenLvItem* item = FEditItem;
  FEditItem = nullptr;  // first: the box losing the focus below ends nothing more
  std::wstring caption = FEditor->Text();
  const bool hadFocus = FEditor->Focused();
  FEditor->SetVisible(false);
  // Focus returns to the list only when the box held it, so an edit ended by a focus loss does not
  // pull focus back.
  if (hadFocus) SetFocus();
  if (commit && caption != item->Caption) {
    bool accept = true;
    // OnItemRename sees the new text and may refuse it; the caption changes only if accepted and
    // the item is still in the model.
    WrenFire(OnItemRename, this, item, caption, accept);
    if (accept && FModel.RowOf(item) >= 0) item->Caption = caption;
  }
  // A removed item is not repainted.
  if (FModel.RowOf(item) >= 0) InvalidateItem(item);
}

void TWrenListView::Scrolled() {
  FHotRow = -1;  // found again at the pointer's next move
  // Scrolling commits any edit, since the box would no longer sit over its caption.
  EndCaptionEdit(true);
}

RECT TWrenListView::CaptionRect(int row) const {
  const TWrenLvGeometry g = Geometry();
  const std::vector<int> widths = Columns();
  int column = 0;
  while (column < static_cast<int>(widths.size()) && widths[column] == 0) ++column;
  if (column >= static_cast<int>(widths.size())) return RECT{0, 0, 0, 0};
  RECT r = g.CellRect(row, column, widths);
  // The box starts 3 pixels left of the text, matching the editor's left margin of 3 so the text
  // does not jump.
  r.left = FirstTextLeft(g, widths, row, r) - Px(3);
  OffsetRect(&r, Inset(), Inset());
  return r;
}

int TWrenListView::FirstTextLeft(const TWrenLvGeometry& g, const std::vector<int>& widths, int row,
                                 const RECT& cell) const {
  // Text starts a text margin in, or after the check box when shown, and moves right by the image
  // margin and icon width when the item has a valid image, as DrawRow places it.
  int x = cell.left + Px(MarginSet.Txt);
  if (ShowCheckBox) x = g.CheckRect(row, widths).right + Px(MarginSet.Txt);
  const TWrenLvItem* item = FModel.RowItem(row);
  if (ImageList && item && item->ImgIndex >= 0 && item->ImgIndex < ImageList->Count())
    x += Px(MarginSet.ImgList) + Px(ImageList->ImgWidth);
  return x;
}

// ---- items ----

TWrenLvItem* TWrenListView::AddItem(const std::wstring& caption, TWrenGroupItem* group) {
  TWrenLvItem* item = FModel.AddItem(caption, group);
  // Not ItemsChanged: that measures every row again, and filling a list of
  // 100,000 rows would measure them 100,000 times.
  LayoutScrollBar();
  Invalidate();
  return item;
}

TWrenLvHeadItem* TWrenListView::AddHeadItem(const std::wstring& caption, int width) {
  TWrenLvHeadItem* head = FModel.AddHeadItem(caption, width);
  // A new column changes the widths and can give the header its height, so every row is measured
  // again.
  ItemsChanged();
  return head;
}

TWrenGroupItem* TWrenListView::AddGroup(const std::wstring& caption) {
  TWrenGroupItem* group = FModel.AddGroup(caption);
  LayoutScrollBar();  // its row comes last, as an appended item's does
  Invalidate();
  return group;
}

void TWrenListView::DeleteGroup(int index) {
  // A selected group is forgotten before the model deletes it, so no pointer to it remains.
  if (FSelectedGroup && FSelectedGroup == FModel.Groups(index)) FSelectedGroup = nullptr;
  FModel.DeleteGroup(index);
  RowsMoved();
}

void TWrenListView::ClearGroups() {
  FSelectedGroup = nullptr;
  FModel.ClearGroups();
  RowsMoved();
}

void TWrenListView::SetGroupExpanded(TWrenGroupItem* group, bool expanded) {
  // Does nothing for a group not in the model or already in the requested state.
  if (FModel.RowOfGroup(group) < 0 || group->Expanded() == expanded) return;
  // An edit inside the group is committed before its rows disappear.
  if (FEditItem && FEditItem->Group() == group) EndCaptionEdit(true);
  group->SetExpanded(expanded);
  // Collapsing the group that holds the selected item moves the selection to the group's row,
  // since the item is no longer shown.
  if (!expanded && FSelected && FSelected->Group() == group) SelectGroup(group);
  RowsMoved();
}

void TWrenListView::RowsMoved() {
  // Rows under the pointer and the press are found again at the next event.
  FHotRow = FPressRow = FAnchorRow = -1;
  ItemsChanged();
}

RECT TWrenListView::ButtonRect(const TWrenLvGeometry& g, int row) const {
  // Without a button the rectangle is empty, which callers test with IsRectEmpty.
  if (!GroupSetting.ShowButton) return RECT{};
  const RECT r = g.RowRect(row);
  const int size = Px(GroupSetting.BtnSize), left = r.left + Px(GroupSetting.BtnLeft);
  // The button is centred vertically: a 30-pixel row and a 12-pixel button put its top 9 pixels
  // down.
  const int top = r.top + (r.bottom - r.top - size) / 2;
  return RECT{left, top, left + size, top + size};
}

RECT TWrenListView::GroupRect(const TWrenGroupItem* group) const { return RowRectOf(FModel.RowOfGroup(group)); }

RECT TWrenListView::GroupButtonRect(const TWrenGroupItem* group) const {
  const int row = FModel.RowOfGroup(group);
  if (row < 0) return RECT{};
  RECT r = ButtonRect(Geometry(), row);
  // ButtonRect is in inner coordinates; the inset moves it into the control's.
  if (!IsRectEmpty(&r)) OffsetRect(&r, Inset(), Inset());
  return r;
}

void TWrenListView::ToggleGroup(TWrenGroupItem* group) {
  bool allow = true;
  const bool expanding = !group->Expanded();
  // OnGroupExpand learns which way the toggle goes and may forbid it.
  WrenFire(OnGroupExpand, this, group, expanding, allow);
  if (allow) SetGroupExpanded(group, expanding);
}

void TWrenListView::ClearHeader() {
  // Clearing the header drops any edit without keeping its text.
  EndCaptionEdit(false);
  FModel.ClearHeader();
  FHotHead = -1;
  ItemsChanged();
}

void TWrenListView::Clear() {
  EndCaptionEdit(false);
  FModel.Clear();
  FSelected = nullptr;  // groups stay, and a selected group row with them
  FHotRow = FPressRow = FAnchorRow = -1;
  FScrollY = 0;
  ItemsChanged();
}

void TWrenListView::DeleteItem(int index) {
  TWrenLvItem* item = FModel.Items(index);
  if (!item) return;
  // An edit on the deleted item is dropped, not committed.
  if (item == FEditItem) EndCaptionEdit(false);
  if (item == FSelected) FSelected = nullptr;
  FModel.DeleteItem(index);
  FHotRow = FPressRow = FAnchorRow = -1;
  ItemsChanged();
}

void TWrenListView::ItemsChanged() {
  // Heights are measured again first, then the scroll range and painting follow from them.
  FModel.HeightsChanged();
  LayoutScrollBar();
  Invalidate();
}

// ---- geometry ----

int TWrenListView::HeadHeightPx() const {
  // A header with no columns takes no height, even when set visible.
  return HeadSetting.Visible && FModel.HeadCount() > 0 ? Px(HeadSetting.Height) : 0;
}

void TWrenListView::CompleteGeometry(TWrenLvGeometry& g) const {
  g.SplitWidth = Px(HeadSetting.SplitWidth);
  g.CheckLeft = Px(MarginSet.CheckBox);
  // With a check image the box is one cell of its strip: a 56-wide strip of 4 states gives 14
  // before scaling.
  g.CheckSize = !CheckImg.Empty() && CheckImg.StateCount > 0
                    ? Px(CheckImg.Img->Width() / CheckImg.StateCount)
                    : Px(kCheckSize);
  g.ShowCheckBox = ShowCheckBox;
  if (OwnRowHeights()) {
    const auto with = std::make_tuple(DFactor(), ItemHeight, MarginSet.Item, GroupSetting.Height,
                                      static_cast<bool>(OnMeasureItem));
    // Measured heights are reused until the factor, item height, item margin, group height or
    // presence of OnMeasureItem changes; any change measures every row again.
    if (with != FMeasuredWith) {
      FMeasuredWith = with;
      FModel.HeightsChanged();
    }
    // Rows of varying height are located through the model's table of row tops.
    g.Tops = &FModel.RowTops();
  }
}

std::vector<int> TWrenListView::Columns() const {
  const TWrenLvGeometry g = Geometry();
  // Without header columns the list has one column as wide as the rows.
  if (FModel.HeadCount() == 0) return {g.Width};
  return TWrenLvGeometry::ColumnWidths(FModel, g.Width, DFactor(), HeadSetting.AutoSize);
}

RECT TWrenListView::ItemRect(const TWrenLvItem* item) const { return RowRectOf(FModel.RowOf(item)); }

TWrenLvItem* TWrenListView::ItemAt(int x, int y) const {
  const int inset = Inset();
  const auto hit = Geometry().HitTest(x - inset, y - inset, FModel.RowCount(), Columns());
  // Group rows and empty space give null.
  return hit.Row >= 0 ? FModel.RowItem(hit.Row) : nullptr;
}

void TWrenListView::MakeVisible(TWrenLvItem* item) { MakeRowVisible(FModel.RowOf(item)); }

// ---- repainting ----

void TWrenListView::InvalidateItem(TWrenLvItem* item) {
  const RECT r = ItemRect(item);
  const int inset = Inset();
  // Only the part below the header is repainted, so an item scrolled under the header does not
  // paint over it.
  RECT rows{0, inset + Geometry().HeadHeight, Width(), Height()};
  RECT shown;
  // Nothing is repainted when the item's row is off screen or absent.
  if (IntersectRect(&shown, &r, &rows)) UpdateControlCanvas(shown);
}

void TWrenListView::SetHot(int row) {
  // Without HotTrack the hot row never changes, so no hover state is drawn.
  if (!HotTrack || row == FHotRow) return;
  InvalidateRow(FHotRow);
  FHotRow = row;
  InvalidateRow(FHotRow);
}

// ---- selection and checks ----

void TWrenListView::SetSelected(TWrenLvItem* item) {
  // An item not in the model is ignored; null clears the selection.
  if (item && FModel.RowOf(item) < 0) return;
  for (int i = 0; i < FModel.Count() && MultiSelect; ++i) {
    // Multi-selection is rare and short; clearing walks only when it is on.
    TWrenLvItem* it = FModel.Items(i);
    if (it->Selected && it != item) {
      it->Selected = false;
      InvalidateRow(FModel.RowOf(it));
    }
  }
  // In single mode only FSelected carries the flag, so clearing it is enough.
  if (FSelected && FSelected != item) {
    FSelected->Selected = false;
    InvalidateRow(FModel.RowOf(FSelected));
  }
  // Selecting an item, or nothing, also drops a selected group row.
  if (FSelectedGroup) InvalidateRow(FModel.RowOfGroup(std::exchange(FSelectedGroup, nullptr)));
  FSelected = item;
  if (item) {
    item->Selected = true;
    InvalidateRow(FModel.RowOf(item));
  }
}

void TWrenListView::SelectGroup(TWrenGroupItem* group) {
  // A group and items are never selected together: items are cleared first, then the group is
  // remembered.
  SetSelected(nullptr);
  FSelectedGroup = group;
  InvalidateRow(FModel.RowOfGroup(group));
}

void TWrenListView::SelectRow(int row, TWrenShiftState shift) {
  // A group row selects its group alone, whatever keys are held.
  if (TWrenGroupItem* group = FModel.RowGroup(row)) {
    SelectGroup(group);
    FAnchorRow = row;
    MakeRowVisible(row);
    return;
  }
  TWrenLvItem* item = FModel.RowItem(row);
  if (!item) return;
  // Ctrl toggles one item without touching the others; it becomes FSelected even when it was just
  // deselected.
  if (MultiSelect && (shift & ssCtrl)) {
    item->Selected = !item->Selected;
    if (FSelectedGroup) InvalidateRow(FModel.RowOfGroup(std::exchange(FSelectedGroup, nullptr)));
    FSelected = item;
    FAnchorRow = row;
    InvalidateRow(row);
  } else if (MultiSelect && (shift & ssShift) && FAnchorRow >= 0) {
    const int anchor = FAnchorRow;
    SetSelected(nullptr);
    for (int r = std::min(anchor, row); r <= std::max(anchor, row); ++r) {
      if (TWrenLvItem* it = FModel.RowItem(r)) it->Selected = true;  // group rows are not selected with items
      InvalidateRow(r);
    }
    FSelected = item;
    FAnchorRow = anchor;
  } else {
    // A plain click, or any click without MultiSelect, selects the one item and moves the anchor
    // here.
    SetSelected(item);
    FAnchorRow = row;
  }
  MakeVisible(item);
}

void TWrenListView::ToggleCheck(TWrenLvItem* item) {
  // The check flips and repaints before OnItemCheck, so the handler sees the new state.
  item->Checked = !item->Checked;
  InvalidateRow(FModel.RowOf(item));
  WrenFire(OnItemCheck, this, item);
}

// ---- input ----

std::wstring TWrenListView::HintAt(int x, int y) const {
  // Asked at every move of the pointer: a list without group buttons has nothing to look up.
  if (FModel.GroupCount() == 0 || !GroupSetting.ShowButton) return Hint;
  const int inset = Inset();
  const TWrenLvGeometry g = Geometry();
  const auto hit = g.HitTest(x - inset, y - inset, FModel.RowCount(), Columns());
  // Only a group row's button has its own hint; everywhere else the control's Hint applies.
  if (!hit.InHeader && hit.Row >= 0) {
    if (const TWrenGroupItem* group = FModel.RowGroup(hit.Row)) {
      const RECT button = ButtonRect(g, hit.Row);
      if (PtInRect(&button, POINT{x - inset, y - inset}))
        return group->Expanded() ? GroupSetting.BtnHintCollapse : GroupSetting.BtnHintExpand;
    }
  }
  return Hint;
}

void TWrenListView::MouseDown(const TWrenMouseEvent& e) {
  TWrenRowList::MouseDown(e);
  SetFocus();
  const int inset = Inset();
  const TWrenLvGeometry g = Geometry();
  const std::vector<int> widths = Columns();
  const auto hit = g.HitTest(e.X - inset, e.Y - inset, FModel.RowCount(), widths);
  // Press state is reset first, so a press on the header or empty space leaves no row for MouseUp
  // to act on.
  FPressRow = -1;
  FPressChecked = false;
  FPressOnSelected = false;
  if (hit.InHeader) {
    TWrenLvHeadItem* head = FModel.HeadItems(hit.Column);
    // A left press on a sizable column's divider starts a drag, remembering the pointer x and the
    // column's current pixel width.
    if (e.Button == mbLeft && hit.OnSplit && head && head->CanSize) {
      FSizingColumn = hit.Column;
      FSizingStart = e.X;
      FSizingWidth = widths[hit.Column];
    }
    return;
  }
  if (hit.Row < 0) return;
  if (TWrenGroupItem* group = FModel.RowGroup(hit.Row)) {
    // Group rows react to the left button, and to the right one only with RightSelect.
    if (e.Button != mbLeft && !(e.Button == mbRight && RightSelect)) return;
    const RECT button = ButtonRect(g, hit.Row);
    const POINT at{e.X - inset, e.Y - inset};
    if (e.Button == mbLeft && PtInRect(&button, at)) {
      ToggleGroup(group);  // rows move: no click follows on release
      return;
    }
    SelectRow(hit.Row, 0);
    // Only a left press arms the group click that MouseUp fires.
    if (e.Button == mbLeft) FPressRow = hit.Row;
    return;
  }
  if (e.Button == mbLeft) {
    // A press on the check box toggles it at once; FPressChecked stops MouseUp from also treating
    // it as an item click.
    if (hit.OnCheck) {
      ToggleCheck(FModel.RowItem(hit.Row));
      FPressChecked = true;
    }
    FPressRow = hit.Row;
    // A second, slow click on the caption of the selected item edits it.
    const RECT caption = CaptionRect(hit.Row);
    const POINT at{e.X, e.Y};
    // Editing is armed only when the item was already selected before this press, no Shift, Ctrl
    // or double click was involved and the press hit the caption; FSelected is read before
    // SelectRow changes it, and CaptionRect is already in control coordinates.
    FPressOnSelected = CaptionEdit && !hit.OnCheck && !(e.Shift & (ssShift | ssCtrl | ssDouble)) &&
                       FModel.RowItem(hit.Row) == FSelected && PtInRect(&caption, at);
    SelectRow(hit.Row, e.Shift);
  } else if (e.Button == mbRight && RightSelect) {
    SelectRow(hit.Row, 0);
  }
}

void TWrenListView::DblClick(const TWrenMouseEvent& e) {
  // A quick second press on a check box toggles it again, as a single press would.
  MouseDown(e);
}

void TWrenListView::MouseMove(const TWrenMouseEvent& e) {
  TWrenRowList::MouseMove(e);
  const int inset = Inset();
  if (FSizingColumn >= 0) {
    if (TWrenLvHeadItem* head = FModel.HeadItems(FSizingColumn)) {
      // The new width is the start width plus the drag distance, kept above the minimum and stored
      // in 96-dpi units: dragging 30 pixels right from 150 at factor 1.5 gives 180 / 1.5 = 120.
      const int px = std::max(Px(kMinColumn), FSizingWidth + e.X - FSizingStart);
      head->Width = static_cast<int>(px / DFactor() + 0.5);
      // A dragged column keeps its width instead of sizing automatically.
      head->AutoSize = false;
      Invalidate();
    }
    return;
  }
  const auto hit = Geometry().HitTest(e.X - inset, e.Y - inset, FModel.RowCount(), Columns());
  // The resize cursor shows over a header divider; elsewhere the cursor is cleared.
  Cursor = hit.InHeader && hit.OnSplit ? LoadCursorW(nullptr, IDC_SIZEWE) : nullptr;
  const int hotHead = hit.InHeader && !hit.OnSplit ? hit.Column : -1;
  if (hotHead != FHotHead) {
    FHotHead = hotHead;
    // Only the header band repaints when the hot column changes.
    InvalidateRect(RECT{0, 0, Width(), Geometry().HeadHeight + inset});
  }
  SetHot(hit.Row);
  // Moves over group rows or empty space fire no item event.
  if (TWrenLvItem* item = FModel.RowItem(hit.Row)) WrenFire(OnItemMouseMove, this, item, e.Shift, e.X, e.Y);
}

void TWrenListView::MouseUp(const TWrenMouseEvent& e) {
  TWrenRowList::MouseUp(e);
  const int inset = Inset();
  if (FSizingColumn >= 0) {
    // The release that ends a column drag is swallowed: no header or item click follows.
    FSizingColumn = -1;
    return;
  }
  const auto hit = Geometry().HitTest(e.X - inset, e.Y - inset, FModel.RowCount(), Columns());
  if (hit.InHeader && !hit.OnSplit && e.Button == mbLeft && hit.Column >= 0) {
    TWrenLvHeadItem* head = FModel.HeadItems(hit.Column);
    if (head && head->Enabled) {
      // A sortable column flips between up and down, and one with no sort yet becomes up; the rows
      // are not reordered here, the owner gets the column through OnColumnClick.
      if (head->CanSort) head->SortKind = head->SortKind == WSkUP ? WSkDown : WSkUP;
      Invalidate();
      WrenFire(OnColumnClick, this, hit.Column);
    }
    return;
  }
  if (hit.Row < 0) return;
  if (TWrenGroupItem* group = FModel.RowGroup(hit.Row)) {
    // A group click needs a left release on the row that was pressed.
    const bool clicked = e.Button == mbLeft && hit.Row == FPressRow;
    FPressRow = -1;
    if (clicked) WrenFire(OnGroupClick, this, group);
    return;
  }
  TWrenLvItem* item = FModel.RowItem(hit.Row);
  // OnItemMouseUP fires for any button before the click test.
  WrenFire(OnItemMouseUP, this, item, e.Shift, e.X, e.Y);
  // A press that toggled a check box does not also count as an item click.
  const bool clicked = e.Button == mbLeft && hit.Row == FPressRow && !FPressChecked;
  if (clicked) WrenFire(OnItemClick, this, item);
  // The row is checked again after OnItemClick, since the handler may have changed the rows;
  // editing starts only if the same item is still there.
  if (clicked && FPressOnSelected && FModel.RowItem(hit.Row) == item) EditCaption(item);
  FPressRow = -1;
  FPressOnSelected = false;
}

void TWrenListView::MouseLeave() {
  TWrenRowList::MouseLeave();
  SetHot(-1);
  if (FHotHead >= 0) {
    FHotHead = -1;
    InvalidateRect(RECT{0, 0, Width(), Geometry().HeadHeight + 1});
  }
}

bool TWrenListView::KeyDown(WORD key, TWrenShiftState shift) {
  const int rows = FModel.RowCount();
  // An empty list handles no keys.
  if (rows == 0) return false;
  const TWrenLvGeometry g = Geometry();
  const int page = std::max(1, g.ViewHeight() / g.ItemHeight);
  // Keys move from the selected item's row, or from the selected group's row.
  const int current = FSelected ? FModel.RowOf(FSelected) : FModel.RowOfGroup(FSelectedGroup);
  // With a group row selected, Enter, Left and Right expand or collapse it instead of moving.
  if (FSelectedGroup && (key == VK_RETURN || key == VK_LEFT || key == VK_RIGHT)) {
    // Left collapses, Right expands, Enter does the other.
    const bool expand = key == VK_RETURN ? !FSelectedGroup->Expanded() : key == VK_RIGHT;
    // The change goes through ToggleGroup, so OnGroupExpand can still veto it.
    if (expand != FSelectedGroup->Expanded()) ToggleGroup(FSelectedGroup);
    return true;
  }
  int to = -1;
  switch (key) {
    case VK_UP: to = std::max(0, current - 1); break;
    case VK_DOWN: to = std::min(rows - 1, current + 1); break;
    case VK_PRIOR: to = std::max(0, current - page); break;
    case VK_NEXT: to = std::min(rows - 1, current + page); break;
    case VK_HOME: to = 0; break;
    case VK_END: to = rows - 1; break;
    case VK_SPACE:
      // Space toggles the selected item's check when checks are shown, and counts as handled
      // whenever an item is selected.
      if (ShowCheckBox && FSelected) ToggleCheck(FSelected);
      return FSelected != nullptr;
    case VK_F2:
      if (!CaptionEdit || !FSelected) return false;
      EditCaption(FSelected);
      return true;
    default: return false;
  }
  // Only Shift is passed on, so keys can extend a range but never toggle with Ctrl.
  SelectRow(to, shift & ssShift);
  return true;
}

// ---- drawing ----

void TWrenListView::DrawCheck(TWrenCanvas& canvas, const RECT& box, bool checked, bool enabled) {
  // A check image replaces the drawn box and shows the same whether the list is enabled or not.
  if (!CheckImg.Empty()) {
    DrawOnOffCell(canvas, CheckImg, checked, box, Alpha);
    return;
  }
  const TWrenColor accent = enabled ? ColorSet.Check : WrenDisabledBorder;
  // The corner radius is at least one pixel at any scale.
  const int radius = std::max(1, Px(2));
  if (checked) {
    canvas.FillRoundRect(box, radius, accent, Alpha);
    WrenDrawPicture(canvas, wpCheck, box, 0xFFFFFF, Alpha);
  } else {
    canvas.FillRoundRect(box, radius, 0xFFFFFF, Alpha);
    canvas.FrameRoundRect(box, radius, enabled ? 0xA0A0A0 : WrenDisabledBorder, Alpha);
  }
}

void TWrenListView::DrawHeader(TWrenCanvas& canvas, const TWrenLvGeometry& g, const std::vector<int>& widths) {
  // The bar fills the clip that DrawControl pushed for the header band.
  const RECT bar = canvas.ClipRect();
  canvas.FillRect(bar, ColorSet.Header.Normal, Alpha);
  TWrenTextFormat fmt;
  fmt.Ellipsis = true;
  // left sums every column's width, hidden ones included, so each cell starts after all earlier
  // columns.
  for (int i = 0, left = 0; i < static_cast<int>(widths.size()); left += widths[i], ++i) {
    const TWrenLvHeadItem* head = FModel.HeadItems(i);
    if (!head || widths[i] == 0) continue;
    const RECT cell{left, 0, left + widths[i], g.HeadHeight};
    // A hot column shows as down while the mouse button is held.
    TWrenUIBtnStatus state = !head->Enabled || !EnabledInForm() ? bsDisable
                             : i == FHotHead ? (MouseIsDown() ? bsDown : bsOver)
                                             : bsNormal;
    if (OnHeadOwnerDraw) {
      bool handled = false;
      WrenFire(OnHeadOwnerDraw, canvas, i, const_cast<TWrenLvHeadItem*>(head), cell, state, handled);
      // A handled owner draw skips everything else for that cell, its divider line included.
      if (handled) continue;
    }
    if (!HeadImg.Empty()) WrenDrawStateImage(canvas, cell, HeadImg, state, Alpha);
    else if (state != bsNormal) canvas.FillRect(cell, ColorSet.Header.ForState(state), Alpha);
    RECT text{cell.left + Px(MarginSet.Head), cell.top, cell.right - Px(4), cell.bottom};
    if (head->SortKind != WSkNone) {
      // A small arrow at the right of the cell: up or down.
      const int cx = cell.right - Px(12);
      WrenDrawPicture(canvas, head->SortKind == WSkUP ? wpArrowUp : wpArrowDown,
                      RECT{cx - Px(8), cell.top, cx + Px(8), cell.bottom}, ColorSet.Arrow, Alpha);
      // The arrow's 16 pixels come off the text area, so the caption's ellipsis stops before it.
      text.right -= Px(16);
    }
    TWrenFont font = HeadSetting.Font;
    if (state == bsDisable) font.Color = WrenDisabledText;
    // Clipping to the cell keeps a long caption inside its column.
    canvas.Push(POINT{0, 0}, cell);
    canvas.DrawText(head->Caption, text, font, fmt, Alpha);
    canvas.Pop();
    canvas.Line(cell.right - 1, cell.top + Px(6), cell.right - 1, cell.bottom - Px(6), ColorSet.Line, Alpha);
  }
  canvas.Line(bar.left, g.HeadHeight - 1, bar.right, g.HeadHeight - 1, ColorSet.Line, Alpha);
}

TWrenUIBtnStatus TWrenListView::RowState(int row) const {
  const TWrenLvItem* item = FModel.RowItem(row);
  // Item rows use their own Selected flag, so several can show selected at once; a group row shows
  // selected only when it is FSelectedGroup.
  const bool selected = item ? item->Selected : FSelectedGroup && FModel.RowGroup(row) == FSelectedGroup;
  return !EnabledInForm() ? bsDisable
         : selected ? bsSelect
         : row == FHotRow ? (row == FPressRow && MouseIsDown() ? bsDown : bsOver)
                          : bsNormal;
}

TWrenFont TWrenListView::CellFont(TWrenLvItem* item, int column, bool enabled) {
  TWrenFont font = Font;
  WrenFire(OnItemFont, this, item, column, font);
  if (!enabled) font.Color = WrenDisabledText;  // a disabled list stays grey whatever the owner chose
  return font;
}

void TWrenListView::DrawRow(TWrenCanvas& canvas, const TWrenLvGeometry& g, const std::vector<int>& widths, int row) {
  TWrenLvItem* item = FModel.RowItem(row);
  const RECT rect = g.RowRect(row);
  const TWrenUIBtnStatus state = RowState(row);
  // An item state image replaces the state fill; without one, normal rows get no fill.
  if (!ItemImg.Empty()) WrenDrawStateImage(canvas, rect, ItemImg, state, Alpha);
  else if (state != bsNormal) canvas.FillRect(rect, ColorSet.Item.ForState(state), Alpha);
  canvas.Line(rect.left, rect.bottom - 1, rect.right, rect.bottom - 1, ColorSet.Line, Alpha);

  const int inset = Inset();
  TWrenTextFormat fmt;
  fmt.Ellipsis = true;
  fmt.WordBreak = CaptionWordBreak;
  // The check box and icon go only into the first visible column.
  bool first = true;
  for (int i = 0; i < static_cast<int>(widths.size()); ++i) {
    if (widths[i] == 0) continue;
    const RECT cell = g.CellRect(row, i, widths);
    int x = cell.left + Px(MarginSet.Txt);
    if (first) {
      if (ShowCheckBox) {
        const RECT box = g.CheckRect(row, widths);
        DrawCheck(canvas, box, item->Checked, state != bsDisable);
        x = box.right + Px(MarginSet.Txt);
      }
      if (ImageList && item->ImgIndex >= 0 && item->ImgIndex < ImageList->Count()) {
        const int iw = Px(ImageList->ImgWidth), ih = Px(ImageList->ImgHeight);
        // The icon starts an image margin after the check box or cell edge, in place of the text
        // margin just added; the text then follows the icon.
        const int ix = x - Px(MarginSet.Txt) + Px(MarginSet.ImgList);
        // Centred in the row's own height, which varies when rows are measured.
        const int iy = cell.top + (g.RowHeight(row) - ih) / 2;
        ImageList->Draw(canvas, item->ImgIndex, RECT{ix, iy, ix + iw, iy + ih}, state != bsDisable, Alpha);
        x = ix + iw + Px(MarginSet.Txt);
      }
    }
    // Without header columns the one column shows the caption; otherwise column 0 shows the
    // caption and column i the subitem i-1.
    const int column = FModel.HeadCount() == 0 ? 0 : i;
    TWrenLvSubitem* sub = column == 0 ? nullptr : item->SubItem(column - 1);
    if (sub) {
      // The subitem keeps the rectangle it was last drawn in, in control coordinates.
      sub->SubRect = cell;
      OffsetRect(&sub->SubRect, inset, inset);
    }
    // A missing subitem draws nothing.
    const std::wstring& caption = column == 0 ? item->Caption : (sub ? sub->Caption : std::wstring());
    if (!caption.empty()) {
      canvas.Push(POINT{0, 0}, cell);
      canvas.DrawText(caption, RECT{x, cell.top, cell.right - Px(4), cell.bottom},
                      CellFont(item, column, state != bsDisable), fmt, Alpha);
      canvas.Pop();
    }
    first = false;
  }
}

void TWrenListView::DrawGroupRow(TWrenCanvas& canvas, const TWrenLvGeometry& g, int row) {
  const TWrenGroupItem* group = FModel.RowGroup(row);
  const RECT rect = g.RowRect(row);
  const TWrenUIBtnStatus state = RowState(row);
  canvas.FillRect(rect, GroupSetting.Color.ForState(state), Alpha);
  canvas.Line(rect.left, rect.bottom - 1, rect.right, rect.bottom - 1, GroupSetting.Line, Alpha);
  int x = rect.left + Px(MarginSet.Txt);
  const RECT button = ButtonRect(g, row);
  if (!IsRectEmpty(&button)) {
    if (!GroupSetting.BtnImg.Empty())
      DrawOnOffCell(canvas, GroupSetting.BtnImg, group->Expanded(), button, Alpha);
    else
      WrenDrawPicture(canvas, group->Expanded() ? wpArrowDown : wpArrowRight, button,
                      state == bsDisable ? WrenDisabledBorder : GroupSetting.BtnColor, Alpha);
    x = button.right + Px(MarginSet.Txt);
  }
  if (ImageList && group->ImgIndex >= 0 && group->ImgIndex < ImageList->Count()) {
    const int iw = Px(ImageList->ImgWidth), ih = Px(ImageList->ImgHeight);
    const int iy = rect.top + (rect.bottom - rect.top - ih) / 2;
    ImageList->Draw(canvas, group->ImgIndex, RECT{x, iy, x + iw, iy + ih}, state != bsDisable, Alpha);
    x += iw + Px(MarginSet.Txt);
  }
  TWrenFont font = GroupSetting.Font;
  if (state == bsDisable) font.Color = WrenDisabledText;
  TWrenTextFormat fmt;
  fmt.Ellipsis = true;
  canvas.DrawText(group->Caption, RECT{x, rect.top, rect.right - Px(4), rect.bottom}, font, fmt, Alpha);
}

void TWrenListView::DrawControl(TWrenCanvas& canvas) {
  DrawBackground(canvas);
  // OnAfterDrawBack draws over the background before any row.
  WrenFire(OnAfterDrawBack, this, canvas, ClientRect());
  const int inset = Inset();
  const TWrenLvGeometry g = Geometry();
  const std::vector<int> widths = Columns();

  // Only rows that meet the part being repainted: one row's update draws one row.
  const RECT clip = canvas.ClipRect();
  const int view = g.ViewHeight();
  int first, last;
  RowsToPaint(canvas, first, last);
  // The owner's events draw in the control's coordinates, clipped to the rows.
  const RECT area{inset, inset + g.HeadHeight, inset + g.Width, inset + g.HeadHeight + view};
  for (int row = first; row <= last; ++row) {
    TWrenLvItem* item = FModel.RowItem(row);
    RECT r = g.RowRect(row);
    OffsetRect(&r, inset, inset);
    bool handled = false;
    // A group row never reaches the item events; a handled owner draw replaces DrawGroupRow.
    if (TWrenGroupItem* group = FModel.RowGroup(row)) {
      if (OnGroupOwnerDraw) {
        canvas.Push(POINT{0, 0}, area);
        WrenFire(OnGroupOwnerDraw, canvas, group, r, RowState(row), handled);
        canvas.Pop();
      }
      if (!handled) {
        canvas.Push(POINT{inset, inset}, RECT{0, g.HeadHeight, g.Width, g.HeadHeight + view});
        DrawGroupRow(canvas, g, row);
        canvas.Pop();
      }
      continue;
    }
    if (OnItemOwnerDraw) {
      canvas.Push(POINT{0, 0}, area);
      // The owner may set handled to replace DrawRow; OnAfterItemDraw runs either way.
      WrenFire(OnItemOwnerDraw, canvas, item->Index(), item, r, RowState(row), handled);
      canvas.Pop();
    }
    if (!handled) {
      canvas.Push(POINT{inset, inset}, RECT{0, g.HeadHeight, g.Width, g.HeadHeight + view});
      DrawRow(canvas, g, widths, row);
      canvas.Pop();
    }
    if (OnAfterItemDraw) {
      canvas.Push(POINT{0, 0}, area);
      WrenFire(OnAfterItemDraw, canvas, item->Index(), item, r);
      canvas.Pop();
    }
  }
  // The header is drawn after the rows so any row reaching into its band is covered, and only when
  // the clip reaches the header.
  if (g.HeadHeight > 0 && clip.top - inset < g.HeadHeight) {
    // The header bar runs over the scroll bar's column too.
    canvas.Push(POINT{inset, inset}, RECT{0, 0, Width() - 2 * inset, g.HeadHeight});
    DrawHeader(canvas, g, widths);
    canvas.Pop();
  }
}

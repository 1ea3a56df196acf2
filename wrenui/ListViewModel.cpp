#include "wrenui/ListViewModel.h"

#include <algorithm>
#include <cstdlib>

void TWrenLvItem::SetVisible(bool value) {
  if (value == FVisible) return;
  FVisible = value;
  if (FOwner) {
    FOwner->FHidden += value ? -1 : 1;
    FOwner->RowsChanged();
  }
}

void TWrenLvItem::SetGroup(TWrenGroupItem* group) {
  if (group && group->FOwner != FOwner) return;
  if (group == FGroup) return;
  if (FGroup) std::erase(FGroup->FItems, this);
  FGroup = group;
  if (group) {
    auto at = std::lower_bound(group->FItems.begin(), group->FItems.end(), FIndex,
                               [](const TWrenLvItem* a, int index) { return a->FIndex < index; });
    group->FItems.insert(at, this);
  }
  if (FOwner) FOwner->RowsChanged();
}

void TWrenGroupItem::SetExpanded(bool value) {
  if (value == FExpanded) return;
  FExpanded = value;
  if (FOwner) FOwner->RowsChanged();
}

TWrenLvItem* TWrenGroupItem::Items(int index) const {
  return index >= 0 && index < ItemCount() ? FItems[index] : nullptr;
}

int TWrenLvRowTops::Top(int row) const {
  return FTops[std::clamp(row, 0, Count())];
}

int TWrenLvRowTops::Height(int row) const {
  return row >= 0 && row < Count() ? FTops[row + 1] - FTops[row] : 0;
}

int TWrenLvRowTops::RowAt(int y) const {
  if (y < 0) return 0;
  // The last row whose top is at or above y.
  auto it = std::upper_bound(FTops.begin(), FTops.end(), y);
  return std::min(Count(), static_cast<int>(it - FTops.begin()) - 1);
}

TWrenLvSubitem* TWrenLvItem::AddSubitem(const std::wstring& caption) {
  FSubs.push_back(std::make_unique<TWrenLvSubitem>(caption));
  return FSubs.back().get();
}

TWrenLvSubitem* TWrenLvItem::SubItem(int index) const {
  return index >= 0 && index < SubCount() ? FSubs[index].get() : nullptr;
}

TWrenLvItem* TWrenLvModel::AddItem(const std::wstring& caption, TWrenGroupItem* group) {
  if (group && group->FOwner != this) group = nullptr;
  auto owned = std::make_unique<TWrenLvItem>();
  TWrenLvItem* item = owned.get();
  item->Caption = caption;
  item->FOwner = this;
  item->FIndex = Count();
  item->FGroup = group;
  FItems.push_back(std::move(owned));
  if (group) group->FItems.push_back(item);  // the highest index: list order holds
  ++FRevision;
  // Filling a list appends rows at its end: the rows and heights built so
  // far stay, so that adding 100,000 items never rebuilds them.
  if (group && !group->FExpanded) return item;  // no row
  const bool atEnd = group ? group == FGroups.back().get() : FGroups.empty();
  if (!atEnd) {
    RowsChanged();
  } else if (FRowsValid && !Direct()) {
    item->FRow = static_cast<int>(FRows.size());
    FRows.push_back(item->FIndex);
  }
  return item;
}

void TWrenLvModel::DeleteItem(int index) {
  if (index < 0 || index >= Count()) return;
  TWrenLvItem* item = FItems[index].get();
  if (!item->FVisible) --FHidden;
  if (item->FGroup) std::erase(item->FGroup->FItems, item);
  FItems.erase(FItems.begin() + index);
  for (int i = index; i < Count(); ++i) FItems[i]->FIndex = i;
  RowsChanged();
}

void TWrenLvModel::Clear() {
  FItems.clear();
  for (auto& group : FGroups) group->FItems.clear();
  FHidden = 0;
  RowsChanged();
}

TWrenGroupItem* TWrenLvModel::AddGroup(const std::wstring& caption) {
  const bool wasDirect = Direct();
  auto owned = std::make_unique<TWrenGroupItem>();
  TWrenGroupItem* group = owned.get();
  group->Caption = caption;
  group->FOwner = this;
  group->FIndex = GroupCount();
  FGroups.push_back(std::move(owned));
  ++FRevision;
  // A new group's row comes last: the rows built so far stay (only the first
  // group turns the items into a list of rows of their own).
  if (wasDirect) {
    RowsChanged();
  } else if (FRowsValid) {
    group->FRow = static_cast<int>(FRows.size());
    FRows.push_back(~group->FIndex);
  }
  return group;
}

void TWrenLvModel::DeleteGroup(int index) {
  if (index < 0 || index >= GroupCount()) return;
  for (TWrenLvItem* item : FGroups[index]->FItems) item->FGroup = nullptr;
  FGroups.erase(FGroups.begin() + index);
  for (int i = index; i < GroupCount(); ++i) FGroups[i]->FIndex = i;
  RowsChanged();
}

void TWrenLvModel::ClearGroups() {
  if (FGroups.empty()) return;
  for (auto& item : FItems) item->FGroup = nullptr;
  FGroups.clear();
  RowsChanged();
}

TWrenGroupItem* TWrenLvModel::Groups(int index) const {
  return index >= 0 && index < GroupCount() ? FGroups[index].get() : nullptr;
}

TWrenLvItem* TWrenLvModel::Items(int index) const {
  return index >= 0 && index < Count() ? FItems[index].get() : nullptr;
}

TWrenLvHeadItem* TWrenLvModel::AddHeadItem(const std::wstring& caption, int width) {
  auto head = std::make_unique<TWrenLvHeadItem>();
  head->Caption = caption;
  head->Width = width;
  FHead.push_back(std::move(head));
  return FHead.back().get();
}

TWrenLvHeadItem* TWrenLvModel::HeadItems(int index) const {
  return index >= 0 && index < HeadCount() ? FHead[index].get() : nullptr;
}

void TWrenLvModel::BuildRows() const {
  if (FRowsValid) return;
  FRows.clear();
  if (!Direct()) {
    FRows.reserve(FItems.size() - FHidden + FGroups.size());
    auto add = [this](const TWrenLvItem* item) {
      item->FRow = -1;
      if (!item->FVisible) return;
      item->FRow = static_cast<int>(FRows.size());
      FRows.push_back(item->FIndex);
    };
    for (const auto& item : FItems) {
      if (!item->FGroup) add(item.get());
      else item->FRow = -1;
    }
    for (const auto& group : FGroups) {
      group->FRow = static_cast<int>(FRows.size());
      FRows.push_back(~group->FIndex);
      if (group->FExpanded)
        for (const TWrenLvItem* item : group->FItems) add(item);
    }
  }
  FRowsValid = true;
}

int TWrenLvModel::RowCount() const {
  if (FGroups.empty()) return Count() - FHidden;
  BuildRows();
  return static_cast<int>(FRows.size());
}

TWrenLvItem* TWrenLvModel::RowItem(int row) const {
  if (row < 0 || row >= RowCount()) return nullptr;
  if (Direct()) return FItems[row].get();
  BuildRows();
  return FRows[row] >= 0 ? FItems[FRows[row]].get() : nullptr;
}

TWrenGroupItem* TWrenLvModel::RowGroup(int row) const {
  if (row < 0 || row >= RowCount() || Direct()) return nullptr;
  BuildRows();
  return FRows[row] < 0 ? FGroups[~FRows[row]].get() : nullptr;
}

int TWrenLvModel::RowOf(const TWrenLvItem* item) const {
  if (!item || item->FOwner != this || !item->FVisible) return -1;
  if (Direct()) return item->FIndex;
  BuildRows();
  return item->FRow;
}

int TWrenLvModel::RowOfGroup(const TWrenGroupItem* group) const {
  if (!group || group->FOwner != this) return -1;
  BuildRows();
  return group->FRow;
}

void TWrenLvModel::SetRowHeights(THeightFn height) {
  FHeight = std::move(height);
  FTopsValid = false;
}

int TWrenLvModel::MeasureRow(int row) const {
  // Kept to a range in which 100,000 rows still add up within an int.
  constexpr int kMaxRowHeight = 10000;
  const int h = FHeight ? FHeight(RowItem(row), RowGroup(row)) : 1;
  return std::clamp(h, 1, kMaxRowHeight);
}

const TWrenLvRowTops& TWrenLvModel::RowTops() const {
  const int rows = RowCount();
  if (!FTopsValid) {
    FTops.Clear();
    FTopsValid = true;
  }
  // Rows appended since the last look are measured now; the others keep theirs.
  for (int row = FTops.Count(); row < rows; ++row) FTops.Append(MeasureRow(row));
  return FTops;
}

std::vector<int> TWrenLvGeometry::ColumnWidths(const TWrenLvModel& model, int width, double dfactor,
                                               bool autoSize) {
  std::vector<int> widths(model.HeadCount(), 0);
  int fixed = 0, autoCount = 0;
  for (int i = 0; i < model.HeadCount(); ++i) {
    const TWrenLvHeadItem& h = *model.HeadItems(i);
    if (!h.Visible) continue;
    if (h.AutoSize && autoSize) ++autoCount;
    else fixed += widths[i] = std::max(0, static_cast<int>(h.Width * dfactor + 0.5));
  }
  if (autoCount > 0) {
    int rest = std::max(0, width - fixed);
    int share = rest / autoCount, extra = rest % autoCount;
    for (int i = 0; i < model.HeadCount(); ++i) {
      const TWrenLvHeadItem& h = *model.HeadItems(i);
      if (h.Visible && h.AutoSize) widths[i] = share + (extra-- > 0 ? 1 : 0);
    }
  }
  return widths;
}

int TWrenLvGeometry::MaxScrollY(int rows) const {
  return std::max(0, ContentHeight(rows) - ViewHeight());
}

int TWrenLvGeometry::ClampScrollY(int y, int rows) const {
  return std::clamp(y, 0, MaxScrollY(rows));
}

int TWrenLvGeometry::FirstVisibleRow(int rows) const {
  if (rows <= 0 || ItemHeight <= 0) return 0;
  return std::min(rows, RowAtContent(std::max(0, ScrollY)));
}

int TWrenLvGeometry::LastVisibleRow(int rows) const {
  if (rows <= 0 || ItemHeight <= 0 || ViewHeight() <= 0) return -1;
  return std::min(rows - 1, RowAtContent(std::max(0, ScrollY) + ViewHeight() - 1));
}

RECT TWrenLvGeometry::RowRect(int row) const {
  const int top = RowTop(row);
  return {0, top, Width, top + RowHeight(row)};
}

RECT TWrenLvGeometry::CellRect(int row, int column, const std::vector<int>& widths) const {
  int left = -ScrollX;
  for (int i = 0; i < column && i < static_cast<int>(widths.size()); ++i) left += widths[i];
  const int w = column >= 0 && column < static_cast<int>(widths.size()) ? widths[column] : 0;
  const int top = RowTop(row);
  return {left, top, left + w, top + RowHeight(row)};
}

RECT TWrenLvGeometry::CheckRect(int row, const std::vector<int>& widths) const {
  if (!ShowCheckBox) return {};
  RECT cell = CellRect(row, 0, widths);
  // The first shown column holds the box; hidden columns have width 0.
  for (size_t i = 0; i < widths.size() && widths[i] == 0; ++i) cell = CellRect(row, static_cast<int>(i) + 1, widths);
  const int left = cell.left + CheckLeft;
  const int top = cell.top + (RowHeight(row) - CheckSize) / 2;
  return {left, top, left + CheckSize, top + CheckSize};
}

TWrenLvGeometry::THit TWrenLvGeometry::HitTest(int x, int y, int rows, const std::vector<int>& widths) const {
  THit hit;
  if (x < 0 || y < 0 || x >= Width || y >= Height || ItemHeight <= 0) return hit;
  for (int i = 0, left = -ScrollX; i < static_cast<int>(widths.size()); left += widths[i], ++i)
    if (x >= left && x < left + widths[i]) hit.Column = i;
  if (y < HeadHeight) {
    hit.InHeader = true;
    // The grip straddles a column's right edge; the later column wins where grips meet.
    for (int i = 0, left = -ScrollX; i < static_cast<int>(widths.size()); left += widths[i], ++i) {
      if (widths[i] > 0 && std::abs(x - (left + widths[i])) <= SplitWidth / 2) {
        hit.OnSplit = true;
        hit.Column = i;
      }
    }
    return hit;
  }
  const int row = RowAtContent(y - HeadHeight + std::max(0, ScrollY));
  if (row >= rows) return THit{};
  hit.Row = row;
  const RECT check = CheckRect(row, widths);
  hit.OnCheck = ShowCheckBox && x >= check.left && x < check.right && y >= check.top && y < check.bottom;
  return hit;
}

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

TWrenLvSubitem* TWrenLvItem::AddSubitem(const std::wstring& caption) {
  FSubs.push_back(std::make_unique<TWrenLvSubitem>(caption));
  return FSubs.back().get();
}

TWrenLvSubitem* TWrenLvItem::SubItem(int index) const {
  return index >= 0 && index < SubCount() ? FSubs[index].get() : nullptr;
}

TWrenLvItem* TWrenLvModel::AddItem(const std::wstring& caption) {
  auto item = std::make_unique<TWrenLvItem>();
  item->Caption = caption;
  item->FOwner = this;
  item->FIndex = Count();
  FItems.push_back(std::move(item));
  RowsChanged();
  return FItems.back().get();
}

void TWrenLvModel::DeleteItem(int index) {
  if (index < 0 || index >= Count()) return;
  if (!FItems[index]->FVisible) --FHidden;
  FItems.erase(FItems.begin() + index);
  for (int i = index; i < Count(); ++i) FItems[i]->FIndex = i;
  RowsChanged();
}

void TWrenLvModel::Clear() {
  FItems.clear();
  FHidden = 0;
  RowsChanged();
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
  if (FHidden > 0) {
    FRows.reserve(FItems.size() - FHidden);
    for (const auto& item : FItems)
      if (item->FVisible) FRows.push_back(item->FIndex);
  }
  FRowsValid = true;
}

int TWrenLvModel::RowCount() const { return Count() - FHidden; }

TWrenLvItem* TWrenLvModel::RowItem(int row) const {
  if (row < 0 || row >= RowCount()) return nullptr;
  if (FHidden == 0) return FItems[row].get();
  BuildRows();
  return FItems[FRows[row]].get();
}

int TWrenLvModel::RowOf(const TWrenLvItem* item) const {
  if (!item || item->FOwner != this || !item->FVisible) return -1;
  if (FHidden == 0) return item->FIndex;
  BuildRows();
  auto it = std::lower_bound(FRows.begin(), FRows.end(), item->FIndex);
  return static_cast<int>(it - FRows.begin());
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
  return std::min(rows, std::max(0, ScrollY) / ItemHeight);
}

int TWrenLvGeometry::LastVisibleRow(int rows) const {
  if (rows <= 0 || ItemHeight <= 0 || ViewHeight() <= 0) return -1;
  return std::min(rows - 1, (std::max(0, ScrollY) + ViewHeight() - 1) / ItemHeight);
}

RECT TWrenLvGeometry::RowRect(int row) const {
  const int top = RowTop(row);
  return {0, top, Width, top + ItemHeight};
}

RECT TWrenLvGeometry::CellRect(int row, int column, const std::vector<int>& widths) const {
  int left = -ScrollX;
  for (int i = 0; i < column && i < static_cast<int>(widths.size()); ++i) left += widths[i];
  const int w = column >= 0 && column < static_cast<int>(widths.size()) ? widths[column] : 0;
  const int top = RowTop(row);
  return {left, top, left + w, top + ItemHeight};
}

RECT TWrenLvGeometry::CheckRect(int row, const std::vector<int>& widths) const {
  if (!ShowCheckBox) return {};
  RECT cell = CellRect(row, 0, widths);
  // The first shown column holds the box; hidden columns have width 0.
  for (size_t i = 0; i < widths.size() && widths[i] == 0; ++i) cell = CellRect(row, static_cast<int>(i) + 1, widths);
  const int left = cell.left + CheckLeft;
  const int top = cell.top + (ItemHeight - CheckSize) / 2;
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
  const int row = (y - HeadHeight + std::max(0, ScrollY)) / ItemHeight;
  if (row >= rows) return THit{};
  hit.Row = row;
  const RECT check = CheckRect(row, widths);
  hit.OnCheck = ShowCheckBox && x >= check.left && x < check.right && y >= check.top && y < check.bottom;
  return hit;
}

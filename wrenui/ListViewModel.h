#pragma once
// The list view's data and geometry, apart from drawing: items with their
// sub-items, header items, optional groups, the rows that are shown (group
// rows, and items whose Visible is set and whose group is expanded), and the
// arithmetic that turns a scroll position into the range of rows on screen and
// a point into row, column and check box. Every question here costs the same
// for 100 rows as for 100,000, also when rows differ in height: nothing walks
// all items while painting, scrolling or hit testing. Rows are only walked
// again after they changed (an item hidden, a group collapsed), never for an
// item appended at the end.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TWrenLvModel;
class TWrenGroupItem;

class TWrenLvSubitem {
public:
  explicit TWrenLvSubitem(std::wstring caption) : Caption(std::move(caption)) {}
  std::wstring Caption;
  RECT SubRect{};  // where the sub-item was drawn last, in control coordinates
};

class TWrenLvItem {
public:
  std::wstring Caption;
  int ImgIndex = -1;
  bool Checked = false;
  bool Selected = false;
  void* Data = nullptr;  // the program's own, never touched here

  bool Visible() const { return FVisible; }
  void SetVisible(bool value);
  int Index() const { return FIndex; }  // position in the list
  // The group the item is shown under (nullptr: above every group).
  TWrenGroupItem* Group() const { return FGroup; }
  void SetGroup(TWrenGroupItem* group);

  TWrenLvSubitem* AddSubitem(const std::wstring& caption = {});
  int SubCount() const { return static_cast<int>(FSubs.size()); }
  TWrenLvSubitem* SubItem(int index) const;  // nullptr when out of range

private:
  friend class TWrenLvModel;
  TWrenLvModel* FOwner = nullptr;
  int FIndex = -1;
  bool FVisible = true;
  TWrenGroupItem* FGroup = nullptr;
  mutable int FRow = -1;  // set while rows are built
  std::vector<std::unique_ptr<TWrenLvSubitem>> FSubs;
};

// A group: a row across the list with a button that shows or hides the
// items under it.
class TWrenGroupItem {
public:
  std::wstring Caption;
  int ImgIndex = -1;
  void* Data = nullptr;  // the program's own

  bool Expanded() const { return FExpanded; }
  // Shows or hides the group's items (no event; the list view asks first).
  void SetExpanded(bool value);
  int Index() const { return FIndex; }
  int ItemCount() const { return static_cast<int>(FItems.size()); }
  TWrenLvItem* Items(int index) const;  // in list order; nullptr when out of range

private:
  friend class TWrenLvModel;
  friend class TWrenLvItem;
  TWrenLvModel* FOwner = nullptr;
  int FIndex = -1;
  bool FExpanded = true;
  mutable int FRow = -1;
  std::vector<TWrenLvItem*> FItems;  // kept in list order
};

// Tops of rows that differ in height: a prefix sum, so that the row at a
// height is a binary search and a row's top one look-up.
class TWrenLvRowTops {
public:
  void Clear() { FTops.assign(1, 0); }
  void Append(int height) { FTops.push_back(FTops.back() + height); }
  int Count() const { return static_cast<int>(FTops.size()) - 1; }
  int Top(int row) const;     // row may be Count(): the total
  int Height(int row) const;  // 0 out of range
  int Total() const { return FTops.back(); }
  // The row holding content height y: 0 above the first, Count() below the last.
  int RowAt(int y) const;

private:
  std::vector<int> FTops{0};
};

class TWrenLvHeadItem {
public:
  std::wstring Caption;
  int Width = 80;
  bool AutoSize = false;  // shares the width the fixed columns leave
  bool Visible = true;
  bool CanSize = true;
  bool Enabled = true;
  bool CanSort = false;
  int SortKind = 0;
  bool Checked = false;
  bool ShowCheck = false;
  int ImgIndex = -1;
};

// Items, header items and the list of shown rows.
class TWrenLvModel {
public:
  TWrenLvModel() = default;
  TWrenLvModel(const TWrenLvModel&) = delete;
  TWrenLvModel& operator=(const TWrenLvModel&) = delete;

  TWrenLvItem* AddItem(const std::wstring& caption = {}, TWrenGroupItem* group = nullptr);
  void DeleteItem(int index);
  void Clear();  // items only; groups stay, empty
  int Count() const { return static_cast<int>(FItems.size()); }
  TWrenLvItem* Items(int index) const;  // nullptr when out of range

  TWrenLvHeadItem* AddHeadItem(const std::wstring& caption, int width);
  void ClearHeader() { FHead.clear(); }
  int HeadCount() const { return static_cast<int>(FHead.size()); }
  TWrenLvHeadItem* HeadItems(int index) const;

  TWrenGroupItem* AddGroup(const std::wstring& caption);
  // Deletes a group; its items stay, in no group.
  void DeleteGroup(int index);
  void ClearGroups();
  int GroupCount() const { return static_cast<int>(FGroups.size()); }
  TWrenGroupItem* Groups(int index) const;  // nullptr when out of range

  // Shown rows: first the visible items in no group, then each group's row
  // followed, when it is expanded, by its visible items; items in list order.
  int RowCount() const;
  TWrenLvItem* RowItem(int row) const;       // nullptr out of range and for a group row
  TWrenGroupItem* RowGroup(int row) const;   // nullptr out of range and for an item row
  int RowOf(const TWrenLvItem* item) const;  // -1 for a hidden or foreign item
  int RowOfGroup(const TWrenGroupItem* group) const;

  // Rows of their own heights: height answers a row's height in pixels for
  // an item row (group nullptr) or a group row (item nullptr); it is asked
  // once per row when rows are built, and again after HeightsChanged. Without
  // it every row has one height and RowTops is never built.
  using THeightFn = std::function<int(const TWrenLvItem* item, const TWrenGroupItem* group)>;
  void SetRowHeights(THeightFn height);
  bool HasRowHeights() const { return static_cast<bool>(FHeight); }
  void HeightsChanged() const { FTopsValid = false; }
  const TWrenLvRowTops& RowTops() const;

  // Changes whenever rows appear, vanish or move.
  unsigned Revision() const { return FRevision; }

private:
  friend class TWrenLvItem;
  friend class TWrenGroupItem;
  void RowsChanged() { FRowsValid = false; FTopsValid = false; ++FRevision; }
  // Rows are the items themselves: nothing hidden, no groups.
  bool Direct() const { return FHidden == 0 && FGroups.empty(); }
  void BuildRows() const;
  int MeasureRow(int row) const;

  std::vector<std::unique_ptr<TWrenLvItem>> FItems;
  std::vector<std::unique_ptr<TWrenLvHeadItem>> FHead;
  std::vector<std::unique_ptr<TWrenGroupItem>> FGroups;
  int FHidden = 0;                 // items with Visible false
  // Per row: the item's index, or ~index of a group; built only when rows
  // are not the items themselves.
  mutable std::vector<int> FRows;
  mutable bool FRowsValid = true;
  THeightFn FHeight;
  mutable TWrenLvRowTops FTops;
  mutable bool FTopsValid = false;
  unsigned FRevision = 0;
};

// Where things are, for one list view size and scroll position. Coordinates
// are the control's own (0,0 at its top left).
struct TWrenLvGeometry {
  int Width = 0, Height = 0;  // the area for header and rows (without the scroll bar)
  int HeadHeight = 24;        // 0 when no header is shown
  int ItemHeight = 24;        // every row's, unless Tops is set
  // Rows of their own heights (their count is the rows asked about); nullptr
  // when every row is ItemHeight high.
  const TWrenLvRowTops* Tops = nullptr;
  int SplitWidth = 6;         // grip width around a column's right edge
  int CheckLeft = 6;          // check box offset inside the first column
  int CheckSize = 14;
  bool ShowCheckBox = false;
  int ScrollX = 0, ScrollY = 0;  // pixels scrolled

  // Widths of the header items as laid out: hidden ones 0, fixed ones scaled
  // by dfactor, auto-size ones (when autoSize) sharing what the fixed ones
  // leave of width (never below 0).
  static std::vector<int> ColumnWidths(const TWrenLvModel& model, int width, double dfactor = 1.0,
                                       bool autoSize = true);

  int ViewHeight() const { return Height > HeadHeight ? Height - HeadHeight : 0; }
  int ContentHeight(int rows) const { return Tops ? Tops->Total() : rows * ItemHeight; }
  // A row's top and height in the content (0 at the first row's top, unscrolled).
  int ContentTop(int row) const { return Tops ? Tops->Top(row) : row * ItemHeight; }
  int RowHeight(int row) const { return Tops ? Tops->Height(row) : ItemHeight; }
  // The row at content height y (rows below the last answer the row count).
  int RowAtContent(int y) const { return Tops ? Tops->RowAt(y) : (ItemHeight > 0 ? y / ItemHeight : 0); }
  int MaxScrollY(int rows) const;
  int ClampScrollY(int y, int rows) const;
  // First and last row that have any pixel on screen; last < first when none.
  int FirstVisibleRow(int rows) const;
  int LastVisibleRow(int rows) const;
  int RowTop(int row) const { return HeadHeight + ContentTop(row) - ScrollY; }
  RECT RowRect(int row) const;
  RECT CheckRect(int row, const std::vector<int>& widths) const;
  RECT CellRect(int row, int column, const std::vector<int>& widths) const;
  // Pixels one wheel notch (delta 120) scrolls: three rows (of ItemHeight).
  int WheelPixels(int delta) const { return -delta * 3 * ItemHeight / WHEEL_DELTA; }

  struct THit {
    bool InHeader = false;
    bool OnSplit = false;  // on the grip to the right of Column
    bool OnCheck = false;
    int Row = -1;
    int Column = -1;
  };
  THit HitTest(int x, int y, int rows, const std::vector<int>& widths) const;
};

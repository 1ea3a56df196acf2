#pragma once
// The list view's data and geometry, apart from drawing: items with their
// sub-items, header items, the rows that are shown (items whose Visible is
// set), and the arithmetic that turns a scroll position into the range of rows
// on screen and a point into row, column and check box. Every question here
// costs the same for 100 rows as for 100,000: nothing walks all items while
// painting, scrolling or hit testing.

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

class TWrenLvModel;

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

  TWrenLvSubitem* AddSubitem(const std::wstring& caption = {});
  int SubCount() const { return static_cast<int>(FSubs.size()); }
  TWrenLvSubitem* SubItem(int index) const;  // nullptr when out of range

private:
  friend class TWrenLvModel;
  TWrenLvModel* FOwner = nullptr;
  int FIndex = -1;
  bool FVisible = true;
  std::vector<std::unique_ptr<TWrenLvSubitem>> FSubs;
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

  TWrenLvItem* AddItem(const std::wstring& caption = {});
  void DeleteItem(int index);
  void Clear();
  int Count() const { return static_cast<int>(FItems.size()); }
  TWrenLvItem* Items(int index) const;  // nullptr when out of range

  TWrenLvHeadItem* AddHeadItem(const std::wstring& caption, int width);
  void ClearHeader() { FHead.clear(); }
  int HeadCount() const { return static_cast<int>(FHead.size()); }
  TWrenLvHeadItem* HeadItems(int index) const;

  // Shown rows: items with Visible set, in list order.
  int RowCount() const;
  TWrenLvItem* RowItem(int row) const;   // nullptr when out of range
  int RowOf(const TWrenLvItem* item) const;  // -1 for a hidden or foreign item

  // Changes whenever rows appear, vanish or move.
  unsigned Revision() const { return FRevision; }

private:
  friend class TWrenLvItem;
  void RowsChanged() { FRowsValid = false; ++FRevision; }
  void BuildRows() const;

  std::vector<std::unique_ptr<TWrenLvItem>> FItems;
  std::vector<std::unique_ptr<TWrenLvHeadItem>> FHead;
  int FHidden = 0;                 // items with Visible false
  mutable std::vector<int> FRows;  // item index per row, built only when items are hidden
  mutable bool FRowsValid = true;
  unsigned FRevision = 0;
};

// Where things are, for one list view size and scroll position. Coordinates
// are the control's own (0,0 at its top left).
struct TWrenLvGeometry {
  int Width = 0, Height = 0;  // the area for header and rows (without the scroll bar)
  int HeadHeight = 24;        // 0 when no header is shown
  int ItemHeight = 24;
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
  int ContentHeight(int rows) const { return rows * ItemHeight; }
  int MaxScrollY(int rows) const;
  int ClampScrollY(int y, int rows) const;
  // First and last row that have any pixel on screen; last < first when none.
  int FirstVisibleRow(int rows) const;
  int LastVisibleRow(int rows) const;
  int RowTop(int row) const { return HeadHeight + row * ItemHeight - ScrollY; }
  RECT RowRect(int row) const;
  RECT CheckRect(int row, const std::vector<int>& widths) const;
  RECT CellRect(int row, int column, const std::vector<int>& widths) const;
  // Pixels one wheel notch (delta 120) scrolls: three rows.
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

#pragma once
// The list view: a report of items with sub-items under a header, optional
// check boxes, hover and selection, and a scroll bar. Only the rows on screen
// are drawn or asked about, so a list of 100,000 rows paints, scrolls and
// repaints one row as fast as a list of 100.

#include "wrenui/WrenRowList.h"

#include <tuple>

class TWrenUIBMP32List;
class TWrenListView;
class TWrenEdit;

struct TWrenLvColorSet {
  TWrenBtnColorSet Item{0xFFFFFF, 0xFBF3EA, 0xF5E6D3, 0xF4F4F4, 0xF8E8D6};
  TWrenBtnColorSet Header{0xF7F7F7, 0xEFEFEF, 0xE4E4E4, 0xF4F4F4, 0xE4E4E4};
  TWrenColor Line = 0xE8E8E8;       // between rows and header cells
  TWrenColor Arrow = 0x808080;      // sort arrow
  TWrenColor Check = 0xD08A2B;      // check box frame and mark
  TWrenColor ScrollBack = 0xF4F4F4;
  TWrenColor ScrollSlider = 0xC8C8C8;
  TWrenColor SelectionBox = 0xD08A2B;
};

struct TWrenLvHeadSetting {
  bool Visible = true;
  bool AutoSize = true;  // auto-size header items share the free width
  int Height = 28;       // at 96 dpi
  int SplitWidth = 6;
  TWrenFont Font{L"Microsoft YaHei", 9.0, false, false, false, 0x404040};
};

struct TWrenLvMarginSet {
  double Dfactor = 1.0;  // the factor the margins were given for
  int CheckBox = 8;      // left of the check box
  int ImgList = 4;       // left of an item's image
  int Txt = 6;           // left of texts in every cell
  int Item = 0;          // space between rows
  int Head = 8;          // left of header captions
};

// Group rows: drawn across the list with a button that shows or hides the
// group's items.
struct TWrenLvGroupSetting {
  int Height = 32;  // at 96 dpi
  // Back of the row: normal, over, down, disabled, selected.
  TWrenBtnColorSet Color{0xF3F3F3, 0xECECEC, 0xE2E2E2, 0xF4F4F4, 0xF8E8D6};
  TWrenColor Line = 0xD8D8D8;       // under the row
  TWrenColor BtnColor = 0x707070;   // the button's arrow: right when collapsed, down when expanded
  TWrenImgSet BtnImg;               // or a strip: collapsed, expanded
  bool ShowButton = true;
  int BtnLeft = 6;                  // at 96 dpi, from the row's left
  int BtnSize = 16;
  // Hints of the button, by what a click on it would do.
  std::wstring BtnHintExpand = L"Expand";
  std::wstring BtnHintCollapse = L"Collapse";
  TWrenFont Font{L"Microsoft YaHei", 9.0, true, false, false, 0x404040};
};

class TWrenListView : public TWrenRowList {
public:
  TWrenListView(TWrenComponent* owner, TWrenControl* parent);

  TWrenUIListViewStyle ViewStyle = WvsReport;  // only the report view is drawn
  int ItemHeight = 28;                         // at 96 dpi
  int ItemWidth = 120;
  bool ShowCheckBox = false;
  bool MultiSelect = false;
  bool HotTrack = true;
  bool RightSelect = false;  // a right press selects the row too
  // A click on the caption of the selected item, or F2, edits the caption in
  // place: Enter or leaving the box keeps it (OnItemRename may refuse),
  // Escape drops it.
  bool CaptionEdit = false;
  bool CaptionWordBreak = false;
  TWrenUIBMP32List* ImageList = nullptr;
  TWrenLvColorSet ColorSet;
  TWrenLvHeadSetting HeadSetting;
  TWrenLvMarginSet MarginSet;
  TWrenLvGroupSetting GroupSetting;
  TWrenFont Font{L"Microsoft YaHei", 9.0, false, false, false, 0x333333};
  // Images beside ImgRes (the back image): item strip, check box strip
  // (unchecked, checked), header strip.
  TWrenImgSet ItemImg, CheckImg, HeadImg;

  // Items and header. An item added to a group is shown under it; a list
  // without groups shows its items as they come. Rows appended at the end
  // (no groups, or the last group) cost the same in a list of any length;
  // an item added above the end makes the rows be walked once again.
  TWrenLvItem* AddItem(const std::wstring& caption = {}, TWrenGroupItem* group = nullptr);
  TWrenLvHeadItem* AddHeadItem(const std::wstring& caption, int width);
  void ClearHeader();
  void Clear();
  void DeleteItem(int index);
  TWrenLvItem* Items(int index) const { return FModel.Items(index); }
  int Count() const { return FModel.Count(); }
  TWrenLvHeadItem* HeadItems(int index) const { return FModel.HeadItems(index); }
  int HeadCount() const { return FModel.HeadCount(); }
  const TWrenLvModel& Model() const { return FModel; }
  // Groups: the items in no group come first, then each group's row and,
  // while it is expanded, its items. Collapsing or expanding walks the rows
  // once (and measures them again).
  TWrenGroupItem* AddGroup(const std::wstring& caption);
  void DeleteGroup(int index);  // its items stay, in no group
  void ClearGroups();
  TWrenGroupItem* Groups(int index) const { return FModel.Groups(index); }
  int GroupCount() const { return FModel.GroupCount(); }
  // Shows or hides a group's items without asking OnGroupExpand; a hidden
  // selected item hands the selection to its group's row.
  void SetGroupExpanded(TWrenGroupItem* group, bool expanded);
  // The selected group row (then SelectedItem is nullptr).
  TWrenGroupItem* SelectedGroup() const { return FSelectedGroup; }
  // A group row's rectangle and its button's, in the control's coordinates
  // (empty when there is none).
  RECT GroupRect(const TWrenGroupItem* group) const;
  RECT GroupButtonRect(const TWrenGroupItem* group) const;
  // Call after adding, removing or hiding items in bulk, or after changing
  // what OnMeasureItem answers for them (AddItem lays out the new row itself).
  void ItemsChanged();

  TWrenLvItem* SelectedItem() const { return FSelected; }
  void SetSelected(TWrenLvItem* item);
  // Repaints the row of the item now (when it is on screen).
  void InvalidateItem(TWrenLvItem* item);
  // Scrolls so that the item's row is wholly visible.
  void MakeVisible(TWrenLvItem* item);
  // The rectangle of an item's row in the control's coordinates (empty when hidden).
  RECT ItemRect(const TWrenLvItem* item) const;
  TWrenLvItem* ItemAt(int x, int y) const;
  // Caption editing (also from the program, whatever CaptionEdit says).
  void EditCaption(TWrenLvItem* item);
  bool IsEditing() const { return FEditItem != nullptr; }
  // The box the caption is edited in (nullptr before the first edit).
  TWrenEdit* CaptionEditor() const;
  // Ends an edit: keeps the text when commit is set.
  void EndCaptionEdit(bool commit);

  std::function<void(TWrenComponent* sender, TWrenLvItem* item)> OnItemClick;
  std::function<void(TWrenComponent* sender, TWrenLvItem* item)> OnItemCheck;
  std::function<void(TWrenComponent* sender, TWrenLvItem* item, TWrenShiftState shift, int x, int y)> OnItemMouseMove;
  std::function<void(TWrenComponent* sender, TWrenLvItem* item, TWrenShiftState shift, int x, int y)> OnItemMouseUP;
  std::function<void(TWrenCanvas& canvas, int index, TWrenLvItem* item, const RECT& rect)> OnAfterItemDraw;
  TWrenDrawEvent OnAfterDrawBack;
  std::function<void(TWrenComponent* sender, int column)> OnColumnClick;
  // Owner drawing of a row or a header cell: set handled to skip the built-in
  // drawing (OnAfterItemDraw still follows for rows).
  std::function<void(TWrenCanvas& canvas, int index, TWrenLvItem* item, const RECT& rect, TWrenUIBtnStatus state,
                     bool& handled)>
      OnItemOwnerDraw;
  std::function<void(TWrenCanvas& canvas, int column, TWrenLvHeadItem* head, const RECT& rect,
                     TWrenUIBtnStatus state, bool& handled)>
      OnHeadOwnerDraw;
  // Caption editing: canEdit (starting true) may refuse to start; accept
  // (starting true) may refuse the new caption, which may also be changed.
  std::function<void(TWrenComponent* sender, TWrenLvItem* item, bool& canEdit)> OnBeforeRename;
  std::function<void(TWrenComponent* sender, TWrenLvItem* item, std::wstring& caption, bool& accept)> OnItemRename;
  // A row's own height, at 96 dpi like ItemHeight (which height starts at);
  // MarginSet.Item is added. It is asked when the row is first laid out (an
  // appended item: as AddItem returns, with its caption set) and again for
  // every row after ItemsChanged or a change of scale. Without it every row
  // is ItemHeight high.
  std::function<void(TWrenComponent* sender, TWrenLvItem* item, int& height)> OnMeasureItem;
  // The font of one cell (column 0 is the caption), starting as Font: the
  // owner may change its face, size, style and colour before it is drawn.
  std::function<void(TWrenComponent* sender, TWrenLvItem* item, int column, TWrenFont& font)> OnItemFont;
  // A click on a group row (not on its button), and the user's expanding or
  // collapsing of a group (its button, or Enter, Left, Right on its selected
  // row): allow (starting true) may refuse.
  std::function<void(TWrenComponent* sender, TWrenGroupItem* group)> OnGroupClick;
  std::function<void(TWrenComponent* sender, TWrenGroupItem* group, bool expanding, bool& allow)> OnGroupExpand;
  std::function<void(TWrenCanvas& canvas, TWrenGroupItem* group, const RECT& rect, TWrenUIBtnStatus state,
                     bool& handled)>
      OnGroupOwnerDraw;

  std::wstring HintAt(int x, int y) const override;
  void MouseDown(const TWrenMouseEvent& e) override;
  void MouseMove(const TWrenMouseEvent& e) override;
  void MouseUp(const TWrenMouseEvent& e) override;
  void DblClick(const TWrenMouseEvent& e) override;
  void MouseLeave() override;
  bool KeyDown(WORD key, TWrenShiftState shift) override;

protected:
  void DrawControl(TWrenCanvas& canvas) override;
  void StateChanged() override {}  // rows repaint themselves
  int RowCount() const override { return FModel.RowCount(); }
  int RowHeightPx() const override { return Px(ItemHeight) + Px(MarginSet.Item); }
  int HeadHeightPx() const override;
  void CompleteGeometry(TWrenLvGeometry& g) const override;
  void Scrolled() override;

private:
  std::vector<int> Columns() const;
  int MeasureRow(const TWrenLvItem* item, const TWrenGroupItem* group);
  // Rows differ in height: the geometry carries the model's row tops.
  bool OwnRowHeights() const;
  void SetHot(int row);
  void ToggleCheck(TWrenLvItem* item);
  void ToggleGroup(TWrenGroupItem* group);  // the user's: asks OnGroupExpand
  void SelectGroup(TWrenGroupItem* group);
  void RowsMoved();
  RECT ButtonRect(const TWrenLvGeometry& g, int row) const;  // geometry coordinates
  void SelectRow(int row, TWrenShiftState shift);
  void DrawHeader(TWrenCanvas& canvas, const TWrenLvGeometry& g, const std::vector<int>& widths);
  void DrawRow(TWrenCanvas& canvas, const TWrenLvGeometry& g, const std::vector<int>& widths, int row);
  void DrawGroupRow(TWrenCanvas& canvas, const TWrenLvGeometry& g, int row);
  void DrawCheck(TWrenCanvas& canvas, const RECT& box, bool checked, bool enabled);
  // Where the caption of a row's first cell is drawn (control coordinates).
  RECT CaptionRect(int row) const;
  // Left of the first cell's text, after the check box and the image.
  int FirstTextLeft(const TWrenLvGeometry& g, const std::vector<int>& widths, int row, const RECT& cell) const;
  TWrenUIBtnStatus RowState(int row) const;
  TWrenFont CellFont(TWrenLvItem* item, int column, bool enabled);

  TWrenLvModel FModel;
  TWrenLvItem* FSelected = nullptr;
  TWrenGroupItem* FSelectedGroup = nullptr;
  int FHotRow = -1;
  int FHotHead = -1;
  int FPressRow = -1;         // row under the left press, for OnItemClick
  bool FPressChecked = false;  // the press toggled a check box
  int FSizingColumn = -1;     // header split being dragged
  int FSizingStart = 0, FSizingWidth = 0;
  int FAnchorRow = -1;        // Shift+click ranges start here
  bool FPressOnSelected = false;  // the press was on the caption of the item already selected
  class TCaptionEditor;
  TCaptionEditor* FEditor = nullptr;
  TWrenLvItem* FEditItem = nullptr;
  // What row heights were last measured with; another scale or setting
  // measures them again.
  mutable std::tuple<double, int, int, int, bool> FMeasuredWith{};
};

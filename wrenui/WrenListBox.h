#pragma once
// A list of text items with one selected item, hover, keys, wheel and a
// scroll bar. The combo box shows one in its drop-down.

#include <memory>
#include <vector>

#include "wrenui/WrenRowList.h"

class TWrenListBoxItem {
public:
  std::wstring Caption;
  void* Data = nullptr;  // the program's own
  bool Selected = false;  // with MultiSelect: the row is one of the selection
};

class TWrenListBox : public TWrenRowList {
public:
  TWrenListBox(TWrenComponent* owner, TWrenControl* parent);

  TWrenFont Font{L"Microsoft YaHei", 9.0, false, false, false, 0x333333};
  int ItemHeight = 24;  // at 96 dpi
  int TextMargin = 8;
  TWrenBtnColorSet ItemColor{WrenColorNone, 0xFBF3EA, 0xF5E6D3, WrenColorNone, 0xF8E8D6};
  bool HotTrack = true;
  // Several rows at once: a click selects its row alone, Ctrl+click adds or
  // takes away one row, Shift+click the rows from the last clicked one.
  bool MultiSelect = false;

  TWrenListBoxItem* AddItem(const std::wstring& caption);
  void Clear();
  // Deletes the selected row (with MultiSelect: every selected row).
  void DeleteSelected();
  bool IsSelected(int index) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  TWrenListBoxItem* Items(int index) const;
  int ItemIndex() const { return FItemIndex; }
  // From the program: no OnChange.
  void SetItemIndex(int index);
  int HotIndex() const { return FHot; }
  void SetHotIndex(int index);
  void MakeVisible(int index);
  int TopIndex() const;
  RECT ItemRect(int index) const;
  int ItemAt(int x, int y) const;

  // The user picked another item (click, keys).
  TWrenNotifyEvent OnChange;
  // A left click released on an item.
  std::function<void(TWrenComponent* sender, int index)> OnItemClick;

  void MouseDown(const TWrenMouseEvent& e) override;
  void MouseMove(const TWrenMouseEvent& e) override;
  void MouseUp(const TWrenMouseEvent& e) override;
  void MouseLeave() override;
  bool KeyDown(WORD key, TWrenShiftState shift) override;

protected:
  void DrawControl(TWrenCanvas& canvas) override;
  void StateChanged() override {}
  int RowCount() const override { return Count(); }
  int RowHeightPx() const override { return Px(ItemHeight); }

private:
  void UserSelect(int index);
  void ClickSelect(int index, TWrenShiftState shift);

  std::vector<std::unique_ptr<TWrenListBoxItem>> FItems;
  int FItemIndex = -1;
  int FAnchor = -1;  // where a Shift+click range starts
  int FHot = -1;
  int FPressed = -1;
};

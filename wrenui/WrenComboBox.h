#pragma once
// The combo box: a box showing the chosen item and an arrow; its list drops
// down in a pop-up form of its own that never takes activation, so the
// window keeps its active caption and the focus stays in the box.

#include <memory>
#include <string>
#include <vector>

#include "wrenui/WrenEdit.h"
#include "wrenui/WrenForm.h"
#include "wrenui/WrenListBox.h"

class TWrenComboBox;

// The text box of an editable combo box: keys for the list go to the box.
class TWrenComboEdit : public TWrenEdit {
public:
  TWrenComboEdit(TWrenComponent* owner, TWrenComboBox* combo);
  bool KeyDown(WORD key, TWrenShiftState shift) override;
  bool WantsKey(WORD key) const override;
  void FocusChanged(bool focused) override;

private:
  TWrenComboBox* FCombo;
};

// The drop-down: a borderless layered pop-up that is never activated; it
// closes on a press anywhere outside it and the box, and when the window
// loses the foreground.
class TWrenComboDropForm : public TWrenForm, public TWrenFormPresenter {
public:
  explicit TWrenComboDropForm(TWrenComboBox* combo);
  ~TWrenComboDropForm() override;
  TWrenListBox* List() const { return FList; }
  void Open(const RECT& screenBox, int rows);
  void Shut();
  bool IsOpen() const { return FOpen; }

  // TWrenFormPresenter
  bool FormMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  DWORD FormStyle() const override;
  DWORD FormExStyle() const override;
  void PaintFrame(TWrenCanvas& canvas) override;
  void Present(const RECT& dirty) override;
  void FormLoaded() override {}
  bool SurfaceMouseDown(POINT) override { return false; }

private:
  static LRESULT CALLBACK MouseHook(int code, WPARAM wParam, LPARAM lParam);
  TWrenComboBox* FCombo;
  TWrenListBox* FList;
  bool FOpen = false;
  RECT FBoxRect{};  // the combo box on the screen when the list opened
  HHOOK FHook = nullptr;
};

class TWrenComboBox : public TWrenUIParentControl {
public:
  TWrenComboBox(TWrenComponent* owner, TWrenControl* parent);
  ~TWrenComboBox() override;

  // CbsDropDown: the text is typed in the box (any text; ItemIndex follows
  // the item it equals, else -1). CbsSimple and CbsDropDownList: the text is
  // always an item's. Read when the window loads and when the box is sized.
  TWrenCbStyle Style = CbsDropDownList;
  TWrenFont Font{L"Microsoft YaHei", 9.0, false, false, false, 0x333333};
  TWrenBtnColorSet ColorSet{0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xF4F4F4, 0xFFFFFF};
  TWrenColor ArrowColor = 0x707070;
  TWrenColor HoverBorderColor = 0xE0C49C;
  int DropDownCount = 8;  // rows shown before the list scrolls
  int ItemHeight = 26;    // of the drop-down rows, at 96 dpi

  void AddItem(const std::wstring& caption);
  void Clear();
  int Count() const { return static_cast<int>(FItems.size()); }
  const std::wstring& Items(int index) const;
  int ItemIndex() const { return FItemIndex; }
  // From the program: no OnChange.
  void SetItemIndex(int index);
  std::wstring Text() const;
  // From the program, no OnChange: the item it equals, or (editable) the text itself.
  void SetText(const std::wstring& text);
  // The text box of the CbsDropDown style (nullptr in the list styles).
  TWrenComboEdit* Editor() const { return FEditor && FEditor->Visible() ? FEditor : nullptr; }

  bool DroppedDown() const;
  void DropDown();
  void CloseUp();
  // The drop-down form (made on the first drop-down), for tests and styling.
  TWrenComboDropForm* DropForm() const { return FDrop.get(); }

  // The user chose another item (drop-down or keys) or typed in the box.
  TWrenNotifyEvent OnChange;

  void MouseDown(const TWrenMouseEvent& e) override;
  bool MouseWheel(int delta, TWrenShiftState shift, int x, int y) override;
  bool KeyDown(WORD key, TWrenShiftState shift) override;
  bool WantsKey(WORD key) const override { return DroppedDown() && key == VK_TAB; }
  void FocusChanged(bool focused) override;
  void SetBounds(int left, int top, int width, int height) override;
  void LoadStyle() override;

protected:
  void DrawControl(TWrenCanvas& canvas) override;
  const TWrenImgSet* KindImgSet(const TWrenImgStyle& style) const override { return &style.ComboBox; }
  const TWrenSkinSet* KindSkinSet(const TWrenSkinStyle& style) const override { return &style.ComboBox; }
  TWrenColor CurrentBorderColor() const override;

private:
  friend class TWrenComboDropForm;
  friend class TWrenComboEdit;
  void UserPick(int index);
  // Shows the text box in the CbsDropDown style, hides it otherwise.
  void ApplyStyle();
  // Keys the list takes (arrows, F4, Enter, Escape); true when used.
  bool ListKey(WORD key, TWrenShiftState shift);
  void EditorChanged();
  bool HasFocus() const { return Focused() || (Editor() && Editor()->Focused()); }
  int Px(int v) const { return WrenScaled(v, DFactor()); }

  std::vector<std::wstring> FItems;
  int FItemIndex = -1;
  std::unique_ptr<TWrenComboDropForm> FDrop;
  TWrenComboEdit* FEditor = nullptr;
};

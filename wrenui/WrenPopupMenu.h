#pragma once
// The owner-drawn pop-up menu: each level is a layered pop-up form of its
// own; Popup tracks the menu (mouse and keys) until it closes, then runs the
// chosen item's OnClick.

#include <memory>
#include <vector>

#include "wrenui/WrenDDForm.h"
#include "wrenui/WrenImageList.h"
#include "wrenui/WrenNoActiveForm.h"

class TWrenMenuItem {
public:
  explicit TWrenMenuItem(TWrenMenuItem* parent = nullptr) : FParent(parent) {}
  std::wstring Caption;  // "-" is a separator
  std::wstring Name;     // the program's name of the item (several may share one)
  std::wstring Hint;     // the program's own text (not shown)
  bool Checked = false;
  bool RadioItem = false;  // checking it unchecks the radio items of its group
  bool AutoCheck = false;  // a click toggles Checked
  int GroupIndex = 0;
  bool Enabled = true;
  bool Visible = true;
  int ImageIndex = -1;
  intptr_t Tag = 0;
  std::function<void(TWrenMenuItem* sender)> OnClick;

  TWrenMenuItem* AddItem(const std::wstring& caption);
  int Count() const { return static_cast<int>(FItems.size()); }
  TWrenMenuItem* Items(int i) const { return FItems.at(i).get(); }
  void Clear() { FItems.clear(); }
  TWrenMenuItem* Parent() const { return FParent; }
  bool IsLine() const { return Caption == L"-"; }
  // Visible items; the ones a menu shows.
  int VisibleCount() const;

private:
  TWrenMenuItem* FParent;
  std::vector<std::unique_ptr<TWrenMenuItem>> FItems;
};

class TWrenMenuForm;

class TWrenPopupMenu : public TWrenComponent {
public:
  explicit TWrenPopupMenu(TWrenComponent* owner = nullptr);
  ~TWrenPopupMenu() override;

  TWrenMenuItem* AddItem(const std::wstring& caption) { return FRoot.AddItem(caption); }
  void Clear() { FRoot.Clear(); }
  int Count() const { return FRoot.Count(); }
  TWrenMenuItem* Items(int i) const { return FRoot.Items(i); }
  TWrenMenuItem& Root() { return FRoot; }

  TWrenUIBMP32List* ImageList = nullptr;
  struct {
    std::wstring Caption = L"WrenUI Menu";
  } BarSetting;
  HWND OwnerWindow = nullptr;
  TWrenFont Font;
  int ItemHeight = 28, LineHeight = 9, MinWidth = 140;
  int AlphaMargin = 4;  // the transparent outer margin
  TWrenColor Color = 0xFFFFFF, SelectColor = 0xF7E4CC, BorderColor = 0xC8C8C8, CheckColor = 0xD77800;

  // Shows the menu at (x, y) (screen) and tracks it until it closes.
  void Popup(int x, int y);
  bool Showing() const { return FTracking; }
  void CloseMenu();
  // The screen rectangle of an open level's body (outer margin excluded).
  RECT LevelRect(int level) const;
  int LevelCount() const { return static_cast<int>(FLevels.size()); }

  std::function<void(TWrenComponent* sender, bool& canShow)> OnBeforPopup;
  TWrenNotifyEvent OnPopup;
  std::function<void(TWrenComponent* sender, int& x, int& y)> OnMenuShowPosition;

  // Where a menu of size (w, h) shown at (x, y) goes inside the work area.
  static POINT PlaceMenu(int x, int y, int w, int h, const RECT& workArea);

private:
  friend class TWrenMenuForm;
  friend class TWrenMenuList;
  void OpenLevel(TWrenMenuItem* item, int x, int y, bool top);
  void CloseLevelsFrom(int level);
  void Activate(int level, int index);
  void HandleKey(WORD key);
  void Hovered(int level, int index);
  bool IsMenuWindow(HWND h) const;

  TWrenMenuItem FRoot;
  std::vector<std::unique_ptr<TWrenMenuForm>> FLevels;
  bool FTracking = false;
  TWrenMenuItem* FChosen = nullptr;
};

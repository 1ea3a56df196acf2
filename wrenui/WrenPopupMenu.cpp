/*
 * Shows a multi-level owner-drawn pop-up menu built from a tree of TWrenMenuItem. Each open level
 * is a TWrenMenuForm window holding one TWrenMenuList, and FLevels keeps these from the top level
 * down. Popup opens level 0 and runs its own message loop. Hovering and keys open or close deeper
 * levels through Hovered, Activate and CloseLevelsFrom, and choosing a leaf stores it in FChosen
 * and calls CloseMenu. Only after the loop ends and every level is destroyed does Popup update
 * check marks and fire OnClick.
 */
#include "wrenui/WrenPopupMenu.h"
#include "wrenui/WrenPictures.h"

#include <algorithm>
#include <cmath>

// The child records this item as its parent, which the radio-group update in Popup walks; the
// returned pointer stays owned by this item.
TWrenMenuItem* TWrenMenuItem::AddItem(const std::wstring& caption) {
  FItems.push_back(std::make_unique<TWrenMenuItem>(this));
  FItems.back()->Caption = caption;
  return FItems.back().get();
}

int TWrenMenuItem::VisibleCount() const {
  int n = 0;
  for (const auto& i : FItems) n += i->Visible;
  return n;
}

// One level of an open menu: the rows of one item's children.
class TWrenMenuList : public TWrenUIGraphicControl {
public:
  TWrenMenuList(TWrenComponent* owner, TWrenControl* parent, TWrenPopupMenu& menu, TWrenMenuItem& item, int level)
      : TWrenUIGraphicControl(owner, parent), FMenu(menu), FItem(item), FLevel(level) {
    // Rows is a snapshot of the visible children taken when the level opens; items shown or hidden
    // later do not change an open level.
    for (int i = 0; i < item.Count(); ++i)
      if (item.Items(i)->Visible) Rows.push_back(item.Items(i));
  }
  std::vector<TWrenMenuItem*> Rows;
  int Selected = -1;

  int RowHeight(int i) const { return Rows[i]->IsLine() ? FMenu.LineHeight : FMenu.ItemHeight; }
  RECT RowRect(int index) const {
    int y = 0;
    // Each height is scaled and rounded on its own: at factor 1.25 an item row is 35 pixels and a
    // line row is 11.
    for (int i = 0; i < index; ++i) y += Scale(RowHeight(i));
    return RECT{0, y, Width(), y + Scale(RowHeight(index))};
  }
  int RowAt(int y) const {
    for (int i = 0; i < static_cast<int>(Rows.size()); ++i) {
      const RECT r = RowRect(i);
      if (y >= r.top && y < r.bottom) return i;
    }
    return -1;
  }
  void Select(int index) {
    if (index == Selected) return;
    Selected = index;
    UpdateControlCanvas();
  }
  void MouseMove(const TWrenMouseEvent& e) override {
    const int row = RowAt(e.Y);
    // Separators are never selected, and moving inside the selected row does nothing, so an open
    // sub-menu is not closed and reopened.
    if (row >= 0 && row != Selected && !Rows[row]->IsLine()) {
      Select(row);
      FMenu.Hovered(FLevel, row);
    }
  }
  void MouseUp(const TWrenMouseEvent& e) override {
    const int row = RowAt(e.Y);
    if (row >= 0 && HitTest(e.X, e.Y)) FMenu.Activate(FLevel, row);
  }
  int Scale(int v) const { return static_cast<int>(std::lround(v * DFactor())); }

protected:
  void DrawControl(TWrenCanvas& canvas) override {
    canvas.FillRect(ClientRect(), FMenu.Color);
    // col is the left column for the radio dot, check mark or image, and arrow is the right column
    // for the sub-menu arrow; the caption fills the space between them.
    const int col = Scale(30), arrow = Scale(24);
    for (int i = 0; i < static_cast<int>(Rows.size()); ++i) {
      TWrenMenuItem* it = Rows[i];
      const RECT r = RowRect(i);
      if (it->IsLine()) {
        const int y = (r.top + r.bottom) / 2;
        canvas.FillRect(RECT{col, y, Width() - Scale(8), y + 1}, 0xE0E0E0);
        continue;
      }
      if (i == Selected && it->Enabled) canvas.FillRect(r, FMenu.SelectColor);
      const TWrenColor ink = it->Enabled ? FMenu.Font.Color : WrenDisabledText;
      const int cy = (r.top + r.bottom) / 2, s = Scale(4);
      // Only one mark shows, in this order of precedence: radio dot, then check mark, then the
      // item's image, so a checked item hides its image.
      if (it->Checked && it->RadioItem) {
        canvas.FillEllipse(RECT{col / 2 - s, cy - s, col / 2 + s, cy + s}, it->Enabled ? FMenu.CheckColor : ink);
      } else if (it->Checked) {
        WrenDrawPicture(canvas, wpCheck, RECT{0, r.top, col, r.bottom}, ink);
      } else if (FMenu.ImageList && it->ImageIndex >= 0) {
        const int w = Scale(FMenu.ImageList->ImgWidth), h = Scale(FMenu.ImageList->ImgHeight);
        FMenu.ImageList->Draw(canvas, it->ImageIndex, RECT{(col - w) / 2, cy - h / 2, (col - w) / 2 + w, cy - h / 2 + h},
                              it->Enabled);
      }
      TWrenFont font = FMenu.Font;
      font.Color = ink;
      TWrenTextFormat fmt;
      fmt.ShowAccelChar = true;
      fmt.Ellipsis = true;
      canvas.DrawText(it->Caption, RECT{col, r.top, Width() - arrow, r.bottom}, font, fmt);
      if (it->Count() > 0) {
        WrenDrawPicture(canvas, wpArrowRight, RECT{Width() - arrow, r.top, Width() - Scale(4), r.bottom}, ink);
      }
    }
  }

private:
  TWrenPopupMenu& FMenu;
  TWrenMenuItem& FItem;
  int FLevel;
};

class TWrenMenuForm : public TWrenNoActiveForm {
public:
  TWrenMenuForm(TWrenPopupMenu& menu, TWrenMenuItem& item, int level) : TWrenNoActiveForm(nullptr) {
    ClassName = L"TWrenMenuForm";
    FScaleOnLoad = false;
    Name = L"WrenMenu";
    OwnerWindow = menu.OwnerWindow;
    SetCaption(menu.BarSetting.Caption);
    DDForm = new TWrenDDForm(this);
    DDForm->CaptionSet.Height = 0;
    DDForm->FormBtns = TWrenUIFormBtns{};
    DDForm->CanMove = false;
    DDForm->Shadow = TWrenMargins{menu.AlphaMargin, menu.AlphaMargin, menu.AlphaMargin, menu.AlphaMargin};
    DDForm->ColorSet.Border = menu.BorderColor;
    DDForm->ColorSet.FormColor = menu.Color;
    DDForm->ExtraExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
    List = new TWrenMenuList(this, DDForm->WorkFrame, menu, item, level);
    // Size at the current factor: the form is already at the screen's scale.
    const double f = DFactor();
    auto sc = [f](int v) { return static_cast<int>(std::lround(v * f)); };
    int textW = 0, h = 0;
    for (size_t i = 0; i < List->Rows.size(); ++i) {
      textW = std::max<int>(textW, WrenMeasureText(List->Rows[i]->Caption, menu.Font, f).cx);
      h += sc(List->RowHeight(static_cast<int>(i)));
    }
    // Example at factor 1 with a 100-pixel caption: max(140, 100 + 62) gives 162.
    const int w = std::max(sc(menu.MinWidth), textW + sc(30 + 24 + 8));
    // m is the transparent margin plus one border pixel. With AlphaMargin 4 and four item rows at
    // factor 1, the window is 172 by 122 and the body (list plus border) is 164 by 114.
    const int m = sc(menu.AlphaMargin) + sc(1);
    List->SetBounds(0, 0, w, h);
    BodyW = w + 2 * sc(1);
    BodyH = h + 2 * sc(1);
    TWrenControl::SetBounds(0, 0, w + 2 * m, h + 2 * m);
    Margin = sc(menu.AlphaMargin);
  }
  TWrenDDForm* DDForm;
  TWrenMenuList* List;
  int BodyW = 0, BodyH = 0, Margin = 0;
};

TWrenPopupMenu::TWrenPopupMenu(TWrenComponent* owner) : TWrenComponent(owner) {}

// The level forms hold references to this menu and its items, so they are destroyed here first.
TWrenPopupMenu::~TWrenPopupMenu() { FLevels.clear(); }

POINT TWrenPopupMenu::PlaceMenu(int x, int y, int w, int h, const RECT& work) {
  // Bottom overflow shifts the menu up and right overflow flips it to the left of x. Top and left
  // are clamped last, so the top-left corner stays in the work area. Example: x 1850, w 164 and
  // right edge 1920 give x 1686.
  if (y + h > work.bottom) y = work.bottom - h;
  if (x + w > work.right) x = x - w;
  if (y < work.top) y = work.top;
  if (x < work.left) x = work.left;
  return POINT{x, y};
}

bool TWrenPopupMenu::IsMenuWindow(HWND h) const {
  for (const auto& l : FLevels)
    if (l->Handle() == h) return true;
  return false;
}

RECT TWrenPopupMenu::LevelRect(int level) const {
  if (level < 0 || level >= LevelCount() || !FLevels[level]->Handle()) return RECT{};
  RECT r;
  GetWindowRect(FLevels[level]->Handle(), &r);
  InflateRect(&r, -FLevels[level]->Margin, -FLevels[level]->Margin);
  return r;
}

void TWrenPopupMenu::OpenLevel(TWrenMenuItem* item, int x, int y, bool top) {
  // The new level's index is the current count, because the form is pushed only after it is shown.
  auto form = std::make_unique<TWrenMenuForm>(*this, *item, LevelCount());
  // The design's own scaling is done by the form; keep its pixel size.
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  GetMonitorInfoW(MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST), &mi);
  POINT p = PlaceMenu(x, y, form->BodyW, form->BodyH, mi.rcWork);
  // PlaceMenu moves x left only when the body does not fit to the right; the sub-menu then sits
  // flush against the parent body's left edge.
  if (!top && p.x < x) {  // a sub-menu that does not fit on the right opens left of its parent
    const RECT parent = LevelRect(LevelCount() - 1);
    p.x = parent.left - form->BodyW;
  }
  if (top) {
    int px = p.x, py = p.y;
    // The handler's values are used without another fit to the work area.
    WrenFire(OnMenuShowPosition, this, px, py);
    p = POINT{px, py};
  }
  // The window is offset by Margin, so the body, border included, lands at p.
  form->SetBounds(p.x - form->Margin, p.y - form->Margin, form->Width(), form->Height());
  form->ShowNoActivate();
  FLevels.push_back(std::move(form));
}

void TWrenPopupMenu::CloseLevelsFrom(int level) {
  while (LevelCount() > level && LevelCount() > 0) FLevels.pop_back();
}

void TWrenPopupMenu::CloseMenu() {
  FTracking = false;
  // The windows are not destroyed here. The posted WM_NULL only wakes GetMessageW in Popup, so its
  // loop sees that FTracking is cleared, and Popup then destroys the levels.
  if (!FLevels.empty() && FLevels.front()->Handle()) PostMessageW(FLevels.front()->Handle(), WM_NULL, 0, 0);
}

void TWrenPopupMenu::Hovered(int level, int index) {
  // Deeper levels close first, so at most one sub-menu chain hangs from the hovered row; a
  // disabled item or one with no visible children opens nothing.
  CloseLevelsFrom(level + 1);
  TWrenMenuItem* it = FLevels[level]->List->Rows[index];
  if (it->Enabled && it->VisibleCount() > 0) {
    const RECT row = FLevels[level]->List->RowRect(index);
    const POINT at = FLevels[level]->List->ClientToScreen(POINT{row.right, row.top});
    OpenLevel(it, at.x, at.y, false);
  }
}

void TWrenPopupMenu::Activate(int level, int index) {
  TWrenMenuItem* it = FLevels[level]->List->Rows[index];
  if (!it->Enabled || it->IsLine()) return;
  // A parent item is not chosen: it opens its sub-menu if needed and selects that sub-menu's first
  // row.
  if (it->VisibleCount() > 0) {
    if (LevelCount() <= level + 1) Hovered(level, index);
    if (LevelCount() > level + 1) FLevels[level + 1]->List->Select(0);
    return;
  }
  FChosen = it;
  CloseMenu();
}

void TWrenPopupMenu::HandleKey(WORD key) {
  if (FLevels.empty()) return;
  const int level = LevelCount() - 1;
  TWrenMenuList* list = FLevels[level]->List;
  const int n = static_cast<int>(list->Rows.size());
  // Rows is never empty here, because a level opens only for an item with a visible child. The
  // step wraps around and passes over separators, trying at most n rows.
  auto step = [&](int dir) {
    int i = list->Selected;
    for (int k = 0; k < n; ++k) {
      i = (i + dir + n) % n;
      if (i < 0) i = n - 1;
      if (!list->Rows[i]->IsLine()) break;
    }
    list->Select(i);
  };
  switch (key) {
    case VK_DOWN:
      step(1);
      break;
    case VK_UP:
      // With nothing selected, Up steps by zero from -1 and lands on the last row: (-1 + 0 + n) %
      // n gives n - 1.
      step(list->Selected < 0 ? 0 : -1);
      break;
    case VK_RIGHT:
      if (list->Selected >= 0 && list->Rows[list->Selected]->VisibleCount() > 0) Activate(level, list->Selected);
      break;
    case VK_LEFT:
      if (level > 0) CloseLevelsFrom(level);
      break;
    case VK_RETURN:
    case VK_SPACE:
      if (list->Selected >= 0) Activate(level, list->Selected);
      break;
    case VK_ESCAPE:
      if (level > 0) CloseLevelsFrom(level);
      else CloseMenu();
      break;
  }
}

void TWrenPopupMenu::Popup(int x, int y) {
  if (FTracking) {  // a menu already showing is closed first
    CloseMenu();
    return;
  }
  bool canShow = true;
  WrenFire(OnBeforPopup, this, canShow);
  if (!canShow) return;
  WrenFire(OnPopup, this);
  if (FRoot.VisibleCount() == 0) return;
  FChosen = nullptr;
  FTracking = true;
  OpenLevel(&FRoot, x, y, true);
  MSG msg;
  while (FTracking && !FLevels.empty() && IsWindowVisible(FLevels.front()->Handle())) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      // A return of 0 means WM_QUIT, which is posted again so the caller's loop still sees it; -1
      // just ends tracking.
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    switch (msg.message) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        // Keys drive the menu only and are never dispatched, so the focused window does not
        // receive them.
        HandleKey(static_cast<WORD>(msg.wParam));
        continue;
      case WM_KEYUP:
      case WM_SYSKEYUP:
      case WM_CHAR:
      case WM_SYSCHAR:
        continue;
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
      case WM_NCLBUTTONDOWN:
      case WM_NCRBUTTONDOWN:
        // A press outside the menu closes it and is used up.
        if (!IsMenuWindow(msg.hwnd)) {
          FTracking = false;
          continue;
        }
        break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // All levels are gone before the choice is handled, so OnClick runs with no menu open and may
  // call Popup again.
  FTracking = false;
  CloseLevelsFrom(0);
  if (TWrenMenuItem* it = std::exchange(FChosen, nullptr)) {
    // A radio item is always set checked, never toggled, and unchecks sibling radio items that
    // have the same GroupIndex. AutoCheck applies only to non-radio items.
    if (it->RadioItem) {
      it->Checked = true;
      if (TWrenMenuItem* p = it->Parent())
        for (int i = 0; i < p->Count(); ++i)
          if (p->Items(i) != it && p->Items(i)->RadioItem && p->Items(i)->GroupIndex == it->GroupIndex)
            p->Items(i)->Checked = false;
    } else if (it->AutoCheck) {
      it->Checked = !it->Checked;
    }
    WrenFire(it->OnClick, it);
  }
}

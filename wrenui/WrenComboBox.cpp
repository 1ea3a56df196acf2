/*
 * Keeps the combo box's items and chosen index, and shows them in a drop-down form that never
 * takes activation. Each time it opens, the drop-down refills its own list box from the box's
 * items, installs a thread mouse hook and starts a 100 ms watch timer. Shut removes the hook and
 * timer and hides the form. A pick from the list or the keys goes through UserPick, which fires
 * OnChange; SetItemIndex and SetText do not. In the CbsDropDown style a TWrenComboEdit child holds
 * the text and sends list keys back to the box; ApplyStyle runs again after every resize and style
 * load to place or hide it.
 */
#include "wrenui/WrenComboBox.h"
#include "wrenui/WrenPictures.h"

#include <algorithm>

namespace {
// FormMessage compares WM_TIMER's wParam with this id, so any other timer on the form passes
// through.
constexpr UINT_PTR kWatchTimer = 0x5C01;
// Scaled through Px; it is both the arrow's area and the space kept free on the right of the text
// box.
constexpr int kArrowWidth = 24;  // at 96 dpi

// The one open drop-down of the thread, for the mouse hook.
thread_local TWrenComboDropForm* tOpenDrop = nullptr;

// Walks up the owner chain from the given form, so the result is also true when one of its owners
// is the foreground window. A window owned by the form gives false.
bool OwnsForeground(HWND form) {
  HWND fg = GetForegroundWindow();
  for (HWND w = form; w; w = GetWindow(w, GW_OWNER))
    if (w == fg) return true;
  return false;
}
}  // namespace

// ---- the drop-down form ----

TWrenComboDropForm::TWrenComboDropForm(TWrenComboBox* combo) : FCombo(combo), FList(new TWrenListBox(this, this)) {
  ClassName = L"TWrenComboDrop";
  Color = 0xFFFFFF;
  SetPresenter(this);
  FList->TabStop = false;
  FList->BorderColor = WrenColorNone;
  // Shut runs before UserPick, so the hook and timer are gone and the list is hidden before any
  // OnChange handler runs.
  FList->OnItemClick = [this](TWrenComponent*, int index) {
    TWrenComboBox* combo = FCombo;
    Shut();
    combo->UserPick(index);
  };
}

TWrenComboDropForm::~TWrenComboDropForm() {
  // Shut runs while the form still exists, so the hook and the thread's open-drop slot are cleared
  // before the components go.
  Shut();
  DestroyComponents();
}

void TWrenComboDropForm::Open(const RECT& screenBox, int rows) {
  TWrenForm* owner = FCombo->Form();
  OwnerWindow = owner ? owner->Handle() : nullptr;
  if (!HandleNeeded()) return;
  if (DFactor() != FCombo->DFactor()) ApplyDFactor(FCombo->DFactor());
  FList->Font = FCombo->Font;
  FList->ItemHeight = FCombo->ItemHeight;
  FList->Clear();
  for (int i = 0; i < FCombo->Count(); ++i) FList->AddItem(FCombo->Items(i));
  const int itemH = WrenScaled(FCombo->ItemHeight, DFactor());
  const int w = screenBox.right - screenBox.left;
  // Rows are clamped to 1..DropDownCount, plus 2 pixels for the frame. Example: ItemHeight 26 at
  // DFactor 1.5 gives itemH 39; 3 items give 3*39+2 = 119, and 20 items with DropDownCount 8 give
  // 8*39+2 = 314.
  const int h = std::max(1, std::min(rows, FCombo->DropDownCount)) * itemH + 2;
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  GetMonitorInfoW(MonitorFromRect(&screenBox, MONITOR_DEFAULTTONEAREST), &mi);
  // Below the box, or above it when the work area ends first.
  int y = screenBox.bottom + 1;
  // The list flips above only when it overflows below and fits above; otherwise it stays below,
  // even past the work area.
  if (y + h > mi.rcWork.bottom && screenBox.top - 1 - h >= mi.rcWork.top) y = screenBox.top - 1 - h;
  SetBounds(screenBox.left, y, w, h);
  // Inset by one pixel so the frame drawn by PaintFrame stays visible around the list.
  FList->SetBounds(1, 1, w - 2, h - 2);
  FList->SetItemIndex(FCombo->ItemIndex());
  FList->SetHotIndex(FCombo->ItemIndex());
  FBoxRect = screenBox;
  PaintForShow();
  // Topmost without activation, so the owner window keeps its active caption and focus.
  SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ShowWindow(Handle(), SW_SHOWNOACTIVATE);
  FOpen = true;
  // A thread holds at most one open drop-down, because the hook reads tOpenDrop; any other open
  // one is shut before this one takes the slot.
  if (tOpenDrop && tOpenDrop != this) tOpenDrop->Shut();
  tOpenDrop = this;
  // A thread-local hook (no module, current thread id), so it sees only this thread's mouse
  // messages.
  FHook = SetWindowsHookExW(WH_MOUSE, MouseHook, nullptr, GetCurrentThreadId());
  SetTimer(Handle(), kWatchTimer, 100, nullptr);
  FCombo->Invalidate();
}

void TWrenComboDropForm::Shut() {
  // Safe to call twice; FOpen guards against a second unhook and hide.
  if (!FOpen) return;
  FOpen = false;
  if (FHook) UnhookWindowsHookEx(FHook);
  FHook = nullptr;
  // Clears the slot only if it is still ours, so a newer drop-down is not forgotten.
  if (tOpenDrop == this) tOpenDrop = nullptr;
  if (Handle()) {
    KillTimer(Handle(), kWatchTimer);
    ShowWindow(Handle(), SW_HIDE);
  }
  FCombo->Invalidate();
}

// A press anywhere outside the list and the box closes the list; the press
// itself goes on to where it was aimed.
LRESULT CALLBACK TWrenComboDropForm::MouseHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && tOpenDrop) {
    switch (wParam) {
      case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
      case WM_NCLBUTTONDOWN: case WM_NCRBUTTONDOWN: case WM_NCMBUTTONDOWN: {
        const POINT pt = reinterpret_cast<MOUSEHOOKSTRUCT*>(lParam)->pt;
        RECT mine{};
        GetWindowRect(tOpenDrop->Handle(), &mine);
        // Presses on the box itself are left alone, so the box's MouseDown can toggle the list
        // instead of having it reopen right after the hook closes it.
        if (!PtInRect(&mine, pt) && !PtInRect(&tOpenDrop->FBoxRect, pt)) tOpenDrop->Shut();
        break;
      }
      default: break;
    }
  }
  // Always passed on, so the press still reaches the window it was aimed at.
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

bool TWrenComboDropForm::FormMessage(UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
  switch (msg) {
    case WM_MOUSEACTIVATE:
      // Clicking the list never activates the pop-up.
      result = MA_NOACTIVATE;
      return true;
    case WM_TIMER:
      if (wParam != kWatchTimer) return false;
      // Another program came forward, or the box moved with its window.
      if (TWrenForm* owner = FCombo->Form(); !owner || !OwnsForeground(owner->Handle())) {
        Shut();
      } else {
        const POINT tl = FCombo->ClientToScreen(POINT{0, 0});
        // FBoxRect was recorded in screen coordinates at Open; any shift of the box's top-left
        // closes the list.
        if (tl.x != FBoxRect.left || tl.y != FBoxRect.top) Shut();
      }
      result = 0;
      return true;
    default:
      return false;
  }
}

DWORD TWrenComboDropForm::FormStyle() const { return WS_POPUP; }

DWORD TWrenComboDropForm::FormExStyle() const {
  return WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TOPMOST;
}

void TWrenComboDropForm::PaintFrame(TWrenCanvas& canvas) {
  canvas.FillRect(ClientRect(), Color);
  canvas.FrameRoundRect(ClientRect(), 0, 0xC8C8C8);
}

void TWrenComboDropForm::Present(const RECT&) {
  TWrenBitmap32& buf = Buffer();
  if (!Handle() || buf.Empty()) return;
  SIZE size{buf.Width(), buf.Height()};
  POINT src{0, 0};
  RECT wr;
  GetWindowRect(Handle(), &wr);
  POINT dst{wr.left, wr.top};
  // AC_SRC_ALPHA uses the buffer's per-pixel (premultiplied) alpha. The whole buffer is sent each
  // time, whatever the dirty rectangle, at the window's current position.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  UpdateLayeredWindow(Handle(), nullptr, &dst, &size, buf.DC(), &src, 0, &blend, ULW_ALPHA);
}

// ---- the box ----

TWrenComboBox::TWrenComboBox(TWrenComponent* owner, TWrenControl* parent) : TWrenUIParentControl(owner, parent) {
  TabStop = true;
  BorderColor = 0xCCCCCC;
  BorderActiveColor = 0xD08A2B;
}

TWrenComboBox::~TWrenComboBox() {
  DestroyComponents();  // the text box, while it can still reach us
  FDrop.reset();
}

std::wstring TWrenComboBox::Text() const {
  if (Editor()) return Editor()->Text();
  // With no visible text box, -1 gives an empty string.
  return FItemIndex >= 0 ? FItems[FItemIndex] : std::wstring();
}

void TWrenComboBox::SetText(const std::wstring& text) {
  const auto it = std::find(FItems.begin(), FItems.end(), text);
  const int index = it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
  // In the list styles, text that is not an item sets the index to -1.
  if (!Editor()) return SetItemIndex(index);
  FItemIndex = index;
  Editor()->SetText(text);
  Invalidate();
}

void TWrenComboBox::ApplyStyle() {
  const bool editable = Style == CbsDropDown;
  // The text box is made once and is never deleted; switching to a list style only hides it.
  if (editable && !FEditor) {
    FEditor = new TWrenComboEdit(this, this);
    FEditor->Name = Name + L"Edit";
    FEditor->SetVisible(false);
  }
  // In the editable style the tab stop moves from the box to its text box.
  TabStop = !editable;
  if (!FEditor) return;
  if (editable) {
    FEditor->Font = Font;
    FEditor->MarginSet.Left = 6;
    // Example at DFactor 1 with the box 120 wide: 120-24-2 = 94 pixels wide, starting 2 pixels in.
    FEditor->SetBounds(Px(2), Px(1), Width() - Px(kArrowWidth) - Px(2), Height() - Px(2));
    FEditor->SetAnchors(TWrenAnchors{akLeft, akTop, akRight, akBottom});
    if (!FEditor->Visible()) {
      FEditor->SetText(Text());
      FEditor->SetVisible(true);
      // Focus follows into the newly shown text box.
      if (Focused()) FEditor->SetFocus();
    }
  } else if (FEditor->Visible()) {
    const bool focused = FEditor->Focused();
    FEditor->SetVisible(false);
    // Focus returns to the box so it is not lost with the hidden text box.
    if (focused) SetFocus();
  }
  FEditor->TabStop = editable;
}

void TWrenComboBox::EditorChanged() {
  const std::wstring text = FEditor->Text();
  const auto it = std::find(FItems.begin(), FItems.end(), text);
  // The index follows an exact match only, and OnChange fires on every change to the text.
  FItemIndex = it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
  WrenFire(OnChange, this);
}

void TWrenComboBox::SetBounds(int left, int top, int width, int height) {
  TWrenUIParentControl::SetBounds(left, top, width, height);
  ApplyStyle();
}

void TWrenComboBox::LoadStyle() {
  TWrenUIParentControl::LoadStyle();
  ApplyStyle();
}

// ---- the text box of the editable style ----

TWrenComboEdit::TWrenComboEdit(TWrenComponent* owner, TWrenComboBox* combo) : TWrenEdit(owner, combo), FCombo(combo) {
  // The box draws the frame and the fill; the text box only the text.
  Transparent = true;
  BorderColor = BorderActiveColor = WrenColorNone;
  ColorSet.Pass = ColorSet.Select = WrenColorNone;
  OnChange = [this](TWrenComponent*) { FCombo->EditorChanged(); };
}

bool TWrenComboEdit::KeyDown(WORD key, TWrenShiftState shift) {
  // List keys are tried first; only keys the box leaves unused reach the text box.
  return FCombo->ListKey(key, shift) || TWrenEdit::KeyDown(key, shift);
}

bool TWrenComboEdit::WantsKey(WORD key) const { return FCombo->WantsKey(key); }

void TWrenComboEdit::FocusChanged(bool focused) {
  TWrenEdit::FocusChanged(focused);
  if (!focused) FCombo->CloseUp();
  FCombo->Invalidate();
}

void TWrenComboBox::AddItem(const std::wstring& caption) {
  FItems.push_back(caption);
  // Keeps an open list in step with the items.
  if (DroppedDown()) FDrop->List()->AddItem(caption);
}

void TWrenComboBox::Clear() {
  CloseUp();
  FItems.clear();
  FItemIndex = -1;
  Invalidate();
}

const std::wstring& TWrenComboBox::Items(int index) const {
  static const std::wstring none;
  return index >= 0 && index < Count() ? FItems[index] : none;
}

void TWrenComboBox::SetItemIndex(int index) {
  // Out-of-range values become -1. Example: SetItemIndex(5) with 3 items clears the choice.
  if (index < -1 || index >= Count()) index = -1;
  if (index == FItemIndex) return;
  FItemIndex = index;
  if (Editor()) {
    Editor()->SetText(Items(index));
    if (Editor()->Focused()) Editor()->DoSelectAll();
  }
  Invalidate();
}

void TWrenComboBox::UserPick(int index) {
  // Same or invalid index: nothing happens, so OnChange fires only on a real change.
  if (index < 0 || index >= Count() || index == FItemIndex) return;
  SetItemIndex(index);
  WrenFire(OnChange, this);
}

bool TWrenComboBox::DroppedDown() const { return FDrop && FDrop->IsOpen(); }

void TWrenComboBox::DropDown() {
  // Nothing drops down while the box is empty or disabled, or when the form has no window.
  if (DroppedDown() || Count() == 0 || !EnabledInForm()) return;
  TWrenForm* form = Form();
  if (!form || !form->Handle()) return;
  if (!FDrop) FDrop = std::make_unique<TWrenComboDropForm>(this);
  const POINT tl = ClientToScreen(POINT{0, 0});
  // Count() is passed as the row count; Open clamps it to DropDownCount.
  FDrop->Open(RECT{tl.x, tl.y, tl.x + Width(), tl.y + Height()}, Count());
}

void TWrenComboBox::CloseUp() {
  if (FDrop) FDrop->Shut();
}

void TWrenComboBox::MouseDown(const TWrenMouseEvent& e) {
  TWrenUIParentControl::MouseDown(e);
  if (Editor()) Editor()->SetFocus();
  else SetFocus();
  if (e.Button != mbLeft) return;
  // Toggles the list; the hook ignores presses on the box, so this toggle is the only thing that
  // acts on them.
  if (DroppedDown()) CloseUp();
  else DropDown();
}

bool TWrenComboBox::MouseWheel(int delta, TWrenShiftState shift, int x, int y) {
  if (!DroppedDown()) return false;
  return FDrop->List()->MouseWheel(delta, shift, x, y);
}

bool TWrenComboBox::KeyDown(WORD key, TWrenShiftState shift) { return ListKey(key, shift); }

bool TWrenComboBox::ListKey(WORD key, TWrenShiftState shift) {
  if (DroppedDown()) {
    TWrenListBox* list = FDrop->List();
    switch (key) {
      case VK_ESCAPE: CloseUp(); return true;
      case VK_RETURN:
      case VK_TAB: {
        const int pick = list->HotIndex();
        CloseUp();
        UserPick(pick);
        // Tab closes and picks but returns false so focus still moves; WantsKey claims Tab only
        // while the list is down.
        return key == VK_RETURN;
      }
      case VK_UP:
      case VK_DOWN: {
        const int from = list->HotIndex() >= 0 ? list->HotIndex() : FItemIndex;
        // Starts from the hot row, else the chosen item. Example: with neither set (-1), Down
        // gives clamp(0) = 0 and Up gives clamp(-2) = 0.
        const int to = std::clamp(from + (key == VK_UP ? -1 : 1), 0, Count() - 1);
        list->SetHotIndex(to);
        list->MakeVisible(to);
        return true;
      }
      default: return false;
    }
  }
  if (key == VK_F4 || ((shift & ssAlt) && key == VK_DOWN)) {
    DropDown();
    return true;
  }
  switch (key) {
    // With the list closed, Up on item 0 picks 0 again, so nothing fires. With no items, both keys
    // give an index that UserPick rejects.
    case VK_UP: UserPick(std::max(0, FItemIndex - 1)); return true;
    case VK_DOWN: UserPick(std::min(Count() - 1, FItemIndex + 1)); return true;
    // In the text box these move the caret.
    case VK_HOME: if (Editor()) return false; UserPick(0); return true;
    case VK_END: if (Editor()) return false; UserPick(Count() - 1); return true;
    default: return false;
  }
}

void TWrenComboBox::FocusChanged(bool focused) {
  TWrenUIParentControl::FocusChanged(focused);
  if (!focused) CloseUp();
  Invalidate();
}

TWrenColor TWrenComboBox::CurrentBorderColor() const {
  // Focus or an open list wins over hover, and hover wins over the plain border.
  if (HasFocus() || DroppedDown()) return BorderActiveColor;
  if (MouseInControl()) return HoverBorderColor;
  return BorderColor;
}

void TWrenComboBox::DrawControl(TWrenCanvas& canvas) {
  DrawBackground(canvas, ClientRect(), ColorSet);
  const int aw = Px(kArrowWidth);
  TWrenFont font = Font;
  if (!EnabledInForm()) font.Color = WrenDisabledText;
  TWrenTextFormat fmt;
  fmt.Ellipsis = true;
  // Only the list styles draw the text here; the text box draws its own. The text runs from 8
  // pixels in to the arrow's area.
  if (!Editor()) canvas.DrawText(Text(), RECT{Px(8), 0, Width() - aw, Height()}, font, fmt, Alpha);
  // The arrow: a chevron pointing down, up while the list is open.
  WrenDrawPicture(canvas, DroppedDown() ? wpArrowUp : wpArrowDown, RECT{Width() - aw, 0, Width(), Height()},
                  EnabledInForm() ? ArrowColor : WrenDisabledText, Alpha);
}

/*
 * Hosts controls that draw themselves into one window-sized 32-bit buffer, which is then shown
 * through a presenter or, without one, by a WM_PAINT copy. Invalidations gather into a dirty
 * rectangle and post one private message; its handler composes that part (clear, form background,
 * children in z-order, caret) and presents it. Mouse messages go to the capturing control or the
 * deepest control under the pointer, with hover, press, click and delayed hint tracking. Keys go
 * to the focused control first, then to Tab navigation, then to OnKeyDown. The hover, press,
 * capture, caret, hint and focus references are cleared through ControlRemoved, and the buffer
 * lives only while the window is shown.
 */
#include "wrenui/WrenForm.h"

#include <commctrl.h>
#include <imm.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>

#include "base/Handles.h"

namespace {
// The paint message is posted at most once per batch of invalidations. The two timer identifiers
// tell caret blinking from the hint delay in WM_TIMER.
constexpr UINT WM_WREN_PAINT = WM_APP + 0x301;
constexpr UINT_PTR CARET_TIMER = 0x5701;
constexpr UINT_PTR HINT_TIMER = 0x5702;

// A negative GetKeyState result means the key is down.
TWrenShiftState CurrentShift() {
  TWrenShiftState s = 0;
  if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  if (GetKeyState(VK_LBUTTON) < 0) s |= ssLeft;
  if (GetKeyState(VK_RBUTTON) < 0) s |= ssRight;
  if (GetKeyState(VK_MBUTTON) < 0) s |= ssMiddle;
  return s;
}

// True when inner is outer or one of its descendants; a null inner gives false.
bool Within(const TWrenControl* inner, const TWrenControl* outer) {
  for (const TWrenControl* c = inner; c; c = c->Parent())
    if (c == outer) return true;
  return false;
}

// Example: a control whose origin is at (100, 40) in the form receives the form point (130, 55) as
// (30, 15).
TWrenMouseEvent LocalEvent(TWrenControl* c, TWrenMouseButton button, POINT formPt, TWrenShiftState shift) {
  const POINT o = c->ClientToForm(POINT{0, 0});
  return TWrenMouseEvent{button, shift, formPt.x - o.x, formPt.y - o.y};
}
}  // namespace

// The base SetBounds is used because there is no window yet to move.
TWrenForm::TWrenForm(TWrenComponent* owner) : TWrenControl(owner, nullptr), FDFactor(ScreenDFactor()) {
  TWrenControl::SetBounds(0, 0, 400, 300);
}

TWrenForm::~TWrenForm() {
  // Children are destroyed before the tooltip and the timers go away.
  DestroyComponents();
  FTooltip.Close();
  if (HWND h = Handle()) {
    KillTimer(h, CARET_TIMER);
    KillTimer(h, HINT_TIMER);
  }
}

double TWrenForm::ScreenDFactor() {
  TWindowDC dc(nullptr);
  // A screen DC that cannot be had counts as 96 dpi; 144 dpi gives 1.5.
  const int dpi = dc ? GetDeviceCaps(dc.Get(), LOGPIXELSY) : 96;
  return dpi > 0 ? dpi / 96.0 : 1.0;
}

void TWrenForm::SetCaption(const std::wstring& caption) {
  FCaption = caption;
  if (Handle()) SetWindowTextW(Handle(), caption.c_str());
  Invalidate();
}

bool TWrenForm::HandleNeeded() {
  if (Handle()) return true;
  // Loading runs once, even when the window creation below fails.
  if (!FLoaded) {
    FLoaded = true;
    if (FScaleOnLoad && FDFactor != 1.0) {
      // Children and the form size go from 96 dpi to the current factor: 1.25 gives m = 120, and
      // 400 x 300 becomes 500 x 375.
      const int m = static_cast<int>(std::lround(FDFactor * 96));
      for (int i = 0; i < ControlCount(); ++i) Controls(i)->ChangeScale(m, 96);
      TWrenControl::SetBounds(Left(), Top(), MulDiv(Width(), m, 96), MulDiv(Height(), m, 96));
    }
    Loaded();
    if (FPresenter) FPresenter->FormLoaded();
  }
  // A presenter picks the styles and treats the bounds as the window's outer size. Without one,
  // the bounds are the client size, and AdjustWindowRectEx grows them to the outer rectangle.
  DWORD style = FPresenter ? FPresenter->FormStyle() : (WS_OVERLAPPEDWINDOW & ~WS_THICKFRAME & ~WS_MAXIMIZEBOX);
  DWORD exStyle = FPresenter ? FPresenter->FormExStyle() : 0;
  if (TopMost) exStyle |= WS_EX_TOPMOST;
  RECT outer{0, 0, Width(), Height()};
  if (!FPresenter) AdjustWindowRectEx(&outer, style, FALSE, exStyle);
  TClassInfo cls;
  cls.Style = CS_DBLCLKS;
  if (!CreateWnd(cls, ClassName.c_str(), FCaption.c_str(), style, exStyle, Left(), Top(), outer.right - outer.left,
                 outer.bottom - outer.top, OwnerWindow))
    return false;
  ResizeBuffer();
  return true;
}

void TWrenForm::PlaceOnShow() {
  if (Position == poDesigned) return;
  RECT area{};
  HWND owner = OwnerWindow;
  // The form is centred over a visible owner for poOwnerFormCenter, and otherwise in the work area
  // of the owner's or its own monitor. In a 1920-wide area a 400-wide form gets x = 760.
  if (Position == poOwnerFormCenter && owner && IsWindowVisible(owner)) {
    GetWindowRect(owner, &area);
  } else {
    HMONITOR mon = MonitorFromWindow(owner ? owner : Handle(), MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    GetMonitorInfoW(mon, &mi);
    area = mi.rcWork;
  }
  const int x = area.left + ((area.right - area.left) - Width()) / 2;
  const int y = area.top + ((area.bottom - area.top) - Height()) / 2;
  SetBounds(x, y, Width(), Height());
}

void TWrenForm::Show() {
  if (!HandleNeeded()) return;
  // Only a hidden window is placed, so a form shown again keeps where it was.
  if (!IsWindowVisible(Handle())) PlaceOnShow();
  SetVisible(true);
  // The buffer is composed before ShowWindow, so the first frame is not blank.
  PaintForShow();
  ShowWindow(Handle(), SW_SHOW);
  // Wine gives a layered window a new surface when it maps it, and what was
  // presented before is lost until the next present: only the caption,
  // repainted on activation, would show.
  Present(ClientRect());
  WrenFire(OnShow, this);
}

void TWrenForm::Hide() {
  if (Handle()) ShowWindow(Handle(), SW_HIDE);
  ReleaseBuffer();  // also when the window never showed (a start in the tray)
  UpdateHint(false);
}

void TWrenForm::Close() {
  bool canClose = true;
  // OnCloseQuery can veto. A modal form only sets its result, and that ends the ShowModal loop.
  WrenFire(OnCloseQuery, this, canClose);
  if (!canClose) return;
  if (FModal) {
    if (FModalResult == mrNone) FModalResult = mrCancel;
    return;
  }
  TWrenCloseAction action = caHide;
  WrenFire(OnClose, this, action);
  // The default action hides the form; any action other than hiding or minimising does nothing
  // here.
  if (action == caHide) Hide();
  else if (action == caMinimize && Handle()) ShowWindow(Handle(), SW_MINIMIZE);
}

int TWrenForm::ShowModal() {
  // A nested call on a form already modal returns mrNone at once.
  if (FModal || !HandleNeeded()) return mrNone;
  FModalResult = mrNone;
  FModal = true;
  // The owner chain stays disabled while the form is up.
  std::vector<HWND> disabled;
  // Only owners that were enabled are disabled and recorded, so exactly those are enabled again
  // afterwards.
  for (HWND w = OwnerWindow; w; w = GetWindow(w, GW_OWNER))
    if (IsWindowEnabled(w)) {
      EnableWindow(w, FALSE);
      disabled.push_back(w);
    }
  Show();
  SetForegroundWindow(Handle());
  SetActiveWindow(Handle());
  MSG msg;
  while (FModalResult == mrNone && Handle()) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // On WM_QUIT the quit is posted again so the outer loop sees it too, and the dialog counts as
    // cancelled.
    if (got == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      if (FModalResult == mrNone) FModalResult = mrCancel;
      break;
    }
    if (got < 0) break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  for (HWND w : disabled) EnableWindow(w, TRUE);
  // The nearest owner becomes active again before the form hides.
  if (!disabled.empty()) SetActiveWindow(disabled.front());
  Hide();
  FModal = false;
  return FModalResult == mrNone ? mrCancel : FModalResult;
}

void TWrenForm::SetBounds(int left, int top, int width, int height) {
  // Negative sizes are clamped to 0, and bounds that did not change return early.
  width = std::max(width, 0);
  height = std::max(height, 0);
  const bool sized = width != Width() || height != Height();
  const bool moved = left != Left() || top != Top();
  if (!sized && !moved) return;
  // A form's bounds are its window's: moving it repaints nothing.
  FBounds = RECT{left, top, left + width, top + height};
  // Without a window, only the layout follows a change of size.
  if (!Handle()) {
    if (sized) Realign();
    return;
  }
  RECT outer = FBounds;
  if (!FPresenter) AdjustWindowRectEx(&outer, GetWindowLongW(Handle(), GWL_STYLE), FALSE,
                                      GetWindowLongW(Handle(), GWL_EXSTYLE));
  SetWindowPos(Handle(), nullptr, outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOZORDER | SWP_NOACTIVATE | (sized ? 0 : SWP_NOSIZE) | (moved ? 0 : SWP_NOMOVE));
  // WM_SIZE from this SetWindowPos then finds the size already stored and does not run SizeChanged
  // a second time.
  if (sized) SizeChanged();
}

void TWrenForm::SizeChanged() {
  // The buffer is resized first, so the presenter, the layout, the OnResize handlers and the
  // repaint all work on the new size.
  ResizeBuffer();
  if (FPresenter) FPresenter->FormResized();
  Realign();
  WrenFire(OnResize, this);
  RePaintDirectForm();
}

void TWrenForm::ResizeBuffer() {
  // A released buffer stays empty until PaintForShow clears the flag.
  if (FBufferReleased) return;
  if (FBuffer.Width() != Width() || FBuffer.Height() != Height()) FBuffer.SetSize(Width(), Height());
}

// A window-sized 32-bit buffer (2.2 MB for the main window) is kept only
// while it can be seen: the program can spend days hidden in the tray.
void TWrenForm::ReleaseBuffer() {
  FBufferReleased = true;
  FBuffer = TWrenBitmap32();
  // Pending dirty areas are dropped, since there is nothing to draw them into.
  FDirty = RECT{0, 0, 0, 0};
}

void TWrenForm::PaintForShow() {
  // Clearing the flag first lets ResizeBuffer and UpdateFormRect work again during the repaint.
  FBufferReleased = false;
  RePaintDirectForm();
}

void TWrenForm::ApplyDFactor(double newFactor) {
  if (newFactor <= 0 || newFactor == FDFactor) return;
  // The factors become integer dpi values, so 1.0 to 1.5 gives m = 144 and d = 96. Only the
  // children are scaled here, not the form's own size; zero, negative or unchanged factors are
  // ignored.
  const int m = static_cast<int>(std::lround(newFactor * 96)), d = static_cast<int>(std::lround(FDFactor * 96));
  FDFactor = newFactor;
  for (int i = 0; i < ControlCount(); ++i) Controls(i)->ChangeScale(m, d);
}

// ---- painting ----

void TWrenForm::InvalidateFormRect(const RECT& r) {
  if (!Handle()) return;
  RECT c;
  const RECT all = ClientRect();
  // Areas outside the client area are dropped.
  if (!IntersectRect(&c, &r, &all)) return;
  UnionRect(&FDirty, &FDirty, &c);
  // FPaintPosted is set only when the post succeeded, so the next invalidation tries again after a
  // failed post.
  if (!FPaintPosted) FPaintPosted = PostMessageW(Handle(), WM_WREN_PAINT, 0, 0) != FALSE;
}

void TWrenForm::UpdateFormRect(const RECT& r) {
  if (!Handle() || FBufferReleased) return;
  RECT c;
  const RECT all = ClientRect();
  if (!IntersectRect(&c, &r, &all)) return;
  // This composes and presents at once, not through the posted message.
  Compose(c);
  Present(c);
}

void TWrenForm::RePaintDirectForm() {
  // Pending dirty areas are cleared because the whole client area is composed now, so the posted
  // message later finds an empty rectangle.
  FDirty = RECT{0, 0, 0, 0};
  UpdateFormRect(ClientRect());
}

void TWrenForm::Present(const RECT& r) {
  // Without a presenter the window is invalidated, and WM_PAINT copies the buffer to it.
  if (FPresenter) FPresenter->Present(r);
  else if (Handle()) ::InvalidateRect(Handle(), &r, FALSE);
}

void TWrenForm::Paint(TWrenCanvas& canvas) {
  if (FPresenter) FPresenter->PaintFrame(canvas);
  else canvas.FillRect(ClientRect(), Color);
}

void TWrenForm::Compose(const RECT& r) {
  ResizeBuffer();
  if (FBuffer.Empty()) return;
  // The canvas is clipped to r, so pixels outside r keep their previous content.
  FBuffer.ClearRect(r);
  TWrenCanvas canvas(FBuffer, POINT{0, 0}, r, FDFactor);
  try {
    Paint(canvas);
  } catch (...) {
  }
  PaintChildren(canvas, this);
  RECT caret;
  // The caret is drawn last, over the controls, and only while it is on and crosses r.
  if (FCaretOwner && FCaretOn && IntersectRect(&caret, &FCaretRect, &r)) canvas.FillRect(FCaretRect, FCaretColor);
}

void TWrenForm::PaintChildren(TWrenCanvas& canvas, TWrenControl* parent) {
  const RECT clip = parent->ChildClipRect();
  // Children are drawn in list order, so later ones cover earlier ones. Each child is pushed to
  // its own origin and clipped to where it meets its parent's child area.
  for (TWrenControl* child : parent->FControls) {
    if (!child->FVisible) continue;
    RECT b = child->FBounds, area;
    if (!IntersectRect(&area, &b, &clip)) continue;
    canvas.Push(POINT{b.left, b.top}, area);
    const RECT visible = canvas.ClipRect();
    if (!IsRectEmpty(&visible)) {
      // A control that fails to draw leaves its area blank, never the form broken.
      try {
        child->Paint(canvas);
      } catch (...) {
      }
      // A control's children are drawn after it and before PaintAfterChildren, which draws over
      // them.
      PaintChildren(canvas, child);
      try {
        child->PaintAfterChildren(canvas);
      } catch (...) {
      }
    }
    // The push is popped even when nothing was visible.
    canvas.Pop();
  }
}

// ---- input ----

TWrenControl* TWrenForm::ControlAtPos(POINT p) {
  // The search descends from the form. At each level it scans children from last to first, so the
  // topmost wins, and it returns the deepest match. Hidden and disabled controls, and those whose
  // HitTest refuses, are passed over, so the point falls to what is beneath them.
  TWrenControl* at = this;
  for (;;) {
    TWrenControl* found = nullptr;
    const RECT clip = at->ChildClipRect();
    if (PtInRect(&clip, p)) {
      for (auto it = at->FControls.rbegin(); it != at->FControls.rend(); ++it) {
        TWrenControl* c = *it;
        if (!c->FVisible || !c->FEnabled || !PtInRect(&c->FBounds, p)) continue;
        if (!c->HitTest(p.x - c->FBounds.left, p.y - c->FBounds.top)) continue;
        found = c;
        break;
      }
    }
    // A point outside the child area, or over no child, stops at the current control.
    if (!found) return at;
    p.x -= found->FBounds.left;
    p.y -= found->FBounds.top;
    at = found;
  }
}

void TWrenForm::SetHover(TWrenControl* control) {
  // The old control gets its leave before the new one gets its enter.
  if (control == FHover) return;
  TWrenControl* old = FHover;
  FHover = control;
  if (old) {
    old->FMouseOver = false;
    old->MouseLeave();
    old->StateChanged();
  }
  if (control) {
    control->FMouseOver = true;
    control->MouseEnter();
    control->StateChanged();
  }
  // Any change of hover hides the tooltip and disarms the hint, so the next move arms it for the
  // new control.
  UpdateHint(false);
  FArmedHint.clear();
}

void TWrenForm::SetCaptureControl(TWrenControl* control) {
  FCapture = control;
  if (!Handle()) return;
  // Window capture keeps the mouse messages coming while the pointer is outside the window; it is
  // released only when this window holds it.
  if (control) SetCapture(Handle());
  else if (GetCapture() == Handle()) ReleaseCapture();
}

void TWrenForm::MouseMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  TWrenShiftState shift = CurrentShift();
  // The message's own modifier flags are added to the keyboard state read above.
  if (wParam & MK_SHIFT) shift |= ssShift;
  if (wParam & MK_CONTROL) shift |= ssCtrl;
  if (msg == WM_MOUSEMOVE) {
    // Leave tracking is asked for once and asked for again after WM_MOUSELEAVE resets the flag.
    if (!FTrackingLeave) {
      TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, Handle(), 0};
      FTrackingLeave = TrackMouseEvent(&tme) != FALSE;
    }
    if (FCapture) {
      TWrenControl* c = FCapture;
      const TWrenMouseEvent e = LocalEvent(c, mbLeft, p, shift);
      // Moves go to the capturing control even off it; its hover state follows whether the pointer
      // is really over it.
      const bool over = c->HitTest(e.X, e.Y) && ControlAtPos(p) == c;
      if (over != c->FMouseOver) {
        c->FMouseOver = over;
        FHover = over ? c : nullptr;
        c->StateChanged();
      }
      c->MouseMove(e);
    } else {
      SetHover(ControlAtPos(p));
      if (FHover) {
        const TWrenMouseEvent e = LocalEvent(FHover, mbLeft, p, shift);
        FHover->MouseMove(e);
        // FHover is checked again because the control's MouseMove may have cleared it.
        if (FHover) ArmHint(FHover->ShowHint ? FHover->HintAt(e.X, e.Y) : std::wstring());
      }
    }
    return;
  }
  // Double clicks count as presses, so they take focus and capture like a press.
  const bool down = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN ||
                    msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK;
  const TWrenMouseButton button = (msg == WM_RBUTTONDOWN || msg == WM_RBUTTONUP || msg == WM_RBUTTONDBLCLK) ? mbRight
                                  : (msg == WM_MBUTTONDOWN || msg == WM_MBUTTONUP || msg == WM_MBUTTONDBLCLK) ? mbMiddle
                                                                                                               : mbLeft;
  UpdateHint(false);
  if (down) {
    TWrenControl* c = FCapture ? FCapture : ControlAtPos(p);
    SetHover(c);
    if (c->CanFocus()) SetFocusedControl(c);
    // A left press on the form itself or on a form-surface frame is offered to the presenter
    // first; if the presenter takes it, no control sees the press.
    if (button == mbLeft && (c == this || c->IsFormSurface()) && FPresenter && FPresenter->SurfaceMouseDown(p))
      return;
    // The presenter may have closed the window.
    if (Handle() == nullptr) return;
    FPressed = c;
    if (button == mbLeft) {
      c->FMouseDown = true;
      c->StateChanged();
    }
    SetCaptureControl(c);
    const TWrenMouseEvent e = LocalEvent(c, button, p, shift | (msg == WM_LBUTTONDBLCLK ? ssDouble : 0));
    if (msg == WM_LBUTTONDBLCLK) c->DblClick(e);
    else c->MouseDown(e);
    return;
  }
  // A release goes to the control that got the press.
  TWrenControl* c = FCapture ? FCapture : ControlAtPos(p);
  // Click fires only for a left release on the control that got the press, while it was down and
  // the pointer is still over it.
  const bool wasPressed = c == FPressed;
  FPressed = nullptr;
  SetCaptureControl(nullptr);
  const TWrenMouseEvent e = LocalEvent(c, button, p, shift);
  const bool inside = c->HitTest(e.X, e.Y) && ControlAtPos(p) == c;
  const bool wasDown = c->FMouseDown;
  if (button == mbLeft && c->FMouseDown) {
    c->FMouseDown = false;
    c->StateChanged();
  }
  c->MouseUp(e);
  if (button == mbLeft && wasPressed && wasDown && inside) c->Click();
  // The control may be gone now; look again.
  SetHover(ControlAtPos(p));
}

bool TWrenForm::DispatchWheel(WPARAM wParam, LPARAM lParam) {
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  // WM_MOUSEWHEEL carries screen coordinates, so the point is converted to the client area.
  ScreenToClient(Handle(), &p);
  const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
  const TWrenShiftState shift = CurrentShift();
  // The wheel is offered to the control under the pointer and then to its ancestors until one
  // handles it.
  for (TWrenControl* c = ControlAtPos(p); c; c = c->Parent()) {
    const POINT o = c->ClientToForm(POINT{0, 0});
    if (c->MouseWheel(delta, shift, p.x - o.x, p.y - o.y)) return true;
  }
  return false;
}

bool TWrenForm::SetFocusedControl(TWrenControl* control) {
  // Controls of another form and controls that cannot take the focus are refused; null clears the
  // focus.
  if (control && (control->Form() != this || !control->CanFocus())) return false;
  if (control == FFocused) return true;
  TWrenControl* old = FFocused;
  FFocused = control;
  if (old) {
    // The old control loses the caret and hears of its focus loss before the new one is told.
    if (FCaretOwner == old) HideCaret(old);
    old->FocusChanged(false);
  }
  if (control) control->FocusChanged(true);
  return true;
}

void TWrenForm::CollectTabStops(TWrenControl* parent, std::vector<TWrenControl*>& out) {
  std::vector<TWrenControl*> kids(parent->FControls.begin(), parent->FControls.end());
  // Siblings go by TabOrder, and the stable sort keeps equal orders in insertion order.
  std::stable_sort(kids.begin(), kids.end(), [](auto* a, auto* b) { return a->TabOrder < b->TabOrder; });
  for (TWrenControl* c : kids) {
    // A hidden or disabled control is left out with everything inside it. A focusable container
    // comes before its children.
    if (!c->FVisible || !c->FEnabled) continue;
    if (c->CanFocus()) out.push_back(c);
    CollectTabStops(c, out);
  }
}

void TWrenForm::SelectNext(bool forward) {
  std::vector<TWrenControl*> stops;
  CollectTabStops(this, stops);
  if (stops.empty()) return;
  auto it = std::find(stops.begin(), stops.end(), FFocused);
  size_t i;
  // Without a focus, forward starts at the first stop and backward at the last. With 3 stops,
  // forward from index 2 wraps to 0 and backward from 0 gives (0 + 3 - 1) % 3 = 2.
  if (it == stops.end()) i = forward ? 0 : stops.size() - 1;
  else if (forward) i = (static_cast<size_t>(it - stops.begin()) + 1) % stops.size();
  else i = (static_cast<size_t>(it - stops.begin()) + stops.size() - 1) % stops.size();
  SetFocusedControl(stops[i]);
}

bool TWrenForm::FormKeyDown(WORD key, TWrenShiftState shift) {
  if (OnKeyDown) {
    try {
      // A handler that throws counts as not handling the key.
      return OnKeyDown(key, shift);
    } catch (...) {
    }
  }
  return false;
}

void TWrenForm::KeyMessage(UINT msg, WPARAM wParam) {
  const TWrenShiftState shift = CurrentShift();
  if (msg == WM_KEYDOWN) {
    const WORD key = static_cast<WORD>(wParam);
    // The flag is reset on every key press, so only the tab character right after a Tab navigation
    // is swallowed.
    FSwallowTabChar = false;
    // Tab reaches the focused control only when it asks for it through WantsKey.
    if (FFocused && (key != VK_TAB || FFocused->WantsKey(VK_TAB)) && FFocused->KeyDown(key, shift)) return;
    if (key == VK_TAB && !(shift & (ssCtrl | ssAlt))) {
      SelectNext(!(shift & ssShift));
      FSwallowTabChar = true;
      return;
    }
    FormKeyDown(key, shift);
  } else if (msg == WM_KEYUP) {
    if (FFocused) FFocused->KeyUp(static_cast<WORD>(wParam), shift);
  } else if (msg == WM_CHAR) {
    if (wParam == L'\t' && FSwallowTabChar) {
      FSwallowTabChar = false;
      return;
    }
    if (FFocused) FFocused->KeyChar(static_cast<wchar_t>(wParam));
  }
}

// ---- caret and hints ----

void TWrenForm::SetCaret(TWrenControl* owner, const RECT& formRect, TWrenColor color) {
  // Only the focused control may own the caret.
  if (!Handle() || owner != FFocused) return;
  // Invalidating the old rectangle and then the new one removes the caret from where it was.
  if (FCaretOwner) InvalidateFormRect(FCaretRect);
  const bool moved = FCaretOwner != owner || !EqualRect(&FCaretRect, &formRect);
  FCaretOwner = owner;
  FCaretRect = formRect;
  FCaretColor = color;
  // The caret turns on at each placement, so it shows at once after a move.
  FCaretOn = true;
  InvalidateFormRect(formRect);
  // The system caret and the IME window move only when the owner or the rectangle changed.
  if (!moved) return;
  // The system caret is never drawn on a layered window, but screen readers
  // and the IME composition window follow it.
  CreateCaret(Handle(), nullptr, formRect.right - formRect.left, formRect.bottom - formRect.top);
  SetCaretPos(formRect.left, formRect.top);
  if (HIMC imc = ImmGetContext(Handle())) {
    COMPOSITIONFORM cf{};
    cf.dwStyle = CFS_POINT;
    cf.ptCurrentPos = POINT{formRect.left, formRect.top};
    ImmSetCompositionWindow(imc, &cf);
    ImmReleaseContext(Handle(), imc);
  }
  const UINT blink = GetCaretBlinkTime();
  // The blink timer uses the system blink time and falls back to 530 ms when blinking is off (0 or
  // INFINITE).
  SetTimer(Handle(), CARET_TIMER, blink == 0 || blink == INFINITE ? 530 : blink, nullptr);
}

void TWrenForm::HideCaret(TWrenControl* owner) {
  // Only the current owner can hide the caret.
  if (owner != FCaretOwner || !FCaretOwner) return;
  InvalidateFormRect(FCaretRect);
  FCaretOwner = nullptr;
  FCaretOn = false;
  if (Handle()) {
    KillTimer(Handle(), CARET_TIMER);
    DestroyCaret();
  }
}

void TWrenForm::CaretTimer() {
  if (!FCaretOwner) return;
  // The caret stays off while the window does not have the keyboard focus.
  FCaretOn = !FCaretOn && GetFocus() == Handle();
  InvalidateFormRect(FCaretRect);
}

void TWrenForm::UpdateHint(bool show) {
  // Any pending hint delay is cancelled first.
  if (Handle()) KillTimer(Handle(), HINT_TIMER);
  if (!show) {
    // The tracking tooltip is turned off only when one is showing.
    if (FTooltip && FHintControl) {
      TOOLINFOW ti{};
  ti.cbSize = sizeof(ti);
      ti.hwnd = Handle();
      ti.uId = 1;
      SendMessageW(FTooltip.Get(), TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&ti));
    }
    FHintControl = nullptr;
    return;
  }
  // A hint is shown only for a hovered control with armed text.
  if (!FHover || FArmedHint.empty()) return;
  // The tooltip is created on first use with one tracking tool, id 1. Its text is set at each
  // showing, and its width is limited to 400.
  if (!FTooltip) {
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    FTooltip.Set(CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX,
                                 0, 0, 0, 0, Handle(), nullptr, GetModuleHandleW(nullptr), nullptr));
    if (!FTooltip) return;
    TOOLINFOW ti{};
  ti.cbSize = sizeof(ti);
    ti.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    ti.hwnd = Handle();
    ti.uId = 1;
    ti.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(FTooltip.Get(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    SendMessageW(FTooltip.Get(), TTM_SETMAXTIPWIDTH, 0, 400);
  }
  FHintControl = FHover;
  TOOLINFOW ti{};
  ti.cbSize = sizeof(ti);
  ti.hwnd = Handle();
  ti.uId = 1;
  ti.lpszText = FArmedHint.data();
  SendMessageW(FTooltip.Get(), TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
  POINT pt;
  GetCursorPos(&pt);
  // The tip sits 2 pixels right of and 20 pixels below the cursor, in screen coordinates.
  SendMessageW(FTooltip.Get(), TTM_TRACKPOSITION, 0, MAKELPARAM(pt.x + 2, pt.y + 20));
  SendMessageW(FTooltip.Get(), TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
}

void TWrenForm::ArmHint(const std::wstring& text) {
  // The same text does nothing, so moving within one control does not restart the delay.
  if (text == FArmedHint) return;
  UpdateHint(false);
  FArmedHint = text;
  // New text hides the current tip and starts the 500 ms delay; empty text only hides it.
  if (!text.empty() && Handle()) SetTimer(Handle(), HINT_TIMER, 500, nullptr);
}

void TWrenForm::ControlRemoved(TWrenControl* control) noexcept {
  // Every reference that points to the removed control or into it is dropped. Hint, capture and
  // caret go through their own routines so the window state follows.
  if (Within(FHover, control)) FHover = nullptr;
  if (Within(FHintControl, control)) UpdateHint(false);
  if (Within(FPressed, control)) FPressed = nullptr;
  if (Within(FCapture, control)) SetCaptureControl(nullptr);
  if (Within(FCaretOwner, control)) HideCaret(FCaretOwner);
  if (Within(FFocused, control)) FFocused = nullptr;
}

void TWrenForm::SetPresenter(TWrenFormPresenter* presenter) { FPresenter = presenter; }

// ---- window procedure ----

LRESULT TWrenForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  try {
    // The presenter sees every message first and can answer it completely. Exceptions are
    // swallowed, and the message then goes to the base procedure.
    if (FPresenter) {
      LRESULT result = 0;
      if (FPresenter->FormMessage(msg, wParam, lParam, result)) return result;
    }
    switch (msg) {
      case WM_WREN_PAINT: {
        // The flag is reset and the dirty area taken before composing, so invalidations made while
        // painting post a new message.
        FPaintPosted = false;
        const RECT dirty = FDirty;
        FDirty = RECT{0, 0, 0, 0};
        if (!IsRectEmpty(&dirty)) UpdateFormRect(dirty);
        return 0;
      }
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(Handle(), &ps);
        // With the buffer released, the painted area is left untouched.
        if (HDC src = FBuffer.DC())
          BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
                 ps.rcPaint.bottom - ps.rcPaint.top, src, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
        EndPaint(Handle(), &ps);
        return 0;
      }
      case WM_ERASEBKGND:
        // The background is never erased because the copy from the buffer covers the area.
        return 1;
      case WM_SHOWWINDOW:
        // Every way a window is hidden or shown: ShowWindow from outside the
        // form, an owner's minimising.
        if (!wParam) ReleaseBuffer();
        else if (FBufferReleased) PaintForShow();
        break;
      case WM_MOUSEMOVE:
      case WM_LBUTTONDOWN:
      case WM_LBUTTONUP:
      case WM_LBUTTONDBLCLK:
      case WM_RBUTTONDOWN:
      case WM_RBUTTONUP:
      case WM_RBUTTONDBLCLK:
      case WM_MBUTTONDOWN:
      case WM_MBUTTONUP:
      case WM_MBUTTONDBLCLK:
        // All mouse messages are answered here and do not reach the base procedure.
        MouseMessage(msg, wParam, lParam);
        return 0;
      case WM_MOUSELEAVE:
        FTrackingLeave = false;
        // While a control holds the capture it keeps its hover, since it still gets the moves.
        if (!FCapture) SetHover(nullptr);
        return 0;
      case WM_CAPTURECHANGED:
        // When another window takes the capture, the press is forgotten so no Click fires, and the
        // pressed look is cleared.
        if (reinterpret_cast<HWND>(lParam) != Handle() && FCapture) {
          TWrenControl* c = FCapture;
          FCapture = nullptr;
          FPressed = nullptr;
          if (c->FMouseDown) {
            c->FMouseDown = false;
            c->StateChanged();
          }
        }
        return 0;
      case WM_MOUSEWHEEL:
        DispatchWheel(wParam, lParam);
        return 0;
      case WM_KEYDOWN:
      case WM_KEYUP:
      case WM_CHAR:
        KeyMessage(msg, wParam);
        return 0;
      case WM_SETFOCUS:
        // The caret shows at once when the window gains the focus and hides at once when it loses
        // it.
        if (FCaretOwner) {
          FCaretOn = true;
          InvalidateFormRect(FCaretRect);
        }
        return 0;
      case WM_KILLFOCUS:
        if (FCaretOwner) {
          FCaretOn = false;
          InvalidateFormRect(FCaretRect);
        }
        return 0;
      case WM_TIMER:
        if (wParam == CARET_TIMER) CaretTimer();
        else if (wParam == HINT_TIMER) UpdateHint(true);
        return 0;
      case WM_SETCURSOR:
        // The cursor is set only over the client area. The capturing control's cursor wins over
        // the hovered one, and the arrow is the default.
        if (LOWORD(lParam) == HTCLIENT) {
          TWrenControl* c = FCapture ? FCapture : FHover;
          SetCursor(c && c->Cursor ? c->Cursor : LoadCursorW(nullptr, IDC_ARROW));
          return TRUE;
        }
        break;
      case WM_MOVE: {
        RECT wr;
        GetWindowRect(Handle(), &wr);
        // With a presenter the window's outer corner is the form's position; without one it is the
        // client origin in screen coordinates. The size is kept.
        if (!FPresenter) {
          POINT o{0, 0};
          ::ClientToScreen(Handle(), &o);
          wr.left = o.x;
          wr.top = o.y;
        }
        FBounds = RECT{wr.left, wr.top, wr.left + Width(), wr.top + Height()};
        return 0;
      }
      case WM_SIZE: {
        // Sizes the system made (border drag, maximise, restore); our own
        // SetBounds has set the bounds already.
        const int w = LOWORD(lParam), h = HIWORD(lParam);
        // Minimising is ignored, so the form keeps its size.
        if (wParam != SIZE_MINIMIZED && (w != Width() || h != Height())) {
          FBounds.right = FBounds.left + w;
          FBounds.bottom = FBounds.top + h;
          SizeChanged();
        }
        return 0;
      }
      case WM_CLOSE:
        // Returning 0 keeps the default handling from destroying the window; Close decides through
        // OnCloseQuery and OnClose.
        Close();
        return 0;
      case WM_GETDLGCODE:
        // All keys and characters are asked for, so Tab and the arrows reach the form inside
        // dialog loops.
        return DLGC_WANTALLKEYS | DLGC_WANTCHARS;
    }
  } catch (...) {
  }
  // Messages not answered above, and those that break out of the switch, go to the base procedure.
  return TWindowBase::WndProc(msg, wParam, lParam);
}

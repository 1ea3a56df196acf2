/*
 * Draws a frameless window with per-pixel alpha around a TWrenForm. It paints the shadow, border,
 * caption and caption buttons into the form's buffer, pushes that buffer to the layered window,
 * and answers the window messages that a system frame would otherwise handle: resize edges,
 * activation, maximise limits and DPI changes. TWrenDDForm registers as the form's presenter when
 * created, and it owns the work frame and the caption buttons, which are controls parented to the
 * form. LayoutFrame places them from the scaled Shadow, Border and CaptionSet sizes and is run
 * again after load, resize and DPI changes; FormLoaded then links every TWrenUIControl in the tree
 * to this object.
 */
#include "wrenui/WrenDDForm.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>

#include "wrenui/WrenPictures.h"
#include "wrenui/WrenPopupMenu.h"


TWrenDDFrame::TWrenDDFrame(TWrenComponent* owner, TWrenControl* parent) : TWrenUIGraphicControl(owner, parent) {
  Color = 0xFFFFFF;
}

void TWrenDDFrame::DrawControl(TWrenCanvas& canvas) {
  // The fill comes first so that transparent parts of the mask image show the colour through.
  canvas.FillRect(ClientRect(), Color, Alpha);
  if (MaskImg && !MaskImg->Empty()) canvas.DrawImage(*MaskImg, ClientRect(), Alpha);
}

TWrenCaptionBtn::TWrenCaptionBtn(TWrenComponent* owner, TWrenControl* parent, TWrenUIFormBtn kind)
    : TWrenUIGraphicControl(owner, parent), FKind(kind) {}

void TWrenCaptionBtn::DrawControl(TWrenCanvas& canvas) {
  const TWrenUIBtnStatus state = State();
  if (!BtnImg.Empty()) {
    // A copy, so the button's own state count can replace the strip's without changing BtnImg.
    TWrenImgSet set = BtnImg;
    set.StateCount = BtnStateCount;
    WrenDrawStateImage(canvas, ClientRect(), set, state, Alpha);
    return;
  }
  // No image: a hover/press tint under the built-in glyph.
  const TWrenColor tint = FKind == WbiClose && (state == bsOver || state == bsDown) ? 0x2311E8 : ColorSet.ForState(state);
  // A pressed button draws the tint more opaque (160) than other states (90).
  canvas.FillRect(ClientRect(), tint, state == bsDown ? 160 : 90);
  // The table is indexed by FKind, so its entries have to stay in the order of the TWrenUIFormBtn
  // values.
  static const TWrenPicture glyphs[] = {wpCaptionClose, wpCaptionMenu, wpCaptionMinimize, wpCaptionMaximize,
                                        wpCaptionSkin};
  const TWrenPicture glyph = FKind == WbiMaximize && Restore ? wpCaptionRestore : glyphs[FKind];
  WrenDrawPicture(canvas, glyph, ClientRect(), GlyphColor, Alpha);
}

TWrenDDForm::TWrenDDForm(TWrenComponent* owner) : TDDBaseComponent(owner), FForm(dynamic_cast<TWrenForm*>(owner)) {
  // Only a form can host this component; any other owner is refused before anything is registered.
  if (!FForm) throw EWrenUIError("A parent control must TForm");
  // A second presenter on the same form is refused.
  if (FForm->Presenter()) throw EWrenUIError("The form already has a frameless-window component");
  FForm->SetPresenter(this);
  // Owned by this component and a child of the form; LayoutFrame gives it its place.
  WorkFrame = new TWrenDDClientFrame(this, FForm);
  WorkFrame->Name = L"WorkFrame";
}

TWrenDDForm::~TWrenDDForm() {
  // The work frame and caption buttons are freed while this object is whole; the form then forgets
  // its presenter only if that is still this one.
  DestroyComponents();
  if (FForm && FForm->Presenter() == this) FForm->SetPresenter(nullptr);
}

// Rounds to nearest: at factor 1.25, 30 becomes 38 (from 37.5).
int TWrenDDForm::Scaled(int v) const { return static_cast<int>(std::lround(v * FForm->DFactor())); }

DWORD TWrenDDForm::FormStyle() const {
  return WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | (FormBtns.Has(WbiMaximize) ? WS_MAXIMIZEBOX : 0);
}
DWORD TWrenDDForm::FormExStyle() const {
  // Always layered so Present can push per-pixel alpha; WS_EX_APPWINDOW is added only when the
  // form has no owner window and no extra style is given.
  return WS_EX_LAYERED | ExtraExStyle | (FForm->OwnerWindow || ExtraExStyle ? 0 : WS_EX_APPWINDOW);
}

RECT TWrenDDForm::CaptionRect() const {
  // Shadow and border are summed before scaling, and LayoutFrame does the same, so the caption and
  // the work frame meet without a gap.
  const int l = Scaled(Shadow.Left + Border.Left), t = Scaled(Shadow.Top + Border.Top);
  const int r = FForm->Width() - Scaled(Shadow.Right + Border.Right);
  return RECT{l, t, r, t + Scaled(CaptionSet.Height)};
}

void TWrenDDForm::LayoutFrame() {
  const double f = FForm->DFactor();
  auto sc = [f](int v) { return static_cast<int>(std::lround(v * f)); };
  // The work frame fills the window inside shadow, border and caption.
  const int top = sc(Shadow.Top + Border.Top) + sc(CaptionSet.Height);
  const int left = sc(Shadow.Left + Border.Left);
  const int width = FForm->Width() - sc(Shadow.Left + Border.Left) - sc(Shadow.Right + Border.Right);
  const int height = FForm->Height() - top - sc(Shadow.Bottom + Border.Bottom);
  if (WorkFrame) WorkFrame->SetBounds(left, top, width, height);

  const RECT cap = CaptionRect();
  // Buttons are placed right to left from the caption's right edge, with the close button
  // outermost.
  int x = cap.right - sc(BtnConfig.RightOffset);
  static const TWrenUIFormBtn order[] = {WbiClose, WbiMaximize, WbiMinimize, WbiSkin, WbiMenu};
  for (TWrenUIFormBtn kind : order) {
    // A reference into FButtons, so a button made here is kept for later layouts and for
    // PaintFrame.
    TWrenCaptionBtn*& btn = FButtons[kind];
    if (!FormBtns.Has(kind)) {
      // An unconfigured kind hides any button made earlier and takes no space.
      if (btn) btn->SetVisible(false);
      continue;
    }
    if (!btn) {
      // Made when first needed, owned by this component and parented to the form; its click goes
      // to CaptionClick with its kind.
      btn = new TWrenCaptionBtn(this, FForm, kind);
      static const wchar_t* names[] = {L"BtnClose", L"BtnMenu", L"BtnMinimize", L"BtnMaximize", L"BtnSkin"};
      btn->Name = names[kind];
      btn->OnClick = [this, kind](TWrenComponent*) { CaptionClick(kind); };
      btn->DDForm = this;
    }
    btn->SetVisible(true);
    btn->BtnStateCount = BtnConfig.StateCount;
    // The window's image style gives the caption buttons their strips.
    if (ImgStyle) {
      const TWrenFormImgSet& f = ImgStyle->Form;
      // Indexed by kind, like the glyph table in TWrenCaptionBtn.
      const TWrenImgSet* sets[] = {&f.BtnClose, &f.BtnMenu, &f.BtnMin, &f.BtnMax, &f.BtnSkin};
      const bool zoomedNow = FForm->Handle() && IsZoomed(FForm->Handle());
      const TWrenImgSet* set = kind == WbiMaximize && zoomedNow ? &f.BtnRestore : sets[kind];
      // An empty strip in the style keeps the button's current image.
      if (!set->Empty()) {
        btn->BtnImg = *set;
        btn->BtnStateCount = f.BtnStateCount;
      }
    }
    const bool zoomed = FForm->Handle() && IsZoomed(FForm->Handle());
    // When the window is maximised, the maximize button shows the restore glyph and hint.
    btn->Restore = kind == WbiMaximize && zoomed;
    const TWrenBtnHint& h = BtnHint;
    btn->Hint = kind == WbiClose ? h.Close : kind == WbiMenu ? h.Menu : kind == WbiMinimize ? h.Minimize
              : kind == WbiSkin ? h.Theme : (btn->Restore ? h.Restore : h.Maximize);
    int w = btn->BtnWidth, hgt = 0;
    if (!btn->BtnImg.Empty() && btn->BtnStateCount > 0) {
      // Without a set width the button is one state cell wide: a 120-wide strip of 4 states gives
      // 30.
      if (w == 0) w = btn->BtnImg.Img->Width() / btn->BtnStateCount;
      hgt = btn->BtnImg.Img->Height();
    } else {
      if (w == 0) w = sc(30);
      // Without an image the button is 30 wide and at most 26 high, both scaled, and never taller
      // than the caption.
      hgt = std::min(sc(CaptionSet.Height), sc(26));
    }
    x -= w;
    btn->SetBounds(x, cap.top + sc(BtnConfig.TopOffset), w, hgt);
    // The gap is the scaled Margin minus 4 scaled: a margin of 6 at factor 1 leaves 2 pixels, and
    // a margin under 4 makes the buttons overlap.
    x -= sc(BtnConfig.Margin) - sc(4);  // the default margin packs the buttons edge to edge
  }
}

void TWrenDDForm::LinkControls(TWrenControl* parent) {
  // Walks the whole tree depth first; non-UI controls are descended into as well, so UI controls
  // under them are linked.
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TWrenControl* c = parent->Controls(i);
    if (auto* ui = dynamic_cast<TWrenUIControl*>(c)) {
      ui->DDForm = this;
      ui->LoadStyle();
    }
    LinkControls(c);
  }
}

void TWrenDDForm::FormLoaded() {
  // Layout runs first, so the caption buttons it creates are already in the tree that LinkControls
  // walks.
  LayoutFrame();
  LinkControls(FForm);
}

void TWrenDDForm::FormResized() { LayoutFrame(); }

void TWrenDDForm::RePaintDirectForm() { FForm->RePaintDirectForm(); }

void TWrenDDForm::UserChangeWindowSize() {
  // A new size needs both a new layout and a full repaint.
  LayoutFrame();
  FForm->RePaintDirectForm();
}

void TWrenDDForm::UpdateControlCanvas(TWrenControl* control) {
  // A null control is ignored.
  if (control) control->UpdateControlCanvas();
}

void TWrenDDForm::PaintFrame(TWrenCanvas& canvas) {
  const double f = FForm->DFactor();
  auto sc = [f](int v) { return static_cast<int>(std::lround(v * f)); };
  const RECT all = FForm->ClientRect();
  // The body is the window inset by the scaled shadow margin; the frame is painted inside it.
  const RECT body{sc(Shadow.Left), sc(Shadow.Top), all.right - sc(Shadow.Right), all.bottom - sc(Shadow.Bottom)};
  // A soft shadow only when the window asks for one; the margin stays clear otherwise.
  if (ColorSet.Shadow != WrenColorNone) {
    const int steps = std::max({sc(Shadow.Left), sc(Shadow.Top), sc(Shadow.Right), sc(Shadow.Bottom)});
    // One 1-pixel ring per step, from the outside in, each more opaque than the last: with 4 steps
    // the alphas run 8, 16, 24, 32.
    for (int i = steps; i > 0; --i) {
      RECT r = body;
      InflateRect(&r, i, i);
      canvas.FrameRoundRect(r, 0, ColorSet.Shadow, static_cast<uint8_t>(40 * (steps - i + 1) / (steps + 1)), 1);
    }
  }
  if (!ImgBack.Empty()) {
    // A background image covers the whole window, shadow area included, and replaces all the
    // drawing below, caption text too.
    canvas.DrawCell(*ImgBack.Img, RECT{0, 0, ImgBack.Img->Width(), ImgBack.Img->Height()}, ImgBack.Split, all, Alpha);
    return;
  }
  canvas.FillRect(body, ColorSet.FormColor, Alpha);
  const RECT cap = CaptionRect();
  // The caption colour follows FActive, which the activation messages keep up to date.
  canvas.FillRect(cap, FActive ? ColorSet.CaptionActive : ColorSet.Caption, Alpha);
  // Border lines on each side of their own width.
  const TWrenColor b = ColorSet.Border;
  // The four border strips lie inside the body, over its edges.
  canvas.FillRect(RECT{body.left, body.top, body.right, body.top + sc(Border.Top)}, b, Alpha);
  canvas.FillRect(RECT{body.left, body.bottom - sc(Border.Bottom), body.right, body.bottom}, b, Alpha);
  canvas.FillRect(RECT{body.left, body.top, body.left + sc(Border.Left), body.bottom}, b, Alpha);
  canvas.FillRect(RECT{body.right - sc(Border.Right), body.top, body.right, body.bottom}, b, Alpha);
  int textLeft = cap.left + sc(CaptionSet.OffSetX);
  if (LogoSet.Logo && !LogoSet.Logo->Empty()) {
    const int lw = sc(LogoSet.Logo->Width()), lh = sc(LogoSet.Logo->Height());
    const int lx = cap.left + sc(LogoSet.OffSetX);
    // The logo is centred in the caption height and then moved by its offset; the caption text
    // starts 6 scaled pixels after it.
    const int ly = cap.top + (cap.bottom - cap.top - lh) / 2 + sc(LogoSet.OffSetY);
    canvas.DrawImage(*LogoSet.Logo, RECT{lx, ly, lx + lw, ly + lh}, Alpha);
    textLeft = lx + lw + sc(6);
  }
  int textRight = cap.right;
  // Caption text stops at the leftmost visible caption button.
  for (TWrenCaptionBtn* btn : FButtons)
    if (btn && btn->Visible()) textRight = std::min<int>(textRight, btn->Left());
  if (OnCaptionOwnerDraw) {
    // An owner-draw handler replaces the default caption text entirely.
    WrenFire(OnCaptionOwnerDraw, this, canvas, RECT{textLeft, cap.top, textRight, cap.bottom});
    return;
  }
  TWrenTextFormat fmt;
  fmt.Ellipsis = true;
  // The text ends 4 scaled pixels short of the buttons and is cut with an ellipsis.
  canvas.DrawText(FForm->Caption(), RECT{textLeft, cap.top + sc(CaptionSet.OffSetY), textRight - sc(4), cap.bottom},
                  CaptionSet.Font, fmt, Alpha);
}

void TWrenDDForm::Present(const RECT& dirty) {
  HWND h = FForm->Handle();
  TWrenBitmap32& buf = FForm->Buffer();
  // Nothing is pushed without a window or a painted buffer.
  if (!h || buf.Empty()) return;
  SIZE size{buf.Width(), buf.Height()};
  POINT src{0, 0};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  RECT wr;
  // The window's current screen position is passed back, so the update does not move it.
  GetWindowRect(h, &wr);
  POINT dst{wr.left, wr.top};
  UPDATELAYEREDWINDOWINFO info{};
  info.cbSize = sizeof(info);
  info.pptDst = &dst;
  info.psize = &size;
  info.hdcSrc = buf.DC();
  info.pptSrc = &src;
  info.pblend = &blend;
  info.dwFlags = ULW_ALPHA;
  // Only the dirty part of the buffer has to reach the window.
  info.prcDirty = &dirty;
  // The whole bitmap when the dirty-rectangle form is refused (size changes).
  if (!UpdateLayeredWindowIndirect(h, &info))
    UpdateLayeredWindow(h, nullptr, &dst, &size, buf.DC(), &src, 0, &blend, ULW_ALPHA);
}

bool TWrenDDForm::SurfaceMouseDown(POINT p) {
  HWND h = FForm->Handle();
  // Dragging needs CanMove and a window; returning false leaves the press to the controls.
  if (!CanMove || !h) return false;
  TWrenControl* at = FForm->ControlAtPos(p);
  if (at && at->Cursor) return false;  // only where the default cursor shows
  const RECT cap = CaptionRect();
  // Without CanMoveAny, only a press in the caption starts a drag.
  if (!CanMoveAny && !PtInRect(&cap, p)) return false;
  POINT s = p;
  ClientToScreen(h, &s);
  // The capture held for the press is released so that the system move loop can take the mouse.
  ReleaseCapture();
  // Sent as a non-client press on the caption, so the system runs its own window move.
  SendMessageW(h, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(s.x, s.y));
  return true;
}

void TWrenDDForm::CaptionClick(TWrenUIFormBtn kind) {
  HWND h = FForm->Handle();
  switch (kind) {
    case WbiClose:
      // Posted rather than sent, so the close is handled after the click handler returns.
      if (h) PostMessageW(h, WM_CLOSE, 0, 0);
      break;
    case WbiMinimize:
      if (h) ShowWindow(h, SW_MINIMIZE);
      break;
    case WbiMaximize:
      // Toggles between maximised and restored; LayoutFrame picks the matching glyph and hint.
      if (h) ShowWindow(h, IsZoomed(h) ? SW_RESTORE : SW_MAXIMIZE);
      break;
    case WbiMenu:
      if (BtnPopupMenu && FButtons[WbiMenu]) {
        const TWrenCaptionBtn* b = FButtons[WbiMenu];
        // The menu opens at the button's bottom-left corner, in screen coordinates.
        const POINT pt = b->ClientToScreen(POINT{0, b->Height()});
        // An owner window set earlier is kept.
        if (!BtnPopupMenu->OwnerWindow) BtnPopupMenu->OwnerWindow = h;
        BtnPopupMenu->Popup(pt.x, pt.y);
      }
      // OnMenuClick fires even when no popup menu is set.
      WrenFire(OnMenuClick, this);
      break;
    case WbiSkin:
      WrenFire(OnSkinClick, this);
      break;
  }
}

void TWrenDDForm::DpiChanged(int dpi, const RECT* suggested) {
  // Factors below 1.0 are raised to it: 144 dpi gives 1.5, and 72 dpi still gives 1.0.
  const double factor = std::max(1.0, dpi / 96.0);
  // An unchanged factor skips the rescale, relayout and repaint.
  if (factor == FForm->DFactor()) return;
  FForm->ApplyDFactor(factor);
  // When Windows suggests a rectangle for the new DPI, the window takes it.
  if (suggested)
    FForm->SetBounds(suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top);
  LayoutFrame();
  FForm->RePaintDirectForm();
}

bool TWrenDDForm::FormMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  HWND h = FForm->Handle();
  switch (msg) {
    case WM_NCHITTEST: {
      // Resize edges apply only to a sizeable window that is not maximised; otherwise default
      // handling applies.
      if (!Sizeable || !CanManualChangeSize || IsZoomed(h)) return false;
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScreenToClient(h, &p);
      // One edge width serves all four sides, taken from the left border and shadow. With border 1
      // and shadow 10 at factor 1 the edge is 14, since the border counts as at least 4.
      const int edge = Scaled(std::max(4, Border.Left)) + Scaled(Shadow.Left);
      const bool l = p.x < edge, r = p.x >= FForm->Width() - edge;
      const bool t = p.y < edge, b = p.y >= FForm->Height() - edge;
      if (!(l || r || t || b)) return false;
      // Top and bottom are tested first, so corners win over sides; in a window narrower than two
      // edges, left wins over right.
      result = t ? (l ? HTTOPLEFT : r ? HTTOPRIGHT : HTTOP) : b ? (l ? HTBOTTOMLEFT : r ? HTBOTTOMRIGHT : HTBOTTOM)
                                                                  : (l ? HTLEFT : HTRIGHT);
      return true;
    }
    case WM_ACTIVATE:
      FActive = LOWORD(wParam) != WA_INACTIVE;
      FForm->InvalidateFormRect(CaptionRect());
      // Not handled, so default activation still runs.
      return false;
    case WM_NCACTIVATE:
      FActive = wParam != FALSE;
      FForm->InvalidateFormRect(CaptionRect());
      // Handled with TRUE: the activation change proceeds and the system draws no non-client
      // frame.
      result = TRUE;
      return true;
    case WM_GETMINMAXINFO: {
      auto* mm = reinterpret_cast<MINMAXINFO*>(lParam);
      // Limits of zero or less leave the system values.
      if (FixSize.MinWidth > 0) mm->ptMinTrackSize.x = Scaled(FixSize.MinWidth);
      if (FixSize.MinHeight > 0) mm->ptMinTrackSize.y = Scaled(FixSize.MinHeight);
      if (FixSize.MaxWidth > 0) mm->ptMaxTrackSize.x = Scaled(FixSize.MaxWidth);
      if (FixSize.MaxHeight > 0) mm->ptMaxTrackSize.y = Scaled(FixSize.MaxHeight);
      // Maximised, the body fills the monitor's work area (a frameless
      // pop-up would otherwise cover the taskbar) and the shadow margin lies
      // outside it.
      MONITORINFO mi{};
      mi.cbSize = sizeof(mi);
      if (GetMonitorInfoW(MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST), &mi)) {
        const RECT& w = mi.rcWork;
        // The position is relative to the monitor and moved up and left by the shadow, so the
        // shadow margin lies outside the work area.
        mm->ptMaxPosition = POINT{w.left - mi.rcMonitor.left - Scaled(Shadow.Left), w.top - mi.rcMonitor.top - Scaled(Shadow.Top)};
        mm->ptMaxSize = POINT{w.right - w.left + Scaled(Shadow.Left + Shadow.Right),
                              w.bottom - w.top + Scaled(Shadow.Top + Shadow.Bottom)};
        // A set maximum size also caps the maximised size.
        if (FixSize.MaxWidth > 0) mm->ptMaxSize.x = std::min<LONG>(mm->ptMaxSize.x, mm->ptMaxTrackSize.x);
        if (FixSize.MaxHeight > 0) mm->ptMaxSize.y = std::min<LONG>(mm->ptMaxSize.y, mm->ptMaxTrackSize.y);
      }
      result = 0;
      return true;
    }
    case WM_DPICHANGED:
      // LOWORD of wParam is the new horizontal DPI and lParam points to the suggested window
      // rectangle.
      DpiChanged(LOWORD(wParam), reinterpret_cast<const RECT*>(lParam));
      result = 0;
      return true;
  }
  return false;
}

/*
 * Paints a panel and an image button by hand, and runs a message box built from those buttons. The
 * panel draws one of four state images, or falls back to its colour. The button picks one cell of
 * an image strip from its disabled, pressed and hover state. Both controls store their object in
 * GWLP_USERDATA only after CreateWindowExW returns, so messages sent during creation go to
 * DefWindowProcW, and both clear FHwnd on WM_NCDESTROY so their destructors never destroy a window
 * twice. The message box lays out at the screen's DPI, disables its owner and pumps messages
 * itself until a button, Enter, Escape or a close request sets the shared Done flag.
 */
#include "vexa/VexaControls.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Gives vertical DPI over 96: 144 dpi gives 1.5. If no screen DC is available, or it reports zero,
// the factor is 1.0.
double ScreenFactor() {
  HDC dc = GetDC(nullptr);
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi / 96.0 : 1.0;
}

// Rounds to the nearest pixel: Scale(20, 1.5) is 30 and Scale(5, 1.25) is 6.
int Scale(int v, double f) { return static_cast<int>(std::lround(v * f)); }

void RegisterOnce(const wchar_t* name, WNDPROC proc) {
  // No background brush is set, so the system erases nothing itself.
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = name;
  RegisterClassW(&wc);  // a second registration fails harmlessly
}

HFONT FontOf(const TVexaFont& f, double factor) {
  // Converts points to pixels at the scaled DPI. The negative height asks for character height:
  // Size 9 at 1.5 gives -Scale(864, 1.5) / 72 = -1296 / 72 = -18.
  return CreateFontW(-Scale(f.Size * 96, factor) / 72, 0, 0, 0, f.Bold ? FW_BOLD : FW_NORMAL, 0, 0, 0,
                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH,
                     f.Name.c_str());
}

// Draws the picture with its alpha over the colour into dc's rectangle.
void DrawOver(HDC dc, const RECT& r, COLORREF back, const TWrenBitmap32* pic, const RECT& src) {
  // Composes off-screen in a temporary bitmap: opaque background colour, then the picture
  // stretched from src over the whole rectangle, then a single BitBlt. An empty rectangle or a
  // failed allocation draws nothing.
  const int w = r.right - r.left, h = r.bottom - r.top;
  TWrenBitmap32 tmp;
  if (w <= 0 || h <= 0 || !tmp.SetSize(w, h)) return;
  tmp.Clear(WrenPremultiply(back, 255));
  if (pic) WrenBlendStretch(tmp, RECT{0, 0, w, h}, RECT{0, 0, w, h}, *pic, src, 255);
  BitBlt(dc, r.left, r.top, w, h, tmp.DC(), 0, 0, SRCCOPY);
}

// The default button strip: four flat cells (normal, over, down, disabled).
TWrenImage32 DefaultButtonStrip(int w, int h) {
  // The cell order matches the indexes TVexaPngButton::Paint picks: 0 normal, 1 hover, 2 pressed,
  // 3 disabled. The function returns null if the bitmap cannot be allocated.
  auto strip = std::make_shared<TWrenBitmap32>();
  if (!strip->SetSize(w * 4, h)) return nullptr;
  const COLORREF cells[4] = {RGB(43, 130, 213), RGB(72, 152, 228), RGB(30, 104, 178), RGB(190, 196, 204)};
  for (int i = 0; i < 4; ++i) strip->ClearRect(RECT{i * w, 0, (i + 1) * w, h}, WrenPremultiply(cells[i], 255));
  return strip;
}

}  // namespace

// ---------------------------------------------------------------------------
// TVexaPanel

TVexaPanel::~TVexaPanel() {
  // The check skips a window that was already destroyed, for example with its parent, because
  // WM_NCDESTROY has then cleared FHwnd.
  if (FHwnd && IsWindow(FHwnd)) DestroyWindow(FHwnd);
}

bool TVexaPanel::Create(HWND parent, const RECT& r) {
  RegisterOnce(ClassName, &WndProc);
  FHwnd = CreateWindowExW(0, ClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, r.left, r.top,
                          r.right - r.left, r.bottom - r.top, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  // Until this runs, WndProc finds no object and passes every message to DefWindowProcW.
  if (FHwnd) SetWindowLongPtrW(FHwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return FHwnd != nullptr;
}

void TVexaPanel::SetState(TState state) {
  FState = state;
  // FALSE skips erasing, because Paint fills the whole client area.
  if (FHwnd) InvalidateRect(FHwnd, nullptr, FALSE);
}

void TVexaPanel::SetColor(COLORREF color) {
  FColor = color;
  if (FHwnd) InvalidateRect(FHwnd, nullptr, FALSE);
}

void TVexaPanel::Paint(HDC dc) {
  RECT r;
  GetClientRect(FHwnd, &r);
  // FState indexes this array directly, so TState's values must run 0..3 in this order.
  const TWrenImage32 pics[] = {ImgNormal, Imginfo, ImgDone, ImgWarning};
  const TWrenImage32& pic = pics[FState];
  if (pic && !pic->Empty()) {
    DrawOver(dc, r, FColor, pic.get(), RECT{0, 0, pic->Width(), pic->Height()});
  } else {
    HBRUSH brush = CreateSolidBrush(FColor);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
  }
  // OnPaint runs after the background, so the caller draws on top of it.
  if (OnPaint) OnPaint(this, dc);
}

LRESULT CALLBACK TVexaPanel::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<TVexaPanel*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self) {
    switch (msg) {
      // Returning 1 skips the erase; this avoids clearing an area Paint is about to cover.
      case WM_ERASEBKGND: return 1;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        self->Paint(dc);
        EndPaint(hwnd, &ps);
        return 0;
      }
      case WM_SIZE:
        // The image is stretched to the client size, so any resize needs a full repaint.
        InvalidateRect(hwnd, nullptr, FALSE);
        if (self->OnResize) self->OnResize(self);
        return 0;
      case WM_NCDESTROY:
        // break rather than return, so DefWindowProcW still handles the message.
        self->FHwnd = nullptr;
        break;
    }
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// ---------------------------------------------------------------------------
// TVexaPngButton

TVexaPngButton::~TVexaPngButton() {
  if (FHwnd && IsWindow(FHwnd)) DestroyWindow(FHwnd);
}

bool TVexaPngButton::Create(HWND parent, const RECT& r, int id) {
  RegisterOnce(ClassName, &WndProc);
  FHwnd = CreateWindowExW(0, ClassName, Caption.c_str(), WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left,
                          r.bottom - r.top, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                          GetModuleHandleW(nullptr), nullptr);
  if (FHwnd) SetWindowLongPtrW(FHwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return FHwnd != nullptr;
}

void TVexaPngButton::Paint(HDC dc) {
  RECT r;
  GetClientRect(FHwnd, &r);
  int cell = 0;
  // Disabled wins over everything else. A press only shows as pressed while the pointer is still
  // over the button.
  if (!IsWindowEnabled(FHwnd)) cell = 3;
  else if (FDown && FOver) cell = 2;
  else if (FOver) cell = 1;
  const int count = std::max(1, StateCount);
  // With fewer cells than states, the state is clamped: on a 2-cell strip a disabled or pressed
  // button shows cell 1. A StateCount below 1 counts as 1.
  cell = std::min(cell, count - 1);
  if (ImgBtn) {
    const RECT src = WrenStripCell(RECT{0, 0, ImgBtn->Width(), ImgBtn->Height()}, count, cell);
    DrawOver(dc, r, ParentColor, ImgBtn.get(), src);
  } else {
    // Without an image, only ParentColor is filled behind the caption.
    DrawOver(dc, r, ParentColor, nullptr, RECT{});
  }
  // A font is selected only if one is set, and it is swapped back afterwards.
  HGDIOBJ old = Font ? SelectObject(dc, Font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, FontColor);
  DrawTextW(dc, Caption.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (old) SelectObject(dc, old);
}

LRESULT CALLBACK TVexaPngButton::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<TVexaPngButton*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self) {
    switch (msg) {
      case WM_ERASEBKGND: return 1;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        self->Paint(dc);
        EndPaint(hwnd, &ps);
        return 0;
      }
      case WM_MOUSEMOVE: {
        RECT r;
        GetClientRect(hwnd, &r);
        // The casts to short keep coordinates left of or above the window negative while the mouse
        // is captured, so PtInRect fails for them.
        const bool over = PtInRect(&r, POINT{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))});
        if (over != self->FOver) {
          self->FOver = over;
          InvalidateRect(hwnd, nullptr, FALSE);
        }
        // Leave tracking ends after each WM_MOUSELEAVE, so it is re-armed on every move.
        TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE, hwnd, 0};
        TrackMouseEvent(&t);
        return 0;
      }
      case WM_MOUSELEAVE:
        self->FOver = false;
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
      case WM_LBUTTONDOWN:
        self->FDown = true;
        self->FOver = true;
        // Capture keeps mouse moves arriving outside the button, so FOver turns false and
        // releasing outside gives no click.
        SetCapture(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
      case WM_LBUTTONUP: {
        const bool click = self->FDown && self->FOver;
        self->FDown = false;
        if (GetCapture() == hwnd) ReleaseCapture();
        InvalidateRect(hwnd, nullptr, FALSE);
        // OnClick runs last, after the state and the capture are reset, since the handler may end
        // the dialog that owns this button.
        if (click && self->OnClick) self->OnClick(self);
        return 0;
      }
      case WM_CAPTURECHANGED:
        // A lost capture cancels the press without a click. ReleaseCapture above also raises this
        // message, with FDown already false.
        self->FDown = false;
        return 0;
      case WM_NCDESTROY:
        self->FHwnd = nullptr;
        break;
    }
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// ---------------------------------------------------------------------------
// TVexaMsgBox

namespace {

constexpr wchar_t MsgFormClass[] = L"TVexaMsgForm";

// Lives on VexaMessageDlg's stack. The form's proc reaches it through GWLP_USERDATA, and each
// button's OnClick holds it by reference. Result starts at IDCANCEL, so a close request or an
// interrupted loop returns cancel.
struct TMsgFormState {
  int Result = IDCANCEL;
  bool Done = false;
  HFONT MsgFont = nullptr;
  HFONT BtnFont = nullptr;
  std::wstring Text;
  RECT TextRect{};
  TWrenImage32 Icon;
  RECT IconRect{};
  COLORREF Back = RGB(255, 255, 255);
  COLORREF TextColor = 0;
  int DefaultResult = IDOK;
  std::vector<std::unique_ptr<TVexaPngButton>> Buttons;
};

LRESULT CALLBACK MsgFormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* st = reinterpret_cast<TMsgFormState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (st) {
    switch (msg) {
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (st->Icon)
          DrawOver(dc, st->IconRect, st->Back, st->Icon.get(), RECT{0, 0, st->Icon->Width(), st->Icon->Height()});
        HGDIOBJ old = SelectObject(dc, st->MsgFont);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, st->TextColor);
        RECT r = st->TextRect;
        DrawTextW(dc, st->Text.c_str(), -1, &r, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
        SelectObject(dc, old);
        EndPaint(hwnd, &ps);
        return 0;
      }
      case WM_KEYDOWN:
        // Escape gives IDCANCEL and Enter gives DefaultResult. Key presses aimed at the buttons
        // arrive here too, because the dialog's loop retargets them to the form.
        if (wp == VK_ESCAPE || wp == VK_RETURN) {
          st->Result = wp == VK_ESCAPE ? IDCANCEL : st->DefaultResult;
          st->Done = true;
          return 0;
        }
        break;
      case WM_CLOSE:
        // The form is not destroyed here; the flag only ends the loop, and VexaMessageDlg destroys
        // the form after it.
        st->Done = true;
        return 0;
    }
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

TVexaMsgBox::TVexaMsgBox() : TVexaCoustomPaintor(&MsgResource) {
  ShowBtns = TVexaShowNcBtns{wnbCaption, wnbClose};
  Resizeable = false;
  MsgResource.FormCaption.Height = 30;
  MsgResource.FormCaption.ColorBkgr = RGB(43, 130, 213);
  MsgResource.FormCaption.Font.Bold = true;
  MsgResource.FormClient.ColorBkgr = RGB(255, 255, 255);
  MsgResource.FormBorder = TVexaFormBorder{1, 0, 1, 1, RGB(43, 130, 213), true};
}

int TVexaMsgBox::VexaMessageDlg(const std::wstring& Title, const std::wstring& Msg, TVexaMsgDlgType DlgType,
                                int Buttons, HWND DstForm, bool) {
  // While a box from this object is open, another call only raises it and returns IDCANCEL at
  // once.
  if (FMsgForm && IsWindow(FMsgForm)) {
    SetWindowPos(FMsgForm, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(FMsgForm);
    return IDCANCEL;
  }
  const double f = ScreenFactor();
  MsgResource.LoadDefaultButtons(f);
  RegisterOnce(MsgFormClass, &MsgFormProc);

  TMsgFormState st;
  st.Text = Msg;
  st.Back = MsgResource.FormClient.ColorBkgr;
  st.TextColor = FontMsg.Color;
  st.MsgFont = FontOf(FontMsg, f);
  st.BtnFont = FontOf(FontBtn, f);
  // DlgType indexes this array directly, so it must be 0..3 in this order.
  static constexpr TWrenPicture icons[] = {wpIconWarning, wpIconError, wpIconInformation, wpIconConfirmation};
  st.Icon = WrenPictureImage(icons[DlgType], f);

  // Layout at the screen's scale: icon, text beside it, buttons bottom right.
  const int margin = Scale(20, f), gap = Scale(12, f);
  const int iconSize = st.Icon ? st.Icon->Width() : 0;
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, st.MsgFont);
  // DT_CALCRECT wraps the text at Scale(300, f) and returns the block's size in tr without drawing
  // anything.
  RECT tr{0, 0, Scale(300, f), 0};
  DrawTextW(dc, Msg.c_str(), -1, &tr, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  const int textLeft = margin + (iconSize ? iconSize + gap : 0);
  const int bodyH = std::max<int>(iconSize, tr.bottom);
  st.IconRect = RECT{margin, margin, margin + iconSize, margin + (st.Icon ? st.Icon->Height() : 0)};
  // The text is centred against the icon: a 32-pixel icon beside 16-pixel text puts the text at
  // margin + 8.
  st.TextRect = RECT{textLeft, margin + (bodyH - tr.bottom) / 2, textLeft + tr.right,
                     margin + (bodyH - tr.bottom) / 2 + tr.bottom};
  struct TBtnDef { int Flag, Result; const std::wstring* Caption; };
  const TBtnDef defs[] = {{vmbYes, IDYES, &BtnCaptionYes}, {vmbNo, IDNO, &BtnCaptionNo}, {vmbOK, IDOK, &BtnCaptionOk}};
  std::vector<TBtnDef> shown;
  for (const TBtnDef& d : defs)
    if (Buttons & d.Flag) shown.push_back(d);
  // Buttons appear left to right in the order Yes, No, OK. With no known flag, OK is shown alone.
  // The first shown button becomes Enter's result, so Yes|No gives IDYES.
  if (shown.empty()) shown.push_back(defs[2]);
  st.DefaultResult = shown.front().Result;
  const int bw = Scale(80, f), bh = Scale(28, f);
  // Two buttons at factor 1: 2 * 80 + 1 * 10 = 170 pixels.
  const int buttonsW = static_cast<int>(shown.size()) * bw + static_cast<int>(shown.size() - 1) * Scale(10, f);
  const int clientW = std::max(textLeft + static_cast<int>(tr.right), buttonsW) + margin;
  const int clientH = margin + bodyH + Scale(20, f) + bh + Scale(14, f);
  // One strip is shared by every button: ImgBtn when it is set, otherwise a 4-cell default sized
  // to one button.
  const TWrenImage32 strip = ImgBtn ? ImgBtn : DefaultButtonStrip(bw, bh);

  // The window's frame is ours: its size is the client's plus our widths.
  const RECT frame{Scale(MsgResource.FormBorder.Left, f),
                   Scale(MsgResource.FormCaption.Height + MsgResource.FormBorder.Top, f),
                   Scale(MsgResource.FormBorder.Right, f), Scale(MsgResource.FormBorder.Bottom, f)};
  // The top of the frame includes the caption height, so the window is taller than the client area
  // by the caption plus the borders.
  const int winW = clientW + frame.left + frame.right, winH = clientH + frame.top + frame.bottom;
  RECT area{};
  // The window is centred on the owner's window rectangle, or on the primary monitor's work area
  // when there is no live owner.
  if (DstForm && IsWindow(DstForm)) {
    GetWindowRect(DstForm, &area);
  } else {
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi);
    area = mi.rcWork;
  }
  const int x = area.left + (area.right - area.left - winW) / 2, y = area.top + (area.bottom - area.top - winH) / 2;
  HWND form = CreateWindowExW(0, MsgFormClass, Title.c_str(),
                              WS_POPUP | WS_SYSMENU | WS_CLIPCHILDREN, x, y, winW, winH, DstForm, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  if (!form) {
    DeleteObject(st.MsgFont);
    DeleteObject(st.BtnFont);
    return IDCANCEL;
  }
  // The pointer stays valid only because the form is destroyed before st leaves scope at return.
  SetWindowLongPtrW(form, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&st));
  FMsgForm = form;
  AttachForm(form);
  int bx = clientW - margin - buttonsW;
  const int by = clientH - Scale(14, f) - bh;
  for (const TBtnDef& d : shown) {
    auto btn = std::make_unique<TVexaPngButton>();
    btn->ImgBtn = strip;
    // The default strip always has 4 cells, while a custom strip declares its cell count through
    // ButonStateCount.
    btn->StateCount = ImgBtn ? ButonStateCount : 4;
    btn->Caption = *d.Caption;
    btn->Font = st.BtnFont;
    btn->FontColor = FontBtn.Color;
    btn->ParentColor = st.Back;
    const int result = d.Result;
    // st is captured by reference; this holds because every button is destroyed
    // (st.Buttons.clear()) before the function returns.
    btn->OnClick = [&st, result](TVexaPngButton*) {
      st.Result = result;
      st.Done = true;
    };
    btn->Create(form, RECT{bx, by, bx + bw, by + bh}, d.Result);
    st.Buttons.push_back(std::move(btn));
    bx += bw + Scale(10, f);
  }

  const bool ownerEnabled = DstForm && IsWindowEnabled(DstForm);
  // The owner is disabled only if it was enabled, and only then re-enabled, so a window disabled
  // by someone else stays disabled.
  if (ownerEnabled) EnableWindow(DstForm, FALSE);
  ShowWindow(form, SW_SHOW);
  SetForegroundWindow(form);
  SetFocus(form);
  MSG m;
  while (!st.Done) {
    const BOOL got = GetMessageW(&m, nullptr, 0, 0);
    if (got <= 0) {
      // On WM_QUIT the quit is posted again so the outer loop also ends. On -1 (an error) the loop
      // just stops. In both cases Result stays as it was.
      if (got == 0) PostQuitMessage(static_cast<int>(m.wParam));  // the caller's loop must see it too
      break;
    }
    // Keys sent to a button that has focus are given to the form, so Enter and Escape always reach
    // MsgFormProc.
    if (m.message == WM_KEYDOWN && (m.hwnd == form || IsChild(form, m.hwnd))) m.hwnd = form;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  // The owner is re-enabled before the form is destroyed, so activation can return to it.
  if (ownerEnabled) EnableWindow(DstForm, TRUE);
  if (DstForm) SetActiveWindow(DstForm);
  // The buttons go before their parent form, and both fonts are deleted only after every window
  // that used them is gone.
  st.Buttons.clear();
  Detach();
  DestroyWindow(form);
  FMsgForm = nullptr;
  DeleteObject(st.MsgFont);
  DeleteObject(st.BtnFont);
  return st.Result;
}

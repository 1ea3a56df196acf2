/*
 * Hosts a web page in a popup window. CreateWebWindow registers the class, makes the window,
 * attaches the caption-and-border painter, sizes the client area and fills it with a white panel;
 * CreateBrowser later puts the browser control into that panel. StaticProc finds the object
 * through GWLP_USERDATA and forwards messages to WndProc, whose WM_SIZE handling keeps the panel
 * and browser matching the client area.
 */
#include "app/WebWindow.h"

#include "app/AppPictures.h"
#include "base/DebugLog.h"

namespace {
constexpr wchar_t WebWindowClass[] = L"TVexaWebWindow";
}

// The painter is given the resource's address; wsncrsrc1 is declared before wsncpntr1, so it is
// already built when the painter takes it.
TWebWindow::TWebWindow() : wsncpntr1(&wsncrsrc1) {}

TWebWindow::~TWebWindow() {
  // FHwnd is cleared at WM_NCDESTROY, so a window already destroyed is not destroyed a second
  // time.
  if (FHwnd && IsWindow(FHwnd)) DestroyWindow(FHwnd);
}

LRESULT CALLBACK TWebWindow::StaticProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // The pointer is stored only after CreateWindowExW returns, so messages sent during creation
  // fall through to DefWindowProcW.
  auto* self = reinterpret_cast<TWebWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  if (msg == WM_NCDESTROY) {
    self->FHwnd = nullptr;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
  return self->WndProc(msg, wp, lp);
}

LRESULT TWebWindow::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_SIZE) {
    const RECT r{0, 0, LOWORD(lp), HIWORD(lp)};
    // The panel sits at 0,0 and the browser fills the panel, so both take the same rectangle;
    // either may not exist yet when the first WM_SIZE arrives.
    if (pnlwork.Handle()) MoveWindow(pnlwork.Handle(), 0, 0, r.right, r.bottom, TRUE);
    wb1.SetBounds(r);
  }
  return DefWindowProcW(FHwnd, msg, wp, lp);
}

bool TWebWindow::CreateWebWindow(const std::wstring& caption, int clientW, int clientH, HWND owner, DWORD exStyle) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &StaticProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
  wc.lpszClassName = WebWindowClass;
  RegisterClassW(&wc);  // a second registration fails harmlessly
  // Made at 100x100 first: the real size needs the painter's frame widths and scale, which exist
  // only once the painter is attached.
  FHwnd = CreateWindowExW(exStyle, WebWindowClass, caption.c_str(), WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX |
                          WS_CLIPCHILDREN, 0, 0, 100, 100, owner, nullptr, wc.hInstance, nullptr);
  if (!FHwnd) return false;
  SetWindowLongPtrW(FHwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  wsncpntr1.AttachForm(FHwnd);
  const double f = wsncpntr1.DFactor();
  wsncrsrc1.LoadDefaultButtons(f);
  wsncrsrc1.FormLogo.ImgBtn = LoadAppPicture(TAppPicture::MsgCaptionIcon, f);
  wsncrsrc1.FormLogo.BtnStateCount = 1;
  wsncpntr1.Update();
  SetClientSize(Scaled(clientW), Scaled(clientH));
  RECT client{};
  GetClientRect(FHwnd, &client);
  pnlwork.Create(FHwnd, client);
  pnlwork.SetColor(RGB(255, 255, 255));
  return true;
}

void TWebWindow::CreateBrowser() {
  if (!FHwnd || wb1.Handle()) return;
  RECT client{};
  GetClientRect(FHwnd, &client);
  if (!wb1.Create(pnlwork.Handle(), client))
    DebugLog(L"The web browser control could not be made: 0x%08X", static_cast<unsigned>(wb1.LastError()));
}

void TWebWindow::SetClientSize(int width, int height) {
  if (!FHwnd) return;
  const RECT frame = wsncpntr1.FrameWidths();
  RECT wr{};
  GetWindowRect(FHwnd, &wr);
  // The frame is added to the client size: a 400x300 client with frame widths left 1, top 30,
  // right 1, bottom 1 gives a 402x331 window.
  SetWindowPos(FHwnd, nullptr, wr.left, wr.top, width + frame.left + frame.right, height + frame.top + frame.bottom,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWebWindow::CentreOn(HWND other) {
  if (!FHwnd) return;
  RECT area{};
  if (other && IsWindowVisible(other) && !IsIconic(other)) {
    GetWindowRect(other, &area);
  } else {
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    GetMonitorInfoW(MonitorFromWindow(other ? other : FHwnd, MONITOR_DEFAULTTOPRIMARY), &mi);
    area = mi.rcWork;
  }
  RECT wr{};
  GetWindowRect(FHwnd, &wr);
  const int w = wr.right - wr.left, h = wr.bottom - wr.top;
  // A work area from 0 to 1920 and a window 800 wide puts the left edge at 560.
  SetWindowPos(FHwnd, nullptr, area.left + (area.right - area.left - w) / 2, area.top + (area.bottom - area.top - h) / 2,
               0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

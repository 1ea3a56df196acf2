#include "tests/wrenui/GuiSupport.h"

#include <atomic>
#include <thread>

#include "tests/support/TestSupport.h"
#include "wrenui/WrenPngFile.h"

namespace {
// Input is sent from a thread of its own while this thread keeps running its
// messages: a modal loop entered on the way (a window drag, a menu) must see
// the rest of the input.
void OnInputThread(const std::function<void()>& steps) {
  std::atomic<bool> done{false};
  std::thread t([&] {
    steps();
    done = true;
  });
  PumpUntil([&] { return done.load(); }, 30000);
  t.join();
  PumpFor(30);
}

void SendMouse(DWORD flags, int x, int y, DWORD data = 0) {
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dx = static_cast<LONG>((x * 65536LL + w / 2) / w);
  in.mi.dy = static_cast<LONG>((y * 65536LL + h / 2) / h);
  in.mi.mouseData = data;
  in.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
  SendInput(1, &in, sizeof(in));
  Sleep(30);
}

void SendKey(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &in, sizeof(in));
  Sleep(10);
}
}  // namespace

void SendKeyNow(WORD vk) {
  SendKey(vk, false);
  SendKey(vk, true);
  Sleep(30);
}
void SendClickNow(int x, int y) {
  SendMouse(0, x, y);
  SendMouse(MOUSEEVENTF_LEFTDOWN, x, y);
  SendMouse(MOUSEEVENTF_LEFTUP, x, y);
}
void SendMoveNow(int x, int y) { SendMouse(0, x, y); }

struct TBackground::TState {
  std::atomic<bool> Done{false};
  std::thread Thread;
};

TBackground::TBackground(std::function<void()> steps) : FState(std::make_shared<TState>()) {
  auto state = FState;
  FState->Thread = std::thread([state, steps] {
    try {
      steps();
    } catch (...) {
    }
    state->Done = true;
  });
}

TBackground::~TBackground() {
  Wait();
  if (FState->Thread.joinable()) {
    if (FState->Done) FState->Thread.join();
    else FState->Thread.detach();  // never hang the test run on a stuck helper
  }
}

bool TBackground::Wait(DWORD timeoutMs) { return PumpUntil([&] { return FState->Done.load(); }, timeoutMs); }

void MouseMoveTo(int x, int y) { OnInputThread([=] { SendMouse(0, x, y); }); }
void MouseDownAt(int x, int y, bool right) {
  OnInputThread([=] { SendMouse(right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN, x, y); });
}
void MouseUpAt(int x, int y, bool right) {
  OnInputThread([=] { SendMouse(right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP, x, y); });
}

void ClickAt(int x, int y, bool right) {
  OnInputThread([=] {
    SendMouse(0, x, y);
    SendMouse(right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN, x, y);
    SendMouse(right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP, x, y);
  });
  PumpFor(50);
}

void DragFromTo(int x1, int y1, int x2, int y2) {
  OnInputThread([=] {
    SendMouse(0, x1, y1);
    SendMouse(MOUSEEVENTF_LEFTDOWN, x1, y1);
    // A press on a border starts the system's sizing loop, which takes the
    // pointer's place when it starts: moves sent before that would be lost.
    Sleep(150);
    for (int i = 1; i <= 8; ++i) SendMouse(0, x1 + (x2 - x1) * i / 8, y1 + (y2 - y1) * i / 8);
    // That loop sizes to the last move it read before the release: let it
    // read them all.
    Sleep(200);
    SendMouse(MOUSEEVENTF_LEFTUP, x2, y2);
  });
  PumpFor(100);
}

void WheelAt(int x, int y, int delta) {
  OnInputThread([=] {
    SendMouse(0, x, y);
    SendMouse(MOUSEEVENTF_WHEEL, x, y, static_cast<DWORD>(delta));
  });
  PumpFor(50);
}

void PressKey(WORD vk, bool shift, bool ctrl) {
  OnInputThread([=] {
    if (shift) SendKey(VK_SHIFT, false);
    if (ctrl) SendKey(VK_CONTROL, false);
    SendKey(vk, false);
    SendKey(vk, true);
    if (ctrl) SendKey(VK_CONTROL, true);
    if (shift) SendKey(VK_SHIFT, true);
  });
  PumpFor(60);
}

void TypeText(const std::wstring& text) {
  OnInputThread([=] {
    for (wchar_t ch : text) {
      INPUT in[2]{};
      in[0].type = in[1].type = INPUT_KEYBOARD;
      in[0].ki.wScan = in[1].ki.wScan = ch;
      in[0].ki.dwFlags = KEYEVENTF_UNICODE;
      in[1].ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
      SendInput(2, in, sizeof(INPUT));
      Sleep(10);
    }
  });
  PumpFor(80);
}

bool GrabScreen(const RECT& r, TWrenBitmap32& out) {
  if (!out.SetSize(r.right - r.left, r.bottom - r.top)) return false;
  HDC screen = GetDC(nullptr);
  const BOOL ok = BitBlt(out.DC(), 0, 0, out.Width(), out.Height(), screen, r.left, r.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  GdiFlush();
  // The screen has no alpha: make every pixel opaque for the PNG.
  for (int y = 0; y < out.Height(); ++y)
    for (int x = 0; x < out.Width(); ++x) out.Row(y)[x] |= 0xFF000000;
  return ok != FALSE;
}

bool ScreenHasColor(const RECT& screenRect, COLORREF color) {
  TWrenBitmap32 shot;
  if (!GrabScreen(screenRect, shot)) return false;
  const uint32_t rgb = (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color);
  for (int y = 0; y < shot.Height(); ++y)
    for (int x = 0; x < shot.Width(); ++x)
      if (Rgb(shot, x, y) == rgb) return true;
  return false;
}

std::wstring SaveScreenshot(const TWrenBitmap32& bmp, const std::wstring& name) {
  // A run at another scale keeps its pictures apart (TW_SCREENSHOT_TAG=150).
  wchar_t tag[32] = L"";
  GetEnvironmentVariableW(L"TW_SCREENSHOT_TAG", tag, 32);
  const std::wstring dir = PathFromExeDir(L"../screenshots" + std::wstring(tag[0] ? L"-" : L"") + tag);
  CreateDirectoryW(dir.c_str(), nullptr);
  const std::wstring path = dir + L"\\" + name + L".png";
  return SavePngFile(bmp, path) ? path : std::wstring();
}

std::wstring SaveScreenRect(const RECT& r, const std::wstring& name) {
  TWrenBitmap32 shot;
  if (!GrabScreen(r, shot)) return {};
  return SaveScreenshot(shot, name);
}

namespace {
LRESULT CALLBACK BackdropProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  // A click on it must not raise it over the window under test.
  if (msg == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
  return DefWindowProcW(h, msg, w, l);
}
}  // namespace

TBackdropWindow::TBackdropWindow(const RECT& r, COLORREF color) {
  FBrush = CreateSolidBrush(color);
  WNDCLASSW wc{};
  wc.lpfnWndProc = BackdropProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"TwTestBackdrop";
  RegisterClassW(&wc);
  FHwnd = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"TwTestBackdrop", L"", WS_POPUP, r.left, r.top,
                          r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
  SetClassLongPtrW(FHwnd, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(FBrush));
  ShowWindow(FHwnd, SW_SHOWNOACTIVATE);
  UpdateWindow(FHwnd);
  PumpFor(50);
}

TBackdropWindow::~TBackdropWindow() {
  if (FHwnd) DestroyWindow(FHwnd);
  if (FBrush) DeleteObject(FBrush);
}

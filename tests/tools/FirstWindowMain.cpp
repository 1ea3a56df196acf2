// twwindow.exe [event]: a small GUI program that shows one visible top-level
// window (class TwFirstWindow) as soon as it starts and runs until that window
// is closed. With an event name it sets that event once the window is shown,
// so a starter can time a program's first window.

#include <windows.h>

namespace {

LRESULT CALLBACK WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(wnd, msg, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = L"TwFirstWindow";
  RegisterClassW(&wc);
  HWND wnd = CreateWindowExW(0, wc.lpszClassName, L"First window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 240,
                             120, nullptr, nullptr, instance, nullptr);
  if (!wnd) return 1;
  if (commandLine && *commandLine)
    if (HANDLE shown = OpenEventW(EVENT_MODIFY_STATE, FALSE, commandLine)) {
      SetEvent(shown);
      CloseHandle(shown);
    }
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

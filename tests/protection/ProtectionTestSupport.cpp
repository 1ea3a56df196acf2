/*
 * Test helpers for the protection tests: a pop-up window that counts the close requests and stop
 * broadcasts it receives, and readers that turn a UTF-8 log file into lines and count the lines
 * that start with a given prefix.
 */
#include "tests/protection/ProtectionTestSupport.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "protection/PopWndProtocol.h"
#include "tests/support/TestSupport.h"

TRecordingWindow::TRecordingWindow(const std::wstring& className, const std::wstring& title, int width,
                                   int height) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  // The class is registered only the first time, so several recording windows in one process share
  // one registration and one window procedure.
  if (!GetClassInfoExW(instance, className.c_str(), &wc)) {
    wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = Proc;
    wc.hInstance = instance;
    wc.lpszClassName = className.c_str();
    RegisterClassExW(&wc);
  }
  FHandle = CreateWindowExW(0, className.c_str(), title.c_str(), WS_POPUP, 10, 10, width, height, nullptr, nullptr,
                            instance, nullptr);
  // The object pointer is stored only after CreateWindowExW returns, so messages sent while the
  // window is being created find no object and go straight to DefWindowProcW.
  SetWindowLongPtrW(FHandle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

TRecordingWindow::~TRecordingWindow() {
  if (IsWindow(FHandle)) {
    // The pointer is cleared before DestroyWindow, so messages sent during destruction are not
    // counted.
    SetWindowLongPtrW(FHandle, GWLP_USERDATA, 0);
    DestroyWindow(FHandle);
  }
}

LRESULT CALLBACK TRecordingWindow::Proc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<TRecordingWindow*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
  if (self) {
    // WM_CLOSE is counted and then swallowed, so the window stays alive and a test can check both
    // that a close was asked for and that nothing else removed the window.
    if (msg == WM_CLOSE) {
      ++self->Closes;
      return 0;
    }
    if (msg == PopWndMonitorMessage() && wParam == PopWndStop) ++self->StopBroadcasts;
  }
  return DefWindowProcW(wnd, msg, wParam, lParam);
}

std::vector<std::wstring> ReadLines(const std::wstring& path) {
  std::ifstream in(Narrow(path), std::ios::binary);
  std::vector<std::wstring> lines;
  std::string line;
  while (std::getline(in, line)) {
    // Trailing carriage returns are dropped, so files with CRLF and files with LF give the same
    // lines.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const int n = MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), wide.data(), n);
    lines.push_back(std::move(wide));
  }
  return lines;
}

// A line counts only if the prefix matches at its start. For example, "TwOnce " matches "TwOnce 0
// 12.5" but not "TwOnceMore 0 3". A missing file reads as no lines and gives 0.
int CountLines(const std::wstring& path, const std::wstring& prefix) {
  int count = 0;
  for (const std::wstring& line : ReadLines(path))
    if (line.rfind(prefix, 0) == 0) ++count;
  return count;
}

bool HasLine(const std::wstring& path, const std::wstring& prefix) { return CountLines(path, prefix) > 0; }

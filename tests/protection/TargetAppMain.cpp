// twtarget.exe <log file>: a GUI program for the protection tests. It keeps a
// hidden control window (class TwTargetControl) and on request shows top-level
// windows of any class. What its windows receive goes to the log file, one
// line each: "close <class>", "sysclose <class>", "destroy <class>".
//
// Requests arrive as WM_COPYDATA to the control window:
//   dwData 1, text "<class>|<title>|<width>|<height>": show such a window; answers its handle.
//   dwData 2, text "<window handle>|<count>": send <count> messages to that
//     window and log "bare <microseconds>" for each round trip.
// A window of a class ending in "Stubborn" ignores SC_CLOSE and WM_CLOSE.

#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

std::wstring gLogFile;

void LogLine(const std::wstring& text) {
  HANDLE file = CreateFileW(gLogFile.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::wstring line = text + L"\n";
  const int size = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string utf8(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), utf8.data(), size, nullptr, nullptr);
  DWORD written = 0;
  WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
  CloseHandle(file);
}

std::wstring ClassOf(HWND wnd) {
  wchar_t name[256] = {};
  GetClassNameW(wnd, name, 256);
  return name;
}

bool IsStubborn(HWND wnd) {
  const std::wstring name = ClassOf(wnd);
  return name.size() >= 8 && name.compare(name.size() - 8, 8, L"Stubborn") == 0;
}

LRESULT CALLBACK ShownWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CLOSE:
      LogLine(L"close " + ClassOf(wnd));
      if (IsStubborn(wnd)) return 0;
      DestroyWindow(wnd);
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        LogLine(L"sysclose " + ClassOf(wnd));
        if (IsStubborn(wnd)) return 0;
      }
      break;
    case WM_DESTROY:
      LogLine(L"destroy " + ClassOf(wnd));
      return 0;
  }
  return DefWindowProcW(wnd, msg, wParam, lParam);
}

std::vector<std::wstring> Split(const std::wstring& text) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  for (size_t bar; (bar = text.find(L'|', start)) != std::wstring::npos; start = bar + 1)
    parts.push_back(text.substr(start, bar - start));
  parts.push_back(text.substr(start));
  return parts;
}

HWND ShowWindowOfClass(const std::vector<std::wstring>& parts) {
  if (parts.size() < 4) return nullptr;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  if (!GetClassInfoExW(instance, parts[0].c_str(), &wc)) {
    wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ShownWndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = parts[0].c_str();
    if (!RegisterClassExW(&wc)) return nullptr;
  }
  HWND wnd = CreateWindowExW(0, parts[0].c_str(), parts[1].c_str(), WS_POPUP | WS_BORDER, 40, 40,
                             _wtoi(parts[2].c_str()), _wtoi(parts[3].c_str()), nullptr, nullptr, instance, nullptr);
  if (wnd) ShowWindow(wnd, SW_SHOWNOACTIVATE);
  return wnd;
}

void BareRoundTrips(const std::vector<std::wstring>& parts) {
  if (parts.size() < 2) return;
  HWND target = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(_wcstoui64(parts[0].c_str(), nullptr, 10)));
  const int count = _wtoi(parts[1].c_str());
  LARGE_INTEGER frequency, before, after;
  QueryPerformanceFrequency(&frequency);
  std::wstring lines;
  for (int i = 0; i < count; ++i) {
    QueryPerformanceCounter(&before);
    SendMessageW(target, WM_NULL, 0, 0);
    QueryPerformanceCounter(&after);
    const double us = (after.QuadPart - before.QuadPart) * 1e6 / frequency.QuadPart;
    lines += L"bare " + std::to_wstring(us) + (i + 1 < count ? L"\n" : L"");
  }
  LogLine(lines);
}

LRESULT CALLBACK ControlWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!data || !data->lpData) return 0;
    const std::wstring text(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t));
    const std::vector<std::wstring> parts = Split(text);
    if (data->dwData == 1) return reinterpret_cast<LRESULT>(ShowWindowOfClass(parts));
    if (data->dwData == 2) {
      BareRoundTrips(parts);
      return 1;
    }
    return 0;
  }
  return DefWindowProcW(wnd, msg, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 2) return 2;
  gLogFile = argv[1];
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = ControlWndProc;
  wc.hInstance = instance;
  wc.lpszClassName = L"TwTargetControl";
  RegisterClassExW(&wc);
  // Hidden: it is never shown, so it never asks the coordinator about itself.
  if (!CreateWindowExW(WS_EX_TOOLWINDOW, L"TwTargetControl", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance,
                       nullptr))
    return 1;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

// A stand-in for the pop-up hook library, speaking its exports and the query
// of the window protocol: for each top-level window about to be shown it asks
// the coordinator and writes "<class> <answer> <microseconds>" to hookside.log
// beside itself, followed by a line "~bare <microseconds>" for a bare round
// trip to the same window at the same moment. It acts on no answer, so a test sees exactly what the
// coordinator did and what reached the hook side.

#include <windows.h>

#include <string>

namespace {

HINSTANCE gInstance = nullptr;
HWND gMonitor = nullptr;
UINT gMessage = 0;

std::wstring LogFile() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(gInstance, path, MAX_PATH);
  std::wstring file(path);
  return file.substr(0, file.find_last_of(L'\\') + 1) + L"hookside.log";
}

void LogLine(const std::wstring& text) {
  HANDLE file = CreateFileW(LogFile().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::wstring line = text + L"\n";
  std::string utf8(line.size() * 3, '\0');
  const int size = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), utf8.data(),
                                       static_cast<int>(utf8.size()), nullptr, nullptr);
  DWORD written = 0;
  WriteFile(file, utf8.data(), static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(file);
}

// Sends to the coordinator's window and gives the round trip in microseconds.
LRESULT TimedSend(UINT msg, WPARAM wParam, LPARAM lParam, double& us) {
  LARGE_INTEGER frequency, before, after;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&before);
  const LRESULT result = SendMessageW(gMonitor, msg, wParam, lParam);
  QueryPerformanceCounter(&after);
  us = static_cast<double>(after.QuadPart - before.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
  return result;
}

}  // namespace

extern "C" __declspec(dllexport) BOOL WINAPI WHInit(HWND monitor) {
  gMonitor = monitor;
  gMessage = RegisterWindowMessageW(L"Vexa_PopWnd_Monitor");
  return 1;
}

extern "C" __declspec(dllexport) LRESULT WINAPI WHCallWndProc(int code, WPARAM, LPARAM lParam) {
  const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code != 0 || !call || call->message != WM_SHOWWINDOW || call->wParam == 0 || !IsWindow(gMonitor)) return 0;
  if ((GetWindowLongW(call->hwnd, GWL_STYLE) & WS_CHILD) || (GetWindowLongW(call->hwnd, GWL_EXSTYLE) & WS_EX_MDICHILD))
    return 0;
  // Beside each query, a bare round trip to the same window at the same
  // moment (WM_NULL, answered by the system's default procedure), first on
  // every other window so that neither always meets the colder start.
  static bool bareFirst = false;
  bareFirst = !bareFirst;
  double bareUs = 0;
  if (bareFirst) TimedSend(WM_NULL, 0, 0, bareUs);
  double queryUs = 0;
  const LRESULT answer = TimedSend(gMessage, 2, reinterpret_cast<LPARAM>(call->hwnd), queryUs);
  if (!bareFirst) TimedSend(WM_NULL, 0, 0, bareUs);
  wchar_t name[256] = {};
  GetClassNameW(call->hwnd, name, 256);
  LogLine(std::wstring(name) + L" " + std::to_wstring(static_cast<int32_t>(answer)) + L" " + std::to_wstring(queryUs) +
          L"\n~bare " + std::to_wstring(bareUs));
  return 0;
}

extern "C" __declspec(dllexport) BOOL WINAPI DllDetach() {
  gMonitor = nullptr;
  return 1;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) gInstance = instance;
  return TRUE;
}

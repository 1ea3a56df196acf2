// tw_query_probe.exe <coordinator window> <queries> <pause ms> <out file>
//
// Stands for a hooked program: it asks the coordinator about a window of its
// own exactly as the hook library does (the registered message, code 2, a send
// with the hook's 2 s time-out) and writes each round trip in microseconds to
// the out file, one a line; an unanswered query counts as the full time-out.

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <vector>

#include "bench/BenchClock.h"
#include "wire/PopWndWire.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 5) return 2;
  const auto coordinator = reinterpret_cast<HWND>(static_cast<INT_PTR>(_wcstoi64(argv[1], nullptr, 10)));
  const int queries = _wtoi(argv[2]);
  const DWORD pause = static_cast<DWORD>(_wtoi(argv[3]));
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"AdWnd000003";  // a window rule that asks
  RegisterClassW(&wc);
  HWND window = CreateWindowW(wc.lpszClassName, L"Hot offer 3", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                              wc.hInstance, nullptr);
  const UINT message = RegisterWindowMessageW(PopWndWire::MonitorMessageName);
  std::vector<double> times;
  for (int i = 0; i < queries; ++i) {
    DWORD_PTR answer = 0;
    const double t0 = NowUs();
    const bool answered = SendMessageTimeoutW(coordinator, message, PopWndWire::CodeQuery,
                                              reinterpret_cast<LPARAM>(window), SMTO_NORMAL | SMTO_ABORTIFHUNG,
                                              2000, &answer) != 0;
    times.push_back(answered ? NowUs() - t0 : 2000000.0);
    Sleep(pause);
  }
  FILE* out = _wfopen(argv[4], L"w");
  if (!out) return 3;
  for (double t : times) std::fprintf(out, "%.1f\n", t);
  std::fclose(out);
  return 0;
}

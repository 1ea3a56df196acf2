// The pop-up window query across processes with 100,000 window rules: a
// hooked target program shows 1,000 windows and the hook side times each
// query to the coordinator in this program; next to each query, at the same
// moment and from the same hook, a bare SendMessage round trip to the same
// window; and, for comparison, the target's bare round trips back to back
// (a tight loop, which keeps both threads and the system's server warm).
//
//   tw_popwnd_bench [windows]     (default 1000)
//
// Needs, beside itself: HookRelay.dll, HookRelay_x64.dll, PopWatchProc64.dll
// (the test stand-in that logs its timings) and twtarget.exe.

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <fstream>
#include <string>
#include <vector>

#include "base/Handles.h"
#include "base/Window.h"
#include "bench/ProtectionBenchSupport.h"
#include "protection/AdMonitor.h"

namespace {

constexpr int Rules = 100000;

std::wstring ExeFolder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s(path);
  return s.substr(0, s.find_last_of(L'\\') + 1);
}

// The microseconds of every log line starting with prefix (the last field).
std::vector<double> Timings(const std::wstring& file, const std::string& prefix) {
  std::ifstream in(std::string(file.begin(), file.end()), std::ios::binary);
  std::vector<double> values;
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) values.push_back(std::stod(line.substr(line.find_last_of(' ') + 1)));
  return values;
}

bool HasPrefix(const std::wstring& file, const std::string& prefix) { return !Timings(file, prefix).empty(); }

LRESULT Request(HWND control, ULONG_PTR code, std::wstring text) {
  COPYDATASTRUCT cds{code, static_cast<DWORD>(text.size() * sizeof(wchar_t)), text.data()};
  return SendMessageW(control, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int windows = argc > 1 ? _wtoi(argv[1]) : 1000;
  const std::wstring folder = ExeFolder();
  const std::wstring hookLog = folder + L"hookside.log", targetLog = folder + L"bench-target.log";
  DeleteFileW(hookLog.c_str());
  DeleteFileW(targetLog.c_str());
  const std::wstring db = folder + L"tw_popwnd_bench.do";
  if (!MakeBenchRuleDb(db, 10, Rules)) return 1;

  TAdMonitor monitor(nullptr, L"", L"", db);
  monitor.LoadRules();
  monitor.DevicePortFactory = [] { return std::unique_ptr<TDevicePort>(); };  // no driver needed here
  int blocked = 0;
  monitor.OnLog = [&](TMonitorLogType, const std::wstring&) { ++blocked; };
  try {
    monitor.StartMonitor();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tw_popwnd_bench: hook: %s\n", e.what());
    return 1;
  }

  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  std::wstring command = L"\"" + folder + L"twtarget.exe\" \"" + targetLog + L"\"";
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    std::fprintf(stderr, "tw_popwnd_bench: cannot start twtarget.exe\n");
    return 1;
  }
  TUniqueKernelHandle process(pi.hProcess), thread(pi.hThread);
  HWND control = nullptr;
  Pump([&] { return (control = FindWindowW(L"TwTargetControl", nullptr)) != nullptr; }, 20000);
  if (!control) return 1;
  const bool hooked = Pump(
      [&] {
        Request(control, 1, L"BenchProbe|Probe|100|100");
        return Pump([&] { return HasPrefix(hookLog, "BenchProbe "); }, 300);
      },
      60000);
  if (!hooked) {
    std::fprintf(stderr, "tw_popwnd_bench: the hook never reached the target\n");
    TerminateProcess(process.Get(), 1);
    return 1;
  }

  // Windows keyed like the rules: a third blocked, a third asked, a third allowed; every look-up a hit.
  for (int i = 0; i < windows; ++i) {
    const int rule = (i * 97) % Rules;
    wchar_t request[96];
    std::swprintf(request, 96, L"AdWnd%06d|Hot offer %d|300|200", rule, rule);
    Request(control, 1, request);
  }
  Pump([&] { return Timings(hookLog, "AdWnd").size() >= static_cast<size_t>(windows); }, 120000);

  // The bare round trip: the same target thread to a plain window of this thread.
  THandlerWindow bareWindow(DefWindowProcW);
  bareWindow.Create(L"TwBareTarget", 0, 0, HWND_MESSAGE);
  HWND bare = bareWindow.Handle();
  Request(control, 2, std::to_wstring(reinterpret_cast<ULONG_PTR>(bare)) + L"|" + std::to_wstring(windows));
  Pump([] { return false; }, 200);

  std::printf("%d windows, %d window rules (%d closed by the coordinator)\n", windows, Rules, blocked);
  const double p99Query = PrintPercentiles("hook query -> answer", Timings(hookLog, "AdWnd"));
  const double p99Bare = PrintPercentiles("bare SendMessage beside each query", Timings(hookLog, "~bare "));
  PrintPercentiles("bare SendMessage, back to back", Timings(targetLog, "bare "));
  if (p99Bare > 0) std::printf("p99 ratio query/bare beside it: %.2f (target <= 2)\n", p99Query / p99Bare);


  // The coordinator's own share: the same queries answered for windows of this thread, without the transport.
  std::vector<double> local;
  for (int i = 0; i < 200; ++i) {
    const int rule = (i * 97) % Rules;
    wchar_t cls[32], title[32];
    std::swprintf(cls, 32, L"AdWnd%06d", rule);
    std::swprintf(title, 32, L"Hot offer %d", rule);
    WNDCLASSW lc{};
    lc.lpfnWndProc = DefWindowProcW;
    lc.hInstance = GetModuleHandleW(nullptr);
    lc.lpszClassName = cls;
    RegisterClassW(&lc);
    HWND wnd = CreateWindowW(cls, title, WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    const double t0 = NowUs();
    SendMessageW(monitor.Handle(), monitor.MsgID(), 2, reinterpret_cast<LPARAM>(wnd));
    local.push_back(NowUs() - t0);
    DestroyWindow(wnd);
  }
  PrintPercentiles("coordinator alone (same thread)", local);

  monitor.StopMonitor();
  Pump([] { return false; }, 500);
  TerminateProcess(process.Get(), 0);
  return 0;
}

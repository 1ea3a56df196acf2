// tw_hold_bench.exe [starts [idle seconds]]: program-start blocking without
// the driver. Run it in the test prefix with a display.
//
// 1. A small window program (twwindow.exe, copied as twholdme.exe) is started
//    `starts` times unwatched: CreateProcess returning to its first window.
// 2. The same number of starts with its name watched by the user-mode port:
//    CreateProcess (its call and its return) to the held start's notice, and
//    how many starts had already shown their window when they were held
//    (should be none). A start held before CreateProcess returns gives a
//    negative time from the return.
// 3. The watcher's own CPU time over `idle seconds` with notices on and 0,
//    then 100,000 watched names (none of them running).

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchClock.h"
#include "bench/BenchStats.h"
#include "protection/ProcessMonitor.h"
#include "protection/UserModePort.h"

namespace {

std::wstring ExeDir() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir = path;
  return dir.substr(0, dir.find_last_of(L'\\') + 1);
}

struct TStarted {
  PROCESS_INFORMATION Info{};
  double ReturnedUs = 0;
};

// Starts the program with the name of its "window shown" event.
bool StartProgram(const std::wstring& exe, const std::wstring& shownEvent, TStarted& started) {
  std::wstring commandLine = L"\"" + exe + L"\" " + shownEvent;
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &started.Info))
    return false;
  started.ReturnedUs = NowUs();
  return true;
}

void EndProgram(TStarted& started) {
  TerminateProcess(started.Info.hProcess, 0);
  WaitForSingleObject(started.Info.hProcess, 5000);
  CloseHandle(started.Info.hThread);
  CloseHandle(started.Info.hProcess);
}

bool Control(TDevicePort& port, DWORD code, const std::vector<uint8_t>& in) {
  return port.Control(code, in.data(), static_cast<DWORD>(in.size()), nullptr, 0, nullptr);
}

bool StartNotices(TDevicePort& port, HANDLE event) {
  std::vector<uint8_t> request(8, 0);
  const auto handle = static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(event));
  std::memcpy(request.data() + 4, &handle, 4);
  return Control(port, ProcessDriver::StartNotices, request);
}

void FirstWindows(const std::wstring& exe, int starts) {
  std::vector<double> shown, shownFromCall;
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, L"twhold-bench-shown");
  for (int i = 0; i < starts; ++i) {
    ResetEvent(event);
    TStarted started;
    const double callUs = NowUs();
    if (!StartProgram(exe, L"twhold-bench-shown", started)) {
      std::printf("start failed: %lu\n", GetLastError());
      return;
    }
    if (WaitForSingleObject(event, 30000) == WAIT_OBJECT_0) {
      const double at = NowUs();
      shownFromCall.push_back(at - callUs);
      shown.push_back(at - started.ReturnedUs);
    }
    EndProgram(started);
  }
  CloseHandle(event);
  PrintPercentiles("unwatched: CreateProcess call to window", shownFromCall);
  PrintPercentiles("unwatched: its return to first window", shown);
}

// Answers every held start "allow" on a thread of its own (a start can be held
// before its CreateProcess returns, which then waits for the answer) and notes
// when each was held and whether its window was already shown.
class TAnswerer {
public:
  struct THold {
    double AtUs;
    bool ShownFirst;
  };
  TAnswerer(TDevicePort& port, HANDLE notice, HANDLE shown) : FPort(port), FNotice(notice), FShown(shown) {
    FThread = std::thread([this] { Run(); });
  }
  ~TAnswerer() {
    FStop = true;
    FThread.join();
  }
  bool Take(DWORD pid, THold& hold) {
    std::lock_guard<std::mutex> lock(FLock);
    auto found = FHolds.find(pid);
    if (found == FHolds.end()) return false;
    hold = found->second;
    FHolds.erase(found);
    return true;
  }

private:
  void Run() {
    while (!FStop) {
      if (WaitForSingleObject(FNotice, 100) != WAIT_OBJECT_0) continue;
      const double at = NowUs();
      const bool shown = WaitForSingleObject(FShown, 0) == WAIT_OBJECT_0;
      std::vector<uint8_t> buffer(ProcessDriver::NoticeSize);
      DWORD size = 0;
      if (!FPort.Control(ProcessDriver::FetchNotice, nullptr, 0, buffer.data(), 2050, &size)) continue;
      const TProcNotifyData data = ProcessDriver::DecodeNotice(buffer.data(), size);
      {
        std::lock_guard<std::mutex> lock(FLock);
        FHolds[data.ProcessID] = {at, shown};
      }
      Control(FPort, ProcessDriver::AnswerNotice, ProcessDriver::AnswerBuffer(data.Cookie, false));
    }
  }
  TDevicePort& FPort;
  HANDLE FNotice, FShown;
  std::atomic<bool> FStop{false};
  std::mutex FLock;
  std::map<DWORD, THold> FHolds;
  std::thread FThread;
};

void Holds(const std::wstring& exe, int starts) {
  std::unique_ptr<TDevicePort> port = CreateUserModePort();
  HANDLE notice = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE shownEvent = CreateEventW(nullptr, TRUE, FALSE, L"twhold-bench-held-shown");
  if (!port->Open(NonLocalizable::ProcessMonitorDevice) ||
      !Control(*port, ProcessDriver::AddName, ProcessDriver::NameBuffer(L"twholdme.exe")) ||
      !StartNotices(*port, notice)) {
    std::printf("user-mode port did not start\n");
    return;
  }
  std::vector<double> fromCall, fromReturn;
  int shownFirst = 0, missed = 0, beforeReturn = 0;
  {
    TAnswerer answerer(*port, notice, shownEvent);
    for (int i = 0; i < starts; ++i) {
      ResetEvent(shownEvent);
      TStarted started;
      const double callUs = NowUs();
      if (!StartProgram(exe, L"twhold-bench-held-shown", started)) {
        std::printf("start failed: %lu\n", GetLastError());
        break;
      }
      TAnswerer::THold hold{};
      bool got = false;
      for (int wait = 0; wait < 1000 && !(got = answerer.Take(started.Info.dwProcessId, hold)); ++wait) Sleep(10);
      if (got) {
        fromCall.push_back(hold.AtUs - callUs);
        fromReturn.push_back(hold.AtUs - started.ReturnedUs);
        beforeReturn += hold.AtUs < started.ReturnedUs ? 1 : 0;
        shownFirst += hold.ShownFirst ? 1 : 0;
      } else {
        ++missed;
      }
      EndProgram(started);
    }
  }
  port->Close();
  CloseHandle(notice);
  CloseHandle(shownEvent);
  PrintPercentiles("watched: CreateProcess call to held", fromCall);
  PrintPercentiles("watched: its return to held", fromReturn);
  std::printf("%-34s %d of %d\n", "held before CreateProcess returned", beforeReturn, starts);
  std::printf("%-34s %d of %d (not held at all: %d)\n", "window shown before the hold", shownFirst, starts, missed);
}

void IdleCpu(int names, int seconds) {
  std::unique_ptr<TDevicePort> port = CreateUserModePort();
  HANDLE notice = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!port->Open(NonLocalizable::ProcessMonitorDevice)) return;
  const double addStart = NowUs();
  for (int i = 0; i < names; ++i)
    Control(*port, ProcessDriver::AddName, ProcessDriver::NameBuffer(L"idle" + std::to_wstring(i) + L".exe"));
  const double addUs = NowUs() - addStart;
  StartNotices(*port, notice);
  const double cpu0 = ProcessCpuMs(), wall0 = NowUs();
  Sleep(static_cast<DWORD>(seconds) * 1000);
  const double cpuMs = ProcessCpuMs() - cpu0, wallMs = (NowUs() - wall0) / 1000;
  port->Close();
  CloseHandle(notice);
  std::printf("idle, %6d names: watcher CPU %8.1f ms over %.1f s = %.2f %% of a core (adding the names: %.1f ms)\n",
              names, cpuMs, wallMs / 1000, 100 * cpuMs / wallMs, addUs / 1000);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int starts = argc > 1 ? std::max(1, _wtoi(argv[1])) : 500;
  const int seconds = argc > 2 ? std::max(1, _wtoi(argv[2])) : 60;
  const std::wstring exe = ExeDir() + L"twholdme.exe";
  if (!CopyFileW((ExeDir() + L"twwindow.exe").c_str(), exe.c_str(), FALSE)) {
    std::printf("twwindow.exe is missing beside the benchmark\n");
    return 1;
  }
  FirstWindows(exe, starts);
  Holds(exe, starts);
  IdleCpu(0, seconds);
  IdleCpu(100000, seconds);
  return 0;
}

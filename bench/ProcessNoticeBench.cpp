// Program-start notices through the simulated driver with 100,000 program
// rules: from the notice written by the driver to the answer received by it,
// next to a bare post-and-answer round trip between the same two threads.
//
//   tw_notice_bench [notices]     (default 1000)

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cwchar>
#include <mutex>
#include <thread>
#include <vector>

#include "base/Window.h"
#include "bench/ProtectionBenchSupport.h"
#include "protection/AdMonitor.h"
#include "tests/protection/SimDriver.h"

namespace {

constexpr int Rules = 100000;
constexpr UINT WM_BARE = WM_APP + 1;

std::mutex gLock;
std::condition_variable gAnswered;
uint64_t gAnswer = 0;

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int notices = argc > 1 ? _wtoi(argv[1]) : 1000;
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring db = std::wstring(temp) + L"tw_notice_bench.do";
  if (!MakeBenchRuleDb(db, Rules, 10)) return 1;

  TSimDriver driver;
  TAdMonitor monitor(nullptr, L"", L"", db);
  monitor.LoadRules();
  monitor.DevicePortFactory = [&] { return driver.NewPort(); };
  const double startBegin = NowUs();
  // Only the process part: the window hook is not part of this measurement.
  try {
    monitor.StartMonitor();
  } catch (...) {
  }
  std::printf("StartMonitor with %d program rules: %.0f ms (%zu names watched)\n", Rules,
              (NowUs() - startBegin) / 1000, driver.Names().size());

  // The bare answer: the same kind of window and the same hand-back the driver gets.
  THandlerWindow bareWindow([](HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (msg != WM_BARE) return DefWindowProcW(wnd, msg, wParam, lParam);
    {
      std::lock_guard lock(gLock);
      gAnswer = wParam;
    }
    gAnswered.notify_all();
    return 0;
  });
  bareWindow.Create(L"TwBareAnswer", 0, 0, HWND_MESSAGE);
  HWND bare = bareWindow.Handle();

  std::vector<double> noticeUs, bareUs;
  std::atomic<bool> finished{false};
  std::thread driverSide([&] {
    for (int i = 0; i < notices; ++i) {
      const uint64_t cookie = 1000 + i;
      wchar_t image[64];
      std::swprintf(image, 64, L"\\??\\C:\\Apps\\adprog%06d.exe", (i * 7919) % Rules);
      const double t0 = NowUs();
      driver.Notify(cookie, 4, 5000 + i, L"", image);
      bool deny = false;
      if (!driver.WaitAnswer(cookie, 10000, deny)) break;
      noticeUs.push_back(NowUs() - t0);

      const double t1 = NowUs();
      std::unique_lock lock(gLock);
      PostMessageW(bare, WM_BARE, cookie, 0);
      gAnswered.wait(lock, [&] { return gAnswer == cookie; });
      bareUs.push_back(NowUs() - t1);
    }
    finished = true;
  });
  Pump([&] { return finished.load(); }, 600000);
  driverSide.join();

  std::printf("%d notices, %d program rules\n", notices, Rules);
  const double p99Notice = PrintPercentiles("notice written -> answer received", noticeUs);
  const double p99Bare = PrintPercentiles("bare post -> answer", bareUs);
  if (p99Bare > 0) std::printf("p99 ratio notice/bare: %.2f (target <= 2)\n", p99Notice / p99Bare);
  monitor.StopMonitor();
  return 0;
}

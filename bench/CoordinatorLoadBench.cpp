// The window-query round trip of a hooked program while the main thread is
// busy, each state beside the idle figure. The coordinator answers on a
// thread of its own; this program's main thread, which made it (as the main
// window does), is put in each state while tw_query_probe.exe, another
// process, asks the coordinator about its window every 10 ms:
//
//   (a) idle: the main thread dispatches its messages;
//   (b) tray retry without a taskbar: the main thread sleeps 2 s at a time,
//       as the tray icon's retry does, and dispatches its messages between;
//   (c) storing answers while a console scan holds the database: the main
//       thread stores up to 1,000 window rules while another connection holds
//       the database's write lock 500 ms at a time (20 ms free between);
//   (d) painting a 500-row result list: the main thread draws 500 rows of
//       text and icons with GDI+ into a bitmap, again and again.
//
// Beside each, the same probe against a window of the main thread that
// answers the same message at once: what a coordinator kept on the main
// thread would give.
//
//   tw_coordinator_bench [queries per state]     (default 200)

#include <windows.h>

#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <algorithm>
#include <objidl.h>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

#include "base/Handles.h"
#include "base/Window.h"
#include "bench/ProtectionBenchSupport.h"
#include "protection/AdMonitor.h"

namespace {

std::wstring ExeFolder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s(path);
  return s.substr(0, s.find_last_of(L'\\') + 1);
}

std::vector<double> ReadTimes(const std::wstring& file) {
  std::ifstream in(std::string(file.begin(), file.end()));
  std::vector<double> values;
  for (double v; in >> v;) values.push_back(v);
  return values;
}

// Runs the probe against the coordinator while busy() keeps the main thread
// busy; busy is called again and again until the probe has ended.
std::vector<double> Measure(HWND coordinator, int queries, const std::function<void()>& busy) {
  const std::wstring folder = ExeFolder(), out = folder + L"query-probe.txt";
  DeleteFileW(out.c_str());
  std::wstring command = L"\"" + folder + L"tw_query_probe.exe\" " +
                         std::to_wstring(reinterpret_cast<INT_PTR>(coordinator)) + L" " + std::to_wstring(queries) +
                         L" 10 \"" + out + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    std::fprintf(stderr, "tw_coordinator_bench: cannot start tw_query_probe.exe\n");
    return {};
  }
  TUniqueKernelHandle process(pi.hProcess), thread(pi.hThread);
  while (WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT) busy();
  return ReadTimes(out);
}

// Holds the database's write lock 500 ms at a time through a connection of its own.
class TLockHolder {
public:
  explicit TLockHolder(const std::wstring& db) {
    FThread = std::thread([this, file = std::string(db.begin(), db.end())] {
      sqlite3* connection = nullptr;
      if (sqlite3_open(file.c_str(), &connection) != SQLITE_OK) return;
      while (!FStop) {
        sqlite3_exec(connection, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        Sleep(500);
        sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr);
        Sleep(20);
      }
      sqlite3_close(connection);
    });
  }
  ~TLockHolder() {
    FStop = true;
    FThread.join();
  }

private:
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int queries = argc > 1 ? _wtoi(argv[1]) : 200;
  const std::wstring db = ExeFolder() + L"tw_coordinator_bench.do";
  if (!MakeBenchRuleDb(db, 10, 1000)) return 1;
  TAdMonitor monitor(nullptr, L"", L"", db);
  monitor.LoadRules();
  if (!monitor.Handle()) return 1;

  // The same answer from a window of the main thread.
  const UINT message = monitor.MsgID();
  THandlerWindow onMain([message](HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (msg == message) return 0;
    return DefWindowProcW(wnd, msg, wParam, lParam);
  });
  onMain.Create(L"TwBenchMainAnswer", 0, 0, HWND_MESSAGE);

  std::printf("window-query round trip from another process, %d queries per state\n", queries);
  double idle = 0;
  auto beside = [&](const char* label, const std::function<void()>& busy) {
    std::printf("%s\n", label);
    const double p99 = PrintPercentiles("  coordinator thread", Measure(monitor.Handle(), queries, busy));
    if (idle == 0) idle = p99;
    else if (idle > 0) std::printf("  %-32s p99 %.2f x idle\n", "", p99 / idle);
    // Fewer: each may wait out the whole time-out.
    const std::vector<double> main = Measure(onMain.Handle(), std::max(20, queries / 4), busy);
    size_t timedOut = 0;
    for (double t : main) timedOut += t >= 2000000.0;
    PrintPercentiles("  answered on the main thread", main);
    std::printf("  %-32s %zu of %zu unanswered within 2 s\n", "", timedOut, main.size());
  };

  beside("(a) main thread idle", [] { Pump([] { return false; }, 20); });
  beside("(b) tray retry, no taskbar", [] {
    Sleep(2000);
    PumpPending();  // between two tries
  });

  {
    TLockHolder scan(db);
    int stored = 0;
    beside("(c) storing, database held", [&] {
             if (stored >= 1000) {
               Pump([] { return false; }, 20);
               return;
             }
             TPopWinInfo info;
             info.WinClass = L"TwStored" + std::to_wstring(stored);
             info.Title = L"Answer";
             info.width = 300;
             info.height = 200;
             info.user = true;
             info.op = 1;
             monitor.Helper->AddCustomPopupWnd(info);
             ++stored;
           });
    std::printf("%-34s %d answers stored meanwhile\n", "", stored);
  }

  {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    {
      Gdiplus::Bitmap canvas(900, 500 * 24, PixelFormat32bppPARGB);
      Gdiplus::FontFamily family(L"Tahoma");
      Gdiplus::Font font(&family, 12.0f, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
      Gdiplus::SolidBrush ink(Gdiplus::Color(255, 51, 51, 51)), icon(Gdiplus::Color(255, 8, 100, 157));
      int paints = 0;
      beside("(d) painting 500 rows", [&] {
               Gdiplus::Graphics g(&canvas);
               g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
               g.Clear(Gdiplus::Color(255, 255, 255, 255));
               for (int row = 0; row < 500; ++row) {
                 const float y = static_cast<float>(row * 24);
                 g.FillEllipse(&icon, 4.0f, y + 4.0f, 16.0f, 16.0f);
                 const std::wstring text = L"C:\\Program Files\\Offer " + std::to_wstring(row) + L"\\update.exe";
                 g.DrawString(text.c_str(), -1, &font, Gdiplus::PointF(28.0f, y + 5.0f), &ink);
               }
               ++paints;
             });
      std::printf("%-34s %d paints of 500 rows meanwhile\n", "", paints);
    }
    Gdiplus::GdiplusShutdown(token);
  }
  return 0;
}

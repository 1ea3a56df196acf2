// The protection pages with large contents: the block log page opening a log
// of 100,000 lines next to reading the same file into memory, and the black
// list page with 10,000 program rules and 10,000 window rules to its first
// paint. Needs a display (run it in the test prefix with the test Xvfb).

#include <windows.h>

#include <cstdio>
#include <string>

#include "app/CaptureLogPage.h"
#include "app/DialogForms.h"
#include "app/SettingWnd.h"
#include "base/Handles.h"
#include "bench/ProtectionBenchSupport.h"
#include "engine/SQLLiteHelper.h"
#include "protection/AdMonitor.h"
#include "sqlite3.h"

namespace {

class THostForm : public TWrenForm {
public:
  THostForm(int width, int height) {
    ClassName = L"TwBenchPageHost";
    Position = poScreenCenter;
    Frame = CreateDialogFrame(*this);
    SetBounds(0, 0, width + 2, height + 34);
  }
  TWrenDDForm* Frame;
};

std::wstring TempFolder() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring dir = std::wstring(temp) + L"tw-pages-bench\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  return dir;
}

void WriteLog(const std::wstring& path, int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i)
    text += "14/12/2026 09:" + std::to_string(i % 60) + ":00    Block popup window\xEF\xBC\x9A" "AdWnd" +
            std::to_string(i) + "\r\n";
  TUniqueKernelHandle f(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  DWORD written = 0;
  WriteFile(f.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

double ReadIntoMemoryMs(const std::wstring& path) {
  const double t0 = NowMs();
  TUniqueKernelHandle f(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  LARGE_INTEGER size{};
  GetFileSizeEx(f.Get(), &size);
  std::string data(static_cast<size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  ReadFile(f.Get(), data.data(), static_cast<DWORD>(data.size()), &read, nullptr);
  const int n = MultiByteToWideChar(CP_UTF8, 0, data.data(), static_cast<int>(read), nullptr, 0);
  std::wstring text(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, data.data(), static_cast<int>(read), text.data(), n);
  return NowMs() - t0;
}

}  // namespace

int wmain() {
  SetProcessDPIAware();
  const std::wstring dir = TempFolder();

  // Block log page: 100,000 lines.
  WriteLog(dir + L"popwnd.log", 100000);
  const double readMs = ReadIntoMemoryMs(dir + L"popwnd.log");
  {
    THostForm host(434, 248);
    TfrmCaptureLog page(nullptr, dir);
    host.Show();
    Pump([] { return false; }, 200);
    const double t0 = NowMs();
    page.ShowIn(host.Frame, host.Frame->WorkFrame);
    host.RePaintDirectForm();
    const double openMs = NowMs() - t0;
    std::printf("block log page, 100,000 lines: open and paint %.1f ms; file read into memory %.1f ms; ratio %.1f\n",
                openMs, readMs, openMs / readMs);
  }

  // Black list page: 10,000 program rules and 10,000 user window rules of option 1.
  const std::wstring db = dir + L"rules.do";
  DeleteFileW(db.c_str());
  if (!MakeBenchRuleDb(db, 30000, 30000)) return 1;
  {
    sqlite3* c = nullptr;
    sqlite3_open(std::string(db.begin(), db.end()).c_str(), &c);
    sqlite3_exec(c, "update popwindows set user=1, length=300, high=20", nullptr, nullptr, nullptr);
    sqlite3_close(c);
  }
  TAdMonitor monitor(nullptr, L"", L"", db);
  monitor.LoadRules();
  {
    // The two rule lists alone, as the page reads them.
    const double t0 = NowMs();
    TPopWinList windows;
    TAdAppList apps;
    monitor.Helper->GetPopWinList(windows);
    monitor.Helper->GetAdAppList(apps);
    std::printf("both rule lists read alone (%zu window, %zu program rules): %.1f ms\n", windows.size(), apps.size(),
                NowMs() - t0);
  }
  {
    THostForm host(522, 282);
    TfrmSettingWnd page(monitor);
    page.op = 1;
    host.Show();
    Pump([] { return false; }, 200);
    const double t0 = NowMs();
    page.ShowIn(host.Frame, host.Frame->WorkFrame);
    host.RePaintDirectForm();
    const double firstPaint = NowMs() - t0;
    std::printf("black list page, %d rows (10,000 program + 10,000 window rules of option 1): to first paint %.1f ms\n",
                page.lvApp->Count(), firstPaint);
  }
  return 0;
}

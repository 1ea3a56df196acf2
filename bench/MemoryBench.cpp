// Memory of Tidewell.exe idle in the tray with protection on: private bytes
// and working set once they have settled, with the shipped rules and with a
// rule file of 100,000 program and 100,000 window rules, beside a bare
// window program; and what each rule costs.
//
//   tw_memory_bench [rules]      (default 100000 of each kind)

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/Startup.h"
#include "base/FileUtils.h"
#include "bench/BenchClock.h"
#include "bench/RuleSchema.h"
#include "engine/SQLLiteHelper.h"
#include "tests/support/TestSupport.h"

namespace {

struct TMemory {
  double PrivateMB = 0, WorkingSetMB = 0;
  bool Settled = false;
  // Committed private memory by region: each region of 1 MB or more (the
  // heap gives every large block a region of its own), largest first, and the
  // sum of the smaller ones (the heap's small blocks, stacks).
  std::vector<double> LargeRegionsMB;
  double SmallRegionsMB = 0;
  double RegionsMB() const {
    double mb = SmallRegionsMB;
    for (const double large : LargeRegionsMB) mb += large;
    return mb;
  }
};

void ReadRegions(HANDLE process, TMemory& memory) {
  MEMORY_BASIC_INFORMATION info{};
  for (const char* at = nullptr; VirtualQueryEx(process, at, &info, sizeof(info)) == sizeof(info);
       at = static_cast<const char*>(info.BaseAddress) + info.RegionSize) {
    if (info.State != MEM_COMMIT || info.Type != MEM_PRIVATE) continue;
    const double mb = info.RegionSize / 1048576.0;
    if (mb >= 1.0)
      memory.LargeRegionsMB.push_back(mb);
    else
      memory.SmallRegionsMB += mb;
  }
  std::sort(memory.LargeRegionsMB.rbegin(), memory.LargeRegionsMB.rend());
}

TMemory MemoryOf(HANDLE process) {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof(counters);
  if (!GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof(counters)))
    return {};
  const SIZE_T priv = counters.PrivateUsage ? counters.PrivateUsage : counters.PagefileUsage;  // Wine fills the latter
  TMemory memory;
  memory.PrivateMB = priv / 1048576.0;
  memory.WorkingSetMB = counters.WorkingSetSize / 1048576.0;
  return memory;
}

// The figures once private bytes have moved less than 64 KB for three seconds
// (at most a minute): start-up and the rule load are over by then.
TMemory SettledMemory(HANDLE process) {
  constexpr double QuietMB = 64.0 / 1024, QuietMs = 3000;
  TMemory last = MemoryOf(process);
  double quietSince = NowMs();
  for (const double end = NowMs() + 60000; NowMs() < end;) {
    Sleep(250);
    const TMemory now = MemoryOf(process);
    if (std::abs(now.PrivateMB - last.PrivateMB) > QuietMB) {
      last = now;
      quietSince = NowMs();
    } else if (NowMs() - quietSince >= QuietMs) {
      last = now;
      last.Settled = true;
      break;
    }
  }
  return last;
}

// A program started with arguments, measured idle once its window of windowClass
// shows, then asked to end with endMessage posted to that window.
TMemory IdleMemoryOf(const std::wstring& exe, const std::wstring& arguments, const wchar_t* windowClass,
                     UINT endMessage) {
  TChildProcess process;
  if (!process.Start(exe, arguments)) return {};
  HWND window = nullptr;
  WaitUntil([&] { return (window = FindTopLevelWindow(windowClass, process.Pid(), false)) != nullptr; }, 60000);
  TMemory memory = window ? SettledMemory(process.Handle()) : TMemory{};
  if (window) ReadRegions(process.Handle(), memory);
  if (window) PostMessageW(window, endMessage, 0, 0);
  DWORD code = 0;
  process.WaitExit(20000, code);
  return memory;
}

// Tidewell.exe started into the tray with protection on.
TMemory IdleInTray(const std::wstring& exe) {
  return IdleMemoryOf(exe, NonLocalizable::StartTrayOption, NonLocalizable::MainWindowClass, WM_TW_EXIT);
}

int64_t RuleCount(const std::wstring& database) {
  TSQLLiteHelper& db = TSQLLiteHelper::Instance();
  db.SetDatabaseName(database);
  const int64_t n = db.Query("SELECT (SELECT count(*) FROM blackadapp) + (SELECT count(*) FROM popwindows) AS n")
                        .Integer(0, L"n");
  db.SetDatabaseName(L"");
  return n;
}

// A rule file of rules program and rules window rules, encrypted with the built-in key like the shipped one.
bool MakeLargeRuleFile(const std::wstring& path, int rules) {
  DeleteFileW(path.c_str());
  if (!WriteTextFile(path, "")) return false;
  TSQLLiteHelper& db = TSQLLiteHelper::Instance();
  db.SetDatabaseName(path);
  bool filled = false;
  {
    auto connection = db.Lock();
    filled = FillBenchRules(db.GetDatabase(), rules);
  }
  db.SetDatabaseName(L"");
  return filled;
}

void Print(const char* what, const TMemory& m) {
  std::printf("  %-44s private %7.1f MB   working set %7.1f MB%s\n", what, m.PrivateMB, m.WorkingSetMB,
              m.Settled ? "" : "   (not settled within a minute)");
  std::printf("  %-44s committed private regions %.1f MB: %.1f MB in regions under 1 MB; larger:", "",
              m.RegionsMB(), m.SmallRegionsMB);
  for (const double mb : m.LargeRegionsMB) std::printf(" %.1f", mb);
  std::printf("\n");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int rules = argc > 1 ? std::max(1, _wtoi(argv[1])) : 100000;
  TTempDir dir;
  const std::wstring exe = CopyProgramOffline(PathFromExeDir(L"" TW_TIDEWELL_EXE), dir / L"program");
  if (exe.empty() || !WriteTextFile(dir / L"program\\config.ini", "[General]\r\nReal-time=1\r\nCheckUpdate=0\r\n")) {
    std::printf("could not make the program's folder\n");
    return 1;
  }
  const std::wstring database = dir / L"program\\Dovozoza.do";
  const std::wstring shippedCopy = dir / L"shipped.do";
  CopyFileW(database.c_str(), shippedCopy.c_str(), FALSE);
  const int64_t shippedRules = RuleCount(shippedCopy);

  const TMemory bare = IdleMemoryOf(PathFromExeDir(L"" TW_TARGET_EXE), L"\"" + (dir / L"target.log") + L"\"",
                                    L"TwTargetControl", WM_CLOSE);
  const TMemory shipped = IdleInTray(exe);
  const std::wstring large = dir / L"large.do";
  if (!MakeLargeRuleFile(large, rules) || !CopyFileW(large.c_str(), database.c_str(), FALSE)) {
    std::printf("could not make the large rule file\n");
    return 1;
  }
  const int64_t largeRules = RuleCount(database);
  const TMemory many = IdleInTray(exe);

  std::printf("memory idle (settled), protection on, started into the tray:\n");
  Print("bare window program", bare);
  const std::string shippedWhat = "Tidewell.exe, shipped rules (" + std::to_string(shippedRules) + ")";
  const std::string manyWhat = "Tidewell.exe, " + std::to_string(largeRules) + " rules";
  Print(shippedWhat.c_str(), shipped);
  Print(manyWhat.c_str(), many);
  std::printf("  Tidewell.exe with the shipped rules against the bare program: private %.2fx, working set %.2fx\n",
              shipped.PrivateMB / bare.PrivateMB, shipped.WorkingSetMB / bare.WorkingSetMB);
  const double added = static_cast<double>(largeRules - shippedRules);
  if (added > 0)
    std::printf("  per rule: private %.0f bytes, working set %.0f bytes, committed private regions %.0f bytes "
                "(goal <= ~100)\n",
                (many.PrivateMB - shipped.PrivateMB) * 1048576.0 / added,
                (many.WorkingSetMB - shipped.WorkingSetMB) * 1048576.0 / added,
                (many.RegionsMB() - shipped.RegionsMB()) * 1048576.0 / added);
  return 0;
}

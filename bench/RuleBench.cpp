// Rule look-up latency against a large encrypted rule database:
// GetAppOption and GetPopWndOption per call (p50, p99, max; hits and misses
// side by side), the in-memory rule copy and GetAdAppList over every program
// rule, each beside a bare sqlite3_step loop over the same rows; and a scan
// whose seven program-file categories list by those rules beside a scan with
// one such category.
//
//   rule_bench [rules]      (default 100000 program rules and 100000 window rules)

#include <sqlite3.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "bench/BenchStats.h"
#include "base/MemIniFile.h"
#include "engine/AdFixHelper.h"
#include "engine/FileFinder.h"
#include "bench/RuleSchema.h"
#include "engine/SQLLiteHelper.h"

int wmain(int argc, wchar_t** argv) {
  const int rules = argc > 1 ? _wtoi(argv[1]) : 100000;
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  const std::wstring path = std::wstring(tmp) + L"tw-rule-bench.do";
  DeleteFileW(path.c_str());
  {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 1;
    CloseHandle(f);
  }

  TSQLLiteHelper& db = TSQLLiteHelper::Instance();  // default key: encrypted like the shipped file
  double t0 = NowUs();
  db.SetDatabaseName(path);
  std::printf("open with key: %.1f ms\n", (NowUs() - t0) / 1000);
  t0 = NowUs();
  {
    auto connection = db.Lock();
    if (!FillBenchRules(db.GetDatabase(), rules)) return 1;
  }
  std::printf("filled %d program rules and %d window rules in %.1f s\n", rules, rules, (NowUs() - t0) / 1e6);
  WIN32_FILE_ATTRIBUTE_DATA attr{};
  GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attr);
  std::printf("database file: %.1f MB\n", attr.nFileSizeLow / 1048576.0);

  // Reopened, so that the look-ups start from an empty page cache as after a program start.
  db.SetDatabaseName(L"");
  TMemIniFile config;
  TAdFixHelper helper(&config, nullptr);
  helper.LoadConfig(path);
  {
    // The look-ups answer from an in-memory copy of the rules, made by the first one.
    std::wstring desc;
    const double s = NowUs();
    helper.GetAppOption(L"C:\\first.exe", L"", desc);
    std::printf("first look-up (takes the in-memory copy of the rules): %.1f ms\n", (NowUs() - s) / 1000);
  }

  // The same random names twice: the first pass reads and decrypts pages for
  // the first time, the second shows the steady state of a running program.
  std::mt19937 rng(42);
  const int lookups = 20000;
  std::vector<int> picks(lookups);
  for (int& n : picks) n = static_cast<int>(rng() % static_cast<unsigned>(rules));
  for (const char* pass : {"first", "again"}) {
    std::vector<double> hit, miss;
    wchar_t name[64], cmd[128];
    for (int i = 0; i < lookups; ++i) {
      const bool isHit = i % 2 == 0;
      swprintf(name, 64, isHit ? L"C:\\Program Files\\Ads\\AdProg%06d.exe" : L"C:\\Tools\\tool%06d.exe", picks[i]);
      swprintf(cmd, 128, L"\"%ls\" --popup --silent", name);
      std::wstring desc;
      const double s = NowUs();
      helper.GetAppOption(name, cmd, desc);
      (isHit ? hit : miss).push_back(NowUs() - s);
    }
    std::printf("-- %s pass\n", pass);
    PrintPercentiles("GetAppOption (rule found)", hit);
    PrintPercentiles("GetAppOption (no rule)", miss);

    hit.clear();
    miss.clear();
    for (int i = 0; i < lookups; ++i) {
      const bool isHit = i % 2 == 0;
      const int n = picks[i];
      TPopWinInfo info;
      info.WinClass = (isHit ? L"AdWnd" : L"Notepad") + std::to_wstring(1000000 + n).substr(1);
      info.Title = L"Hot offer " + std::to_wstring(n);
      info.width = 300 + n % 50;
      info.height = 200 + n % 40;
      const double s = NowUs();
      helper.GetPopWndOption(info);
      (isHit ? hit : miss).push_back(NowUs() - s);
    }
    PrintPercentiles("GetPopWndOption (rule found)", hit);
    PrintPercentiles("GetPopWndOption (no rule)", miss);
  }

  // The rule copy and the program rule list, each beside a bare sqlite3_step
  // loop over the same rows of the same connection that runs the statement
  // ours runs and reads each of its columns as ours does: INTEGER columns
  // with sqlite3_column_int64, the others as the UTF-8 text the file holds
  // (sqlite3_column_text and its length), keeping nothing: the floor of any
  // reader of those rows.
  const auto bareLoop = [&db](const char* sql) {
    auto lock = db.Lock();
    sqlite3* connection = db.GetDatabase();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(connection, sql, -1, &stmt, nullptr);
    const int columns = sqlite3_column_count(stmt);
    std::vector<bool> integer(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
      const char* type = sqlite3_column_decltype(stmt, c);
      integer[static_cast<size_t>(c)] = type && std::string(type) == "INTEGER";
    }
    size_t sum = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW)
      for (int c = 0; c < columns; ++c)
        if (integer[static_cast<size_t>(c)])
          sum += static_cast<size_t>(sqlite3_column_int64(stmt, c));
        else if (sqlite3_column_text(stmt, c))
          sum += static_cast<size_t>(sqlite3_column_bytes(stmt, c));
    sqlite3_finalize(stmt);
    return sum;
  };
  // Median wall time and median thread CPU time of seven runs of ours and of
  // the bare loop, taken in turns so that both meet the same load of the
  // machine, in milliseconds.
  struct TTimes {
    double Wall, Cpu;
  };
  struct TPair {
    TTimes Ours, Bare;
  };
  constexpr int Runs = 7;
  const auto medians = [](const std::function<void()>& ours, const std::function<void()>& bare) {
    std::vector<double> wall[2], cpu[2];
    for (int i = 0; i < 2 * Runs; ++i) {
      const int which = i % 2;
      const double s = NowUs(), c = ThreadCpuMs();
      (which == 0 ? ours : bare)();
      wall[which].push_back((NowUs() - s) / 1000);
      cpu[which].push_back(ThreadCpuMs() - c);
    }
    const auto middle = [](std::vector<double>& v) {
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };
    return TPair{{middle(wall[0]), middle(cpu[0])}, {middle(wall[1]), middle(cpu[1])}};
  };
  const auto print = [](const char* what, const char* goal, TTimes ours, TTimes bare) {
    std::printf("%s: %.1f ms (goal %s), bare step loop %.1f ms: %.2fx; CPU time %.1f ms against %.1f ms: %.2fx\n",
                what, ours.Wall, goal, bare.Wall, ours.Wall / bare.Wall, ours.Cpu, bare.Cpu,
                bare.Cpu > 0 ? ours.Cpu / bare.Cpu : 0.0);
  };
  const TPair copy = medians([&db] { db.RuleOptions().Load(db); },
                             [&] {
                               bareLoop("SELECT exe, title, cmdline, user, option FROM blackadapp ORDER BY rowid");
                               bareLoop("SELECT class, wintitle, winsize, option FROM popwindows ORDER BY rowid");
                             });
  const std::string copyWhat = "rule copy of " + std::to_string(rules) + " + " + std::to_string(rules) + " rules";
  print(copyWhat.c_str(), "<= 200 ms", copy.Ours, copy.Bare);
  const size_t bytes = db.RuleOptions().MemoryBytes();
  std::printf("rule copy holds %.1f MB: %.0f bytes a rule (goal <= ~100)\n", bytes / 1048576.0,
              static_cast<double>(bytes) / (2.0 * rules));

  // Each list is freed outside the timing, as its user frees it later.
  std::vector<TAdAppList> lists(Runs);
  size_t run = 0;
  const TPair list = medians([&helper, &lists, &run] { helper.GetAdAppList(lists[run++]); },
                             [&] {
                               bareLoop("SELECT exe, title, desc, cmdline, removedir, del, folder, express, "
                                        "option, user FROM blackadapp");
                             });
  const size_t listed = lists[0].size();
  const std::string listWhat = "GetAdAppList of " + std::to_string(listed) + " rules";
  print(listWhat.c_str(), "<= 50 ms and <= 1.5x", list.Ours, list.Bare);
  // The same into lists emptied but keeping their memory: what is left once
  // the system has given the list its pages (each first write to a fresh page
  // is a page fault, which in a virtual machine can cost tens of microseconds).
  for (TAdAppList& l : lists) l.clear();
  run = 0;
  const TPair reused = medians([&helper, &lists, &run] { helper.GetAdAppList(lists[run++]); },
                               [&] {
                                 bareLoop("SELECT exe, title, desc, cmdline, removedir, del, folder, express, "
                                          "option, user FROM blackadapp");
                               });
  lists.clear();
  print("  the same into lists whose memory was written before", "-", reused.Ours, reused.Bare);

  // A scan's program-file categories over a small tree (200 programs, 20 of
  // them named by a rule): seven categories beside one, in turns. The rules
  // are read once for the whole scan, so seven should cost about what one does.
  const std::wstring tree = std::wstring(tmp) + L"tw-rule-bench-tree\\";
  CreateDirectoryW(tree.c_str(), nullptr);
  std::vector<std::wstring> treeFiles;
  for (int i = 0; i < 200; ++i) {
    wchar_t name[64];
    if (i % 10 == 0)
      swprintf(name, 64, L"adprog%06d.exe", (i * 7919) % rules);
    else
      swprintf(name, 64, L"tool%06d.exe", i);
    treeFiles.push_back(tree + name);
    HANDLE f = CreateFileW(treeFiles.back().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  }
  const auto scanner = [&tree](int categories) {
    auto scan = std::make_unique<TAdFixHelper>(nullptr, nullptr);
    scan->SetThreadMode(false);
    for (int c = 0; c < categories; ++c) {
      auto finder = std::make_unique<TFileFinder>(L"ADApps", L"Pop-up ad application.", adApp);
      TAdTargeInfo target;
      target.AdType = adApp;
      target.Locals = {tree};
      target.Masks = {L"*.exe"};
      finder->Targets().push_back(target);
      scan->AddItem(std::move(finder));
    }
    return scan;
  };
  const auto oneCategory = scanner(1), sevenCategories = scanner(7);
  const TPair scans = medians([&sevenCategories] { sevenCategories->Scan(); }, [&oneCategory] { oneCategory->Scan(); });
  int listed7 = 0;
  for (int c = 0; c < sevenCategories->Count(); ++c) listed7 += sevenCategories->GetItem(c)->Count();
  std::printf("scan of 7 program-file categories (%d files listed in all): %.1f ms, CPU %.1f ms; of 1 category (%d "
              "listed): %.1f ms, CPU %.1f ms: %.2fx (goal ~1x: the rules read once a scan)\n",
              listed7, scans.Ours.Wall, scans.Ours.Cpu, oneCategory->GetItem(0)->Count(), scans.Bare.Wall,
              scans.Bare.Cpu, scans.Ours.Wall / scans.Bare.Wall);
  for (const std::wstring& file : treeFiles) DeleteFileW(file.c_str());
  RemoveDirectoryW(tree.c_str());

  db.SetDatabaseName(L"");
  DeleteFileW(path.c_str());
  return 0;
}

// Exclusion list benchmark: TidewellScan.exe /scan with the shipped rules on a
// machine with a generated tree of 20,000 files in a searched folder, without
// an exclusion list and with one of 10,000 and of 100,000 lines in config.ini,
// in the same run. Prints the median of each and its ratio to the scan
// without a list.
//
//   tw_exclusion_bench [rounds]      (default 3)

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/SysInfo.h"
#include "bench/BenchClock.h"
#include "bench/BenchStats.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr int Folders = 200, FilesPerFolder = 100;


std::wstring HostPath(const char* unixPath) {
  std::wstring w = L"Z:";
  for (const char* p = unixPath; *p; ++p) w.push_back(*p == '/' ? L'\\' : static_cast<wchar_t>(*p));
  return w;
}

bool MakeTree(const std::wstring& root) {
  for (int d = 0; d < Folders; ++d) {
    const std::wstring folder = root + L"f" + std::to_wstring(d) + L"\\";
    if (!CreateDirectoryW(folder.c_str(), nullptr)) return false;
    for (int f = 0; f < FilesPerFolder; ++f) {
      const wchar_t* ext = f % 3 == 0 ? L".exe" : (f % 3 == 1 ? L".dll" : L".dat");
      if (!WriteFileBytes(folder + L"file" + std::to_wstring(f) + ext, "", 0)) return false;
    }
  }
  return true;
}

// [Excludes] as the program writes it: the names of items the user chose to
// ignore (program files by full path, a tenth of them in the scanned tree),
// some folder patterns and some registry keys.
std::string ExclusionIni(int lines, const std::wstring& tree) {
  std::string ini = "[Excludes]\r\n";
  const std::string treeA = Narrow(tree);
  for (int i = 0; i < lines; ++i) {
    switch (i % 20) {
      case 0:
        ini += treeA + "f" + std::to_string(i % Folders) + "\\file" + std::to_string(i % FilesPerFolder) + ".exe";
        break;
      case 1:
        ini += "C:\\Program Files\\Vendor" + std::to_string(i) + "\\*";
        break;
      case 2:
        ini += "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Desktop\\NameSpace\\{" +
               std::to_string(10000000 + i) + "-0000-0000-0000-000000000000}";
        break;
      default:
        ini += "C:\\Users\\Someone\\AppData\\Roaming\\Program" + std::to_string(i) + "\\app" + std::to_string(i) +
               ".exe";
        break;
    }
    ini += "=\r\n";
  }
  return ini;
}

// One console scan; its time in milliseconds, or a negative number when it failed.
double TimedScan(const std::wstring& exe, const std::wstring& dir) {
  TChildProcess scan;
  const double start = NowMs();
  if (!scan.StartWithOutput(exe, L"/scan", dir + L"out.txt", dir + L"err.txt")) return -1;
  DWORD code = 0;
  if (!scan.WaitExit(600000, code) || code > 1) return -1;
  return NowMs() - start;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int rounds = argc > 1 ? std::max(1, _wtoi(argv[1])) : 3;
  InitSysModule();
  TTempDir dir, tree;  // both in the temporary folder, which the scan searches
  const std::wstring exe = dir / L"TidewellScan.exe";
  if (!CopyFileW(PathFromExeDir(L"" TW_SCAN_EXE).c_str(), exe.c_str(), FALSE) ||
      !CopyFileW(HostPath(TW_SHIPPED_DATABASE).c_str(), (dir / L"Dovozoza.do").c_str(), FALSE)) {
    std::fprintf(stderr, "tw_exclusion_bench: cannot copy the console scanner or the rules\n");
    return 1;
  }
  if (!MakeTree(tree.Path())) {
    std::fprintf(stderr, "tw_exclusion_bench: cannot make the file tree\n");
    return 1;
  }
  std::printf("tree: %d files in %d folders; %d round(s) each\n", Folders * FilesPerFolder, Folders, rounds);

  const std::wstring config = dir / L"config.ini";
  double base = 0;
  for (int lines : {0, 10000, 100000}) {
    DeleteFileW(config.c_str());
    if (lines > 0 && !WriteTextFile(config, ExclusionIni(lines, tree.Path()))) return 1;
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
      const double ms = TimedScan(exe, dir.Path());
      if (ms < 0) {
        std::fprintf(stderr, "tw_exclusion_bench: the scan failed (%d lines)\n", lines);
        return 1;
      }
      times.push_back(ms);
    }
    const double median = Median(times);
    if (lines == 0) base = median;
    std::printf("exclusion list of %6d lines: scan median %7.0f ms  (min %7.0f, max %7.0f)  ratio %.2f\n", lines,
                median, *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
                median / base);
  }
  return 0;
}

// File scan benchmark: the program-file scan of a generated tree (50,000 files
// in 5,000 folders, 2,000 program rules of which 10% hold wildcards, 50
// exclusions, progress to a window on another thread) against a bare
// FindFirstFileExW walk of the same tree, in the same run. Prints both times
// and their ratio.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/FileUtils.h"
#include "base/SysInfo.h"
#include "bench/BenchClock.h"
#include "bench/BenchStats.h"
#include "engine/AdFixHelper.h"
#include "engine/FileFinder.h"
#include "engine/FileScanIndex.h"
#include "tests/support/ProgressWindow.h"
#include "tests/support/TestSupport.h"

namespace {

// 50 top folders of 100 leaf folders each give 5,000 leaves; 10 files per leaf give 50,000 files.
constexpr int TopFolders = 50, SubFolders = 100, FilesPerFolder = 10;
// Every 10th of the 2,000 rules uses a wildcard, which gives 200; the 50 exclusions are built by
// MakeExclusions.
constexpr int RuleCount = 2000, WildcardEvery = 10, ExclusionCount = 50, Rounds = 5;

// Serves the program rules from memory through ProgramRules; the pointer stays null until SetRules
// is called.
class TBenchFinder : public TFileFinder {
public:
  using TFileFinder::TFileFinder;
  void SetRules(TAdAppList rules) { FRules = std::make_unique<TScanProgramRules>(std::move(rules)); }

protected:
  TScanProgramRules* ProgramRules() override { return FRules.get(); }

private:
  std::unique_ptr<TScanProgramRules> FRules;
};


// Zero-pads to the given width, so Num(7, 3) gives "007".
std::wstring Num(int n, int width) {
  wchar_t buf[16];
  swprintf(buf, 16, L"%0*d", width, n);
  return buf;
}

// LeafFolder(root, 3, 42) gives root + "d03\s042\".
std::wstring LeafFolder(const std::wstring& root, int top, int sub) {
  return root + L"d" + Num(top, 2) + L"\\s" + Num(sub, 3) + L"\\";
}

// The k-th file's name: mostly ordinary programs, libraries and data files,
// with every 97th an advertising program that a wildcard rule names and every
// 89th one that an exact rule names.
std::wstring FileName(int k) {
  // The 97 test comes first, so a k that is a multiple of both 97 and 89 (8,633) gets the
  // wildcard-style name; k = 194 gives "x194adpush194.exe".
  if (k % 97 == 0) return L"x" + Num(k % 1000, 3) + L"adpush" + Num(k % 200, 3) + L".exe";
  if (k % 89 == 0) return L"tool" + Num(k, 5) + L".exe";
  static const wchar_t* const kinds[] = {L"prog", L"lib", L"data", L"help", L"setup"};
  static const wchar_t* const exts[] = {L".exe", L".dll", L".txt", L".dat", L".exe"};
  const int kind = k % 5;
  // Example: k = 7 gives kind 2 ("data") and extension index (7 / 5) % 5 = 1, so "data00007.dll".
  return kinds[kind] + Num(k, 5) + exts[(k / 5) % 5];
}

// k runs across all folders, so file k lands in leaf folder k / 10; CREATE_NEW fails on an
// existing file, so the root must be new.
bool MakeTree(const std::wstring& root, int& files) {
  files = 0;
  if (!CreateDirectoryW(root.c_str(), nullptr)) return false;
  int k = 0;
  for (int t = 0; t < TopFolders; ++t) {
    CreateDirectoryW((root + L"d" + Num(t, 2)).c_str(), nullptr);
    for (int s = 0; s < SubFolders; ++s) {
      const std::wstring folder = LeafFolder(root, t, s);
      if (!CreateDirectoryW(folder.c_str(), nullptr)) return false;
      for (int i = 0; i < FilesPerFolder; ++i, ++k) {
        HANDLE h = CreateFileW((folder + FileName(k)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        CloseHandle(h);
        ++files;
      }
    }
  }
  return true;
}

TAdAppList MakeRules() {
  TAdAppList rules;
  for (int i = 0; i < RuleCount; ++i) {
    TAdAppInfo rule;
    if (i % WildcardEvery == 0) {
      // w runs from 0 to 199; shape 0 uses w % 200, the same number FileName puts after "adpush".
      const int w = i / WildcardEvery;  // 200 wildcard rules of a few shapes
      switch (w % 4) {
        case 0: rule.exeName = L"*adpush" + Num(w % 200, 3) + L"*.exe"; break;
        case 1: rule.exeName = L"ad?loader" + Num(w, 3) + L".exe"; break;
        case 2: rule.exeName = L"*track" + Num(w, 3) + L".dll"; break;
        default: rule.exeName = L"pop" + Num(w, 3) + L"*.exe"; break;
      }
    } else {
      // For example, i = 1 gives "tool00089.EXE", while the tree's file 89 is "tool00089.exe".
      rule.exeName = L"tool" + Num(i * 89 % 100000, 5) + L".EXE";  // about half name files of the tree
    }
    rule.Title = L"rule " + std::to_wstring(i);
    rule.Desc = L"advertising program " + std::to_wstring(i);
    // Every 10th rule starting at i = 3 cannot be deleted, and every 50th rule is marked as the
    // user's.
    rule.CanDel = i % 10 != 3;
    rule.user = i % 50 == 0;
    rules.push_back(rule);
  }
  return rules;
}

std::vector<std::wstring> MakeExclusions(const std::wstring& root) {
  std::vector<std::wstring> list;
  // 30 folder-wide patterns over scattered leaves.
  for (int i = 0; i < 30; ++i) list.push_back(LeafFolder(root, (i * 7) % TopFolders, (i * 13) % SubFolders) + L"*");
  for (int i = 0; i < 10; ++i) {
    const int k = 1000 + i * 4111;
    const int folder = k / FilesPerFolder;
    list.push_back(LeafFolder(root, folder / SubFolders, folder % SubFolders) + FileName(k));
  }
  // These 5 name patterns plus the 5 cache-folder patterns bring the list to 30 + 10 + 10 = 50.
  for (int i = 0; i < 5; ++i) list.push_back(L"setup" + Num(i, 5) + L"?.exe");
  for (int i = 0; i < 5; ++i) list.push_back(L"*\\cache" + std::to_wstring(i) + L"\\*");
  return list;
}

// Counts files and subfolders below the given folder, skipping "." and "..". Subfolders are walked
// only after FindClose, so only one search handle is open at a time.
void BareWalk(const std::wstring& folder, int& files, int& folders) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileExW((folder + L"*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                              FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> subs;
  do {
    const wchar_t* n = fd.cFileName;
    if (n[0] == L'.' && (n[1] == 0 || (n[1] == L'.' && n[2] == 0))) continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      subs.push_back(folder + n + L"\\");
    else
      ++files;
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  folders += static_cast<int>(subs.size());
  for (const auto& s : subs) BareWalk(s, files, folders);
}

}  // namespace

int wmain() {
  InitSysModule();
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  // A GUID in the name gives each run a new root, which MakeTree's CREATE_NEW needs.
  const std::wstring root = IncludeTrailingBackslash(tmp) + L"tw-scanbench-" + NewGuidText() + L"\\";

  double t0 = NowMs();
  int created = 0;
  if (!MakeTree(root, created)) {
    wprintf(L"could not create the tree under %ls\n", root.c_str());
    RemoveTree(root);
    return 1;
  }
  wprintf(L"tree: %d files in %d folders, made in %.0f ms\n", created, TopFolders * SubFolders, NowMs() - t0);

  TProgressWindow window;
  long long updates = 0, lastUpdates = 0;
  TAdFixHelper helper(nullptr, window.Handle());
  std::wstring shown;
  // Counts only ProgressUpdate messages and reads the helper's current string, as a painting
  // window would.
  window.OnProgress = [&](WPARAM wp, LPARAM) {
    if (wp != ProgressUpdate) return;
    ++updates;
    shown = helper.CurString();  // what the window paints
  };
  // The helper takes ownership; the raw pointer stays usable for setting rules and targets
  // afterwards.
  auto finder = std::make_unique<TBenchFinder>(L"ADApps", L"Pop-up ad application.", adApp);
  TBenchFinder* scanFinder = finder.get();
  helper.AddItem(std::move(finder));
  scanFinder->SetRules(MakeRules());
  TAdTargeInfo target;
  target.AdType = adApp;
  target.Locals = {root};
  target.Masks = {L"*.exe", L"*.dll"};
  target.IsRecommended = true;
  scanFinder->Targets().push_back(target);
  helper.SetExclusionList(MakeExclusions(root));

  int walkFiles = 0, walkFolders = 0;
  // This untimed first walk fills the file system caches, so the timed walk and scan both start
  // warm.
  BareWalk(root, walkFiles, walkFolders);  // warms the caches for both
  std::vector<double> walkMs, scanMs;
  for (int round = 0; round < Rounds; ++round) {
    walkFiles = walkFolders = 0;
    t0 = NowMs();
    BareWalk(root, walkFiles, walkFolders);
    walkMs.push_back(NowMs() - t0);

    // Reset each round, so lastUpdates holds the count from the final round only.
    updates = 0;
    t0 = NowMs();
    helper.Scan();
    if (!window.WaitFinal()) {
      wprintf(L"the scan did not finish\n");
      return 1;
    }
    scanMs.push_back(NowMs() - t0);
    window.Take();
    lastUpdates = updates;
  }

  // With 5 rounds the median is the third-smallest time.
  const double walk = Median(walkMs), scan = Median(scanMs);
  wprintf(L"rules: %d (%d with wildcards), exclusions: %zu\n", RuleCount, RuleCount / WildcardEvery,
          helper.ExclusionList().Count());
  wprintf(L"bare walk: %d files, %d folders\n", walkFiles, walkFolders);
  wprintf(L"scan: %d items listed, %lld progress messages\n", scanFinder->Count(), lastUpdates);
  wprintf(L"bare FindFirstFileExW walk: median %.1f ms (min %.1f) over %d rounds\n", walk,
          *std::min_element(walkMs.begin(), walkMs.end()), Rounds);
  wprintf(L"file scan:                  median %.1f ms (min %.1f) over %d rounds\n", scan,
          *std::min_element(scanMs.begin(), scanMs.end()), Rounds);
  wprintf(L"ratio scan / bare walk: %.2f\n", scan / walk);

  t0 = NowMs();
  RemoveTree(root);
  wprintf(L"tree removed in %.0f ms\n", NowMs() - t0);
  return 0;
}

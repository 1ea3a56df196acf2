// Quarantine benchmark: the removals of a clean of 5,000 program files (in 50
// folders) and 500 registry keys (each with four values and a subkey), once
// through the quarantine (saved, flushed, then removed: what every fix does
// now) and once deleted for good (what a fix did before), in the same run on
// the same generated machine; then the restore of the quarantined run.
// Prints each time and the ratio of the two cleans (goal: at most 1.3).
//
//   tw_quarantine_bench [rounds]      (default 3; the median of each is printed)

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/FileUtils.h"
#include "base/Handles.h"
#include "bench/BenchClock.h"
#include "bench/BenchStats.h"
#include "engine/Quarantine.h"
#include "engine/VexaRegistry.h"
#include "tests/support/TestSupport.h"

namespace {

// Times a clean of 5,000 generated files and 500 registry keys in two ways each round: plain
// deletes, and a quarantine run that removes the same items. It then restores the quarantined run
// and prints the median of each time. Every round builds fresh files in a temporary folder and
// fresh keys under HKEY_CURRENT_USER. The quarantine store is a separate temporary folder. A
// quarantine that cannot begin a run ends the program with 2.
constexpr int Folders = 50, FilesPerFolder = 100, Keys = 500;
const std::wstring KeyBase = L"Software\\TidewellBench\\Keys";

// Files are made in folders f0 to f49 under root, each holding adpush0.exe to adpush99.exe of
// 4,096 bytes. The returned paths are in creation order.
std::vector<std::wstring> MakeFiles(const std::wstring& root) {
  std::vector<std::wstring> files;
  const std::string content(4096, 'a');
  for (int d = 0; d < Folders; ++d) {
    const std::wstring folder = root + L"f" + std::to_wstring(d) + L"\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    for (int f = 0; f < FilesPerFolder; ++f) {
      files.push_back(folder + L"adpush" + std::to_wstring(f) + L".exe");
      WriteFileBytes(files.back(), content.data(), content.size());
    }
  }
  return files;
}

// Each key is created by opening its InprocServer32 subkey, which makes the parent key too. The
// four values go on that subkey. Keys that already exist are opened rather than failing.
std::vector<std::wstring> MakeKeys() {
  std::vector<std::wstring> keys;
  for (int k = 0; k < Keys; ++k) {
    // k = 7 gives the key name {0BAD10007-0000-0000-0000-000000000000} under KeyBase.
    keys.push_back(KeyBase + L"\\{0BAD" + std::to_wstring(10000 + k) + L"-0000-0000-0000-000000000000}");
    TUniqueHKey key;
    RegCreateKeyExW(HKEY_CURRENT_USER, (keys.back() + L"\\InprocServer32").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                    nullptr, key.Put(), nullptr);
    const wchar_t text[] = L"C:\\Program Files\\Ad\\ad.dll";
    const DWORD number = 42;
    RegSetValueExW(key.Get(), L"", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
    // "Both" is four characters plus its terminator, 5 wide characters or 10 bytes.
    RegSetValueExW(key.Get(), L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"Both"), 10);
    RegSetValueExW(key.Get(), L"n", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
    // 16 bytes are the first 8 wide characters of text.
    RegSetValueExW(key.Get(), L"b", 0, REG_BINARY, reinterpret_cast<const BYTE*>(text), 16);
  }
  return keys;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // A count of 0 or one that does not parse still runs one round.
  const int rounds = argc > 1 ? std::max(1, _wtoi(argv[1])) : 3;
  std::vector<double> plain, quarantined, restored;
  for (int round = 0; round < rounds; ++round) {
    {
      TTempDir machine;
      const auto files = MakeFiles(machine.Path());
      const auto keys = MakeKeys();
      const double start = NowMs();
      // Only the removals are timed; building the files and keys is not.
      for (const auto& f : files) DeleteFileForce(f);
      for (const auto& k : keys) DeleteRegKey(HKEY_CURRENT_USER, k);
      plain.push_back(NowMs() - start);
    }
    {
      TTempDir machine, store;
      TQuarantine quarantine(store.Path());
      const auto files = MakeFiles(machine.Path());
      const auto keys = MakeKeys();
      std::wstring runId;
      const double start = NowMs();
      {
        // The run's scope closes before the clock is read, so anything done when the run object is
        // released counts in the quarantined time.
        auto run = quarantine.BeginRun();
        if (!run) {
          std::fprintf(stderr, "the quarantine cannot be written\n");
          return 2;
        }
        runId = run->Id();
        run->SetContext(L"program files", L"AdPush");
        for (const auto& f : files) run->RemoveFile(f);
        run->SetContext(L"desktop icons", L"Ad");
        for (const auto& k : keys) run->RemoveRegKey(HKEY_CURRENT_USER, k, 0);
        run->Finish();
      }
      quarantined.push_back(NowMs() - start);
      // Any file still present after Finish is reported but not counted against the time.
      for (const auto& f : files)
        if (GetFileAttributesW(f.c_str()) != INVALID_FILE_ATTRIBUTES) std::fprintf(stderr, "a file stayed\n");
      const double restoreStart = NowMs();
      std::vector<TRestoreResult> results;
      // Argument 0 is passed as in the call; each item gets one result whose outcome is checked
      // below.
      quarantine.Restore(runId, 0, results);
      restored.push_back(NowMs() - restoreStart);
      size_t back = 0;
      for (const auto& r : results) back += r.Outcome == TRestoreResult::roRestored;
      // A full restore brings back 5,000 files plus 500 keys, so back must equal 5,500.
      if (back != files.size() + keys.size()) std::fprintf(stderr, "only %zu items restored\n", back);
      // Restored keys are deleted so the next round starts with no keys left from this one.
      for (const auto& k : keys) DeleteRegKey(HKEY_CURRENT_USER, k);
    }
  }
  // Deleting the top bench key after all rounds also removes the Keys key left under it.
  DeleteRegKey(HKEY_CURRENT_USER, L"Software\\TidewellBench");
  const double p = Median(plain), q = Median(quarantined), r = Median(restored);
  std::printf("clean of %d files and %d keys, median of %d rounds\n", Folders * FilesPerFolder, Keys, rounds);
  std::printf("  deleted for good     %9.1f ms\n", p);
  std::printf("  through quarantine   %9.1f ms   ratio %.2f (goal <= 1.30)\n", q, q / p);
  std::printf("  restore of that run  %9.1f ms\n", r);
  return 0;
}

// The quarantine: what a fix removes is saved first and can be put back
// exactly; a fix cut short at any step loses nothing; a damaged store is
// reported item by item.

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "base/FileUtils.h"
#include "base/Handles.h"
#include "engine/Quarantine.h"
#include "tests/support/TestService.h"
#include "tests/support/TestSupport.h"

namespace {

// Everything a restore must give back of a file or folder.
struct TFileState {
  // Attribute flags as GetFileAttributesExW reports them, so the read-only and hidden bits are
  // compared too.
  DWORD Attributes = 0;
  // Creation and last-write times only; last access is left out because reading during a snapshot
  // changes it.
  uint64_t Created = 0, Written = 0;
  std::string Bytes;
  bool operator==(const TFileState&) const = default;
};

// Turns each byte into two lowercase hex digits, so content and registry data fit into one
// comparable text; bytes 00 FF give L"00ff". two[3] leaves room for the terminating null swprintf
// writes.
std::wstring HexText(const std::string& bytes) {
  std::wstring s;
  wchar_t two[3];
  for (unsigned char c : bytes) {
    swprintf(two, 3, L"%02x", c);
    s += two;
  }
  return s;
}

// Joins a FILETIME's two 32-bit halves, shifting the high half up 32 bits.
uint64_t U64(const FILETIME& f) { return (static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime; }

// Gives the marker "<missing>" when the file cannot be opened, so an absent file never equals real
// content. It reads only the low 32 bits of the size, which is enough for these test files.
std::string ReadBytes(const std::wstring& path) {
  TUniqueKernelHandle f(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!f) return "<missing>";
  std::string s(static_cast<size_t>(GetFileSize(f.Get(), nullptr)), '\0');
  DWORD read = 0;
  ReadFile(f.Get(), s.data(), static_cast<DWORD>(s.size()), &read, nullptr);
  return s;
}

// Every file and folder below root by relative path (root itself as "").
std::map<std::wstring, TFileState> Snapshot(const std::wstring& root, const std::wstring& rel = L"") {
  std::map<std::wstring, TFileState> out;
  // The root itself is queried without a trailing backslash. Children are root + rel, so a folder
  // root must be passed with its backslash, as Everything does.
  const std::wstring path = rel.empty() ? WithoutTrailingBackslash(root) : root + rel;
  WIN32_FILE_ATTRIBUTE_DATA d{};
  // A path that does not exist yields an empty map, which is how a removed file or folder shows up
  // in comparisons.
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &d)) return out;
  TFileState s{d.dwFileAttributes, U64(d.ftCreationTime), U64(d.ftLastWriteTime), {}};
  if (!(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    s.Bytes = ReadBytes(path);
    out[rel] = s;
    return out;
  }
  // A folder records its own state, then merges the snapshot of each entry except "." and "..".
  // Keys are backslash-joined relative paths, such as "lang\\zh.ini".
  out[rel] = s;
  WIN32_FIND_DATAW fd;
  TUniqueFindHandle find(FindFirstFileW((IncludeTrailingBackslash(path) + L"*").c_str(), &fd));
  if (find) do {
      const std::wstring name = fd.cFileName;
      if (name == L"." || name == L"..") continue;
      out.merge(Snapshot(root, (rel.empty() ? L"" : rel + L"\\") + name));
    } while (FindNextFileW(find.Get(), &fd));
  return out;
}

// Sets creation, last-access and last-write to one fixed FILETIME. Opening a folder this way needs
// FILE_FLAG_BACKUP_SEMANTICS.
void SetTimes(const std::wstring& path, uint64_t when, bool folder) {
  TUniqueKernelHandle h(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, folder ? FILE_FLAG_BACKUP_SEMANTICS : 0, nullptr));
  // The low 32 bits go into dwLowDateTime and the high 32 bits into dwHighDateTime.
  const FILETIME t{static_cast<DWORD>(when), static_cast<DWORD>(when >> 32)};
  SetFileTime(h.Get(), &t, &t, &t);
}

// Every value (type and bytes) and subkey below a key, by path.
using TKeyState = std::map<std::wstring, std::pair<DWORD, std::string>>;
// Map keys are relative paths: a key's own entry is "<rel>\\" with type 0 and no bytes, and a
// value is "<rel>\\<name>". The view flag decides whether the 64-bit or the 32-bit registry is
// read.
TKeyState KeySnapshot(HKEY root, const std::wstring& key, REGSAM view, const std::wstring& rel = L"") {
  TKeyState out;
  TUniqueHKey k;
  // A key that cannot be opened in this view gives an empty map, which is how a removed key shows.
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | view, k.Put()) != ERROR_SUCCESS) return out;
  out[rel + L"\\"] = {0, ""};
  wchar_t name[512];
  // Names must fit 512 characters and data 4096 bytes, because any result other than success ends
  // the loop.
  BYTE data[4096];
  for (DWORD i = 0;; ++i) {
    DWORD nameLen = 512, dataLen = sizeof data, type = 0;
    // Enumeration by index stops at the first failure, normally ERROR_NO_MORE_ITEMS after the last
    // value.
    if (RegEnumValueW(k.Get(), i, name, &nameLen, nullptr, &type, data, &dataLen) != ERROR_SUCCESS) break;
    out[rel + L"\\" + name] = {type, std::string(reinterpret_cast<char*>(data), dataLen)};
  }
  for (DWORD i = 0;; ++i) {
    DWORD nameLen = 512;
    if (RegEnumKeyExW(k.Get(), i, name, &nameLen, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    // Recurses with the full key path for opening and the relative path for naming the entries.
    out.merge(KeySnapshot(root, key + L"\\" + name, view, rel + L"\\" + name));
  }
  return out;
}

// Creates the key and any missing parents in the given view, then writes the bytes under whatever
// type number is passed. The type is never checked against the bytes.
void PutValue(HKEY root, const std::wstring& key, REGSAM view, const std::wstring& name, DWORD type,
              const std::string& bytes) {
  TUniqueHKey k;
  ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, k.Put(), nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(k.Get(), name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
}

std::string Wide(const std::wstring& w) {
  // Copies the UTF-16 units plus the terminating null as raw bytes, the layout string registry
  // data uses. L"ab" gives 6 bytes, and the multi-string "a\0b\0" ends up with its double null.
  return std::string(reinterpret_cast<const char*>(w.c_str()), (w.size() + 1) * sizeof(wchar_t));
}

// A small machine of things a fix removes: a read-only hidden program file,
// a program folder with a subfolder, a registry key with a value of every
// type (in the view given), and a start-page value.
class QuarantineTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The quarantine's store is a temporary folder of its own, separate from FMachine where the
    // removed things live.
    FQuarantine = std::make_unique<TQuarantine>(FStore.Path());
    ASSERT_TRUE(WriteTextFile(FFile, "MZ advertising program"));
    // Fixed, distinct times let a restore be checked for putting back creation and write times,
    // not only content.
    SetTimes(FFile, 130000000000000000ULL, false);
    SetFileAttributesW(FFile.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    ASSERT_TRUE(CreateDirectoryW(FFolder.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((FFolder + L"\\lang").c_str(), nullptr));
    // 70000 bytes here plus the 12 bytes of zh.ini make the 70012 the folder item's Size is
    // checked against.
    ASSERT_TRUE(WriteTextFile(FFolder + L"\\push.exe", std::string(70000, 'x')));
    ASSERT_TRUE(WriteTextFile(FFolder + L"\\lang\\zh.ini", "[a]\r\nb=\xe4\xb8\xad\r\n"));
    SetTimes(FFolder + L"\\push.exe", 131000000000000000ULL, false);
    SetTimes(FFolder + L"\\lang", 132000000000000000ULL, true);
    // The folder's own time is set last, because creating push.exe and lang inside it changes its
    // write time.
    SetTimes(FFolder, 133000000000000000ULL, true);
    const std::string qword("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    // The same key goes into both views. Under HKEY_LOCAL_MACHINE\Software those are separate
    // places, so each removal and restore must keep to its view.
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
      const std::wstring key = KeyIn(view);
      PutValue(FKeyRoot, key, view, L"", REG_SZ, Wide(L"Ad Helper"));
      PutValue(FKeyRoot, key, view, L"Path", REG_EXPAND_SZ, Wide(L"%ProgramFiles%\\ad"));
      PutValue(FKeyRoot, key, view, L"List", REG_MULTI_SZ, Wide(std::wstring(L"a\0b\0", 4)));
      PutValue(FKeyRoot, key, view, L"Bin", REG_BINARY, std::string("\x00\xff\x10", 3));
      PutValue(FKeyRoot, key, view, L"Num", REG_DWORD, std::string("\x2a\0\0\0", 4));
      PutValue(FKeyRoot, key, view, L"Big", REG_DWORD_BIG_ENDIAN, std::string("\0\0\0\x2a", 4));
      PutValue(FKeyRoot, key, view, L"Q", REG_QWORD, qword);
      PutValue(FKeyRoot, key, view, L"None", REG_NONE, "");
      // 0x4242 is none of the named value types; a restore must bring back the type number as it
      // found it.
      PutValue(FKeyRoot, key, view, L"Odd", 0x4242, "raw");
      // A subkey, so that removing and restoring the key has to cover the whole tree.
      PutValue(FKeyRoot, key + L"\\InprocServer32", view, L"ThreadingModel", REG_SZ, Wide(L"Both"));
    }
    // The start page exists only in the 64-bit view. The fix replaces this value rather than
    // deleting it.
    PutValue(FKeyRoot, FPageKey, KEY_WOW64_64KEY, L"Start Page", REG_SZ, Wide(L"http://deals.example/"));
    // FBefore is the state every complete restore must give back.
    FBefore = Everything();
  }
  void TearDown() override {
    TUniqueHKey parent;
    // Removes the 32-bit-view copy of the test tree, named by the last part of FKey's subkey below
    // Software\TidewellTest in that view.
    if (RegOpenKeyExW(FKeyRoot, L"Software\\TidewellTest", 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, parent.Put()) ==
        ERROR_SUCCESS)
      RegDeleteTreeW(parent.Get(), FKey.SubKey().substr(FKey.SubKey().rfind(L'\\') + 1).c_str());
  }

  std::wstring KeyIn(REGSAM view) const {
    // Each view gets its own path below the test key, such as "<subkey>\\V64\\{0BAD...}".
    return FKey.SubKey() + (view == KEY_WOW64_32KEY ? L"\\V32\\{0BAD0000-1111-2222-3333-444455556666}"
                                                    : L"\\V64\\{0BAD0000-1111-2222-3333-444455556666}");
  }

  // What the fix works on, in one text per thing (for comparing whole states).
  std::map<std::wstring, std::wstring> Everything() const {
    std::map<std::wstring, std::wstring> all;
    // Each entry becomes "path:attributes,created,written,hex|" in map order, so two states
    // compare equal only when every entry matches.
    auto files = [](const std::map<std::wstring, TFileState>& m) {
      std::wstring s;
      for (const auto& [k, v] : m)
        s += k + L":" + std::to_wstring(v.Attributes) + L"," + std::to_wstring(v.Created) + L"," +
             std::to_wstring(v.Written) + L"," + HexText(v.Bytes) + L"|";
      return s;
    };
    all[L"file"] = files(Snapshot(FFile));
    all[L"folder"] = files(Snapshot(IncludeTrailingBackslash(FFolder)));
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
      std::wstring s;
      for (const auto& [k, v] : KeySnapshot(FKeyRoot, KeyIn(view), view))
        s += k + L"=" + std::to_wstring(v.first) + L":" + HexText(v.second) + L"|";
      // The view's number is part of the map key, so the two views are compared separately.
      all[L"key" + std::to_wstring(view)] = s;
    }
    for (const auto& [k, v] : KeySnapshot(FKeyRoot, FPageKey, KEY_WOW64_64KEY))
      all[L"page"] += k + L"=" + std::to_wstring(v.first) + L":" + HexText(v.second) + L"|";
    return all;
  }

  // The fix: each thing through the run, as the categories do it.
  void Fix(TQuarantineRun& run) {
    // The context recorded with each later item until the next SetContext; item 1's Category is
    // checked against it.
    run.SetContext(L"program files", L"AdPush");
    run.RemoveFile(FFile);
    run.RemoveFolder(FFolder);
    run.SetContext(L"desktop icons", L"Ad Helper");
    // The five items in all are the file, the folder, the key in each view and the start-page
    // value. A restore of everything undoes them last-removed first.
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) run.RemoveRegKey(FKeyRoot, KeyIn(view), view);
    run.SetContext(L"browser start page", L"IE");
    // The old value is saved and "about:Tabs" written in its place; a restore brings the old value
    // back.
    run.ReplaceRegValue(FKeyRoot, FPageKey, L"Start Page", KEY_WOW64_64KEY, L"about:Tabs");
  }

  // True when the file or the folder path still exists.
  bool AnyInPlace() const {
    return GetFileAttributesW(FFile.c_str()) != INVALID_FILE_ATTRIBUTES ||
           GetFileAttributesW(FFolder.c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  TTempDir FStore, FMachine;
  std::unique_ptr<TQuarantine> FQuarantine;
  std::wstring FFile = FMachine / L"AdPush32.exe";
  std::wstring FFolder = FMachine / L"AdSuite";
  // Below HKEY_LOCAL_MACHINE\Software, where the two views are two places.
  TTestRegKey FKey{HKEY_LOCAL_MACHINE};
  HKEY FKeyRoot = HKEY_LOCAL_MACHINE;
  std::wstring FPageKey = FKey.SubKey() + L"\\IE\\Main";
  std::map<std::wstring, std::wstring> FBefore;
};

}  // namespace

TEST_F(QuarantineTest, FixedRunIsRestoredExactlyAndStoresNothingRunnable) {
  std::wstring runId;
  {
    // BeginRun returns an owning pointer. Leaving this block destroys the run after Finish has
    // closed it.
    auto run = FQuarantine->BeginRun();
    ASSERT_TRUE(run);
    runId = run->Id();
    Fix(*run);
    // Finish marks the run complete, which ReadRun reports as Finished.
    run->Finish();
  }
  EXPECT_FALSE(AnyInPlace());
  EXPECT_TRUE(KeySnapshot(FKeyRoot, KeyIn(KEY_WOW64_64KEY), KEY_WOW64_64KEY).empty());
  EXPECT_TRUE(KeySnapshot(FKeyRoot, KeyIn(KEY_WOW64_32KEY), KEY_WOW64_32KEY).empty());

  TQuarantineRunInfo info;
  ASSERT_TRUE(FQuarantine->ReadRun(runId, info));
  EXPECT_TRUE(info.Finished);
  EXPECT_TRUE(info.Damage.empty());
  // One record per removal, in the order Fix made them.
  ASSERT_EQ(info.Items.size(), 5u);
  for (const auto& item : info.Items) EXPECT_EQ(item.State, TQuarantineState::qsRemoved) << Narrow(item.Path);
  EXPECT_EQ(info.Items[0].Path, FFile);
  EXPECT_EQ(info.Items[0].Category, L"program files");
  // Item ids start at 1, so the first item's saved copy is items\1 in the run folder; its recorded
  // hash must be that copy's.
  EXPECT_EQ(info.Items[0].Sha256, FileSha256(info.Folder + L"items\\1"));
  // A folder item's Size is the sum of its files: 70000 + 12 = 70012.
  EXPECT_EQ(info.Items[1].Size, 70000u + 12u);  // push.exe and zh.ini
  // Nothing in the store keeps a name a double click would run or open.
  for (const auto& [rel, state] : Snapshot(info.Folder)) {
    // The manifest is the only named file allowed; folders are skipped.
    if (state.Attributes & FILE_ATTRIBUTE_DIRECTORY || rel == L"manifest.jsonl") continue;
    const size_t dot = rel.rfind(L'.'), slash = rel.rfind(L'\\');
    // A dot before the last backslash belongs to a folder name, not an extension. "a.b\\c" has
    // none, so only names ending in ".twq" or with no extension pass.
    const std::wstring ext = dot == std::wstring::npos || dot < slash ? L"" : rel.substr(dot);
    EXPECT_TRUE(ext.empty() || ext == L".twq") << Narrow(rel);
  }

  std::vector<TRestoreResult> results;
  // Item id 0 restores every item of the run.
  ASSERT_TRUE(FQuarantine->Restore(runId, 0, results));
  ASSERT_EQ(results.size(), 5u);
  for (const auto& r : results) EXPECT_EQ(r.Outcome, TRestoreResult::roRestored) << Narrow(r.Path + L" " + r.Note);
  EXPECT_EQ(Everything(), FBefore);

  // A second restore of the run changes nothing and says so.
  results.clear();
  // Restore is called again on a run that is already back in place.
  ASSERT_TRUE(FQuarantine->Restore(runId, 0, results));
  for (const auto& r : results) EXPECT_EQ(r.Outcome, TRestoreResult::roAlreadyRestored);
  EXPECT_EQ(Everything(), FBefore);
}

TEST_F(QuarantineTest, RestoreOverATakenPlaceKeepsBoth) {
  auto run = FQuarantine->BeginRun();
  ASSERT_TRUE(run);
  run->RemoveFile(FFile);
  run->RemoveFolder(FFolder);
  run->ReplaceRegValue(FKeyRoot, FPageKey, L"Start Page", KEY_WOW64_64KEY, L"about:Tabs");
  run->Finish();
  const std::wstring runId = run->Id();
  run.reset();
  // Each place is taken again: the file with new content, the folder empty, and a start page the
  // user chose.
  ASSERT_TRUE(WriteTextFile(FFile, "the user's own new file"));
  ASSERT_TRUE(CreateDirectoryW(FFolder.c_str(), nullptr));
  PutValue(FKeyRoot, FPageKey, KEY_WOW64_64KEY, L"Start Page", REG_SZ, Wide(L"http://mine.example/"));
  const std::wstring minePage = Everything()[L"page"];

  std::vector<TRestoreResult> results;
  ASSERT_TRUE(FQuarantine->Restore(runId, 0, results));
  ASSERT_EQ(results.size(), 3u);
  // Last removed first: the start page, the folder, the file.
  EXPECT_EQ(results[0].Outcome, TRestoreResult::roFailed);  // the page the user set since stays
  EXPECT_EQ(results[1].Outcome, TRestoreResult::roRestoredBeside);
  // A taken name gets " (2)". A folder gets it at the end, a file just before its extension.
  EXPECT_EQ(results[1].Path, FMachine / L"AdSuite (2)");
  EXPECT_EQ(results[2].Outcome, TRestoreResult::roRestoredBeside);
  EXPECT_EQ(results[2].Path, FMachine / L"AdPush32 (2).exe");
  EXPECT_EQ(ReadBytes(FFile), "the user's own new file");
  EXPECT_EQ(ReadBytes(results[2].Path), "MZ advertising program");
  EXPECT_EQ(ReadBytes(results[1].Path + L"\\lang\\zh.ini"), "[a]\r\nb=\xe4\xb8\xad\r\n");
  // The page value still holds the user's choice, unchanged by the failed restore.
  EXPECT_EQ(Everything()[L"page"], minePage);
}

TEST_F(QuarantineTest, DamagedManifestAndMissingContentAreReportedPerItem) {
  auto run = FQuarantine->BeginRun();
  ASSERT_TRUE(run);
  Fix(*run);
  run->Finish();
  const std::wstring folder = run->Folder();
  run.reset();
  // The folder's content is lost, a line in the middle of the manifest is
  // garbage, and content lies there that no record names.
  RemoveTree(folder + L"items\\2");
  // Content under an id that no manifest record names.
  ASSERT_TRUE(WriteTextFile(folder + L"items\\77", "x"));
  std::string manifest = ReadBytes(folder + L"manifest.jsonl");
  manifest.insert(manifest.find('\n') + 1, "{\"save\": 99, \"kind\": \n");
  ASSERT_TRUE(WriteTextFile(folder + L"manifest.jsonl", manifest));

  TQuarantineRunInfo info;
  // The store holds only this run, so Runs().back() is this run.
  ASSERT_TRUE(FQuarantine->ReadRun(FQuarantine->Runs().back().Id, info));
  // Run-wide problems come in this order: the unreadable line, then the unnamed content. The
  // missing content is reported on its item instead.
  ASSERT_EQ(info.Damage.size(), 2u);
  EXPECT_EQ(info.Damage[0], L"line 2 of the manifest cannot be read");
  EXPECT_EQ(info.Damage[1], L"saved content without a record: " + folder + L"items\\77");
  // The bad line adds no item; all five real records are still read.
  ASSERT_EQ(info.Items.size(), 5u);
  EXPECT_EQ(info.Items[1].State, TQuarantineState::qsDamaged);
  EXPECT_EQ(info.Items[1].Note, L"its saved content is missing");

  std::vector<TRestoreResult> results;
  ASSERT_TRUE(FQuarantine->Restore(info.Id, 0, results));
  int restored = 0;
  for (const auto& r : results) {
    // Id 2 is the folder whose saved content was deleted.
    if (r.Id == 2) {
      EXPECT_EQ(r.Outcome, TRestoreResult::roFailed);
    } else {
      restored += r.Outcome == TRestoreResult::roRestored;
    }
  }
  // The other four items come back even though one item failed.
  EXPECT_EQ(restored, 4);
  EXPECT_EQ(ReadBytes(FFile), "MZ advertising program");

  // A manifest that is not there at all: the run is listed with its damage.
  DeleteFileW((folder + L"manifest.jsonl").c_str());
  // ReadRun still succeeds without a manifest and reports the run with damage and no items.
  ASSERT_TRUE(FQuarantine->ReadRun(info.Id, info));
  EXPECT_FALSE(info.Damage.empty());
  EXPECT_TRUE(info.Items.empty());
}

// The fix is cut short after every step of every item (the seam throws where
// a killed process would stop; the run's object goes without its end, as a
// dead process's handles do). Each time: every thing is in its place or in
// the store, the next start completes the manifest, and a restore gives the
// machine back as it was.
TEST_F(QuarantineTest, FixCutShortAtAnyStepLosesNothing) {
  // Thrown from OnStep to stop Fix in the middle of an item; only the catch below handles it.
  struct TKilled {};
  int steps = 0;
  {
    auto run = FQuarantine->BeginRun();
    // A first, uninterrupted run counts the steps, 3 per item and 15 for five. The machine is then
    // restored and the run purged, so every cut starts from FBefore.
    run->OnStep = [&](const char*) { ++steps; };
    Fix(*run);
    std::vector<TRestoreResult> results;
    run->Finish();
    const std::wstring runId = run->Id();
    run.reset();
    ASSERT_TRUE(FQuarantine->Restore(runId, 0, results));
    ASSERT_TRUE(FQuarantine->Purge(runId));
  }
  ASSERT_EQ(Everything(), FBefore);
  ASSERT_EQ(steps, 5 * 3);

  // killAt goes from 1 to steps, so each step of each item is, once, the last one carried out.
  for (int killAt = 1; killAt <= steps; ++killAt) {
    SCOPED_TRACE("killed after step " + std::to_string(killAt));
    std::wstring runId;
    // The run object is destroyed during unwinding without Finish, leaving the run open.
    try {
      auto run = FQuarantine->BeginRun();
      runId = run->Id();
      int step = 0;
      run->OnStep = [&](const char*) {
        if (++step == killAt) throw TKilled{};
      };
      Fix(*run);
    } catch (const TKilled&) {
    }
    TQuarantineRunInfo info;
    ASSERT_TRUE(FQuarantine->ReadRun(runId, info));
    EXPECT_FALSE(info.Finished);
    // Nothing lost: what is not in place has a saved copy whose record says where from.
    for (const auto& item : info.Items)
      EXPECT_NE(item.State, TQuarantineState::qsDamaged) << Narrow(item.Path + L" " + item.Note);

    // Returns how many runs it completed. Each earlier run was purged, so only this one is open.
    EXPECT_EQ(FQuarantine->CompleteUnfinished(), 1);
    ASSERT_TRUE(FQuarantine->ReadRun(runId, info));
    EXPECT_TRUE(info.Finished);
    for (const auto& item : info.Items) {
      // After completion each item is either removed (saved and gone) or kept (still in place). A
      // file or folder is kept exactly when its path still exists.
      EXPECT_TRUE(item.State == TQuarantineState::qsRemoved || item.State == TQuarantineState::qsKept)
          << Narrow(item.Path);
      if (item.Kind == TQuarantineKind::qkFile || item.Kind == TQuarantineKind::qkFolder) {
        EXPECT_EQ(item.State == TQuarantineState::qsKept,
                  GetFileAttributesW(item.Path.c_str()) != INVALID_FILE_ATTRIBUTES)
            << Narrow(item.Path);
      }
    }
    std::vector<TRestoreResult> results;
    // Whatever step was cut, restoring the run must give back FBefore exactly.
    ASSERT_TRUE(FQuarantine->Restore(runId, 0, results));
    EXPECT_EQ(Everything(), FBefore);
    // Purging empties the store again, so the next round's CompleteUnfinished counts 1.
    ASSERT_TRUE(FQuarantine->Purge(runId));
  }
}

TEST_F(QuarantineTest, RestoreOfOneItemLeavesTheOthersSaved) {
  auto run = FQuarantine->BeginRun();
  ASSERT_TRUE(run);
  Fix(*run);
  run->Finish();
  const std::wstring runId = run->Id();
  run.reset();
  std::vector<TRestoreResult> results;
  // Id 2 is the folder, the second thing Fix removes.
  ASSERT_TRUE(FQuarantine->Restore(runId, 2, results));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Outcome, TRestoreResult::roRestored);
  EXPECT_EQ(Everything()[L"folder"], FBefore[L"folder"]);
  EXPECT_EQ(GetFileAttributesW(FFile.c_str()), INVALID_FILE_ATTRIBUTES);
  // An id the run does not have makes the call fail rather than restore nothing.
  EXPECT_FALSE(FQuarantine->Restore(runId, 42, results));
  // A run id that climbs out of the store folder is refused.
  EXPECT_FALSE(FQuarantine->Restore(L"..\\..", 0, results));
}

TEST_F(QuarantineTest, LimitsPurgeOldRunsThenOldestFirstButNeverTheNewRun) {
  // Four runs of 70,015 bytes each; the first two named as if made in 2020.
  std::vector<std::wstring> ids;
  for (int i = 0; i < 4; ++i) {
    auto run = FQuarantine->BeginRun();
    ASSERT_TRUE(run);
    // In the first round SetUp's folder is still there. In later rounds RemoveFolder has taken it,
    // so it is created again.
    ASSERT_TRUE(CreateDirectoryW(FFolder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(WriteTextFile(FFolder + L"\\push.exe", std::string(70000, 'x')));
    run->RemoveFolder(FFolder);
    run->Finish();
    std::wstring id = run->Id();
    run.reset();
    if (i < 2) {
      // The run folder is renamed to an id of the same shape naming a much earlier time.
      // ApplyLimits judges age by this name.
      const std::wstring old = L"2020010" + std::to_wstring(i + 1) + L"-000000-000";
      ASSERT_TRUE(MoveFileW((FStore.Path() + id).c_str(), (FStore.Path() + old).c_str()));
      id = old;
    }
    ids.push_back(id);
    // A short pause so consecutive runs start at different times.
    Sleep(2);
  }
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // 30 days: the two old runs go.
  EXPECT_EQ(FQuarantine->ApplyLimits({30, 1024}, ids[3], now), (std::vector<std::wstring>{ids[0], ids[1]}));
  // No room at all: the oldest of the rest goes, the new run stays.
  EXPECT_EQ(FQuarantine->ApplyLimits({30, 0}, ids[3], now), (std::vector<std::wstring>{ids[2]}));
  // Only the new run remains after both passes.
  const auto runs = FQuarantine->Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].Id, ids[3]);
}

TEST(QuarantineServiceTest, ServiceIsRecreatedStoppedWithItsConfiguration) {
  TTempDir store;
  TQuarantine quarantine(store.Path());
  // Creates a service from the built service program; it is started and then removed through the
  // quarantine.
  TTestService service(PathFromExeDir(L"" TW_SERVICE_EXE));
  ASSERT_TRUE(service.Created());
  ASSERT_TRUE(service.Start());
  auto config = [&] {
    TUniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    TUniqueServiceHandle s(OpenServiceW(manager.Get(), service.Name().c_str(), SERVICE_QUERY_CONFIG));
    BYTE buf[8192];
    DWORD needed = 0;
    auto* c = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buf);
    if (!s || !QueryServiceConfigW(s.Get(), c, sizeof buf, &needed)) return std::wstring(L"<none>");
    return std::wstring(c->lpBinaryPathName) + L"|" + c->lpDisplayName + L"|" + std::to_wstring(c->dwStartType) +
           L"|" + std::to_wstring(c->dwServiceType) + L"|" + (c->lpServiceStartName ? c->lpServiceStartName : L"");
  };
  {
    TUniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    TUniqueServiceHandle s(OpenServiceW(manager.Get(), service.Name().c_str(), SERVICE_CHANGE_CONFIG));
    wchar_t text[] = L"Pushes advertisements";
    SERVICE_DESCRIPTIONW d{text};
    // The description is set here so the restore can be checked for bringing it back along with
    // the configuration.
    ASSERT_TRUE(ChangeServiceConfig2W(s.Get(), SERVICE_CONFIG_DESCRIPTION, &d));
  }
  const std::wstring before = config();
  // A Parameters value in the service's key, which must come back when the service is recreated.
  PutValue(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\" + service.Name() + L"\\Parameters",
           KEY_WOW64_64KEY, L"ServiceDll", REG_EXPAND_SZ, Wide(L"%SystemRoot%\\ad.dll"));

  auto run = quarantine.BeginRun();
  ASSERT_TRUE(run);
  // The callback does the removal itself: it asks the service to stop and deletes it, reporting
  // whether DeleteService succeeded.
  EXPECT_TRUE(run->RemoveService(service.Name(), [&] {
    TUniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    TUniqueServiceHandle s(OpenServiceW(manager.Get(), service.Name().c_str(), SERVICE_STOP | DELETE));
    SERVICE_STATUS st;
    ControlService(s.Get(), SERVICE_CONTROL_STOP, &st);
    return DeleteService(s.Get()) != FALSE;
  }));
  run->Finish();
  const std::wstring runId = run->Id();
  run.reset();
  // The service control manager removes a deleted service only once it has stopped and its handles
  // are closed, so this waits up to 10 seconds for it to vanish.
  ASSERT_TRUE(WaitUntil([&] { return !ServiceExists(service.Name()); }, 10000));

  std::vector<TRestoreResult> results;
  ASSERT_TRUE(quarantine.Restore(runId, 0, results));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Outcome, TRestoreResult::roRestored) << Narrow(results[0].Note);
  EXPECT_EQ(config(), before);
  // The service was running when removed but comes back stopped.
  EXPECT_EQ(ServiceState(service.Name()), static_cast<DWORD>(SERVICE_STOPPED));
  const auto params = KeySnapshot(HKEY_LOCAL_MACHINE,
                                  L"SYSTEM\\CurrentControlSet\\Services\\" + service.Name() + L"\\Parameters",
                                  KEY_WOW64_64KEY);
  EXPECT_EQ(params.count(L"\\ServiceDll"), 1u);
  wchar_t desc[200] = {};
  DWORD size = sizeof desc;
  // The description is read straight from the service's registry key.
  RegGetValueW(HKEY_LOCAL_MACHINE, (L"SYSTEM\\CurrentControlSet\\Services\\" + service.Name()).c_str(),
               L"Description", RRF_RT_REG_SZ, nullptr, desc, &size);
  EXPECT_STREQ(desc, L"Pushes advertisements");
}

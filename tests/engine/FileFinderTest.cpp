/*
 * Tests that the file finder lists files by its program rules, exclusions, path limits and folder
 * links, and that its fix deletes files, ends their programs and removes folders only where
 * allowed. Each test builds a folder tree in a temporary directory and gives a finder rules and
 * targets. It runs Scan and then Fix through a TAdFixHelper, and checks the listed items, the
 * files left on disk and the progress messages a window received. The last two tests compare the
 * rule index and the exclusion index, on random input, against a plain pass over every rule or
 * entry.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <winioctl.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/Handles.h"
#include "base/TextUtils.h"
#include "engine/AdFixHelper.h"
#include "engine/FileFinder.h"
#include "engine/FileScanIndex.h"
#include "engine/EnvironmentStrings.h"
#include "engine/PathMatch.h"
#include "engine/SQLLiteHelper.h"
#include "tests/engine/RuleDbFixture.h"
#include "tests/support/ProgressWindow.h"
#include "tests/support/TestSupport.h"

namespace {

using TTexts = std::vector<std::wstring>;

// The finder with its rule lists set directly instead of from the database.
class TTestFileFinder : public TFileFinder {
public:
  using TFileFinder::TFileFinder;
  // Copies the rules into a fresh list, so later changes to the caller's vector do not reach the
  // finder; each call replaces the previous rule set.
  void SetRules(const std::vector<TAdAppInfo>& rules) {
    TAdAppList list;
    for (const auto& r : rules) list.push_back(r);
    FRules = std::make_unique<TScanProgramRules>(std::move(list));
  }
  // Only the pointer is kept, so the vector must outlive every scan that reads it.
  void SetIcons(const std::vector<TAdIconInfo>* icons) { fAdIconList = icons; }

protected:
  // The finder asks this override for its rules, so the test's list stands in for rules read from
  // the database.
  TScanProgramRules* ProgramRules() override { return FRules.get(); }

private:
  std::unique_ptr<TScanProgramRules> FRules;
};

// Builds one program rule: del sets CanDel, user marks the user's own rule, and removeDir asks the
// fix to remove the program's folder too.
TAdAppInfo Rule(const std::wstring& exe, bool del, bool user, const std::wstring& desc, bool removeDir = false) {
  TAdAppInfo r;
  r.exeName = exe;
  r.CanDel = del;
  r.user = user;
  r.Desc = desc;
  r.RemoveDir = removeDir;
  return r;
}

// A program target over the given folders that examines only .exe and .dll files, so any other
// extension in a test tree is never listed.
TAdTargeInfo AppTarget(TTexts locals) {
  TAdTargeInfo t;
  t.AdType = adApp;
  t.Locals = std::move(locals);
  t.Masks = {L"*.exe", L"*.dll"};
  t.IsRecommended = true;
  return t;
}

// Cuts at the last backslash, e.g. "C:\t\a\b.exe" gives "C:\t\a", with no trailing backslash.
std::wstring Folder(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

void MakeFile(const std::wstring& path, const std::string& content = "x") {
  // Creates every missing parent folder first, since WriteTextFile is only given the file path.
  SHCreateDirectoryExW(nullptr, Folder(path).c_str(), nullptr);
  ASSERT_TRUE(WriteTextFile(path, content)) << Narrow(path);
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// An orchestrator holding one file finder; runs on the calling thread and
// reports to an optional window on another thread.
struct TFinderSetup {
  // Thread mode is switched off so Scan and Fix run on the calling thread and return only when
  // done; the helper owns the finder and Finder is a borrowed pointer into it.
  explicit TFinderSetup(HWND window = nullptr, TADType kind = adApp) : Helper(nullptr, window) {
    Helper.SetThreadMode(false);
    auto finder = std::make_unique<TTestFileFinder>(L"ADApps", L"Pop-up ad application.", kind);
    Finder = finder.get();
    Helper.AddItem(std::move(finder));
  }
  // FileName -> Tip of every listed item, failing on a name listed twice.
  std::map<std::wstring, std::wstring> Listed(const std::wstring& root) const {
    std::map<std::wstring, std::wstring> listed;
    for (int32_t i = 0; i < Finder->Count(); ++i) {
      const TLnkItem* item = Finder->Get(i);
      // Strips the root prefix only where the name starts with it, e.g. root "C:\t\" and
      // "C:\t\apps\x.exe" give "apps\x.exe", so expected maps can use relative names.
      std::wstring name = item->FileName.substr(0, root.size()) == root ? item->FileName.substr(root.size())
                                                                       : item->FileName;
      // A failed emplace means two items have the same name, which the tests treat as a duplicate
      // listing.
      EXPECT_TRUE(listed.emplace(name, item->Tip).second) << "listed twice: " << Narrow(name);
    }
    return listed;
  }
  TAdFixHelper Helper;
  TTestFileFinder* Finder;
};

// Quiet.exe matches only a rule that is neither deletable nor the user's, and AdPush.txt falls
// outside the masks; neither is listed. Order.exe skips its first, non-deletable exact rule and
// takes the next matching one, which is a wildcard. The expected map also leaves out every file
// under $Recycle.Bin and MyReCyClEr, and b\ReCycleAdPush.exe.
TEST(FileFinder, ScanListsByTheFirstDeletableRuleOnceAndHonoursExclusionsAndRecycleFolders) {
  TTempDir dir;
  const std::wstring& r = dir.Path();
  for (const wchar_t* f : {L"apps\\AdPush32.exe", L"apps\\Quiet.exe", L"apps\\sub\\Mine.exe", L"apps\\Order.exe",
                           L"apps\\Exact.exe", L"apps\\AdPush.txt", L"apps\\AdPushLib.dll", L"ads\\AdPushA.exe",
                           L"ads\\deep\\AdPushB.exe", L"b\\AdPushX.exe", L"b\\AdPushY.exe", L"b\\AdPushZ.exe",
                           L"b\\ReCycleAdPush.exe", L"$Recycle.Bin\\AdPush1.exe", L"MyReCyClEr\\AdPush2.exe"})
    MakeFile(r + f);

  TFinderSetup setup;
  setup.Finder->SetRules({
      Rule(L"*adpush*.exe", true, false, L"Pushes ads", true),
      Rule(L"quiet.exe", false, false, L"never"),        // neither deletable nor the user's
      Rule(L"MINE.exe", false, true, L"the user's own"),  // the user's rule lists without del
      Rule(L"order.exe", false, false, L"not deletable"),
      Rule(L"ord?r.exe", true, false, L"wildcard first"),
      Rule(L"order.exe", true, false, L"exact later"),
      Rule(L"exact.exe", true, false, L"exact first"),
      Rule(L"*xact*.exe", true, false, L"wildcard later"),
      Rule(L"adpush*.dll", true, false, L"library"),
  });
  // Two configured folders that overlap; exclusions are compared without case.
  setup.Finder->Targets().push_back(AppTarget({r, r + L"apps", r + L"ads"}));
  // Three kinds of entry: a folder pattern in upper case that drops all of ads, a whole path, and
  // a bare file name that drops b\AdPushZ.exe wherever it lies.
  setup.Helper.SetExclusionList({r + L"ADS\\*", r + L"b\\AdPushX.exe", L"adpushz.exe"});
  setup.Helper.Scan();

  // MINE.exe matches Mine.exe, so rules are compared without case; AdPushLib.dll misses
  // "*adpush*.exe" and falls through to the library rule.
  const std::map<std::wstring, std::wstring> expected = {
      {L"apps\\AdPush32.exe", L"Pushes ads"},  {L"apps\\sub\\Mine.exe", L"the user's own"},
      {L"apps\\Order.exe", L"wildcard first"}, {L"apps\\Exact.exe", L"exact first"},
      {L"apps\\AdPushLib.dll", L"library"},    {L"b\\AdPushY.exe", L"Pushes ads"},
  };
  EXPECT_EQ(setup.Listed(r), expected);

  for (int32_t i = 0; i < setup.Finder->Count(); ++i) {
    const auto* item = dynamic_cast<const TAdAppItem*>(setup.Finder->Get(i));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->DisplayName, item->FileName);
    EXPECT_EQ(item->FolderPath, Folder(item->FileName) + L"\\");
    EXPECT_EQ(item->AdType, adApp);
    EXPECT_TRUE(item->Checked);
    // Only the first rule asks for folder removal, so only items whose tip is "Pushes ads" may
    // carry RemoveFolder.
    EXPECT_EQ(item->RemoveFolder, item->Tip == L"Pushes ads") << Narrow(item->FileName);
    // Items are numbered by their position in the finder's list.
    EXPECT_EQ(item->ItemIndex, i);
  }
}

// The categories of a scan over a real rule file, between two program-file
// categories one that writes a program rule while the scan runs.
class TRuleWriter : public TBaseExecItem {
public:
  // A category that reads no program rules itself; its scan adds a user rule for the given program
  // through the owning helper.
  explicit TRuleWriter(std::wstring program) : FProgram(std::move(program)) {}

protected:
  void DoScan() override {
    DoScanBegin();
    (void)fOwner->AddCustomAdApp(FProgram, L"", OptionBlock);  // the next scan shows whether it was stored
    DoScanEnd();
  }
  void DoFix() override {}

private:
  std::wstring FProgram;
};

struct TRuleFileScan {
  // Creates a rule database at Path holding the given rows, points the shared database at it, and
  // runs the helper on the calling thread.
  explicit TRuleFileScan(const std::string& rows) {
    MakeRuleDb(Path, "", rows);
    Db().SetKey("");
    Db().SetDatabaseName(Path);
    Helper.SetThreadMode(false);
  }
  // Points the shared database away from the file before Dir deletes the temporary folder.
  ~TRuleFileScan() { Db().SetDatabaseName(L""); }
  // Adds a category listing the program files of folder.
  void AddFinder(const std::wstring& folder) {
    auto finder = std::make_unique<TFileFinder>(L"ADApps", L"Pop-up ad application.", adApp);
    finder->Targets().push_back(AppTarget({folder}));
    Helper.AddItem(std::move(finder));
  }
  // The file names each category listed, in category order.
  std::vector<TTexts> Listed() const {
    std::vector<TTexts> listed;
    for (int32_t c = 0; c < Helper.Count(); ++c) {
      TTexts& names = listed.emplace_back();
      for (int32_t i = 0; i < Helper.GetItem(c)->Count(); ++i) {
        const std::wstring& file = Helper.GetItem(c)->Get(i)->FileName;
        names.push_back(file.substr(file.find_last_of(L'\\') + 1));
      }
      std::sort(names.begin(), names.end());
    }
    return listed;
  }
  TTempDir Dir;
  // Initialised from Dir, so Dir must stay declared before it.
  std::wstring Path = Dir / L"Dovozoza.do";
  TAdFixHelper Helper{nullptr, nullptr};
};

// One shipped, deletable rule for early.exe, so a finder over a folder holding Early.exe and
// Late.exe lists only Early.exe at first.
const char* const EarlyRule =
    "INSERT INTO blackadapp(exe, title, desc, removedir, del, option, user) "
    "VALUES ('early.exe', 'Early', 'shipped', '0', '1', 1, 0);";

TEST(FileFinder, ScanListsByTheProgramRulesAsTheyWereWhenItStarted) {
  TRuleFileScan scan(EarlyRule);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const std::wstring apps = scan.Dir / L"apps";
  MakeFile(apps + L"\\Early.exe");
  MakeFile(apps + L"\\Late.exe");
  scan.AddFinder(apps);
  scan.Helper.AddItem(std::make_unique<TRuleWriter>(L"C:\\Apps\\late.exe"));
  scan.AddFinder(apps);

  // The rule written between the two program-file categories is left to the next scan.
  scan.Helper.Scan();
  // Category 2 runs after the writer yet still misses Late.exe, so every finder uses the rules
  // read when the scan began; the writer lists nothing.
  EXPECT_EQ(scan.Listed(), (std::vector<TTexts>{{L"Early.exe"}, {}, {L"Early.exe"}}));
  EXPECT_TRUE(scan.Helper.Failures().empty());
  // A second scan reads the rules again and now both finders list Late.exe, through the rule
  // stored for "late.exe".
  scan.Helper.Scan();
  EXPECT_EQ(scan.Listed(), (std::vector<TTexts>{{L"Early.exe", L"Late.exe"}, {}, {L"Early.exe", L"Late.exe"}}));
}

TEST(FileFinder, ARuleReadThatFailsFailsEachCategoryThatListsByTheRules) {
  TRuleFileScan scan(EarlyRule);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  // Without the rule table every rule read fails with the database's error text.
  Db().Execute("DROP TABLE blackadapp");
  MakeFile(scan.Dir / L"apps\\Early.exe");
  scan.AddFinder(scan.Dir / L"apps");
  scan.Helper.AddItem(std::make_unique<TRuleWriter>(L"late.exe"));  // lists by no rules: it does not fail
  scan.AddFinder(scan.Dir / L"apps");

  scan.Helper.Scan();
  const std::vector<TCategoryFailure> failures = scan.Helper.Failures();
  ASSERT_EQ(failures.size(), 2u);
  for (size_t f = 0; f < failures.size(); ++f) {
    // Failures come in category order and carry the category's position: 0 and 2, skipping the
    // writer at 1.
    EXPECT_EQ(failures[f].Index, f == 0 ? 0 : 2);
    EXPECT_EQ(failures[f].Error, L"no such table: blackadapp");
  }
}

// Wine 8 cannot make a junction (FSCTL_SET_REPARSE_POINT answers
// ERROR_NOT_SUPPORTED, CreateSymbolicLinkW and "mklink /j" do nothing), but it
// reports a host symbolic link to a folder as a reparse point. There the link
// is made with the host's own symlink call.
class TFolderLink {
public:
  // A junction is tried first; on failure the empty folder it left is removed and, only on x86-64
  // under Wine, a host symbolic link is made instead.
  TFolderLink(const std::wstring& link, const std::wstring& target) : FLink(link) {
    if (MakeJunction(link, target)) {
      FKind = Junction;
      return;
    }
    RemoveDirectoryW(link.c_str());
#if defined(__x86_64__)
    using UnixNameFn = char*(CDECL*)(LPCWSTR);
    // This lookup succeeds only under Wine; on Windows it returns null and the link stays unmade.
    auto unixName = reinterpret_cast<UnixNameFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (!unixName) return;
    char* linkPath = unixName(link.c_str());
    char* targetPath = unixName(target.c_str());
    // Both names come from the process heap and are freed below whether or not the link was made;
    // only the link's host path is kept for removal.
    if (linkPath && targetPath && HostCall(88 /* symlink */, targetPath, linkPath) == 0) {
      FKind = HostLink;
      FHostPath = linkPath;
    }
    HeapFree(GetProcessHeap(), 0, linkPath);
    HeapFree(GetProcessHeap(), 0, targetPath);
#endif
  }
  // A junction is an empty folder carrying a reparse point, so RemoveDirectoryW removes the link
  // and leaves the target untouched.
  ~TFolderLink() {
    if (FKind == Junction) RemoveDirectoryW(FLink.c_str());
#if defined(__x86_64__)
    if (FKind == HostLink) HostCall(87 /* unlink */, FHostPath.c_str(), nullptr);
#endif
  }
  // Tests skip rather than fail when neither kind of link could be made.
  bool Made() const { return FKind != None; }

private:
  enum { None, Junction, HostLink } FKind = None;
  std::wstring FLink;
  std::string FHostPath;

  // Creates the folder, opens the folder itself rather than what it points to, and writes a
  // mount-point reparse buffer naming the target.
  static bool MakeJunction(const std::wstring& link, const std::wstring& target) {
    if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
    TUniqueKernelHandle h(CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h) return false;
    const std::wstring sub = L"\\??\\" + target, print = target;
    std::vector<BYTE> buf(8 + 8 + (sub.size() + print.size() + 2) * sizeof(wchar_t));
    auto* words = reinterpret_cast<WORD*>(buf.data() + 8);
    *reinterpret_cast<DWORD*>(buf.data()) = IO_REPARSE_TAG_MOUNT_POINT;
    *reinterpret_cast<WORD*>(buf.data() + 4) = static_cast<WORD>(buf.size() - 8);
    // Offsets are counted from the start of the name area; the print name starts after the
    // substitute name and its null, 14 + 2 = 16 bytes in the example.
    words[0] = 0;
    words[1] = static_cast<WORD>(sub.size() * sizeof(wchar_t));
    words[2] = static_cast<WORD>(words[1] + sizeof(wchar_t));
    words[3] = static_cast<WORD>(print.size() * sizeof(wchar_t));
    // Names are copied without their nulls; the vector starts zeroed, so the null after each name
    // is already in place.
    memcpy(buf.data() + 16, sub.c_str(), words[1]);
    memcpy(buf.data() + 16 + words[2], print.c_str(), words[3]);
    DWORD got = 0;
    return DeviceIoControl(h.Get(), FSCTL_SET_REPARSE_POINT, buf.data(), static_cast<DWORD>(buf.size()), nullptr, 0,
                           &got, nullptr) != FALSE;
  }
#if defined(__x86_64__)
  // Makes a raw host system call with two pointer arguments; the kernel overwrites rcx and r11,
  // and memory is listed so the compiler does not keep the strings' contents in registers across
  // the call.
  static long HostCall(long number, const void* a, const void* b) {
    long ret;
    asm volatile("syscall" : "=a"(ret) : "a"(number), "D"(a), "S"(b) : "rcx", "r11", "memory");
    return ret;
  }
#endif
};

TEST(FileFinder, ScanDoesNotDescendIntoFolderLinks) {
  TTempDir dir;
  const std::wstring& r = dir.Path();
  MakeFile(r + L"tree\\real\\AdPush.exe");
  // Descending into loop would reach AdPush.exe again under tree\real\loop\real, and side would
  // reach AdPushElsewhere.exe; either would show up in the listing.
  TFolderLink loop(r + L"tree\\real\\loop", r + L"tree");  // points back up: a loop
  TFolderLink side(r + L"tree\\side", r + L"elsewhere");
  MakeFile(r + L"elsewhere\\AdPushElsewhere.exe");
  if (!loop.Made() || !side.Made()) GTEST_SKIP() << "this system can make no folder link";
  // Proves the link resolves, so an empty result below means the scan skipped it rather than the
  // link being dead.
  ASSERT_TRUE(Exists(r + L"tree\\real\\loop\\real\\AdPush.exe"));  // the link really leads somewhere

  TFinderSetup setup;
  setup.Finder->SetRules({Rule(L"*adpush*.exe", true, false, L"ad")});
  setup.Finder->Targets().push_back(AppTarget({r + L"tree"}));
  setup.Helper.Scan();
  // Only the real file is listed: the scan followed neither link.
  EXPECT_EQ(setup.Listed(r), (std::map<std::wstring, std::wstring>{{L"tree\\real\\AdPush.exe", L"ad"}}));
}

TEST(FileFinder, PathMatchLimitsWhichFoldersHaveTheirFilesExamined) {
  TTempDir dir;
  const std::wstring& r = dir.Path();
  for (const wchar_t* f : {L"keep\\AdPush1.exe", L"other\\AdPush2.exe", L"other\\Keep\\AdPush3.exe",
                           L"keeper\\AdPush4.exe"})
    MakeFile(r + f);
  TFinderSetup setup;
  setup.Finder->SetRules({Rule(L"adpush?.exe", true, false, L"ad")});
  TAdTargeInfo limited = AppTarget({r});
  // In C++ source this text is the pattern \\keep\\, which matches a backslash, keep and a
  // backslash.
  limited.PathMatch = L"\\\\keep\\\\";
  setup.Finder->Targets().push_back(limited);
  setup.Helper.Scan();
  EXPECT_EQ(setup.Listed(r), (std::map<std::wstring, std::wstring>{{L"keep\\AdPush1.exe", L"ad"},
                                                                     {L"other\\Keep\\AdPush3.exe", L"ad"}}));

  // A limit that does not compile leaves its target out; the next target still runs.
  setup.Finder->Targets()[0].PathMatch = L"(keep";
  // The rescan drops the earlier items; only the new target over keeper lists a file.
  setup.Finder->Targets().push_back(AppTarget({r + L"keeper"}));
  setup.Helper.Scan();
  EXPECT_EQ(setup.Listed(r), (std::map<std::wstring, std::wstring>{{L"keeper\\AdPush4.exe", L"ad"}}));
}

// Saves a .lnk through the shell link object with known fields, so ReadLnkFile's results can be
// checked one by one; the icon index 2 is checked later.
bool SaveShortcut(const std::wstring& path, const std::wstring& target, const std::wstring& args) {
  TComPtr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.PutVoid())))
    return false;
  link->SetPath(target.c_str());
  link->SetArguments(args.c_str());
  link->SetDescription(L"Best deals");
  link->SetIconLocation(target.c_str(), 2);
  link->SetWorkingDirectory(L"C:\\windows");
  TComPtr<IPersistFile> file;
  return SUCCEEDED(link.As(file)) && SUCCEEDED(file->Save(path.c_str(), TRUE));
}

// Shortcut targets are read and matched against phrases and the icon list, but no shortcut ends up
// as an item, even with a rule that matches any name.
TEST(FileFinder, ShortcutsAreReadButNeverListed) {
  TComInit com;
  TTempDir dir;
  const std::wstring& r = dir.Path();
  CreateDirectoryW((r + L"Desktop").c_str(), nullptr);
  const std::wstring lnk = r + L"Desktop\\Deals.lnk", url = r + L"Desktop\\Deals.url";
  const std::wstring notepad = L"C:\\windows\\notepad.exe";
  ASSERT_TRUE(SaveShortcut(lnk, notepad, L"http://ads.example.com/?id=1"));
  ASSERT_TRUE(WritePrivateProfileStringW(L"InternetShortcut", L"URL", L"http://ads.example.com/", url.c_str()));
  WritePrivateProfileStringW(L"InternetShortcut", L"IconFile", L"C:\\ads\\deal.ico", url.c_str());
  WritePrivateProfileStringW(L"InternetShortcut", L"IconIndex", L"3", url.c_str());

  TLINK_FILE_INFO info;
  ASSERT_TRUE(ReadLnkFile(lnk, info));
  EXPECT_TRUE(CompareStringOrdinal(info.Filename.c_str(), -1, notepad.c_str(), -1, TRUE) == CSTR_EQUAL)
      << Narrow(info.Filename);
  EXPECT_EQ(info.Arguments, L"http://ads.example.com/?id=1");
  EXPECT_EQ(info.Description, L"Best deals");
  EXPECT_EQ(info.WorkDirectory, L"C:\\windows");
  EXPECT_EQ(info.IconIndex, 2);
  ASSERT_TRUE(ReadUrlFile(url, info));
  // Only the prefix is compared, since the URL read back may not be byte for byte what was
  // written.
  EXPECT_EQ(info.Filename.rfind(L"http://ads.example.com", 0), 0u) << Narrow(info.Filename);
  EXPECT_EQ(info.IconLocation, L"C:\\ads\\deal.ico");
  EXPECT_EQ(info.IconIndex, 3);
  EXPECT_EQ(info.Arguments, L"");
  // A failed read resets IconIndex to -1 instead of leaving the 3 from the .url file.
  EXPECT_FALSE(ReadLnkFile(r + L"missing.lnk", info));
  EXPECT_EQ(info.IconIndex, -1);

  TProgressWindow window;
  TFinderSetup setup(window.Handle(), adLnk);
  const std::vector<TAdIconInfo> icons = {{L"c:\\windows\\notepad.exe", L"", L""}};
  setup.Finder->SetIcons(&icons);
  setup.Finder->SetRules({Rule(L"*", true, true, L"any file")});  // program rules play no part here
  for (const wchar_t* mask : {L"*.lnk", L"*.url"}) {
    TAdTargeInfo t;
    t.AdType = adLnk;
    t.Locals = {r + L"Desktop"};
    t.Masks = {mask};
    // The second phrase does not compile; the scan still runs to the end without failing.
    t.Phrases = {L"[http|https|yy]://+", L"(unbalanced"};
    setup.Finder->Targets().push_back(t);
  }
  setup.Helper.Scan();
  ASSERT_TRUE(window.WaitFinal());
  EXPECT_EQ(setup.Finder->Count(), 0);
  // CurString holds the last path the scan examined, and the .url target runs after the .lnk one.
  EXPECT_EQ(setup.Helper.CurString(), url);  // both shortcuts were examined, the .url last
  const TProgressMsgs msgs = window.Take();
  ASSERT_GE(msgs.size(), 4u);
  // The scan's begin and end messages are second and second to last; the first and last messages
  // are not checked.
  EXPECT_EQ(msgs[1], TProgressMsg(ProgressScanBegin, 0));
  EXPECT_EQ(msgs[msgs.size() - 2], TProgressMsg(ProgressScanEnd, 0));
}

// Starts a program that sleeps, copied to path, and waits until it runs.
TUniqueKernelHandle StartSleeper(const std::wstring& path) {
  // The copy gives the sleeper a file inside the test tree, so the scan can list the running
  // program's own file.
  if (!CopyFileW(PathFromExeDir(L"" TW_SLEEP_EXE).c_str(), path.c_str(), FALSE)) return {};
  // A fresh name per start keeps two sleepers from sharing one ready event.
  const std::wstring eventName = L"TwSleeperReady-" + NewGuidText();
  TUniqueKernelHandle ready(CreateEventW(nullptr, TRUE, FALSE, eventName.c_str()));
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  // The child gets a number and the name of the event it signals when ready.
  std::wstring cmd = L"\"" + path + L"\" 120000 " + eventName;
  if (!ready ||
      !CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
    return {};
  TUniqueKernelHandle thread(pi.hThread), process(pi.hProcess);
  HANDLE waits[] = {ready.Get(), process.Get()};
  // Without waiting for every handle, WAIT_OBJECT_0 means the ready event came first; an early
  // exit or the 10-second timeout gives another result and an empty handle.
  if (WaitForMultipleObjects(2, waits, FALSE, 10000) != WAIT_OBJECT_0) return {};
  return process;
}

// Ends the process at scope exit only if it is still running, so a test that fails early leaves no
// sleeper behind; it does not close the handle.
struct TProcessEnder {
  HANDLE Process;
  ~TProcessEnder() {
    if (Process && WaitForSingleObject(Process, 0) == WAIT_TIMEOUT) TerminateProcess(Process, 1);
  }
};

// Seven deletable rules cover a plain file, a running program, a locked file, removable folders
// large and small, an unchecked item and a file in the searched folder itself.
TEST(FileFinder, FixDeletesFilesEndsTheirProgramsReportsALockedFileOnceAndRemovesSmallFolders) {
  TTempDir dir, outside;
  const std::wstring& r = dir.Path();
  for (const wchar_t* f : {L"plain\\AdOne.exe", L"lock\\AdLocked.exe", L"gone\\AdFolder.exe", L"gone\\readme.txt",
                           L"gone\\sub\\data.bin", L"big\\AdBig.exe", L"keep\\AdKept.exe", L"AdRoot.exe"})
    MakeFile(r + f);
  // The big folder gets 51 other files besides AdBig.exe, a count at which it is kept even though
  // its rule asks for folder removal.
  for (int i = 0; i < 51; ++i) MakeFile(r + L"big\\file" + std::to_wstring(i) + L".txt");
  SHCreateDirectoryExW(nullptr, (r + L"run").c_str(), nullptr);
  TUniqueKernelHandle runner = StartSleeper(r + L"run\\AdRunner.exe");
  // Runs from a folder outside the scan, so its file is never listed although the name matches the
  // rule.
  TUniqueKernelHandle namesake = StartSleeper(outside.Path() + L"AdRunner.exe");  // same name, not listed
  ASSERT_TRUE(runner && namesake);
  // Declared after the handles, so they are destroyed first while the handles are still open.
  TProcessEnder endRunner{runner.Get()}, endNamesake{namesake.Get()};
  // A running program's file cannot be deleted, so the fix must end the process before it can
  // delete the file.
  ASSERT_FALSE(DeleteFileW((r + L"run\\AdRunner.exe").c_str()));  // a running program's file is locked

  TProgressWindow window;
  TFinderSetup setup(window.Handle());
  setup.Finder->SetRules({
      Rule(L"adone.exe", true, false, L"one"),
      Rule(L"adrunner.exe", true, false, L"runs"),
      Rule(L"adlocked.exe", true, false, L"locked", true),
      Rule(L"adfolder.exe", true, false, L"folder", true),
      Rule(L"adbig.exe", true, false, L"big folder", true),
      Rule(L"adkept.exe", true, false, L"kept"),
      Rule(L"adroot.exe", true, false, L"in the searched folder itself", true),
  });
  setup.Finder->Targets().push_back(AppTarget({r}));
  setup.Helper.Scan();
  ASSERT_EQ(setup.Finder->Count(), 7);
  for (int32_t i = 0; i < setup.Finder->Count(); ++i)
    if (setup.Finder->Get(i)->FileName == r + L"keep\\AdKept.exe") setup.Finder->Get(i)->Checked = false;
  ASSERT_TRUE(window.WaitFinal());
  window.Take();

  // Opened with no sharing, so the fix cannot delete this file while the handle stays open.
  TUniqueKernelHandle locked(
      CreateFileW((r + L"lock\\AdLocked.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(locked);
  TTexts failed;
  window.OnProgress = [&](WPARAM wp, LPARAM lp) {
    // lp names the category, which reports the file that failed to delete.
    if (wp == ProgressDelFail) failed.push_back(setup.Helper.GetItem(lp)->GetDelFailFile());
  };
  setup.Helper.Fix();
  ASSERT_TRUE(window.WaitFinal());

  // The locked file is reported exactly once, matching the single ProgressDelFail message below.
  EXPECT_EQ(failed, TTexts{r + L"lock\\AdLocked.exe"});
  const TProgressMsgs msgs = window.Take();
  EXPECT_EQ(std::count(msgs.begin(), msgs.end(), TProgressMsg(ProgressUpdate, 0)), 7);  // one per item
  EXPECT_EQ(std::count(msgs.begin(), msgs.end(), TProgressMsg(ProgressDelFail, 0)), 1);
  EXPECT_EQ(msgs[1], TProgressMsg(ProgressFixBegin, 0));
  EXPECT_EQ(msgs[msgs.size() - 2], TProgressMsg(ProgressFixEnd, 0));

  EXPECT_FALSE(Exists(r + L"plain\\AdOne.exe"));
  EXPECT_TRUE(Exists(r + L"plain"));  // no folder removal asked for
  // The runner has exited, which only the fix could have caused, and its file is gone.
  EXPECT_EQ(WaitForSingleObject(runner.Get(), 0), WAIT_OBJECT_0);
  EXPECT_FALSE(Exists(r + L"run\\AdRunner.exe"));
  EXPECT_EQ(WaitForSingleObject(namesake.Get(), 0), WAIT_TIMEOUT);  // its file was not listed
  EXPECT_TRUE(Exists(r + L"lock\\AdLocked.exe"));
  // The gone folder held only the program, a text file and a subfolder, so it went with the
  // program.
  EXPECT_FALSE(Exists(r + L"gone"));
  EXPECT_FALSE(Exists(r + L"big\\AdBig.exe"));
  EXPECT_TRUE(Exists(r + L"big\\file50.txt"));  // 51 files: the folder stays
  EXPECT_TRUE(Exists(r + L"keep\\AdKept.exe"));
  EXPECT_FALSE(Exists(r + L"AdRoot.exe"));
  EXPECT_TRUE(Exists(r + L"big"));  // the searched folder itself is never removed as a program folder
  // Every fixed item leaves the list, the locked one too; only the unchecked item stays.
  ASSERT_EQ(setup.Finder->Count(), 1);
  EXPECT_EQ(setup.Finder->Get(0)->FileName, r + L"keep\\AdKept.exe");
}

// A program rule that removes its folder must not take a well-known folder
// with it when the program sits there directly, as in the Startup folder.
TEST(FileFinder, FixNeverRemovesAWellKnownFolder) {
  // Called before the folder queries and the scan.
  CreateEnvironmentStrings();
  wchar_t programs[MAX_PATH] = {}, startup[MAX_PATH] = {};
  ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PROGRAMS | CSIDL_FLAG_CREATE, nullptr, 0, programs)));
  ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_STARTUP | CSIDL_FLAG_CREATE, nullptr, 0, startup)));
  // The program sits directly in Startup, together with a file the user owns.
  const std::wstring folder = startup, program = folder + L"\\AdStart.exe", mine = folder + L"\\my notes.txt";
  MakeFile(program);
  MakeFile(mine);
  struct TCleanUp {
    std::wstring Folder, Program, Mine;
    ~TCleanUp() {
      DeleteFileW(Program.c_str());
      DeleteFileW(Mine.c_str());
      // Deletes both test files and creates the Startup folder again in case a fix removed it.
      SHCreateDirectoryExW(nullptr, Folder.c_str(), nullptr);
    }
  } cleanUp{folder, program, mine};

  TFinderSetup setup;
  setup.Finder->SetRules({Rule(L"adstart.exe", true, false, L"starts ads", true)});
  // Searching the Programs folder reaches Startup inside it.
  setup.Finder->Targets().push_back(AppTarget({programs}));
  setup.Helper.Scan();
  ASSERT_EQ(setup.Finder->Count(), 1);
  setup.Helper.Fix();
  EXPECT_FALSE(Exists(program));
  // The folder and the user's file survive although the rule asks for folder removal.
  EXPECT_TRUE(Exists(mine));
}

TEST(FileFinder, ScanSpacesItsProgressMessagesWhileTheFixSendsOnePerItem) {
  TTempDir dir;
  const std::wstring& r = dir.Path();
  // 3000 files in all; every 3000 / 40 = 75th file, numbered 0, 75, ..., 2925, is named AdHit,
  // giving exactly 40 listed items.
  constexpr int Folders = 30, FilesPerFolder = 100, Listed = 40;
  for (int d = 0; d < Folders; ++d) {
    const std::wstring folder = r + L"d" + std::to_wstring(d) + L"\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    for (int i = 0; i < FilesPerFolder; ++i) {
      const int n = d * FilesPerFolder + i;
      WriteTextFile(folder + (n % (Folders * FilesPerFolder / Listed) == 0 ? L"AdHit" : L"plain") +
                        std::to_wstring(n) + L".exe",
                    "x");
    }
  }
  TProgressWindow window;
  TFinderSetup setup(window.Handle());
  // Thread mode makes Scan return at once; WaitFinal waits for the scan's end.
  setup.Helper.SetThreadMode(true);
  setup.Finder->SetRules({Rule(L"adhit*.exe", true, false, L"hit")});
  setup.Finder->Targets().push_back(AppTarget({r}));
  TTexts shown;
  window.OnProgress = [&](WPARAM wp, LPARAM) {
    if (wp == ProgressUpdate) shown.push_back(setup.Helper.CurString());
  };
  setup.Helper.Scan();
  ASSERT_TRUE(window.WaitFinal());
  EXPECT_EQ(setup.Finder->Count(), Listed);
  TProgressMsgs msgs = window.Take();
  const auto scanUpdates = std::count(msgs.begin(), msgs.end(), TProgressMsg(ProgressUpdate, 0));
  // The scan sends fewer than 3000 / 20 = 150 updates for 3000 files, so it does not send one per
  // file.
  EXPECT_LT(scanUpdates, Folders * FilesPerFolder / 20);
  // Every update text read during the scan is a path under the scanned folder.
  for (const auto& s : shown) EXPECT_EQ(s.rfind(r, 0), 0u) << Narrow(s);  // a path being examined

  setup.Helper.Fix();
  ASSERT_TRUE(window.WaitFinal());
  msgs = window.Take();
  // The fix sends one update for each of the 40 items and empties the list.
  EXPECT_EQ(std::count(msgs.begin(), msgs.end(), TProgressMsg(ProgressUpdate, 0)), Listed);
  EXPECT_EQ(setup.Finder->Count(), 0);
  RemoveTree(r);  // much faster than the shell's delete under Wine
}

// Random rule lists and names over a tiny alphabet, so that many names hit
// several rules; the tables must answer what a pass over the whole list does.
TEST(FileScanIndex, AnswersWhatALinearPassOverTheRulesAnswers) {
  // A fixed seed makes every failing case repeat.
  std::mt19937 rng(20240611);
  auto word = [&](const wchar_t* alphabet, size_t letters, int minLen, int maxLen) {
    std::wstring w(std::uniform_int_distribution<int>(minLen, maxLen)(rng), L' ');
    for (auto& c : w) c = alphabet[std::uniform_int_distribution<size_t>(0, letters - 1)(rng)];
    return w;
  };
  for (int round = 0; round < 20; ++round) {
    TAdAppList rules;
    for (int i = 0; i < 150; ++i) {
      TAdAppInfo rule;
      // Upper-case letters, dots, stars and question marks in rule names, with length 0 to 7, so
      // some rules differ only in case.
      rule.exeName = word(L"abAB.*?", 7, 0, 7);
      rule.CanDel = rng() % 3 != 0;
      rule.user = rng() % 5 == 0;
      rules.push_back(rule);
    }
    TAppRuleIndex index;
    index.Build(rules);
    for (int n = 0; n < 300; ++n) {
      // Names use only lower-case letters and dots and are never empty.
      const std::wstring name = word(L"ab.", 3, 1, 8);
      // The reference answer: the first rule, in list order, that is the user's or deletable and
      // whose lower-cased name matches; None if there is none.
      uint32_t expected = TAppRuleIndex::None;
      for (uint32_t i = 0; i < rules.size(); ++i)
        if ((rules[i].user || rules[i].CanDel) && WildcardMatch(name, LowerCase(Utf8ToWide(rules[i].exeName)))) {
          expected = i;
          break;
        }
      ASSERT_EQ(index.Find(name), expected) << Narrow(name) << " round " << round;
    }
  }
}

// The index answers as a test of every entry would: whole paths and names
// for the file walk, any part of a key name for the registry finder.
TEST(ExclusionIndex, AnswersAsTestingEveryEntryWould) {
  std::mt19937 rng(7);
  // Few short pieces, so generated entries and texts often overlap.
  const TTexts dirs = {L"ads\\", L"a\\", L"x.exe\\"}, names = {L"a", L"x.exe", L"ads"}, wild = {L"*", L"?"};
  auto pick = [&](const TTexts& from) { return from[rng() % from.size()]; };
  int wholeHits = 0, insideHits = 0;
  auto pieces = [&](int count, bool withWild) {
    std::wstring w;
    for (int i = 0; i < count; ++i) w += (withWild && rng() % 3 == 0) ? pick(wild) : pick(rng() % 2 ? dirs : names);
    return w;
  };
  // Wraps a pattern in stars where not already there, so it matches any text that contains it;
  // "ads" becomes "*ads*".
  auto inside = [](std::wstring pattern) {
    if (pattern.front() != L'*') pattern.insert(pattern.begin(), L'*');
    if (pattern.back() != L'*') pattern.push_back(L'*');
    return pattern;
  };
  // Few entries per round, so that a broad one seldom hides a wrong answer of another.
  for (int round = 0; round < 300; ++round) {
    TTexts entries;
    for (int i = 0; i < 5; ++i) {
      switch (rng() % 4) {
        case 0: entries.push_back(L"C:\\" + pieces(rng() % 5, true)); break;  // a path pattern
        case 1: entries.push_back(pieces(1 + rng() % 3, true)); break;          // a name pattern
        // A blank entry must be skipped, not taken as a pattern.
        case 2: entries.push_back(L"  "); break;                                // blank: names nothing
        default: entries.push_back(L"c:\\" + pieces(rng() % 3, false) + pick(names)); break;  // a plain path
      }
    }
    TExclusionIndex index;
    index.Build(entries);
    for (int n = 0; n < 100; ++n) {
      std::wstring folder = L"c:\\", name = pick(names);
      for (int d = rng() % 4; d > 0; --d) folder += pick(dirs);
      if (rng() % 2) name += pick(names);
      // Each name is tried as a whole path, as a folder path with a trailing backslash and as a
      // bare name.
      for (const std::wstring& text : {folder + name, folder + name + L"\\", name}) {
        bool whole = false, part = false;
        for (const auto& entry : entries) {
          // Entries are lower-cased before matching, so upper-case "C:\" entries still match the
          // lower-case texts.
          if (Trim(entry).empty()) continue;
          whole = whole || WildcardMatch(text, LowerCase(entry));
          part = part || WildcardMatch(text, inside(LowerCase(entry)));
        }
        wholeHits += whole;
        insideHits += part;
        ASSERT_EQ(index.AnyMatches(text), whole) << Narrow(text) << " round " << round;
        ASSERT_EQ(index.AnyMatchesInside(text), part) << Narrow(text) << " round " << round;
      }
    }
  }
  // These counts show that enough texts matched for the comparisons to mean something; wrapped
  // entries match at least what whole ones do, so insideHits can only be larger.
  EXPECT_GT(wholeHits, 1000);
  EXPECT_GT(insideHits, wholeHits);
}

}  // namespace

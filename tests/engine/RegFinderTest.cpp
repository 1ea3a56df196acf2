// The registry finder: namespace entries and icon-overlay handlers found
// through a fixture rule database, with HKEY_CLASSES_ROOT and
// HKEY_LOCAL_MACHINE pointed at private keys.

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "base/FileUtils.h"
#include "base/MemIniFile.h"
#include "base/SysInfo.h"
#include "base/TextUtils.h"
#include "engine/AdFixHelper.h"
#include "engine/PathMatch.h"
#include "engine/RegFinder.h"
#include "tests/engine/RegFixture.h"
#include "tests/engine/RuleDbFixture.h"
#include "tests/support/RegRootOverride.h"
#include "tests/support/TestSupport.h"

namespace {

const wchar_t* const AdClsid = L"{AAAA0000-0000-0000-0000-00000000AAAA}";     // black-listed with a title
const wchar_t* const WhiteClsid = L"{BBBB0000-0000-0000-0000-00000000BBBB}";  // white-listed
const wchar_t* const SystemClsid = L"{CCCC0000-0000-0000-0000-00000000CCCC}"; // class name says Microsoft
const wchar_t* const NoNameClsid = L"{DDDD0000-0000-0000-0000-00000000DDDD}"; // no class name
const wchar_t* const NamedClsid = L"{EEEE0000-0000-0000-0000-00000000EEEE}";  // unknown, with a class name
const wchar_t* const HandlerClsid = L"{FFFF0000-0000-0000-0000-00000000FFFF}";
// Read below HKEY_LOCAL_MACHINE, which the fixture points at a private key.
const wchar_t* const OverlayKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers";
const wchar_t* const PendingKey = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const wchar_t* const PendingValue = L"PendingFileRenameOperations";

// One black-listed namespace class with title and description, one white-listed class, and one
// black-listed overlay handler matched by the name of its subkey.
const char* const Rows = R"SQL(
INSERT INTO blacknamespace(clsid, title, desc) VALUES ('{AAAA0000-0000-0000-0000-00000000AAAA}', 'Ad Icon', 'Opens ads');
INSERT INTO whitenamespace(clsid) VALUES ('{BBBB0000-0000-0000-0000-00000000BBBB}');
INSERT INTO blackiconhandler(regstr, info) VALUES ('AdOverlay', 'Ad badges');
)SQL";

// Keeps the machine's list of files to delete at the next start as it was:
// a delete scheduled by a test must not reach the test prefix's next boot.
class TPendingRenamesKeeper {
public:
  // The current list is read once at construction, before any test can schedule a delete.
  TPendingRenamesKeeper() : FOld(GetText(HKEY_LOCAL_MACHINE, PendingKey, PendingValue)) {}
  ~TPendingRenamesKeeper() {
    HKEY raw = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, PendingKey, 0, KEY_SET_VALUE, &raw) != ERROR_SUCCESS) return;
    TUniqueHKey key(raw);
    // An empty saved list is put back by deleting the value.
    if (FOld.empty()) {
      RegDeleteValueW(key.Get(), PendingValue);
    } else {
      // Two nulls end the multi-string data, and the byte count includes them.
      const std::wstring data = FOld + std::wstring(2, L'\0');
      RegSetValueExW(key.Get(), PendingValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                     static_cast<DWORD>(data.size() * sizeof(wchar_t)));
    }
  }
  // Not copyable, so the list is put back exactly once.
  TPendingRenamesKeeper(const TPendingRenamesKeeper&) = delete;
  TPendingRenamesKeeper& operator=(const TPendingRenamesKeeper&) = delete;

private:
  std::wstring FOld;
};

class RegFinderTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitSysModule();
    ASSERT_TRUE(FClasses.Ok());
    ASSERT_TRUE(FMachine->Ok());
    // MakeRuleDb asserts inside itself, so a failure there is caught here through HasFatalFailure.
    MakeRuleDb(FDbPath, "", Rows);
    ASSERT_FALSE(HasFatalFailure());
    UseDatabase(FDbPath);
  }
  // Clears the database name so that no later test starts with this one's database.
  void TearDown() override { Db().SetDatabaseName(L""); }

  void UseDatabase(const std::wstring& path) {
    Db().SetKey("");
    FHelper.LoadConfig(path);
    // Thread mode is off; the tests read counts directly after Scan and Fix return.
    FHelper.SetThreadMode(false);
  }

  // Registers a finder with one target; the orchestrator owns it.
  TRegFinder* AddFinder(TADType kind, HKEY root, const std::wstring& key, bool recommended = true) {
    // The finder's hint key and default hint match the target's. A listed item with no database
    // text shows them, as the no-name case checks.
    auto finder = std::make_unique<TRegFinder>(L"HintKey", L"Default hint", kind);
    TAdRegTarget target;
    target.root = root;
    target.Key = key;
    target.HintTran = L"HintKey";
    target.DefaultHint = L"Default hint";
    target.AdType = kind;
    target.IsRecommended = recommended;
    finder->Targets().push_back(target);
    TRegFinder* raw = finder.get();
    // The pointer returned stays usable because FHelper now owns the finder.
    FHelper.AddItem(std::move(finder));
    return raw;
  }

  // Keeps only items that are TAdNameSpace, keyed by their full registry key path.
  static std::map<std::wstring, TAdNameSpace*> ItemsByKey(TRegFinder* finder) {
    std::map<std::wstring, TAdNameSpace*> items;
    for (int32_t i = 0; i < finder->Count(); ++i) {
      auto* item = dynamic_cast<TAdNameSpace*>(finder->Get(i));
      if (item) items[item->Key] = item;
    }
    return items;
  }

  // Members are built in declaration order: FKey comes first because the overrides and FNameSpace
  // use its subkey. FPending comes before the HKEY_LOCAL_MACHINE override, so it reads and later
  // restores the real list.
  TTestRegKey FKey;
  TPendingRenamesKeeper FPending;
  TRegRootOverride FClasses{HKEY_CLASSES_ROOT, FKey.SubKey() + L"\\HKCR"};
  // Optional so a test can end the override early and read the real HKEY_LOCAL_MACHINE.
  std::optional<TRegRootOverride> FMachine{std::in_place, HKEY_LOCAL_MACHINE, FKey.SubKey() + L"\\HKLM"};
  TTempDir FDir;
  std::wstring FDbPath = FDir / L"rules.do";
  TMemIniFile FConfig;
  TAdFixHelper FHelper{&FConfig, nullptr};
  std::wstring FNameSpace = FKey.SubKey() + L"\\NameSpace";
};

}  // namespace

TEST_F(RegFinderTest, NameSpaceListsUnknownAndBlackListedClassesAndFixDeletesSelectedKeys) {
  const std::wstring iconDll = FDir / L"icons.dll";
  ASSERT_TRUE(WriteFileBytes(iconDll, "MZ", 2));
  // DelegateFolders is not a class id; it is stepped over and counted, but never listed.
  for (const wchar_t* name : {AdClsid, WhiteClsid, SystemClsid, NoNameClsid, NamedClsid, L"DelegateFolders"})
    PutText(HKEY_CURRENT_USER, FNameSpace + L"\\" + name, L"", std::wstring(L"Fallback of ") + name);
  // CLSID keys go under HKEY_CLASSES_ROOT, which the override sends below the test key.
  PutText(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + SystemClsid, L"", L"Microsoft Sync Centre");
  // DefaultIcon names the DLL plus an icon index; IconFile keeps only the file part.
  PutText(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + NoNameClsid + L"\\DefaultIcon", L"", iconDll + L",-154");
  PutText(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + NamedClsid, L"", L"Deal Finder");
  ASSERT_FALSE(HasFatalFailure());

  TRegFinder* finder = AddFinder(adDesktopNameSpace, HKEY_CURRENT_USER, FNameSpace);
  int updates = 0;
  finder->UpdateEvent = [&](TBaseExecItem*, int32_t) { ++updates; };
  FHelper.Scan();
  EXPECT_EQ(updates, 6);  // one step per subkey, listed or not

  auto items = ItemsByKey(finder);
  // The black-listed, the unnamed and the named unknown classes are listed. The white-listed
  // class, the one whose class name marks it as a system class, and DelegateFolders are not.
  ASSERT_EQ(items.size(), 3u);
  const std::wstring prefix = FNameSpace + L"\\";

  const TAdNameSpace* ad = items[prefix + AdClsid];
  ASSERT_NE(ad, nullptr);
  EXPECT_EQ(ad->DisplayName, L"Ad Icon");
  EXPECT_EQ(ad->Tip, L"Opens ads");
  // A black-listed item shows the database's description directly, so it has no translation key.
  EXPECT_EQ(ad->TipTran, L"");
  EXPECT_EQ(ad->FileName, L"");

  const TAdNameSpace* noName = items[prefix + NoNameClsid];
  ASSERT_NE(noName, nullptr);
  // With no class name, the title falls back to the subkey's own default value.
  EXPECT_EQ(noName->DisplayName, std::wstring(L"Fallback of ") + NoNameClsid);
  EXPECT_EQ(noName->Tip, L"Default hint");
  EXPECT_EQ(noName->TipTran, L"HintKey");
  EXPECT_TRUE(SameText(noName->IconFile, iconDll)) << noName->IconFile;

  TAdNameSpace* named = items[prefix + NamedClsid];
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->DisplayName, L"Deal Finder");
  EXPECT_EQ(named->IconFile, L"");

  for (const auto& [key, item] : items) {
    EXPECT_EQ(item->RootKey, HKEY_CURRENT_USER);
    EXPECT_EQ(item->AdType, adDesktopNameSpace);
    EXPECT_TRUE(item->Checked);
    EXPECT_EQ(item->TitleTran, L"");
  }

  // An unchecked item is passed over by Fix.
  named->Checked = false;
  FHelper.Fix();
  EXPECT_FALSE(KeyThere(HKEY_CURRENT_USER, prefix + AdClsid));
  EXPECT_FALSE(KeyThere(HKEY_CURRENT_USER, prefix + NoNameClsid));
  for (const wchar_t* kept : {NamedClsid, WhiteClsid, SystemClsid, L"DelegateFolders"})
    EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, prefix + kept)) << kept;
  // Fixed items leave the list; only the unchecked one remains.
  ASSERT_EQ(finder->Count(), 1);
  EXPECT_EQ(finder->Get(0), named);  // an unselected item stays listed
}

TEST_F(RegFinderTest, ExclusionEntriesNameKeysWithOrWithoutRoot) {
  PutText(HKEY_CURRENT_USER, FNameSpace + L"\\" + AdClsid);
  ASSERT_FALSE(HasFatalFailure());
  TRegFinder* finder = AddFinder(adComptureNameSpace, HKEY_CURRENT_USER, FNameSpace);
  const std::wstring key = FNameSpace + L"\\" + AdClsid;
  std::wstring upper = key;
  // An upper-case copy to check that the match ignores case.
  CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));

  struct {
    std::wstring Entry;
    bool Excluded;
  } cases[] = {
      {L"", false},                      // a blank line names nothing
      {L"   ", false},
      {L"*", true},
      {key, true},                       // as the window stores it: no root
      {upper, true},                     // case ignored
      {L"HKEY_CURRENT_USER\\" + key, true},
      {L"HKEY_LOCAL_MACHINE\\" + key, false},
      {key + L"\\Sub", false},
      {AdClsid, true},                   // the name alone matches wherever the key lies
      {L"*{aaaa0000*", true},            // a leading "*" is kept, not doubled
      {L"NameSpace\\{A?AA0000-0000-0000-0000-00000000AAAA}", true},
      {L"{BBBB0000*", false},
  };
  for (const auto& c : cases) {
    // Each entry alone forms the whole exclusion list, followed by a fresh scan.
    FHelper.SetExclusionList({c.Entry});
    FHelper.Scan();
    // Count reflects only the latest scan, 0 when the entry excludes the key and 1 otherwise.
    EXPECT_EQ(finder->Count(), c.Excluded ? 0 : 1) << "entry: " << Narrow(c.Entry);
  }
}

TEST_F(RegFinderTest, WithoutDatabaseNothingIsListed) {
  PutText(HKEY_CURRENT_USER, FNameSpace + L"\\" + NoNameClsid);
  PutText(HKEY_LOCAL_MACHINE, std::wstring(OverlayKey) + L"\\AdOverlay", L"", HandlerClsid);
  ASSERT_FALSE(HasFatalFailure());
  // A path with no database file behind it.
  UseDatabase(FDir / L"missing.do");
  TRegFinder* names = AddFinder(adDesktopNameSpace, HKEY_CURRENT_USER, FNameSpace);
  TRegFinder* handlers = AddFinder(adIconHandler, HKEY_LOCAL_MACHINE, OverlayKey);

  FHelper.Scan();
  EXPECT_EQ(names->Count(), 0);
  EXPECT_EQ(handlers->Count(), 0);

  // The same keys with the database: both are found.
  UseDatabase(FDbPath);
  names = AddFinder(adDesktopNameSpace, HKEY_CURRENT_USER, FNameSpace);
  handlers = AddFinder(adIconHandler, HKEY_LOCAL_MACHINE, OverlayKey);
  FHelper.Scan();
  EXPECT_EQ(names->Count(), 1);
  EXPECT_EQ(handlers->Count(), 1);
}

TEST_F(RegFinderTest, IconHandlerIsListedWithItsDllAndFixDeletesKeyAndDll) {
  const std::wstring dll = FDir / L"AdOverlay.dll";
  ASSERT_TRUE(WriteFileBytes(dll, "MZ", 2));
  PutText(HKEY_LOCAL_MACHINE, std::wstring(OverlayKey) + L"\\AdOverlay", L"", HandlerClsid);
  // Not black-listed, so this handler must be neither listed nor deleted.
  PutText(HKEY_LOCAL_MACHINE, std::wstring(OverlayKey) + L"\\ShellSync", L"", NamedClsid);  // not black-listed
  // The InProcServer32 default value is the handler DLL, shown as both DisplayName and FileName.
  PutText(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + HandlerClsid + L"\\InProcServer32", L"", dll);
  ASSERT_FALSE(HasFatalFailure());

  TRegFinder* finder = AddFinder(adIconHandler, HKEY_LOCAL_MACHINE, OverlayKey);
  int delFails = 0;
  finder->DelFailEvent = [&](TBaseExecItem*, int32_t) { ++delFails; };
  FHelper.Scan();
  ASSERT_EQ(finder->Count(), 1);
  const TLnkItem* item = finder->Get(0);
  EXPECT_EQ(item->DisplayName, dll);
  EXPECT_EQ(item->FileName, dll);
  EXPECT_EQ(item->Tip, L"Ad badges");
  EXPECT_EQ(item->AdType, adIconHandler);
  EXPECT_EQ(static_cast<const TAdNameSpace*>(item)->Key, std::wstring(OverlayKey) + L"\\AdOverlay");

  FHelper.Fix();
  EXPECT_EQ(finder->Count(), 0);
  EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, std::wstring(OverlayKey) + L"\\AdOverlay"));
  EXPECT_TRUE(KeyThere(HKEY_LOCAL_MACHINE, std::wstring(OverlayKey) + L"\\ShellSync"));
  // The DLL is deleted along with the handler's key.
  EXPECT_FALSE(FileExistsEx(dll));
  EXPECT_EQ(delFails, 0);
}

// The program may run in any folder (System32 when started at logon): a
// handler DLL named without a path must not be taken from there.
TEST_F(RegFinderTest, IconHandlerDllWithoutPathIsNotDeletedFromTheCurrentFolder) {
  ASSERT_TRUE(WriteFileBytes(FDir / L"AdOverlay.dll", "MZ", 2));
  PutText(HKEY_LOCAL_MACHINE, std::wstring(OverlayKey) + L"\\AdOverlay", L"", HandlerClsid);
  // A bare file name, which would resolve to the current folder if used as a path.
  PutText(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + HandlerClsid + L"\\InProcServer32", L"", L"AdOverlay.dll");
  ASSERT_FALSE(HasFatalFailure());
  wchar_t previous[MAX_PATH] = {};
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, previous), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(FDir.Path().c_str()));
  // Puts the previous current folder back on every exit, including a failed assertion.
  struct TRestore {
    const wchar_t* Folder;
    ~TRestore() { SetCurrentDirectoryW(Folder); }
  } restore{previous};

  TRegFinder* finder = AddFinder(adIconHandler, HKEY_LOCAL_MACHINE, OverlayKey);
  int delFails = 0;
  finder->DelFailEvent = [&](TBaseExecItem*, int32_t) { ++delFails; };
  FHelper.Scan();
  ASSERT_EQ(finder->Count(), 1);
  FHelper.Fix();
  EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, std::wstring(OverlayKey) + L"\\AdOverlay"));
  // The DLL in the current folder stays, and the bare name is not reported as a failed delete
  // either.
  EXPECT_TRUE(FileExistsEx(FDir / L"AdOverlay.dll"));
  EXPECT_EQ(delFails, 0);
}

TEST_F(RegFinderTest, IconHandlerDllInUseIsScheduledForRestartAndReportedOnce) {
  const std::wstring dll = FDir / L"AdOverlay.dll";
  ASSERT_TRUE(WriteFileBytes(dll, "MZ", 2));
  PutText(HKEY_LOCAL_MACHINE, std::wstring(OverlayKey) + L"\\AdOverlay", L"", HandlerClsid);
  PutText(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + HandlerClsid + L"\\InProcServer32", L"", dll);
  ASSERT_FALSE(HasFatalFailure());
  // Held as the shell holds a loaded handler: nobody may delete it meanwhile.
  TUniqueKernelHandle inUse(CreateFileW(dll.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(inUse);

  TRegFinder* finder = AddFinder(adIconHandler, HKEY_LOCAL_MACHINE, OverlayKey);
  std::vector<std::wstring> failed;
  // GetDelFailFile names the file that could not be deleted.
  finder->DelFailEvent = [&](TBaseExecItem* sender, int32_t) { failed.push_back(sender->GetDelFailFile()); };
  FHelper.Scan();
  ASSERT_EQ(finder->Count(), 1);
  FHelper.Fix();

  // Reported once, by full path.
  EXPECT_EQ(failed, std::vector<std::wstring>{dll});
  EXPECT_EQ(finder->Count(), 0);
  EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, std::wstring(OverlayKey) + L"\\AdOverlay"));
  // The file stays in place until the restart carries out the delete.
  EXPECT_TRUE(FileExistsEx(dll));
  // The delete at restart is recorded in the machine's own list.
  FMachine.reset();
  // Compared in lower case and by search, since the path sits among other entries in the list.
  EXPECT_NE(LowerCase(GetText(HKEY_LOCAL_MACHINE, PendingKey, PendingValue)).find(LowerCase(dll)), std::wstring::npos);
}

// The browser start-page scanner (HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE
// pointed at private keys) and the service scanner (real services in the test
// prefix's service control manager, black-listed in a fixture database).

#include <gtest/gtest.h>

#include <algorithm>

#include "base/FileUtils.h"
#include "base/MemIniFile.h"
#include "base/TextUtils.h"
#include "engine/AdFixHelper.h"
#include "engine/EnvironmentStrings.h"
#include "engine/IEScaner.h"
#include "engine/ServiceScaner.h"
#include "tests/engine/RegFixture.h"
#include "tests/engine/RuleDbFixture.h"
#include "tests/support/RegRootOverride.h"
#include "tests/support/TestService.h"
#include "tests/support/TestSupport.h"

namespace {

// The browser key whose Start Page value is read under both roots and reset by Fix.
const wchar_t* const MainKey = L"Software\\Microsoft\\Internet Explorer\\Main";

// ---- Browser start page ----

class StartPageTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Both registry redirections must be in place before the helper reads anything.
    ASSERT_TRUE(FUser.Ok());
    ASSERT_TRUE(FMachine.Ok());
    // Thread mode is turned off before loading; every test reads results straight after Scan and
    // Fix return.
    FHelper.SetThreadMode(false);
    FHelper.LoadConfig(L"");  // the browser category only
    // An empty config builds only the browser scanner, at index 0.
    ASSERT_EQ(FHelper.Count(), 1);
    FScaner = FHelper.GetItem(0);
  }
  // Writes both roots' Start Page values. PutText can fail fatally, so callers check
  // HasFatalFailure right after.
  void SetPages(const std::wstring& user, const std::wstring& machine) {
    PutText(HKEY_CURRENT_USER, MainKey, L"Start Page", user);
    PutText(HKEY_LOCAL_MACHINE, MainKey, L"Start Page", machine);
  }

  // Member order matters. FKey is built first because both overrides take their subkeys from it,
  // and destruction runs in reverse, lifting the overrides before FKey goes.
  TTestRegKey FKey;
  TRegRootOverride FUser{HKEY_CURRENT_USER, FKey.SubKey() + L"\\HKCU"};
  TRegRootOverride FMachine{HKEY_LOCAL_MACHINE, FKey.SubKey() + L"\\HKLM"};
  TMemIniFile FConfig;
  // Declared after FConfig because the helper is handed a pointer to it.
  TAdFixHelper FHelper{&FConfig, nullptr};
  TBaseExecItem* FScaner = nullptr;
};

}  // namespace

TEST_F(StartPageTest, PagesOutsideTheMakersDomainAreListedUnselected) {
  // Pages in domains other than the browser maker's, with mixed-case schemes.
  SetPages(L"HTTP://www.Deals.example/start", L"hTtPs://search.example.net/?from=toolbar");
  ASSERT_FALSE(HasFatalFailure());
  FHelper.Scan();
  // Items come user root first, then machine, and each keeps its URL as stored, case included.
  ASSERT_EQ(FScaner->Count(), 2);
  const HKEY roots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
  const wchar_t* pages[] = {L"HTTP://www.Deals.example/start", L"hTtPs://search.example.net/?from=toolbar"};
  for (int i = 0; i < 2; ++i) {
    const auto* item = dynamic_cast<const TAdHomePage*>(FScaner->Get(i));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->RootKey, roots[i]);
    EXPECT_EQ(item->url, pages[i]);
    EXPECT_EQ(item->Key, MainKey);
    EXPECT_EQ(item->Value, L"Start Page");
    EXPECT_EQ(item->AdType, adHomepage);
    // Start-page items are listed unselected, unlike black-listed services.
    EXPECT_FALSE(item->Checked);
    EXPECT_EQ(item->TitleTran, L"IEHomePage");
    EXPECT_EQ(item->TipTran, L"IEHPChanged");
  }
}

TEST_F(StartPageTest, MakersPagesNonWebPagesAndExcludedPagesAreNotListed) {
  struct {
    const wchar_t* User;
    const wchar_t* Machine;
    std::vector<std::wstring> Exclusion;
    int Expected;
  } cases[] = {
      {L"http://go.microsoft.com/fwlink/p/?LinkId=255141", L"HTTPS://WWW.MICROSOFT.COM/", {}, 0},
      {L"about:blank", L"res://ieframe.dll/tabswelcome.htm", {}, 0},
      {L"http://deals.example/", L"", {L"HTTP://DEALS.EXAMPLE/"}, 0},       // excluded, case ignored
      {L"http://deals.example/", L"", {L"http://deals.example"}, 1},        // the whole page must match
      {L"http://deals.example/", L"http://deals.example/", {L"other"}, 2},
  };
  // Each case rescans with its own exclusion list. The counts are per case, so Scan must replace
  // the previous results rather than add to them.
  for (const auto& c : cases) {
    SetPages(c.User, c.Machine);
    ASSERT_FALSE(HasFatalFailure());
    FHelper.SetExclusionList(c.Exclusion);
    FHelper.Scan();
    EXPECT_EQ(FScaner->Count(), c.Expected) << Narrow(c.User) << " / " << Narrow(c.Machine);
  }
}

TEST_F(StartPageTest, FixResetsSelectedPagesOnly) {
  SetPages(L"http://deals.example/", L"http://search.example/");
  ASSERT_FALSE(HasFatalFailure());
  FHelper.Scan();
  ASSERT_EQ(FScaner->Count(), 2);
  FScaner->Get(0)->Checked = true;  // the user's page; the machine's stays unselected
  FHelper.Fix();
  // The selected user page is reset to "about:Tabs", while the unselected machine page stays as it
  // was.
  EXPECT_EQ(GetText(HKEY_CURRENT_USER, MainKey, L"Start Page"), L"about:Tabs");
  EXPECT_EQ(GetText(HKEY_LOCAL_MACHINE, MainKey, L"Start Page"), L"http://search.example/");
  // A fixed item leaves the list, and the unselected one remains.
  ASSERT_EQ(FScaner->Count(), 1);

  // A key that went away meanwhile is created again with the blank page.
  FHelper.Scan();
  ASSERT_EQ(FScaner->Count(), 1);
  FScaner->Get(0)->Checked = true;
  // The whole Main key is deleted between Scan and Fix, so Fix has to create it again.
  ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, MainKey), ERROR_SUCCESS);
  FHelper.Fix();
  EXPECT_EQ(GetText(HKEY_LOCAL_MACHINE, MainKey, L"Start Page"), L"about:Tabs");
  EXPECT_EQ(FScaner->Count(), 0);
}

// ---- Services ----

namespace {

// Concatenating L"" with the macro's literal makes a wide string, which names the test service
// program beside the test executable.
std::wstring ServiceExe() { return PathFromExeDir(L"" TW_SERVICE_EXE); }
// Wraps a path in double quotes, as a service command line with spaces needs.
std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

class ServiceScanerTest : public ::testing::Test {
protected:
  // Clears the shared database name so the next test does not open this test's rule file.
  void TearDown() override { Db().SetDatabaseName(L""); }

  // Makes the database with these black-listed services and registers the service category.
  void Load(const std::vector<std::pair<const TTestService*, bool>>& blackListed) {
    // NotInstalledSvc is black-listed but not installed, so it must give no item. For a service X
    // with removeDir false, the loop appends ('X', 'Ad service X', '0').
    std::string rows = "INSERT INTO blackservice(name, desc, removedir) VALUES ('NotInstalledSvc', 'x', '0')";
    for (const auto& [service, removeDir] : blackListed)
      rows += ", ('" + Narrow(service->Name()) + "', 'Ad service " + Narrow(service->Name()) + "', '" +
              (removeDir ? "1" : "0") + "')";
    MakeRuleDb(FDbPath, "", rows + ";");
    ASSERT_FALSE(HasFatalFailure());
    Db().SetKey("");
    FHelper.SetThreadMode(false);
    // The empty config yields only the browser category, so the service scanner is added by hand
    // and taken as the last item.
    FHelper.LoadConfig(FDbPath);
    FHelper.AddItem(std::make_unique<TServiceScaner>());
    FScaner = FHelper.GetItem(FHelper.Count() - 1);
  }
  // Searches linearly by exact service name and returns nullptr when no item matches.
  const TAdService* Find(const std::wstring& name) const {
    for (int32_t i = 0; i < FScaner->Count(); ++i) {
      const auto* item = dynamic_cast<const TAdService*>(FScaner->Get(i));
      if (item && item->ServiceInfo.ServiceName == name) return item;
    }
    return nullptr;
  }

  TTempDir FDir;
  // Initialised from FDir, which is declared just above, so FDir exists first.
  std::wstring FDbPath = FDir / L"rules.do";
  TMemIniFile FConfig;
  TAdFixHelper FHelper{&FConfig, nullptr};
  TBaseExecItem* FScaner = nullptr;
};

}  // namespace

TEST_F(ServiceScanerTest, ListsBlackListedServicesOnceWithTheirFilesAndFixStopsAndDeletesThem) {
  TTestService own(Quoted(ServiceExe()));
  // A shared-process service runs under svchost. Its listed file must be the ServiceDll from its
  // Parameters key, not the svchost command line.
  TTestService shared(L"%SystemRoot%\\system32\\svchost.exe -k twtest", SERVICE_WIN32_SHARE_PROCESS);
  TTestService other(Quoted(ServiceExe()));  // installed, not black-listed
  ASSERT_TRUE(own.Created() && shared.Created() && other.Created());
  PutText(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\" + shared.Name() + L"\\Parameters",
          L"ServiceDll", L"%SystemRoot%\\system32\\twadhost.dll", REG_EXPAND_SZ);
  ASSERT_FALSE(HasFatalFailure());
  // The service is started so that Fix must stop it; its pid is kept to check that the process
  // really ends.
  ASSERT_TRUE(own.Start());
  const DWORD ownPid = ServicePid(own.Name());
  ASSERT_NE(ownPid, 0u);
  Load({{&own, false}, {&shared, false}});

  for (int scan = 0; scan < 2; ++scan) {  // a second scan lists each service once again
    FHelper.Scan();
    ASSERT_EQ(FScaner->Count(), 2) << "scan " << scan;
    const TAdService* ownItem = Find(own.Name());
    const TAdService* sharedItem = Find(shared.Name());
    ASSERT_TRUE(ownItem && sharedItem);
    EXPECT_EQ(ownItem->FileName, Quoted(ServiceExe()));  // as stored, quotes kept
    EXPECT_EQ(ownItem->ServiceInfo.FileName, ownItem->FileName);
    EXPECT_EQ(sharedItem->FileName, L"%SystemRoot%\\system32\\twadhost.dll");
    EXPECT_EQ(ownItem->DisplayName, own.Name());
    EXPECT_EQ(ownItem->Tip, L"Ad service " + own.Name());
    // Black-listed services are listed selected, so Fix removes them with no user action.
    EXPECT_TRUE(ownItem->Checked);
    EXPECT_EQ(ownItem->IconIndex, -1);
    EXPECT_EQ(ownItem->AdType, adService);
  }

  // Both listed services are removed and the list empties, while the installed service that is not
  // black-listed stays.
  FHelper.Fix();
  EXPECT_EQ(FScaner->Count(), 0);
  EXPECT_FALSE(ServiceExists(own.Name()));
  EXPECT_FALSE(ProcessRunning(ownPid)) << "the service was stopped, not only marked for deletion";
  EXPECT_FALSE(ServiceExists(shared.Name()));
  EXPECT_TRUE(ServiceExists(other.Name()));
}

TEST_F(ServiceScanerTest, ThreeSelectedServicesAreAllRemovedInOneFixAndIgnoredOnesAreNotListed) {
  TTestService a(Quoted(ServiceExe())), b(Quoted(ServiceExe())), c(Quoted(ServiceExe()));
  ASSERT_TRUE(a.Created() && b.Created() && c.Created());
  ASSERT_TRUE(a.Start() && b.Start() && c.Start());
  Load({{&a, false}, {&b, false}, {&c, false}});

  // The window adds an ignored service's name to the exclusion list; names ignore case.
  FHelper.SetExclusionList({LowerCase(b.Name())});
  FHelper.Scan();
  // b is excluded through its lower-cased name, so only two services are listed.
  EXPECT_EQ(FScaner->Count(), 2);
  EXPECT_EQ(Find(b.Name()), nullptr);

  // Clearing the list brings b back, so exclusion is applied at scan time.
  FHelper.SetExclusionList({});
  FHelper.Scan();
  ASSERT_EQ(FScaner->Count(), 3);
  int updates = 0;
  // One update per removed service: three in a single Fix.
  FScaner->UpdateEvent = [&](TBaseExecItem*, int32_t) { ++updates; };
  FHelper.Fix();
  EXPECT_EQ(updates, 3);
  for (const TTestService* s : {&a, &b, &c}) EXPECT_FALSE(ServiceExists(s->Name())) << Narrow(s->Name());
}

TEST_F(ServiceScanerTest, RemoveDirRemovesOnlyARemovableFolder) {
  // Each service runs from its own folder, as an installed program would.
  const std::wstring small = FDir / L"Small", big = FDir / L"Big";
  for (const std::wstring& folder : {small, big}) {
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(CopyFileW(ServiceExe().c_str(), (folder + L"\\adsvc.exe").c_str(), FALSE));
  }
  ASSERT_TRUE(CreateDirectoryW((small + L"\\data").c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(small + L"\\data\\cache.bin", "x", 1));
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(WriteFileBytes(big + L"\\f" + std::to_wstring(i) + L".txt", "x", 1));

  // inSmall's command line has an argument after the quoted path, which the folder lookup must
  // strip.
  TTestService inSmall(Quoted(small + L"\\adsvc.exe") + L" -service"), inBig(Quoted(big + L"\\adsvc.exe"));
  ASSERT_TRUE(inSmall.Created() && inBig.Created());
  ASSERT_TRUE(inSmall.Start() && inBig.Start());
  Load({{&inSmall, true}, {&inBig, true}});
  std::vector<std::wstring> failed;
  // Collects every file Fix failed to delete, and the test requires none.
  FScaner->DelFailEvent = [&](TBaseExecItem* sender, int32_t) { failed.push_back(sender->GetDelFailFile()); };

  FHelper.Scan();
  ASSERT_EQ(FScaner->Count(), 2);
  FHelper.Fix();
  // The running program's folder must be gone once its service has stopped.
  EXPECT_FALSE(FileExistsEx(small)) << "a running program's folder goes once its service stopped";
  EXPECT_TRUE(FileExistsEx(big + L"\\adsvc.exe")) << "51 files: only the service goes";
  EXPECT_TRUE(failed.empty());
  EXPECT_FALSE(ServiceExists(inSmall.Name()));
  EXPECT_FALSE(ServiceExists(inBig.Name()));
}

// A service's program at the root of a small drive, or named without a full
// path, must not take a whole drive or the current folder with it.
TEST(ServiceFolder, IsTheProgramsOwnFolderNeverADriveRootOrARelativeOne) {
  // The program's own folder comes back, quotes and arguments stripped. A drive root, a
  // drive-relative name such as C:adsvc.exe, or a relative path gives an empty string.
  struct {
    const wchar_t* File;
    const wchar_t* Folder;
  } cases[] = {
      {L"C:\\Ads\\adsvc.exe", L"C:\\Ads"},
      {L"\"C:\\Program Files\\Ads\\adsvc.exe\" -service", L"C:\\Program Files\\Ads"},
      {L"D:\\adsvc.exe", L""},
      {L"\"E:\\adsvc.exe\" -k", L""},
      {L"C:adsvc.exe", L""},
      {L"Ads\\adsvc.exe", L""},
      {L"adsvc.exe", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(TServiceScaner::ServiceFolder(c.File), c.Folder) << Narrow(c.File);
  // Placeholder expansion is set up first. The ASSERT stops the test if %COMMON_APPDATA% did not
  // expand.
  CreateEnvironmentStrings();
  const std::wstring programData = ExpandPathVars(L"%COMMON_APPDATA%");
  ASSERT_NE(programData, L"%COMMON_APPDATA%");
  // A program directly in ProgramData gives no folder, while one in a subfolder gives that
  // subfolder.
  EXPECT_EQ(TServiceScaner::ServiceFolder(programData + L"\\adsvc.exe"), L"");
  EXPECT_EQ(TServiceScaner::ServiceFolder(programData + L"\\Ads\\adsvc.exe"), programData + L"\\Ads");
}


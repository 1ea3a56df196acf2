// The system's web-browser control hosted by TWebBrowserWithUI, in a window
// on screen, navigating to the services' stand-in; and the emulation value
// written for the engine the prefix has.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/FileUtils.h"
#include "online/WebBrowserWithUI.h"
#include "tests/online/StandInService.h"
#include "tests/support/RegRootOverride.h"
#include "tests/support/TestSupport.h"

namespace {

class WebBrowserHostTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    Parent = CreateWindowExW(0, L"STATIC", L"host", WS_POPUP | WS_VISIBLE, 50, 50, 500, 300, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(Parent, nullptr);
  }
  void TearDown() override {
    Browser.reset();
    if (Parent) DestroyWindow(Parent);
    OleUninitialize();
  }
  HWND Parent = nullptr;
  std::unique_ptr<TWebBrowserWithUI> Browser = std::make_unique<TWebBrowserWithUI>();
};

TEST_F(WebBrowserHostTest, ControlIsHostedAndAsksOurHandler) {
  Browser->UISettings().EnableContextMenu = false;
  Browser->UISettings().Enable3DBorder = false;
  ASSERT_TRUE(Browser->Create(Parent, RECT{0, 0, 500, 300})) << std::hex << Browser->LastError();
  ASSERT_NE(Browser->Browser(), nullptr);
  // The site the control was given answers with our handler.
  IOleObject* ole = nullptr;
  ASSERT_TRUE(SUCCEEDED(Browser->Browser()->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole))));
  IOleClientSite* site = nullptr;
  ASSERT_TRUE(SUCCEEDED(ole->GetClientSite(&site)));
  ole->Release();
  ASSERT_NE(site, nullptr);
  IDocHostUIHandler* ui = nullptr;
  ASSERT_TRUE(SUCCEEDED(site->QueryInterface(IID_IDocHostUIHandler, reinterpret_cast<void**>(&ui))));
  site->Release();
  DOCHOSTUIINFO info{};
  EXPECT_EQ(ui->GetHostInfo(&info), S_OK);
  EXPECT_EQ(info.dwFlags, static_cast<DWORD>(DOCHOSTUIFLAG_NO3DBORDER));
  EXPECT_EQ(ui->ShowContextMenu(0, nullptr, nullptr, nullptr), S_OK);
  ui->Release();
}

// What the control does here: the event before a navigation comes with the
// address and its cancel flag is honoured; the page is fetched from the
// service. Without an HTML engine (the test prefix has none) no document
// arrives, so nothing completes and no script can run.
TEST_F(WebBrowserHostTest, NavigationAsksFirstAndFetchesThePage) {
  TStandInService service;
  ASSERT_TRUE(service.Ok());
  ASSERT_TRUE(service.Script({{"/page", Reply("<html><body>page</body></html>")},
                              {"/refused", Reply("<html><body>refused</body></html>")}}));
  ASSERT_TRUE(Browser->Create(Parent, RECT{0, 0, 500, 300}));
  std::vector<std::wstring> before, complete;
  Browser->OnBeforeNavigate2 = [&](const std::wstring& url, bool& cancel) {
    before.push_back(url);
    cancel = url.find(L"/refused") != std::wstring::npos;
  };
  Browser->OnNavigateComplete2 = [&](const std::wstring& url) { complete.push_back(url); };

  const std::wstring refused = service.Address() + L"/refused?x=1";
  ASSERT_EQ(Browser->Navigate(refused), S_OK);
  const std::wstring page = service.Address() + L"/page?to=home";
  ASSERT_EQ(Browser->Navigate(page), S_OK);
  const auto requests = service.WaitRequests(1);
  PumpFor(1500);
  EXPECT_EQ(before, (std::vector<std::wstring>{refused, page}));
  ASSERT_EQ(service.Requests().size(), 1u) << "only the page that was not refused";
  EXPECT_EQ(requests[0]["path"], "/page");
  EXPECT_EQ(requests[0]["query"], "to=home");

  IHTMLDocument2* doc = Browser->Document();
  const bool hasDocument = doc != nullptr;
  if (doc) doc->Release();
  // Script runs only in a document.
  EXPECT_EQ(Browser->ExecScript(L"uploadBegain(\"a.png\", \".png\")"), hasDocument);
  RecordProperty("document", hasDocument ? "yes" : "no");
  RecordProperty("navigate_complete_events", static_cast<int>(complete.size()));
}

// The prefix's engine file says version 9: the program's file name gets 9000
// under the machine's emulation key, a renamed program a second value, and a
// file without version information nothing.
TEST(BrowserEmulationTest, WritesTheEngineModeUnderTheProgramsName) {
  TTestRegKey key;
  TRegRootOverride hklm(HKEY_LOCAL_MACHINE, key.SubKey() + L"\\HKLM");
  ASSERT_TRUE(hklm.Ok());
  const std::wstring engine = ExpandEnvPath(L"%programfiles%\\internet explorer\\IEXPLORE.EXE");
  ASSERT_TRUE(FileExistsEx(engine));
  TFixedFileInfo info{};
  GetFixedFileInfo(engine, info);
  const DWORD expected = BrowserEmulationValue(info.wFileVersionLS);
  ASSERT_EQ(expected, 9000u) << "the prefix's engine version";

  SetBrowserEmulation();
  SetBrowserEmulationFor(engine, L"Renamed.exe");
  TTempDir dir;
  const std::wstring plain = dir / L"plain.txt";
  ASSERT_TRUE(WriteFileBytes(plain, "x", 1));
  SetBrowserEmulationFor(plain, L"Plain.exe");

  const std::wstring sub =
      key.SubKey() + L"\\HKLM\\SOFTWARE\\Microsoft\\Internet Explorer\\MAIN\\FeatureControl\\FEATURE_BROWSER_EMULATION";
  auto read = [&](const wchar_t* name) -> DWORD {
    DWORD value = 0, size = sizeof(value);
    return RegGetValueW(HKEY_CURRENT_USER, sub.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS
               ? value
               : 0;
  };
  EXPECT_EQ(read(L"webhost_tests.exe"), 9000u);
  EXPECT_EQ(read(L"Renamed.exe"), 9000u);
  EXPECT_EQ(read(L"Plain.exe"), 0u);
}

}  // namespace

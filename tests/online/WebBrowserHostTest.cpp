// The system's web-browser control hosted by TWebBrowserWithUI, in a window
// on screen, navigating to the services' stand-in; and the emulation value
// written for the engine the prefix has.
#include <gtest/gtest.h>

#include <iostream>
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
  const bool created = Browser->Create(Parent, RECT{0, 0, 500, 300});
  std::cout << "Create: " << created << " hr=0x" << std::hex << Browser->LastError() << std::dec << "\n";
  ASSERT_TRUE(created);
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

TEST_F(WebBrowserHostTest, NavigationEventsAgainstTheStandIn) {
  TStandInService service;
  ASSERT_TRUE(service.Ok());
  ASSERT_TRUE(service.Script({{"/page", Reply("<html><body><script>function uploadBegain(a,b){}</script>hi</body></html>")}}));
  ASSERT_TRUE(Browser->Create(Parent, RECT{0, 0, 500, 300}));
  std::vector<std::wstring> before, complete;
  Browser->OnBeforeNavigate2 = [&](const std::wstring& url, bool&) { before.push_back(url); };
  Browser->OnNavigateComplete2 = [&](const std::wstring& url) { complete.push_back(url); };
  const std::wstring url = service.Address() + L"/page";
  const HRESULT hr = Browser->Navigate(url);
  std::cout << "Navigate hr=0x" << std::hex << hr << std::dec << "\n";
  PumpFor(4000);
  for (auto& u : before) std::wcout << L"before: " << u << L"\n";
  for (auto& u : complete) std::wcout << L"complete: " << u << L"\n";
  std::cout << "requests: " << service.Requests().size() << "\n";
  IHTMLDocument2* doc = Browser->Document();
  std::cout << "document: " << (doc != nullptr) << "\n";
  if (doc) doc->Release();
  std::cout << "execScript: " << Browser->ExecScript(L"uploadBegain(\"a\", \".png\")") << "\n";
}

}  // namespace

// The configuration's online part: the update check's result message, the
// services turned off by Tidewell.ini, and the read news ids.

#include <gtest/gtest.h>

#include <memory>

#include "app/Config.h"
#include "base/Window.h"
#include "tests/app/IniFiles.h"
#include "tests/online/StandInService.h"
#include "tests/support/RegRootOverride.h"
#include "tests/support/TestSupport.h"

namespace {

class ConfigOnlineTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FClasses.Ok());
    ASSERT_TRUE(FService.Ok());
    ASSERT_TRUE(CreateDirectoryW(Prog().c_str(), nullptr));
    ASSERT_TRUE(WriteUtf16File(Prog() + L"config.ini", L"[General]\nLang=English\n"));
    // The handler records the result and still lets DefWindowProcW handle every message.
    FWindow = std::make_unique<THandlerWindow>([this](HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
      if (msg == WM_TW_UPDATERESULT) FResults.push_back(static_cast<int>(wParam));
      return DefWindowProcW(wnd, msg, wParam, lParam);
    });
    // HWND_MESSAGE makes a window that only receives messages; it is never shown.
    ASSERT_TRUE(FWindow->Create(L"TTidewellTestConfigOnline", 0, 0, HWND_MESSAGE));
  }
  std::wstring Prog() const { return FRoot / L"prog\\"; }
  std::unique_ptr<TConfig> Load(const std::wstring& services) {
    // EXPECT rather than ASSERT because ASSERT only compiles in functions returning void; services
    // must end each entry with a newline.
    EXPECT_TRUE(WriteUtf16File(Prog() + L"Tidewell.ini", L"[Services]\n" + services));
    // No interface-language function is given here, unlike the configuration tests.
    auto config = std::make_unique<TConfig>(TConfigEnvironment{Prog() + L"Tidewell.exe", FRoot.Path(), nullptr, &FLanguage});
    // The window handle is where the configuration posts update results.
    config->Loadconfig(L"", FWindow->Handle());
    return config;
  }
  size_t UpdateRequests() const {
    size_t n = 0;
    // The comparison's bool counts as 0 or 1.
    for (const auto& r : FService.Requests()) n += r["path"] == "/software_update/getinfo.php";
    return n;
  }

  TTestRegKey FKey;
  // FKey is declared first, so it exists before its subkey is used here.
  TRegRootOverride FClasses{HKEY_CLASSES_ROOT, FKey.SubKey() + L"\\HKCR"};
  TStandInService FService;
  TTempDir FRoot;
  TLanguage FLanguage;
  std::unique_ptr<THandlerWindow> FWindow;
  std::vector<int> FResults;
};

TEST_F(ConfigOnlineTest, ANewerBuildIsPostedAndNoneOnlyWhenAskedFor) {
  // The program file has no version here: the running build is 0.
  auto config = Load(L"Update=" + FService.Address() + L"\nNews=\n");
  // Posted is the expected list of results: a newer build 5 against running build 0 posts 5 even
  // unasked; a stopped reply or unreadable text posts 0 only when ShowInfo is set.
  struct TCase {
    const char* Reply;
    bool ShowInfo;
    std::vector<int> Posted;
  } cases[] = {
      {R"({"stopped":0,"build":5,"url":"http://dl.example/5","blog_url":"","update_info":""})", false, {5}},
      {R"({"stopped":1,"build":5,"url":"u","blog_url":"","update_info":""})", true, {0}},
      {R"({"stopped":1,"build":5,"url":"u","blog_url":"","update_info":""})", false, {}},
      {"not json", true, {0}},
  };
  // The service keeps every request across cases, so the wait counts up to this case's total.
  size_t asked = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Reply);
    FResults.clear();
    ASSERT_TRUE(FService.Script({{"/software_update/getinfo.php", Reply(c.Reply)}}));
    config->DoCheckNewVer(c.ShowInfo);
    ++asked;
    ASSERT_TRUE(PumpUntil([&] { return UpdateRequests() == asked; }, 20000));
    PumpFor(1500);  // the finish event and its posted message
    EXPECT_EQ(FResults, c.Posted);
    // The flag is cleared after each check, whatever the reply.
    EXPECT_FALSE(config->fShowInfo);
  }
  // Only the first reply's link stays; later replies did not replace it.
  EXPECT_EQ(config->Update_DownLink, L"http://dl.example/5");
  DeleteFileW(config->Update_InfoFile.c_str());
}

TEST_F(ConfigOnlineTest, AnEmptyAddressTurnsTheServiceOff) {
  auto config = Load(L"Update=\nNews=\n");
  config->DoCheckNewVer(true);
  PumpFor(1500);
  EXPECT_TRUE(FResults.empty());
  EXPECT_TRUE(FService.Requests().empty());  // no installation report either
  // 38 is the length of a GUID in braces, so one was made without the service.
  EXPECT_EQ(config->SetupGUID.size(), 38u);
}

TEST(MsgIds, KeepTheNewestWholeIdsWithin255Characters) {
  // Limit 8 drops ",1" (9 to 7 characters); limit 6 also drops ",22"; a single id longer than the
  // limit leaves nothing.
  EXPECT_EQ(TConfig::TrimMsgIds(L",1,22,333", 9), L",1,22,333");
  EXPECT_EQ(TConfig::TrimMsgIds(L",1,22,333", 8), L",22,333");
  EXPECT_EQ(TConfig::TrimMsgIds(L",1,22,333", 6), L",333");
  EXPECT_EQ(TConfig::TrimMsgIds(L",123456", 3), L"");

  TConfig config;
  // Each id adds five characters, ",1000" to ",1099", 500 in all.
  for (int id = 1000; id < 1100; ++id) config.AddReadMsgId(id);
  EXPECT_LE(config.MsgIds.size(), TConfig::MaxMsgIdsLength);
  EXPECT_GT(config.MsgIds.size(), TConfig::MaxMsgIdsLength - 5);
  EXPECT_EQ(config.MsgIds.substr(config.MsgIds.size() - 5), L",1099");
  // Whole ids only: it starts at a comma followed by a full four-digit id.
  ASSERT_EQ(config.MsgIds[0], L',');
  EXPECT_EQ(config.MsgIds.size() % 5, 0u);
}

}  // namespace

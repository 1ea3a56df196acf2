// The rule database shared with other connections and other programs: our
// rule writes wait for a reader that is busy and succeed once it is done, no
// connection keeps a lock while it is idle, and look-ups see what another
// connection wrote.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/MemIniFile.h"
#include "engine/AdFixHelper.h"
#include "engine/SQLLiteHelper.h"
#include "tests/engine/RuleDbFixture.h"
#include "tests/support/TestSupport.h"

namespace {

const char* const TestKey = "tw-sharing-key";

const char* const Rows = R"SQL(
INSERT INTO blackadapp(exe, title, cmdline, option, user) VALUES ('always.exe', 'Always', '', 1, 0);
INSERT INTO popwindows(class, wintitle, winsize, length, high, option, user) VALUES ('AdWnd', 'Ad', NULL, 0, 0, 1, 0);
)SQL";

int64_t CountRows(TSQLLiteHelper& db, const std::string& table) {
  return db.Query("SELECT count(*) AS n FROM " + table).Integer(0, L"n");
}

class RuleDbSharingTest : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    FKey = GetParam() ? TestKey : "";
    MakeRuleDb(FPath, FKey, Rows);
    ASSERT_FALSE(HasFatalFailure());
    Db().SetKey(FKey);
    ASSERT_TRUE(FHelper.LoadConfig(FPath));
    FOther.SetKey(FKey);
    FOther.SetDatabaseName(FPath);
  }
  void TearDown() override {
    FOther.SetDatabaseName(L"");
    Db().SetDatabaseName(L"");
  }

  TTempDir FDir;
  std::wstring FPath = FDir / L"Dovozoza.do";
  std::string FKey;
  TMemIniFile FConfig;
  TAdFixHelper FHelper{&FConfig, nullptr};
  // A second holder opened the way the program opens the file: another copy
  // of the engine (the console scanner, say) working on the same rules.
  TSQLLiteHelper FOther;
};

INSTANTIATE_TEST_SUITE_P(Fixtures, RuleDbSharingTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Encrypted" : "Plain"; });

TEST_P(RuleDbSharingTest, RuleWritesSucceedWhileAnotherConnectionIsOpen) {
  std::wstring desc;
  ASSERT_EQ(FHelper.GetAppOption(L"always.exe", L"", desc), 1);
  ASSERT_EQ(CountRows(FOther, "blackadapp"), 1);  // the other side has read and now sits idle

  TPopWinInfo window{false, L"Offer", L"OfferWnd", 400, 300, 1};
  for (int i = 0; i < 3; ++i) {
    const std::wstring image = L"C:\\Ads\\prog" + std::to_wstring(i) + L".exe";
    EXPECT_TRUE(FHelper.AddCustomAdApp(image, L"", 1)) << i;
    window.op = 1 + i % 2;
    EXPECT_NO_THROW(FHelper.AddCustomPopupWnd(window)) << i;
    EXPECT_EQ(FHelper.GetAppOption(image, L"", desc), 1) << i;
    EXPECT_EQ(FHelper.GetPopWndOption(window), window.op) << i;
    EXPECT_EQ(CountRows(FOther, "blackadapp"), 2 + i);
  }
  EXPECT_NO_THROW(EXPECT_TRUE(FHelper.RemoveCustomAdApp(L"prog0.exe", L"")));
  EXPECT_NO_THROW(EXPECT_TRUE(FHelper.RemoveCustomPopupWnd(window)));
  EXPECT_EQ(CountRows(FOther, "blackadapp"), 3);
  EXPECT_EQ(CountRows(FOther, "popwindows"), 1);
  EXPECT_EQ(FHelper.GetPopWndOption(window), -1);
}

TEST_P(RuleDbSharingTest, AWriteWaitsForAReaderInsideATransaction) {
  FOther.Execute("BEGIN");
  ASSERT_EQ(CountRows(FOther, "blackadapp"), 1);  // holds the file's read lock until the commit
  std::atomic<bool> released{false};
  std::thread reader([&] {
    Sleep(1000);
    released = true;
    FOther.Execute("COMMIT");
  });
  const bool stored = FHelper.AddCustomAdApp(L"C:\\Ads\\late.exe", L"", 1);
  const bool waited = released;
  reader.join();
  EXPECT_TRUE(stored);
  EXPECT_TRUE(waited) << "the write finished while the reader still held its lock";
  std::wstring desc;
  EXPECT_EQ(FHelper.GetAppOption(L"late.exe", L"", desc), 1);
  EXPECT_EQ(CountRows(FOther, "blackadapp"), 2);
}

TEST_P(RuleDbSharingTest, LookUpsFollowRulesAnotherConnectionWrote) {
  std::wstring desc;
  ASSERT_EQ(FHelper.GetAppOption(L"other.exe", L"", desc), -1);
  ASSERT_EQ(FHelper.GetPopWndOption(TPopWinInfo{false, L"Ad", L"AdWnd", 1, 1, 0}), 1);
  FOther.Execute("INSERT INTO blackadapp(exe, title, cmdline, option, user) VALUES ('other.exe', 'Other', '', 2, 0)");
  FOther.Execute("UPDATE popwindows SET option=2 WHERE class='AdWnd'");
  EXPECT_TRUE(WaitUntil([&] { return FHelper.GetAppOption(L"other.exe", L"", desc) == 2; }, 5000));
  EXPECT_EQ(FHelper.GetPopWndOption(TPopWinInfo{false, L"Ad", L"AdWnd", 1, 1, 0}), 2);
}

// Protection's worker asks for program rules while the window thread stores
// the user's answers: every answer is the one of a whole rule.
TEST_P(RuleDbSharingTest, LookUpsOnOtherThreadsGoOnDuringWrites) {
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0}, lookups{0};
  std::thread worker([&] {
    while (!done) {
      std::wstring desc;
      if (FHelper.GetAppOption(L"always.exe", L"", desc) != 1 || desc != L"Always") ++wrong;
      ++lookups;
    }
  });
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(FHelper.AddCustomAdApp(L"C:\\x\\t" + std::to_wstring(i) + L".exe", L"", 2));
  done = true;
  worker.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(lookups, 0);
}

}  // namespace

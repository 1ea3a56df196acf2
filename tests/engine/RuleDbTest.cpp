// The rule database holder and the orchestrator's rule look-ups and edits,
// against fixture databases made from the shipped schema: one encrypted with a
// test key, one plain.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "base/FileUtils.h"
#include "base/MemIniFile.h"
#include "base/TextUtils.h"
#include "engine/AdFixHelper.h"
#include "engine/EnvironmentStrings.h"
#include "engine/SQLLiteHelper.h"
#include "tests/engine/RuleDbFixture.h"
#include "tests/support/TestSupport.h"

namespace {

// Writes a byte-order mark followed by the raw wchar_t units of the text. The size is given in
// bytes (units times sizeof(wchar_t)), and the result is WriteFileBytes' result.
bool WriteUtf16Ini(const std::wstring& path, const std::wstring& text) {
  std::wstring content = L"\xFEFF" + text;
  return WriteFileBytes(path, content.data(), content.size() * sizeof(wchar_t));
}

const char* const TestKey = "tw-test-key";

// The query's single result column must be named n, which is why every caller writes "AS n". Only
// row 0 is read, and params bind to the statement's ? placeholders.
int64_t Count(const std::string& sql, const std::vector<TSqlValue>& params = {}) {
  return Db().Query(sql, params).Integer(0, L"n");
}

const char* const FixtureRows = R"SQL(
INSERT INTO blackadapp(exe, title, desc, cmdline, removedir, del, folder, express, option, user) VALUES
  ('nullopt.exe', 'Null Option', 'd1', NULL, '1', '1', NULL, 'x', NULL, 0),
  ('always.exe', 'Always', 'd2', '', '0', '1', NULL, NULL, 1, 0),
  ('phrases.exe', 'Phrases', NULL, '-a;-b;', NULL, NULL, NULL, NULL, 1, 0),
  ('whole.exe', 'Whole', NULL, '--popup', NULL, NULL, NULL, NULL, 1, 0),
  ('askme.exe', 'Ask Me', NULL, NULL, NULL, NULL, NULL, NULL, 0, 0),
  ('mine.exe', 'Mine', NULL, 'C:\mine.exe /x', '0', '0', 'C:\Apps', NULL, 2, 1);
INSERT INTO popwindows(class, wintitle, winsize, length, high, option, user) VALUES
  ('AnySizeWnd', 'Any Size', NULL, 0, 0, 1, 0),
  ('SizedWnd', 'Sized', '300*200', 300, 200, 2, 0),
  ('NullOptWnd', 'Null Option', '10*10', 10, 10, NULL, 0);
INSERT INTO browsers(exe, title) VALUES ('chrome.exe', 'Chrome'), ('CHROME.EXE', 'Chrome again'),
  ('firefox.exe', 'Firefox');
INSERT INTO blackservice(name, desc, removedir) VALUES ('AdSvc', 'Ad service', '1'), ('AdSvc2', NULL, '0');
INSERT INTO blackicon(traget, argument) VALUES ('%appdata%\Ads\Run.exe', '--GO'), ('C:\X\Y.EXE', NULL);
INSERT INTO blacknamespace(clsid, title, desc) VALUES ('{AAAA0000-0000-0000-0000-00000000AAAA}', 'Ad Icon', 'Opens ads');
INSERT INTO whitenamespace(clsid) VALUES ('{BBBB0000-0000-0000-0000-00000000BBBB}');
INSERT INTO blackiconhandler(regstr, info) VALUES ('AdOverlay', 'Ad badges'), ('It''s "quoted"', 'quoted');
)SQL";

// With the parameter true the fixture is encrypted with TestKey, and with false it is plain.
// TearDown closes the shared holder, so each test's MakeRuleDb starts from a closed holder.
class RuleDbTest : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    FKey = GetParam() ? TestKey : "";
    MakeRuleDb(FPath, FKey, FixtureRows);
    // The holder must carry the same key the file was made with before LoadConfig reads the file
    // through it.
    Db().SetKey(FKey);
    ASSERT_TRUE(FHelper.LoadConfig(FPath));
  }
  void TearDown() override { Db().SetDatabaseName(L""); }

  TTempDir FDir;
  // FPath is built from FDir, so FDir must stay declared above it: members are initialised in
  // declaration order.
  std::wstring FPath = FDir / L"Dovozoza.do";
  std::string FKey;
  TMemIniFile FConfig;
  // FHelper keeps a pointer to FConfig, which is declared, and so constructed, before it.
  TAdFixHelper FHelper{&FConfig, nullptr};
};

INSTANTIATE_TEST_SUITE_P(Fixtures, RuleDbTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Encrypted" : "Plain"; });

TEST_P(RuleDbTest, FixtureIsEncryptedOnlyWithAKey) {
  const std::string head = ReadAll(FPath).substr(0, 16);
  // The 16-character literal keeps its trailing NUL because the length is given. A plain file
  // starts with this header, an encrypted one must not, so the comparison must equal FKey.empty().
  EXPECT_EQ(head == std::string("SQLite format 3\0", 16), FKey.empty());
}

// Only the image's file name counts, compared without case: C:\P\PHRASES.EXE finds phrases.exe.
// The condition "-a;-b;" splits at ';' into phrases that must all occur, so "phrases.exe -a" lacks
// -b and gives -1.
TEST_P(RuleDbTest, AppOptionFollowsShippedAndUserRules) {
  struct {
    const wchar_t* image;
    const wchar_t* cmdline;
    int32_t option;
    const wchar_t* desc;
  } cases[] = {
      {L"C:\\Ads\\nullopt.exe", L"anything", 0, L"Null Option"},  // NULL option reads 0
      {L"always.exe", L"whatever it is", 1, L"Always"},           // empty condition: any command line
      {L"C:\\P\\PHRASES.EXE", L"phrases.exe -b -a", 1, L"Phrases"},  // both phrases, any order
      {L"phrases.exe", L"phrases.exe -a", -1, L"Phrases"},        // one phrase missing
      {L"whole.exe", L"whole.exe --popup now", 1, L"Whole"},      // no ";": the whole condition
      {L"whole.exe", L"whole.exe --POPUP", -1, L"Whole"},         // case-sensitive
      {L"askme.exe", L"", 0, L"Ask Me"},
      {L"C:\\Apps\\Mine.exe", L"C:\\mine.exe /x", 2, L"Mine"},   // user's rule: exact command line
      {L"mine.exe", L"C:\\mine.exe /x /y", -1, L"Mine"},
      {L"mine.exe", L"", -1, L"Mine"},
  };
  for (const auto& c : cases) {
    std::wstring desc = L"unchanged";
    // For a program the table knows, desc takes the rule's title even when the command line fails
    // the condition and -1 comes back.
    EXPECT_EQ(FHelper.GetAppOption(c.image, c.cmdline, desc), c.option) << c.image << L" " << c.cmdline;
    EXPECT_EQ(desc, c.desc) << c.image;
  }
  std::wstring desc = L"unchanged";
  // A program with no row returns -1 and leaves desc as it was.
  EXPECT_EQ(FHelper.GetAppOption(L"C:\\unknown.exe", L"", desc), -1);
  EXPECT_EQ(desc, L"unchanged");
}

TEST_P(RuleDbTest, AddCustomAdAppInsertsOnceThenUpdatesOption) {
  // The stored exe is the lower-case file name, "popper.exe", and folder is the rest of the path.
  // The row also gets user=1 and "0" for removedir and del, as the checks below read.
  ASSERT_TRUE(FHelper.AddCustomAdApp(L"C:\\Apps\\Popper.EXE", L"popper.exe /tray", 1));
  auto rows = Db().Query("SELECT * FROM blackadapp WHERE exe=?", {std::wstring(L"popper.exe")});
  ASSERT_EQ(rows.RowCount(), 1u);
  EXPECT_EQ(rows.Integer(0, L"user"), 1);
  EXPECT_EQ(rows.Integer(0, L"option"), 1);
  EXPECT_EQ(rows.Text(0, L"folder"), L"C:\\Apps");
  EXPECT_EQ(rows.Text(0, L"cmdline"), L"popper.exe /tray");
  EXPECT_EQ(rows.Text(0, L"removedir"), L"0");
  EXPECT_EQ(rows.Text(0, L"del"), L"0");
  std::wstring desc;
  // The look-up matches on the name and the command line only, so a different folder (D:\) still
  // finds the rule.
  EXPECT_EQ(FHelper.GetAppOption(L"D:\\popper.exe", L"popper.exe /tray", desc), 1);

  // The same name and command line again update the one row's option instead of adding a second
  // row.
  ASSERT_TRUE(FHelper.AddCustomAdApp(L"C:\\Apps\\Popper.EXE", L"popper.exe /tray", 2));
  EXPECT_EQ(Count("SELECT count(*) AS n FROM blackadapp WHERE exe='popper.exe'"), 1);
  EXPECT_EQ(FHelper.GetAppOption(L"popper.exe", L"popper.exe /tray", desc), 2);
}

TEST_P(RuleDbTest, ShippedRuleTakesUserDecisionAndRemoveGoesBackToAsking) {
  std::wstring desc;
  // Deciding about a shipped rule writes the option into the shipped row itself, which is why the
  // count below stays 1.
  ASSERT_TRUE(FHelper.AddCustomAdApp(L"C:\\x\\askme.exe", L"", 1));
  EXPECT_EQ(FHelper.GetAppOption(L"askme.exe", L"", desc), 1);
  EXPECT_EQ(Count("SELECT count(*) AS n FROM blackadapp WHERE exe='askme.exe'"), 1);  // no user's row beside it

  // Removing a shipped rule keeps the row and sets its option back to NULL, which reads as 0 (ask
  // again). A user's rule is deleted outright, as the mine.exe case below shows.
  ASSERT_TRUE(FHelper.RemoveCustomAdApp(L"askme.exe", L""));
  auto rows = Db().Query("SELECT option, user FROM blackadapp WHERE exe='askme.exe'");
  ASSERT_EQ(rows.RowCount(), 1u);  // the shipped rule stays
  EXPECT_TRUE(rows.IsNull(0, L"option"));
  EXPECT_EQ(FHelper.GetAppOption(L"askme.exe", L"", desc), 0);

  // A user's rule goes away.
  ASSERT_TRUE(FHelper.RemoveCustomAdApp(L"mine.exe", L"C:\\mine.exe /x"));
  EXPECT_EQ(Count("SELECT count(*) AS n FROM blackadapp WHERE exe='mine.exe'"), 0);
  EXPECT_EQ(FHelper.GetAppOption(L"mine.exe", L"C:\\mine.exe /x", desc), -1);
}

// Class and caption must match exactly. A NULL winsize matches any size, while a sized row needs
// length and high to equal width and height, so 200x300 misses the 300*200 rule.
TEST_P(RuleDbTest, PopWndOptionMatchesClassCaptionAndSize) {
  struct {
    const wchar_t* cls;
    const wchar_t* title;
    int w, h;
    int32_t option;
  } cases[] = {
      {L"AnySizeWnd", L"Any Size", 1, 1, 1},        // NULL winsize: any size
      {L"AnySizeWnd", L"Any Size", 1920, 1080, 1},
      {L"SizedWnd", L"Sized", 300, 200, 2},
      {L"SizedWnd", L"Sized", 200, 300, -1},
      {L"SizedWnd", L"sized", 300, 200, -1},        // caption compared exactly
      {L"NullOptWnd", L"Null Option", 10, 10, 0},   // NULL option reads 0
      {L"Other", L"Any Size", 1, 1, -1},
  };
  for (const auto& c : cases) {
    TPopWinInfo info;
    info.WinClass = c.cls;
    info.Title = c.title;
    info.width = c.w;
    info.height = c.h;
    EXPECT_EQ(FHelper.GetPopWndOption(info), c.option) << c.cls << L" " << c.w << L"x" << c.h;
  }
}

TEST_P(RuleDbTest, AddCustomPopupWndInsertsUpdatesAndStoresAnswerOverSizeLessMatch) {
  TPopWinInfo info;
  info.WinClass = L"NewWnd";
  info.Title = L"New";
  info.width = 640;
  info.height = 480;
  info.op = 1;
  // The new row gets winsize "width*height" text plus the two numbers and user=1.
  ASSERT_TRUE(FHelper.AddCustomPopupWnd(info));
  auto rows = Db().Query("SELECT * FROM popwindows WHERE class='NewWnd'");
  ASSERT_EQ(rows.RowCount(), 1u);
  EXPECT_EQ(rows.Text(0, L"winsize"), L"640*480");
  EXPECT_EQ(rows.Integer(0, L"length"), 640);
  EXPECT_EQ(rows.Integer(0, L"high"), 480);
  EXPECT_EQ(rows.Integer(0, L"user"), 1);
  info.op = 2;
  // The same class, caption and size update the existing row: the count stays 1 and the look-up
  // gives the new op 2.
  ASSERT_TRUE(FHelper.AddCustomPopupWnd(info));
  EXPECT_EQ(Count("SELECT count(*) AS n FROM popwindows WHERE class='NewWnd'"), 1);
  EXPECT_EQ(FHelper.GetPopWndOption(info), 2);

  // The match comes from a rule without size: the answer gets a row of its own
  // for this size, which wins over the size-less rule for this size only.
  const int64_t before = Count("SELECT count(*) AS n FROM popwindows");
  TPopWinInfo any{false, L"Any Size", L"AnySizeWnd", 800, 600, 2};
  ASSERT_TRUE(FHelper.AddCustomPopupWnd(any));
  EXPECT_EQ(Count("SELECT count(*) AS n FROM popwindows"), before + 1);
  EXPECT_EQ(Count("SELECT count(*) AS n FROM popwindows WHERE class='AnySizeWnd' AND winsize IS NULL AND option=1"), 1);
  EXPECT_EQ(FHelper.GetPopWndOption(any), 2);
  // A size without its own row still falls through to the size-less rule's option 1.
  EXPECT_EQ(FHelper.GetPopWndOption(TPopWinInfo{false, L"Any Size", L"AnySizeWnd", 1920, 1080, 0}), 1);

  // Removing takes exactly that class, caption and size: the size-less rule answers again.
  ASSERT_TRUE(FHelper.RemoveCustomPopupWnd(info));
  EXPECT_EQ(FHelper.GetPopWndOption(info), -1);
  ASSERT_TRUE(FHelper.RemoveCustomPopupWnd(any));
  EXPECT_EQ(FHelper.GetPopWndOption(any), 1);
  EXPECT_EQ(Count("SELECT count(*) AS n FROM popwindows"), before - 1);
}

TEST_P(RuleDbTest, QuotesRoundTripWithoutTouchingOtherRows) {
  // Names with single quotes, double quotes and statement fragments must be stored and matched as
  // literal text. If any were not, the row counts at the end or the always.exe look-up would
  // change.
  const std::wstring names[] = {L"it's", L"say \"hi\"", L"x' or '1'='1", L"x\" or \"1\"=\"1", L"'; delete from popwindows; --"};
  const int64_t appRows = Count("SELECT count(*) AS n FROM blackadapp");
  const int64_t winRows = Count("SELECT count(*) AS n FROM popwindows");
  for (const auto& name : names) {
    // The title and the class both carry the name, so each quote kind reaches both columns.
    TPopWinInfo info{false, name, L"Cls " + name, 100, 50, 1};
    ASSERT_TRUE(FHelper.AddCustomPopupWnd(info));
    EXPECT_EQ(FHelper.GetPopWndOption(info), 1) << name;
    ASSERT_TRUE(FHelper.AddCustomAdApp(L"C:\\Q\\" + name + L".exe", L"run " + name, 2));
    std::wstring desc;
    EXPECT_EQ(FHelper.GetAppOption(name + L".exe", L"run " + name, desc), 2) << name;
  }
  TPopWinList list;
  ASSERT_TRUE(FHelper.GetPopWinList(list));
  for (const auto& name : names)
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [&](const auto& w) { return w->Title == name; }), 1) << name;

  for (const auto& name : names) {
    ASSERT_TRUE(FHelper.RemoveCustomPopupWnd(TPopWinInfo{false, name, L"Cls " + name, 100, 50, 0}));
    // The stored exe is the lower-cased file name, while the command line is stored as given. That
    // is why only the name is passed through LowerCase.
    ASSERT_TRUE(FHelper.RemoveCustomAdApp(LowerCase(name) + L".exe", L"run " + name));
  }
  EXPECT_EQ(Count("SELECT count(*) AS n FROM blackadapp"), appRows);
  EXPECT_EQ(Count("SELECT count(*) AS n FROM popwindows"), winRows);
  std::wstring desc;
  EXPECT_EQ(FHelper.GetAppOption(L"always.exe", L"", desc), 1);
}

// Protection start watches the names of the rule copy: after writes that add,
// replace and remove rows of a key, they are every program rule of the file
// once, with its user flag, as a full read of the file gives them.
TEST_P(RuleDbTest, RuleCopyNamesAreTheFilesProgramRulesAfterWrites) {
  // LoadRuleOptions fills the holder's rule copy. The writes after it add two keys, rewrite a
  // shipped key and remove two keys, and the copy must follow all of them.
  ASSERT_TRUE(FHelper.LoadRuleOptions());
  ASSERT_TRUE(FHelper.AddCustomAdApp(L"C:\\Apps\\new.exe", L"", 1));      // a key of its own
  ASSERT_TRUE(FHelper.AddCustomAdApp(L"C:\\Apps\\广告.exe", L"/x", 2));    // another, outside ASCII
  ASSERT_TRUE(FHelper.AddCustomAdApp(L"C:\\Apps\\always.exe", L"", 2));   // rows of a key read again
  ASSERT_TRUE(FHelper.RemoveCustomAdApp(L"mine.exe", L"C:\\mine.exe /x"));  // a key gone
  ASSERT_TRUE(FHelper.RemoveCustomAdApp(L"广告.exe", L"/x"));
  using TNames = std::multiset<std::pair<std::string, bool>>;
  // Multisets of (name, user flag) ignore order but keep counts, so a duplicated or stale entry in
  // the copy makes them differ.
  TNames fromCopy, fromFile;
  const TRuleOptionCache::TAppNames names = Db().RuleOptions().AppNames();
  for (size_t i = 0; i < names.size(); ++i) fromCopy.emplace(names[i], names.User[i]);
  TAdAppList apps;
  FHelper.GetAdAppList(apps);
  for (const TAdAppRule rule : apps) fromFile.emplace(rule.exeName, rule.user);
  EXPECT_EQ(fromCopy, fromFile);
  // new.exe appears once and as a user's rule. The removed mine.exe must be gone, not left
  // flagged.
  EXPECT_EQ(fromCopy.count({"new.exe", true}), 1u);
  EXPECT_EQ(fromCopy.count({"mine.exe", true}), 0u);
}

TEST_P(RuleDbTest, ListsCarryEveryColumn) {
  // A rule of a user with texts outside ASCII, after the fixture's rows.
  ASSERT_TRUE(FHelper.AddCustomAdApp(L"C:\\程序\\广告.exe", L"运行 /x", 1));
  TAdAppList apps;
  TAdAppInfo kept;
  kept.exeName = L"kept.exe";
  kept.express = L"k";
  // GetAdAppList appends to the list. The expected 8 entries are the kept entry, the six fixture
  // rows in table order, and the rule added above.
  apps.push_back(kept);  // appends, keeps what is there
  FHelper.GetAdAppList(apps);
  ASSERT_EQ(apps.size(), 8u);
  // Every text of every row, NULL and empty ones between the others included.
  struct TTexts {
    const wchar_t *Exe, *Title, *Desc, *Params, *Folder, *Express;
  };
  // NULL columns read as empty strings. The added rule has an empty title because AddCustomAdApp
  // writes none.
  const TTexts expected[] = {
      {L"kept.exe", L"", L"", L"", L"", L"k"},
      {L"nullopt.exe", L"Null Option", L"d1", L"", L"", L"x"},
      {L"always.exe", L"Always", L"d2", L"", L"", L""},
      {L"phrases.exe", L"Phrases", L"", L"-a;-b;", L"", L""},
      {L"whole.exe", L"Whole", L"", L"--popup", L"", L""},
      {L"askme.exe", L"Ask Me", L"", L"", L"", L""},
      {L"mine.exe", L"Mine", L"", L"C:\\mine.exe /x", L"C:\\Apps", L""},
      {L"广告.exe", L"", L"", L"运行 /x", L"C:\\程序", L""},
  };
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const TAdAppInfo rule = apps[i].Info();
    EXPECT_EQ(rule.exeName, expected[i].Exe);
    EXPECT_EQ(rule.Title, expected[i].Title);
    EXPECT_EQ(rule.Desc, expected[i].Desc);
    EXPECT_EQ(rule.params, expected[i].Params);
    EXPECT_EQ(rule.folder, expected[i].Folder);
    EXPECT_EQ(rule.express, expected[i].Express);
  }
  const TAdAppInfo last = apps[7].Info();
  EXPECT_EQ(last.exeName, L"广告.exe");
  EXPECT_EQ(last.params, L"运行 /x");
  EXPECT_TRUE(last.user);
  EXPECT_EQ(last.block, 1);

  // apps[1] is nullopt.exe: its NULL option reads as block 0, and its '1' texts in removedir and
  // del read as true.
  const TAdAppRule first = apps[1];
  EXPECT_EQ(first.block, 0);
  EXPECT_TRUE(first.RemoveDir);
  EXPECT_TRUE(first.CanDel);
  EXPECT_FALSE(first.user);
  // apps[6] is mine.exe: a user's rule with option 2, whose '0' in removedir reads as false.
  const TAdAppRule mine = apps[6];
  EXPECT_TRUE(mine.user);
  EXPECT_EQ(mine.block, 2);
  EXPECT_FALSE(mine.RemoveDir);

  TPopWinList wins;
  wins.push_back(std::make_unique<TPopWinInfo>());  // appends, keeps what is there
  // The one pre-existing entry plus three fixture windows make 4. Index 2 is SizedWnd, and index 3
  // is NullOptWnd, whose NULL option reads 0.
  ASSERT_TRUE(FHelper.GetPopWinList(wins));
  ASSERT_EQ(wins.size(), 4u);
  EXPECT_EQ(wins[2]->WinClass, L"SizedWnd");
  EXPECT_EQ(wins[2]->Title, L"Sized");
  EXPECT_EQ(wins[2]->width, 300);
  EXPECT_EQ(wins[2]->height, 200);
  EXPECT_EQ(wins[2]->op, 2);
  EXPECT_EQ(wins[3]->op, 0);
}

TEST_P(RuleDbTest, StartLoadsFillBrowsersServicesAndShortcutTargets) {
  // The environment strings must exist before icon targets are read, since the first target holds
  // %appdata%.
  CreateEnvironmentStrings();
  FHelper.LoadAdIcons();
  // Browser names compare without case, so CHROME.EXE does not add a second entry and Contains
  // finds "Chrome.exe".
  ASSERT_EQ(FHelper.Browsers().Count(), 2u);  // CHROME.EXE is a duplicate
  EXPECT_EQ(FHelper.Browsers().Value(L"firefox.exe"), L"Firefox");
  EXPECT_TRUE(FHelper.Browsers().Contains(L"Chrome.exe"));

  ASSERT_EQ(FHelper.AdServices().size(), 2u);
  EXPECT_EQ(FHelper.AdServices()[0].ServiceName, L"AdSvc");
  EXPECT_EQ(FHelper.AdServices()[0].ServiceDesc, L"Ad service");
  EXPECT_TRUE(FHelper.AdServices()[0].RemoveDir);
  EXPECT_FALSE(FHelper.AdServices()[1].RemoveDir);
  EXPECT_TRUE(FHelper.AdServices()[1].FileName.empty());

  wchar_t appdata[MAX_PATH];
  ASSERT_GT(GetEnvironmentVariableW(L"APPDATA", appdata, MAX_PATH), 0u);
  ASSERT_EQ(FHelper.AdIconList().size(), 2u);
  // Targets come back with the variable expanded and lower-cased. Arguments are lower-cased too
  // (--GO becomes --go), and a NULL argument reads as empty.
  EXPECT_EQ(FHelper.AdIconList()[0].exeName, LowerCase(std::wstring(appdata) + L"\\Ads\\Run.exe"));
  EXPECT_EQ(FHelper.AdIconList()[0].params, L"--go");
  EXPECT_EQ(FHelper.AdIconList()[1].exeName, L"c:\\x\\y.exe");
  EXPECT_TRUE(FHelper.AdIconList()[1].desc.empty());

  // A second load replaces rather than appends.
  FHelper.LoadAdServices();
  // Calling the load again still gives 2 services, because it replaces the list rather than
  // appending to it.
  EXPECT_EQ(FHelper.AdServices().size(), 2u);
}

TEST_P(RuleDbTest, ImportFilesAreCopiedAndDeleted) {
  const std::wstring apps = FDir / L"cusadapp.ini";
  const std::wstring wins = FDir / L"cuspopwnd.ini";
  // Each section is one rule. filename is reduced to its lower-case file name, and block becomes
  // the option. [3] names the shipped askme.exe, whose own row takes the decision.
  ASSERT_TRUE(WriteUtf16Ini(apps,
                            L"[1]\r\nfilename=C:\\Ads\\Banner's.exe\r\nparams=banner /show\r\nblock=1\r\n"
                            L"[2]\r\nfilename=C:\\Tools\\Good.exe\r\nblock=2\r\n"
                            L"[3]\r\nfilename=C:\\x\\askme.exe\r\nblock=2\r\n"));
  // Sections [b] (width 0) and [c] (no width) are skipped, which the count of 0 at the end checks.
  ASSERT_TRUE(WriteUtf16Ini(wins,
                            L"[a]\r\nclsname=ImpWnd\r\ntitle=Imported \u00e9\r\nwidth=500\r\nheight=300\r\nop=1\r\n"
                            L"[b]\r\nclsname=ZeroWnd\r\ntitle=Zero\r\nwidth=0\r\nheight=300\r\nop=1\r\n"
                            L"[c]\r\nclsname=NoWidthWnd\r\ntitle=No Width\r\nop=1\r\n"));
  EXPECT_TRUE(FHelper.LoadCustomAdApp(apps));
  EXPECT_TRUE(FHelper.LoadCustomPopWnd(wins));
  // Both import files are deleted once their rules are stored.
  EXPECT_FALSE(FileExistsEx(apps));
  EXPECT_FALSE(FileExistsEx(wins));

  std::wstring desc;
  EXPECT_EQ(FHelper.GetAppOption(L"banner's.exe", L"banner /show", desc), 1);
  EXPECT_EQ(FHelper.GetAppOption(L"good.exe", L"", desc), 2);
  EXPECT_EQ(FHelper.GetAppOption(L"askme.exe", L"", desc), 2);  // shipped rule took the decision
  EXPECT_EQ(FHelper.GetPopWndOption(TPopWinInfo{false, L"Imported \u00e9", L"ImpWnd", 500, 300, 0}), 1);
  EXPECT_EQ(Count("SELECT count(*) AS n FROM popwindows WHERE class IN ('ZeroWnd', 'NoWidthWnd')"), 0);
}

TEST_P(RuleDbTest, SameDatabaseNameOpensOnce) {
  // OpenCount only rises when the holder really opens a file. Setting the name it already has,
  // then reading through the helper, must leave it unchanged.
  const int opened = Db().OpenCount();
  Db().SetDatabaseName(FPath);
  Db().SetDatabaseName(FPath);
  TAdAppList apps;
  FHelper.GetAdAppList(apps);
  std::wstring desc;
  FHelper.GetAppOption(L"always.exe", L"", desc);
  EXPECT_EQ(Db().OpenCount(), opened);
  // The name compares with case, so this path opens again even where it names the same file.
  Db().SetDatabaseName(FDir / L"DOVOZOZA.DO");  // another name (case counts) opens again
  EXPECT_EQ(Db().OpenCount(), opened + 1);
}

TEST_P(RuleDbTest, RegistryLookUpsCompareAsStated) {
  const int opened = Db().OpenCount();
  // The clsid matches without case: the lower-case query finds the upper-case row.
  TNamespaceItem item = DbNameSpaceInfo(L"{aaaa0000-0000-0000-0000-00000000aaaa}");
  EXPECT_EQ(item.Title, L"Ad Icon");
  EXPECT_EQ(item.Desc, L"Opens ads");
  EXPECT_TRUE(DbNameSpaceInfo(L"{CCCC0000-0000-0000-0000-00000000CCCC}").Title.empty());

  EXPECT_EQ(DbIconHandlerInfo(L"AdOverlay"), L"Ad badges");
  EXPECT_EQ(DbIconHandlerInfo(L"It's \"quoted\""), L"quoted");
  EXPECT_TRUE(DbIconHandlerInfo(L"Other").empty());

  EXPECT_TRUE(DbRecordExists(L"whitenamespace", L"clsid", L"{BBBB0000-0000-0000-0000-00000000BBBB}", false));
  EXPECT_FALSE(DbRecordExists(L"whitenamespace", L"clsid", L"{\" or \"1\"=\"1}", true));
  EXPECT_TRUE(DbRecordExists(L"blackiconhandler", L"regstr", L"AdOverlay", false));
  // Only the fixed pairs: a name from anywhere else never reaches the statement.
  EXPECT_THROW(DbRecordExists(L"blackadapp", L"exe", L"x", false), EDatabaseError);
  EXPECT_THROW(DbRecordExists(L"whitenamespace", L"clsid=clsid or 1", L"x", false), EDatabaseError);
  EXPECT_EQ(Db().OpenCount(), opened) << "look-ups use the open database";

  // Without a database the defaults answer.
  Db().SetDatabaseName(FDir / L"missing.do");
  EXPECT_TRUE(DbRecordExists(L"whitenamespace", L"clsid", L"x", true));
  EXPECT_FALSE(DbRecordExists(L"blackiconhandler", L"regstr", L"x", false));
  EXPECT_TRUE(DbNameSpaceInfo(L"{aaaa0000-0000-0000-0000-00000000aaaa}").Title.empty());
  EXPECT_TRUE(DbIconHandlerInfo(L"AdOverlay").empty());
}

// Several threads deciding about the same program and window at once leave
// exactly one rule each: look-up and insert run under the one lock.
TEST_P(RuleDbTest, ConcurrentEditsLeaveOneRuleEach) {
  // Four threads each make 25 passes, alternating options 1 and 2 on the same program and window.
  // Exactly one row per key at the end shows each look-up and insert ran as one step under the
  // lock.
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        std::wstring desc;
        if (!FHelper.AddCustomAdApp(L"C:\\race.exe", L"", 1 + (i + t) % 2)) ++failures;
        FHelper.GetAppOption(L"race.exe", L"", desc);
        try {
          // AddCustomPopupWnd reports a database failure by throwing EDatabaseError, which is
          // counted as a failure like a false from AddCustomAdApp.
          FHelper.AddCustomPopupWnd(TPopWinInfo{false, L"Race", L"RaceWnd", 10, 10, 1});
        } catch (const EDatabaseError&) {
          ++failures;
        }
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(Count("SELECT count(*) AS n FROM blackadapp WHERE exe='race.exe'"), 1);
  EXPECT_EQ(Count("SELECT count(*) AS n FROM popwindows WHERE class='RaceWnd'"), 1);
}

// Another program reads the file while we use the rules, and sees the rules we write.
TEST(RuleDbSharingTest, OtherProgramsReadWhileRulesAreInUse) {
  TTempDir dir;
  TMemIniFile config;
  const std::wstring path = dir / L"Dovozoza.do";
  // An empty key makes the file plain, so the raw sqlite3 connection below can open it without
  // one.
  MakeRuleDb(path, "", FixtureRows);
  Db().SetKey("");
  TAdFixHelper helper(&config, nullptr);
  ASSERT_TRUE(helper.LoadConfig(path));
  std::wstring desc;
  ASSERT_EQ(helper.GetAppOption(L"always.exe", L"", desc), 1);

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(Narrow(path).c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // The lambda returns -1 when the statement cannot be prepared or yields no row, so a failure
  // shows up as a wrong count. The statement is finalized in every case.
  auto otherCount = [other](const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    int n = -1;
    if (sqlite3_prepare_v2(other, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
      n = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    return n;
  };
  EXPECT_EQ(otherCount("SELECT count(*) FROM blackadapp"), 6);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(helper.AddCustomAdApp(L"C:\\shared" + std::to_wstring(i) + L".exe", L"", 1));
    ASSERT_EQ(helper.GetAppOption(L"always.exe", L"", desc), 1);
    // The six fixture rows plus one per loop give 7, 8 and 9. Each count proves the helper's write
    // was committed while the helper kept using the file.
    EXPECT_EQ(otherCount("SELECT count(*) FROM blackadapp"), 7 + i);
  }
  sqlite3_close_v2(other);
  // No rollback journal may remain beside the file once the other connection is closed.
  EXPECT_FALSE(FileExistsEx(path + L"-journal"));  // every write finished normally
  Db().SetDatabaseName(L"");
}

// Another program holds the write lock (an update replacing rules, say): the
// user's imported decisions cannot be stored now, so their file must stay.
TEST(RuleDbSharingTest, ImportFileStaysUntilItsRulesAreStored) {
  TTempDir dir;
  TMemIniFile config;
  const std::wstring path = dir / L"Dovozoza.do";
  const std::wstring imports = dir / L"cusadapp.ini";
  MakeRuleDb(path, "", FixtureRows);
  ASSERT_TRUE(WriteUtf16Ini(imports, L"[1]\r\nfilename=C:\\Ads\\late.exe\r\nblock=1\r\n"));
  Db().SetKey("");
  TAdFixHelper helper(&config, nullptr);
  ASSERT_TRUE(helper.LoadConfig(path));

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(Narrow(path).c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once, and holds it until the ROLLBACK below.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  // LoadCustomAdApp returns true here even though nothing could be stored. Only the file still
  // existing and the -1 look-up show that the rules are pending.
  EXPECT_TRUE(helper.LoadCustomAdApp(imports));
  EXPECT_TRUE(FileExistsEx(imports));
  std::wstring desc;
  EXPECT_EQ(helper.GetAppOption(L"late.exe", L"", desc), -1);

  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close_v2(other);
  // With the lock released, the same call stores the rule and deletes the file.
  EXPECT_TRUE(helper.LoadCustomAdApp(imports));  // the next start imports it
  EXPECT_FALSE(FileExistsEx(imports));
  EXPECT_EQ(helper.GetAppOption(L"late.exe", L"", desc), 1);
  Db().SetDatabaseName(L"");
}

// ---- Files that cannot be read ----

struct TBadFile {
  const char* name;
  // A corrupt file is overwritten with bytes; otherwise a valid file encrypted with TestKey is
  // opened with another key.
  bool corrupt;  // else: encrypted with another key
};

class RuleDbFailureTest : public ::testing::TestWithParam<TBadFile> {
protected:
  void TearDown() override { Db().SetDatabaseName(L""); }
  TTempDir FDir;
  TMemIniFile FConfig;
};

INSTANTIATE_TEST_SUITE_P(Files, RuleDbFailureTest,
                         ::testing::Values(TBadFile{"WrongKey", false}, TBadFile{"Corrupt", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(RuleDbFailureTest, LoadRaisesLibraryMessageAndLookUpsFindNothing) {
  const std::wstring path = FDir / L"Dovozoza.do";
  MakeRuleDb(path, TestKey, FixtureRows);
  if (GetParam().corrupt) {
    // 8192 bytes of a fixed pattern replace the whole file, so its start is not a database header.
    std::string junk(8192, '\0');
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>(i * 7 + 3);
    ASSERT_TRUE(WriteFileBytes(path, junk.data(), junk.size()));
  }
  Db().SetKey("not-the-key");

  TAdFixHelper helper(&FConfig, nullptr);
  try {
    // Both kinds of file make LoadConfig throw EDatabaseError with SQLITE_NOTADB and the library's
    // own message text.
    helper.LoadConfig(path);
    FAIL() << "no error raised";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Code, SQLITE_NOTADB);
    EXPECT_STREQ(e.what(), "file is not a database");
  }
  // The caller goes on: empty lists, no rule for any program.
  EXPECT_EQ(helper.Browsers().Count(), 0u);
  EXPECT_TRUE(helper.AdServices().empty());
  EXPECT_TRUE(helper.AdIconList().empty());
  std::wstring desc;
  // After the failed load, look-ups find nothing and AddCustomAdApp reports false instead of
  // throwing.
  EXPECT_EQ(helper.GetAppOption(L"always.exe", L"", desc), -1);
  EXPECT_FALSE(helper.AddCustomAdApp(L"always.exe", L"", 1));
  // These raise the database's error to their caller, which decides.
  TAdAppList apps;
  // GetAdAppList throws and leaves the list it was given empty.
  EXPECT_THROW(helper.GetAdAppList(apps), EDatabaseError);
  EXPECT_TRUE(apps.empty());
  EXPECT_THROW(helper.GetPopWndOption(TPopWinInfo{false, L"Any Size", L"AnySizeWnd", 1, 1, 0}), EDatabaseError);
}

// Rows of one key read in one load among many others: the first row in table
// order answers for a program, and for a window the row of its size or else
// the first row for any size.
TEST(RuleDbOrderTest, RowsOfOneKeyAnswerInTableOrder) {
  TTempDir dir;
  const std::wstring path = dir / L"Dovozoza.do";
  // The recursive CTE counts i from 0 to 299, making 300 filler programs and 300 filler windows.
  // filler1.exe gets a second row later on, and TwiceWnd mixes sized and size-less rows.
  MakeRuleDb(path, "", R"SQL(
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 299)
  INSERT INTO blackadapp(exe, title, option, user) SELECT 'filler' || i || '.exe', 'Filler', 2, 0 FROM n;
INSERT INTO blackadapp(exe, title, cmdline, option, user) VALUES
  ('twice.exe', 'First', '', 1, 0), ('filler1.exe', 'Filler again', '', 0, 0), ('twice.exe', 'Second', '', 2, 0);
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 299)
  INSERT INTO popwindows(class, wintitle, winsize, length, high, option, user)
  SELECT 'FillerWnd' || i, 'Filler', NULL, 0, 0, 2, 0 FROM n;
INSERT INTO popwindows(class, wintitle, winsize, length, high, option, user) VALUES
  ('TwiceWnd', 'Twice', '5*5', 5, 5, 2, 0), ('TwiceWnd', 'Twice', NULL, 0, 0, 1, 0),
  ('TwiceWnd', 'Twice', NULL, 0, 0, 0, 0), ('TwiceWnd', 'Twice', '6*6', 6, 6, 0, 0);
)SQL");
  Db().SetKey("");
  TMemIniFile config;
  TAdFixHelper helper(&config, nullptr);
  ASSERT_TRUE(helper.LoadConfig(path));
  struct {
    const wchar_t* image;
    int32_t option;
    const wchar_t* desc;
  } apps[] = {{L"twice.exe", 1, L"First"}, {L"filler1.exe", 2, L"Filler"}, {L"filler299.exe", 2, L"Filler"},
              {L"filler300.exe", -1, L"unchanged"}};
  for (const auto& c : apps) {
    std::wstring desc = L"unchanged";
    EXPECT_EQ(helper.GetAppOption(c.image, L"", desc), c.option) << c.image;
    EXPECT_EQ(desc, c.desc) << c.image;
  }
  struct {
    const wchar_t* cls;
    int size;
    int32_t option;
  } windows[] = {{L"TwiceWnd", 5, 2}, {L"TwiceWnd", 6, 0}, {L"TwiceWnd", 7, 1}, {L"FillerWnd17", 1, 2}};
  for (const auto& c : windows) {
    TPopWinInfo info;
    info.WinClass = c.cls;
    info.Title = c.cls == std::wstring(L"TwiceWnd") ? L"Twice" : L"Filler";
    info.width = info.height = c.size;
    EXPECT_EQ(helper.GetPopWndOption(info), c.option) << c.cls << L" " << c.size;
  }
  Db().SetDatabaseName(L"");
}

// A missing file is not an error: LoadConfig does not throw, and every look-up, edit and list
// behaves as if there were no rules.
TEST(RuleDbMissingTest, MissingFileIsNoErrorAndNoRule) {
  TTempDir dir;
  TMemIniFile config;
  const std::wstring path = dir / L"Dovozoza.do";
  const std::wstring imports = dir / L"cusadapp.ini";
  ASSERT_TRUE(WriteUtf16Ini(imports, L"[1]\r\nfilename=C:\\a.exe\r\nblock=1\r\n"));
  Db().SetKey(TestKey);
  TAdFixHelper helper(&config, nullptr);
  EXPECT_NO_THROW(helper.LoadConfig(path));
  EXPECT_EQ(helper.Browsers().Count(), 0u);
  EXPECT_TRUE(helper.AdServices().empty());
  EXPECT_TRUE(helper.AdIconList().empty());
  std::wstring desc = L"unchanged";
  EXPECT_EQ(helper.GetAppOption(L"a.exe", L"", desc), -1);
  EXPECT_EQ(desc, L"unchanged");
  TPopWinInfo info{false, L"T", L"C", 1, 1, 1};
  EXPECT_EQ(helper.GetPopWndOption(info), -1);
  EXPECT_FALSE(helper.AddCustomAdApp(L"a.exe", L"", 1));
  EXPECT_FALSE(helper.AddCustomPopupWnd(info));
  EXPECT_FALSE(helper.RemoveCustomAdApp(L"a.exe", L""));
  EXPECT_FALSE(helper.RemoveCustomPopupWnd(info));
  TAdAppList apps;
  helper.GetAdAppList(apps);
  EXPECT_TRUE(apps.empty());
  TPopWinList wins;
  // GetPopWinList still reports success with an empty list, while the edits above report false.
  EXPECT_TRUE(helper.GetPopWinList(wins));
  EXPECT_TRUE(wins.empty());
  EXPECT_TRUE(helper.LoadCustomAdApp(imports));
  // LoadCustomAdApp returns true but keeps the file, and no database is created at path.
  EXPECT_TRUE(FileExistsEx(imports));  // kept for a start that has the database
  EXPECT_FALSE(FileExistsEx(path));    // and no empty database was made
  Db().SetDatabaseName(L"");
}

// ---- The key setting and the shipped file ----

TEST(RuleDbKeyTest, KeyComesFromTheSettingElseTheDefault) {
  TTempDir dir;
  // With no file the key is DefaultDatabaseKey. Key in [Database] replaces it, and an empty value
  // falls back to the default.
  EXPECT_EQ(DatabaseKeyFrom(dir / L"Tidewell.ini"), DefaultDatabaseKey);
  ASSERT_TRUE(WriteUtf16Ini(dir / L"Tidewell.ini", L"[Database]\r\nKey=Other Key\r\n"));
  EXPECT_EQ(DatabaseKeyFrom(dir / L"Tidewell.ini"), "Other Key");
  ASSERT_TRUE(WriteUtf16Ini(dir / L"Empty.ini", L"[Database]\r\nKey=\r\n"));
  EXPECT_EQ(DatabaseKeyFrom(dir / L"Empty.ini"), DefaultDatabaseKey);
  EXPECT_EQ(DatabaseKey(), DefaultDatabaseKey);  // no Tidewell.ini beside the test program
}

TEST(ShippedDatabaseTest, OpensWithDefaultKeyAndHoldsEveryTableAndColumn) {
  const std::wstring path = HostPath(TW_SHIPPED_DATABASE);
  ASSERT_TRUE(FileExistsEx(path));
  Db().SetDatabaseName(L"");
  // The holder is closed before the key is set, so the key is in place when the file opens, as in
  // MakeRuleDb.
  Db().SetKey(DatabaseKey());
  Db().SetDatabaseName(path);
  const std::vector<std::pair<std::string, std::vector<std::wstring>>> tables = {
      {"blackadapp", {L"exe", L"title", L"desc", L"cmdline", L"removedir", L"del", L"folder", L"express", L"option", L"user"}},
      {"popwindows", {L"class", L"wintitle", L"winsize", L"length", L"high", L"option", L"user"}},
      {"browsers", {L"exe", L"title"}},
      {"blackservice", {L"name", L"desc", L"removedir"}},
      {"blackicon", {L"traget", L"argument"}},
      {"blacknamespace", {L"clsid", L"title", L"desc"}},
      {"whitenamespace", {L"clsid"}},
      {"blackiconhandler", {L"regstr", L"info"}},
  };
  for (const auto& [table, columns] : tables) {
    auto info = Db().Query("PRAGMA table_info(" + table + ")");
    std::vector<std::wstring> have;
    for (size_t i = 0; i < info.RowCount(); ++i) have.push_back(info.Text(i, L"name"));
    for (const auto& column : columns)
      EXPECT_NE(std::find(have.begin(), have.end(), column), have.end()) << table << "." << Narrow(column);
    EXPECT_GT(Count("SELECT count(*) AS n FROM " + table), 0) << table;
  }
  // Both named indexes must exist in sqlite_master, found through a bound ? parameter.
  for (const char* index : {"blackadapp_exe", "popwindows_class_wintitle"})
    EXPECT_EQ(Count("SELECT count(*) AS n FROM sqlite_master WHERE type='index' AND name=?",
                    {std::wstring(index, index + strlen(index))}),
              1)
        << index;
  // Windows' own and well-known products' namespace entries are white-listed.
  EXPECT_TRUE(DbRecordExists(L"whitenamespace", L"clsid", L"{018d5c66-4533-4307-9b53-224de2ed1fe6}", false));
  EXPECT_TRUE(DbRecordExists(L"whitenamespace", L"clsid", L"{20D04FE0-3AEA-1069-A2D8-08002B30309D}", false));

  // Without the key the file is unreadable.
  Db().SetDatabaseName(L"");
  // Without a key the encrypted file must fail on its first query with SQLITE_NOTADB.
  Db().SetKey("");
  Db().SetDatabaseName(path);
  try {
    Db().Query("SELECT count(*) FROM blackadapp");
    ADD_FAILURE() << "opened without the key";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Code, SQLITE_NOTADB);
  }
  Db().SetDatabaseName(L"");
}

}  // namespace

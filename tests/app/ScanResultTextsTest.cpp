// What the main window says about a scan: the information strip in every
// state, the row texts and treatments by kind, what Ignore excludes and how a
// location opens.

#include <gtest/gtest.h>

#include "app/ScanResultTexts.h"
#include "tests/app/IniFiles.h"
#include "tests/support/TestSupport.h"

namespace {

// Concatenates the runs' texts so a line can be compared as one string, without the bold and
// colour each run carries.
std::wstring Joined(const TTextLine& line) {
  std::wstring text;
  for (const TTextRun& run : line) text += run.Text;
  return text;
}

TEST(InfoStrip, EveryStateWithTheBuiltInTexts) {
  TLanguage builtIn;  // no language file: the defaults
  struct TCase {
    const char* what;
    TBtnStatus status;
    int rows, adCount;
    TBlockCounters counters;
    std::wstring title, text;
    COLORREF titleColor;
  };
  // InfoStripContent below takes the status, the result row count, the ad count, the block
  // counters and the current path. Scanning and fixing show that path as their text. After a scan,
  // the title colour is Found when rows remain and Clean when none do.
  const TCase cases[] = {
      {"welcome", bsNone, 0, 0, {}, L"欢迎使用Tidewell。",
       L"本程序能帮助您找到并删除各种广告图标以及常见的弹窗广告程序。", ResultColors::Text},
      {"welcome with blocks", bsNone, 0, 0, {3, 0, 5}, L"欢迎使用Tidewell。", L"程序累计帮助您拦截 - 广告图标:3 广告程序:5 ",
       ResultColors::Text},
      {"scanning", bsScanning, 0, 0, {}, L"正在扫描,请稍候..", L"C:\\now.exe", ResultColors::Text},
      {"found", BsScanned, 4, 0, {}, L"扫描结束。 共找到4个广告程序或图标。",
       L"请仔细检查是否包含您自己创建的或者您许可创建的图标。确认后点击\"修复\"按钮进行修复。", ResultColors::Found},
      {"nothing found", BsScanned, 0, 0, {}, L"扫描结束。 祝贺您！未发现广告程序或图标。",
       L"如果您确认您的电脑里存在广告程序或图标，而程序并未发现，请提交给我们。", ResultColors::Clean},
      {"fixing", Bsfixing, 3, 3, {}, L"正在修复,请稍候..", L"C:\\now.exe", ResultColors::Text},
      {"fixed some", BsFixed, 2, 5, {}, L"修复已经完成！", L"此次共有3个广告图标/程序被删除/修复。", ResultColors::Clean},
      {"fixed none", BsFixed, 5, 5, {}, L"修复已经完成！", L"", ResultColors::Clean},
  };
  // A zero counter is left out of the block line: {3, 0, 5} names only the first and third
  // counters.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Fixed with 2 rows left of 5 ads reports 5 - 2 = 3 removed; with 5 of 5 left, the text is
    // empty.
    const TInfoStripContent strip = InfoStripContent(c.status, c.rows, c.adCount, c.counters, L"C:\\now.exe", builtIn);
    EXPECT_EQ(Joined(strip.Title), c.title);
    EXPECT_EQ(Joined(strip.Text), c.text);
    // Asserted first so that the Title[0] reads below never index an empty line.
    ASSERT_FALSE(strip.Title.empty());
    EXPECT_TRUE(strip.Title[0].Bold);
    EXPECT_EQ(strip.Title[0].Color, c.titleColor);
  }
  // The block numbers are bold orange, their labels regular.
  const TInfoStripContent blocks = InfoStripContent(bsNone, 0, 0, {0, 2, 0}, L"", builtIn);
  // A prefix run, then the label and number runs of the one non-zero counter: three runs in all.
  ASSERT_EQ(blocks.Text.size(), 3u);
  EXPECT_EQ(blocks.Text[1], (TTextRun{L"弹窗广告:", false, ResultColors::Text}));
  EXPECT_EQ(blocks.Text[2], (TTextRun{L"2 ", true, ResultColors::Number}));
}

// The strip after Undo: its counts come from the restore's outcomes, and an
// item put beside its taken place or not put back is told in its own colour.
TEST(InfoStrip, UndoCountsEachOutcomeOnce) {
  TLanguage builtIn;
  using R = TRestoreResult;
  // Builds restore results that differ only in their outcome.
  const auto results = [](std::initializer_list<R::TOutcome> outcomes) {
    std::vector<R> list;
    for (const R::TOutcome o : outcomes) list.push_back(R{0, L"C:\\x", o, L""});
    return list;
  };
  struct TCase {
    const char* what;
    std::vector<R> results;
    int restored, beside, failed;
    std::wstring text;
    COLORREF titleColor;
  };
  const TCase cases[] = {
      {"all back", results({R::roRestored, R::roRestored, R::roRestored}), 3, 0, 0, L"已恢复3个项目。",
       ResultColors::Clean},
      {"one beside", results({R::roRestored, R::roRestoredBeside}), 2, 1, 0,
       L"已恢复2个项目。 其中1个项目的原位置已被占用，已恢复在其旁边。", ResultColors::Clean},
      {"already back and never removed count in none", results({R::roAlreadyRestored, R::roNotRemoved}), 0, 0, 0,
       L"已恢复0个项目。", ResultColors::Clean},
      {"one failed", results({R::roRestored, R::roFailed}), 1, 0, 1,
       L"已恢复1个项目。 1个项目无法恢复。", ResultColors::Found},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Restored counts both put-back outcomes, so one roRestored plus one roRestoredBeside gives 2,
    // with Beside 1. Already-restored and not-removed items count nowhere, and any failure turns
    // the title to the Found colour.
    const TUndoState undo = UndoOutcome(c.results);
    EXPECT_EQ(undo.Phase, TUndoState::Done);
    EXPECT_EQ(undo.Restored, c.restored);
    EXPECT_EQ(undo.Beside, c.beside);
    EXPECT_EQ(undo.Failed, c.failed);
    const TInfoStripContent strip = UndoStripContent(undo, builtIn);
    EXPECT_EQ(Joined(strip.Title), L"修复已撤销。");
    ASSERT_FALSE(strip.Title.empty());
    EXPECT_EQ(strip.Title[0].Color, c.titleColor);
    EXPECT_EQ(Joined(strip.Text), c.text);
  }
  // A state still Running gives the progress title and no text.
  TUndoState running;
  running.Phase = TUndoState::Running;
  const TInfoStripContent strip = UndoStripContent(running, builtIn);
  EXPECT_EQ(Joined(strip.Title), L"正在撤销修复,请稍候..");
  EXPECT_TRUE(strip.Text.empty());
}

TEST(InfoStrip, TranslatedCountsNeedTheirPlaceholder) {
  // The translation is taken only when it holds %d; otherwise the built-in text is used. Only the
  // first %d is filled.
  EXPECT_EQ(FormatCount(L"%d found", L"共找到%d个", 7), L"7 found");
  EXPECT_EQ(FormatCount(L"found some", L"共找到%d个", 7), L"共找到7个");
  // A translation is never a format string: other directives stay as text.
  EXPECT_EQ(FormatCount(L"%s%n %d %d", L"x%d", 7), L"%s%n 7 %d");

  TTempDir dir;
  // ScanResult here has no %d, so the title keeps the translated Scanned text but takes the
  // built-in count sentence with 12, joined by a space.
  ASSERT_TRUE(WriteUtf16File(dir / L"German.ini", L"[Message]\nScanResult=Es gibt einige.\nScanned=Fertig."));
  TLanguage german;
  german.SetCurrentFile(dir / L"German.ini");
  EXPECT_EQ(Joined(InfoStripContent(BsScanned, 12, 0, {}, L"", german).Title), L"Fertig. 共找到12个广告程序或图标。");
}

TEST(ResultRow, TextsAndTreatmentByKind) {
  TLanguage builtIn;
  TAdAppItem app;
  app.AdType = adApp;
  app.DisplayName = L"Ad Player";
  app.Tip = L"C:\\Ads\\player.exe";
  TAdAppItem folder;
  folder.AdType = adApp;
  folder.RemoveFolder = true;
  TAdLnkItem link;
  link.AdType = adLnk;
  TAdLnkItem browser;
  browser.AdType = adLnk;
  browser.IsBrowser = true;
  browser.Tip = L"Browser shortcut";
  browser.Params = L"http://ads.example/";
  TAdHomePage page;
  page.AdType = adHomepage;
  page.Tip = L"Start page";
  page.url = L"http://start.example/";
  TAdService service;
  service.AdType = adService;
  TAdNameSpace space;
  space.AdType = adDesktopNameSpace;
  TLnkItem handler;
  handler.AdType = adIconHandler;

  // Items are held through TLnkItem pointers so that TreatmentText is checked through the base
  // type. An app with RemoveFolder also takes its folder, and a browser link is repaired where a
  // plain link is deleted.
  const std::pair<const TLnkItem*, std::wstring> treatments[] = {
      {&app, L"删除目标文件"},  {&folder, L"删除目标文件及所在目录"},         {&link, L"删除"},
      {&browser, L"修复"},      {&page, L"修复"},    {&service, L"停止并删除服务以及此服务相关的文件"},
      {&space, L"删除"},        {&handler, L"删除"},
  };
  // The kind is printed with a failure to tell the cases apart.
  for (const auto& [item, how] : treatments)
    EXPECT_EQ(TreatmentText(*item, builtIn), L"处理方式： " + how) << int(item->AdType);

  EXPECT_EQ(RowTitle(app, builtIn), L"Ad Player");
  EXPECT_EQ(RowDescription(app, builtIn), L"C:\\Ads\\player.exe");
  // Home pages and browser links join their tip and address with " - "; an app's description is
  // its tip alone.
  EXPECT_EQ(RowDescription(page, builtIn), L"Start page - http://start.example/");
  EXPECT_EQ(RowDescription(browser, builtIn), L"Browser shortcut - http://ads.example/");

  // Translated titles and tips come from [Message], the item's own text being the default.
  TTempDir dir;
  ASSERT_TRUE(WriteUtf16File(dir / L"German.ini", L"[Message]\nAdPlayerTitle=Werbespieler"));
  TLanguage german;
  german.SetCurrentFile(dir / L"German.ini");
  // A key found in [Message] replaces the title, while a missing key leaves the item's own tip.
  app.TitleTran = L"AdPlayerTitle";
  app.TipTran = L"NoSuchKey";
  EXPECT_EQ(RowTitle(app, german), L"Werbespieler");
  EXPECT_EQ(RowDescription(app, german), L"C:\\Ads\\player.exe");
}

TEST(ResultRow, IgnoreEntryAndOpenLocationByKind) {
  TAdAppItem app;
  app.AdType = adApp;
  app.FileName = L"C:\\Program Files\\Ad, Inc\\ad player.exe";
  TAdLnkItem link;
  link.AdType = adLnk;
  link.FileName = L"C:\\Users\\me\\Desktop\\Deals.lnk";
  TAdHomePage page;
  page.AdType = adHomepage;
  page.RootKey = HKEY_CURRENT_USER;
  page.Key = L"Software\\Microsoft\\Internet Explorer\\Main";
  page.Value = L"Start Page";
  page.url = L"http://start.example/";
  TAdService service;
  service.AdType = adService;
  service.ServiceInfo.ServiceName = L"AdUpdater";
  TAdNameSpace space;
  space.AdType = adComptureNameSpace;
  space.Key = L"Software\\Classes\\CLSID\\{1}";
  TLnkItem handler;
  handler.AdType = adIconHandler;
  handler.FileName = L"C:\\overlay.dll";

  // The ignore entry is the file for apps and links, the address for a home page, the service name
  // for a service and the key for a namespace; an icon handler has none.
  EXPECT_EQ(IgnoreEntry(app), app.FileName);
  EXPECT_EQ(IgnoreEntry(link), link.FileName);
  EXPECT_EQ(IgnoreEntry(page), page.url);
  EXPECT_EQ(IgnoreEntry(service), L"AdUpdater");
  EXPECT_EQ(IgnoreEntry(space), space.Key);
  EXPECT_EQ(IgnoreEntry(handler), std::nullopt);

  // The path is one quoted argument, spaces and commas included.
  TOpenLocation where = OpenLocationOf(app);
  EXPECT_EQ(where.Kind, TOpenLocation::Explorer);
  // Explorer gets /n,/select, and then the quoted path, so the comma and spaces stay inside one
  // argument.
  EXPECT_EQ(where.Parameters, L"/n,/select,\"C:\\Program Files\\Ad, Inc\\ad player.exe\"");
  EXPECT_EQ(OpenLocationOf(link).Parameters, L"/n,/select,\"C:\\Users\\me\\Desktop\\Deals.lnk\"");
  where = OpenLocationOf(page);
  EXPECT_EQ(where.Kind, TOpenLocation::Registry);
  // The root key's name is put before the key path.
  EXPECT_EQ(where.RegKey, L"HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Main");
  EXPECT_EQ(where.RegValue, L"Start Page");
  EXPECT_EQ(OpenLocationOf(service).Kind, TOpenLocation::None);
  EXPECT_EQ(OpenLocationOf(handler).Kind, TOpenLocation::None);
  EXPECT_FALSE(CanOpenLocation(space));
  EXPECT_TRUE(CanOpenLocation(service));
}

TEST(ResultRow, IconSizeFollowsTheDisplayScale) {
  // Factors below 1.25 give 32, from 1.25 to below 1.75 give 48, and from 1.75 up give 64; the
  // 1.24/1.25 and 1.74/1.75 pairs pin each edge.
  const std::pair<double, int> cases[] = {{1.0, 32}, {1.24, 32}, {1.25, 48}, {1.5, 48}, {1.74, 48}, {1.75, 64}, {2.0, 64}};
  for (const auto& [factor, size] : cases) EXPECT_EQ(RowIconSize(factor), size) << factor;
}

}  // namespace

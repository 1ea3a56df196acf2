// The protection windows on screen with real input: the risk notice answering
// the coordinator's questions (through the simulated driver), the block log
// page and the black and white list pages hosted in a window of the test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/BlockLog.h"
#include "app/CaptureLogPage.h"
#include "app/CaptureWnd.h"
#include "app/Config.h"
#include "app/DialogForms.h"
#include "app/Language.h"
#include "app/NotifyWnd.h"
#include "app/SettingsForm.h"
#include "app/SettingWnd.h"
#include "base/SysUtils.h"
#include "engine/SQLLiteHelper.h"
#include "protection/AdMonitor.h"
#include "sqlite3.h"
#include "tests/engine/RuleDbFixture.h"
#include "tests/protection/SimDriver.h"
#include "tests/support/TestSupport.h"
#include "tests/wrenui/GuiSupport.h"

namespace {

// Seed rows for the fixture's rule database: two programs with option 0 that the notice tests ask
// about, one program with option 1 and one with option 2, and one window class with option 1; the
// black list page and the import test expect the dbblock.exe row among theirs.
constexpr char Rules[] = R"(
insert into blackadapp(exe, title, option, user) values('asked.exe', 'Asked program', 0, 0);
insert into blackadapp(exe, title, option, user) values('other.exe', 'Other program', 0, 0);
insert into blackadapp(exe, title, option, user) values('dbblock.exe', 'Db block', 1, 0);
insert into blackadapp(exe, title, option, user) values('dballow.exe', 'Db allow', 2, 0);
insert into popwindows(class, wintitle, winsize, option, user) values('DbBlockWnd', 'Ad', null, 1, 0);
)";

// One language for the parameterised tests: the file to load, and the tag that names the test
// instance and its screenshots.
struct TLangCase {
  const wchar_t* File;  // in the shipped Languages folder; nullptr: no language file
  const wchar_t* Tag;
};
// With no file, UseLanguage points at a None.ini in the temp dir that this code never writes; the
// first entry of each expected-text table below belongs to this case.
constexpr TLangCase NoLanguage{nullptr, L"none"};
constexpr TLangCase English{L"English.ini", L"en"};
constexpr TLangCase Chinese{L"ChineseSimplified.ini", L"zh"};

// Folder of the program's executable, with its trailing separator kept by the +1; with no
// separator at all, npos + 1 wraps to 0 and the result is empty.
std::wstring ProgramFolder() {
  std::wstring exe = PathFromExeDir(L"" TW_TIDEWELL_EXE);
  return exe.substr(0, exe.find_last_of(L"\\/") + 1);
}

// Must run before a window is built, so that ReloadLangFile has loaded the texts the new window
// reads.
void UseLanguage(const TLangCase& lang, const TTempDir& dir) {
  Language.SetCurrentFile(lang.File ? ProgramFolder() + L"Languages\\" + lang.File : dir / L"None.ini");
  Language.ReloadLangFile();
}

// Reads at most 1 << 16 = 65536 bytes; a file that cannot be opened gives "", so a log never
// written compares equal to "". The share flags let it read a log the program still holds open for
// writing.
std::string ReadBytes(const std::wstring& path) {
  TUniqueKernelHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
  if (!file) return {};
  std::string data(1 << 16, '\0');
  DWORD read = 0;
  ReadFile(file.Get(), data.data(), static_cast<DWORD>(data.size()), &read, nullptr);
  data.resize(read);
  return data;
}

// Counts overlapping matches as well, since each search restarts one character after the last hit:
// "aa" in "aaa" counts 2.
int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

// Screen point at a control's centre, where the real input clicks land.
POINT CentreOf(const TWrenControl* c) { return c->ClientToScreen(POINT{c->Width() / 2, c->Height() / 2}); }

// The work area (the screen less the taskbar) of the monitor holding (0, 0), which
// MONITOR_DEFAULTTOPRIMARY makes the primary one; notices are expected to end at its bottom-right
// corner.
RECT PrimaryWorkArea() {
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi);
  return mi.rcWork;
}

// The n-th open notice once it is on screen (from a helper thread), or nullptr.
TfrmProcNotify* WaitNotice(size_t n) {
  // n counts from 1. After the 10 s wait, form holds the last entry read, or nullptr if fewer than
  // n notices were ever open.
  TfrmProcNotify* form = nullptr;
  WaitUntil(
      [&] {
        const auto& open = TfrmProcNotify::OpenNotices();
        if (open.size() < n) return false;
        form = open[n - 1];
        // Visible comes before the show handler has laid out the texts; its
        // countdown starts once it has.
        return form->Handle() && IsWindowVisible(form->Handle()) && form->Count() > 0;
      },
      10000);
  Sleep(250);  // painted
  return form;
}

// Reads a count through a second connection to the rule database.
int64_t CountRows(const std::wstring& db, const std::string& sql) {
  // Opens the file read-only on a connection of its own, so a count shows only what the monitor's
  // connection has written to the file; -1 means the open, prepare or step failed.
  sqlite3* c = nullptr;
  int64_t n = -1;
  if (sqlite3_open_v2(Narrow(db).c_str(), &c, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(c, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(c);
  return n;
}

// Each test gets a fresh temp dir, a rule database seeded from Rules, and a monitor on it whose
// driver ports come from the simulated driver, with the real notice dialogs as its questions and a
// log callback writing block logs and counters into FConfig and the temp dir.
class ProtectionWindowsTest : public testing::Test {
protected:
  void SetUp() override {
    // English while the monitor is built; the language tests switch after this SetUp has run.
    UseLanguage(English, FDir);
    MakeRuleDb(FDb, "", Rules);
    // An ASSERT inside MakeRuleDb returns only from that function, so this check is what stops
    // SetUp.
    ASSERT_FALSE(HasFatalFailure());
    FMonitor = std::make_unique<TAdMonitor>(nullptr, L"", L"", FDb);
    FMonitor->LoadRules();
    // Every port the monitor opens is a new port on FDriver, so the tests' Notify and WaitAnswer
    // calls reach it.
    FMonitor->DevicePortFactory = [this] { return FDriver.NewPort(); };
    FMonitor->OnProcessNotify = AskProgramStart;
    FMonitor->OnFileNotify = AskShortcutFile;
    FMonitor->OnLog = [this](TMonitorLogType type, const std::wstring& msg) {
      RecordBlock(FConfig, type, msg, FDir.Path());
    };
  }
  void TearDown() override {
    // The monitor goes first, while the database file and FDir still exist; Db() is pointed away
    // so that nothing later uses this test's file.
    FMonitor.reset();
    Db().SetDatabaseName(L"");
  }

  // The stored option, once the answers' rule writes queued so far are done.
  int32_t AppOption(const std::wstring& path, const std::wstring& cmd) {
    // An answer's rule write is queued, so without the flush the read could still see the old
    // option.
    FMonitor->FlushRuleWrites();
    std::wstring desc;
    return FMonitor->Helper->GetAppOption(path, cmd, desc);
  }
  // Reports a start and waits for its answer while this thread decides.
  bool Start(uint64_t cookie, const std::wstring& image, const std::wstring& cmd) {
    // The notice is shown on this thread, so the wait pumps messages; WaitAnswer is polled with a
    // zero wait for up to 60 s, and deny stays false if no answer comes.
    FDriver.Notify(cookie, 1, 2, cmd, image);
    bool deny = false;
    EXPECT_TRUE(PumpUntil([&] { return FDriver.WaitAnswer(cookie, 0, deny); }, 60000)) << cookie;
    return deny;
  }

  // Declared before FDb, which is built from it, and destroyed after the monitor.
  TTempDir FDir;
  const std::wstring FDb = FDir / L"rules.do";
  TSimDriver FDriver;
  TConfig FConfig;
  std::unique_ptr<TAdMonitor> FMonitor;
};

// The image as the driver reports it, in NT form; the rules are looked up by the lower-cased DOS
// path.
const wchar_t AskedImage[] = L"\\??\\C:\\Ask\\asked.exe";
const wchar_t AskedPath[] = L"c:\\ask\\asked.exe";
const wchar_t AskedCmd[] = L"asked.exe /a";

}  // namespace

TEST_F(ProtectionWindowsTest, NoticeAnswersAreStoredByTheCoordinator) {
  // Started before the helper thread, so the driver's notifications reach it.
  FMonitor->StartMonitor();
  RECT shown{};
  std::wstring path, desc;
  // The helper thread plays the user, because this thread is busy inside Start, pumping the
  // notice's messages.
  TBackground allow([&] {
    TfrmProcNotify* n = WaitNotice(1);
    if (!n) return;
    GetWindowRect(n->Handle(), &shown);
    path = n->edtProgramName->Text();
    desc = n->lblDesc->Caption();
    SendClickNow(CentreOf(n->btnAllow).x, CentreOf(n->btnAllow).y);
  });
  // Allow is answered as deny == false.
  EXPECT_FALSE(Start(1, AskedImage, AskedCmd));
  ASSERT_TRUE(allow.Wait());
  EXPECT_EQ(AppOption(AskedPath, AskedCmd), OptionAllow);
  EXPECT_EQ(path, AskedPath);
  EXPECT_EQ(desc, L"Asked program");
  // The bottom-right corner of the primary monitor's work area.
  const RECT work = PrimaryWorkArea();
  EXPECT_EQ(shown.right, work.right);
  EXPECT_EQ(shown.bottom, work.bottom);
  // An allowed start writes nothing to the program log.
  EXPECT_EQ(ReadBytes(FDir / L"process.log"), "");

  // Resets the stored option to Ask, so the second start asks again instead of being allowed by
  // the rule the first answer stored.
  ASSERT_TRUE(FMonitor->Helper->AddCustomAdApp(AskedPath, AskedCmd, OptionAsk));
  TBackground deny([&] {
    if (TfrmProcNotify* n = WaitNotice(1)) SendClickNow(CentreOf(n->btnDeny).x, CentreOf(n->btnDeny).y);
  });
  EXPECT_TRUE(Start(2, AskedImage, AskedCmd));
  ASSERT_TRUE(deny.Wait());
  EXPECT_EQ(AppOption(AskedPath, AskedCmd), OptionBlock);
  // One block is counted and logged once, as a line with a four-space prefix and CRLF.
  EXPECT_EQ(FConfig.appBlockTimes, 1);
  EXPECT_EQ(CountOf(ReadBytes(FDir / L"process.log"), "    Blocked application:\\??\\C:\\Ask\\asked.exe\r\n"), 1);
}

TEST_F(ProtectionWindowsTest, NoAnswerForThirtyTicksAllowsAndStoresNothing) {
  FMonitor->StartMonitor();
  std::wstring afterOne, afterTwo;
  bool goneAfterLast = false, upBeforeLast = false;
  TBackground clock([&] {
    TfrmProcNotify* n = WaitNotice(1);
    if (!n) return;
    const HWND h = n->Handle();
    // The count-down's clock is the window's timer message: each one is a second.
    SendMessageW(h, WM_TIMER, TfrmProcNotify::CountdownTimer, 0);
    // The caption shows the seconds left: one tick from the start gives "Allow(29)", two give
    // "Allow(28)".
    afterOne = n->btnAllow->Caption;
    SendMessageW(h, WM_TIMER, TfrmProcNotify::CountdownTimer, 0);
    afterTwo = n->btnAllow->Caption;
    // Starting at 2, these ticks bring the total to CountdownSeconds - 1, leaving one second, so
    // the window must still be up; the next tick runs the count out.
    for (int i = 2; i < TfrmProcNotify::CountdownSeconds - 1; ++i) SendMessageW(h, WM_TIMER, TfrmProcNotify::CountdownTimer, 0);
    upBeforeLast = IsWindowVisible(h) != FALSE;
    SendMessageW(h, WM_TIMER, TfrmProcNotify::CountdownTimer, 0);
    goneAfterLast = WaitUntil([&] { return TfrmProcNotify::OpenNotices().empty(); }, 5000);
  });
  // A notice left unanswered until it times out lets the start go.
  EXPECT_FALSE(Start(1, AskedImage, AskedCmd));
  ASSERT_TRUE(clock.Wait());
  EXPECT_EQ(afterOne, L"Allow(29)");
  EXPECT_EQ(afterTwo, L"Allow(28)");
  EXPECT_TRUE(upBeforeLast);
  EXPECT_TRUE(goneAfterLast);
  EXPECT_EQ(AppOption(AskedPath, AskedCmd), OptionAsk) << "nothing remembered";
  EXPECT_EQ(FConfig.appBlockTimes, 0);
}

// Opens a second notice while the first is still waiting and checks that the inner one is answered
// while the outer one is still pending.
TEST_F(ProtectionWindowsTest, ASecondNoticeOpensOverTheFirstAndIsAnsweredFirst) {
  FMonitor->StartMonitor();
  size_t openAtOnce = 0;
  std::vector<uint64_t> answeredBeforeOuter;
  RECT inner{}, outer{};
  TBackground steps([&] {
    TfrmProcNotify* first = WaitNotice(1);
    if (!first) return;
    // Sent from the helper thread while the first notice's loop runs; that loop shows the second
    // notice over the first.
    FDriver.Notify(2, 1, 3, L"other.exe /b", L"\\??\\C:\\Other\\other.exe");
    TfrmProcNotify* second = WaitNotice(2);
    if (!second) return;
    openAtOnce = TfrmProcNotify::OpenNotices().size();
    GetWindowRect(first->Handle(), &outer);
    GetWindowRect(second->Handle(), &inner);
    // Deny the inner notice first. If only cookie 2 has an answer once it arrives, cookie 1 is
    // still waiting on the outer notice.
    SendClickNow(CentreOf(second->btnDeny).x, CentreOf(second->btnDeny).y);
    bool deny = false;
    if (FDriver.WaitAnswer(2, 10000, deny))
      for (const auto& a : FDriver.Answers()) answeredBeforeOuter.push_back(a.Cookie);
    // Wait until only the first notice is left, then give it a moment before the click.
    if (WaitUntil([] { return TfrmProcNotify::OpenNotices().size() == 1; }, 5000)) {
      Sleep(200);
      SendClickNow(CentreOf(first->btnAllow).x, CentreOf(first->btnAllow).y);
    }
  });
  EXPECT_FALSE(Start(1, AskedImage, AskedCmd));
  ASSERT_TRUE(steps.Wait());
  EXPECT_EQ(openAtOnce, 2u);
  // The second notice takes exactly the first one's rectangle.
  EXPECT_TRUE(EqualRect(&inner, &outer)) << "the same corner";
  EXPECT_EQ(answeredBeforeOuter, std::vector<uint64_t>{2});
  // The denied inner start is stored as a block under its own lower-cased path.
  EXPECT_EQ(AppOption(L"c:\\other\\other.exe", L"other.exe /b"), OptionBlock);
  EXPECT_EQ(AppOption(AskedPath, AskedCmd), OptionAllow);
}

TEST_F(ProtectionWindowsTest, AFileWithAnOpenQuestionIsNotAskedTwice) {
  const std::wstring file = FDir / L"Best deals.lnk";
  ASSERT_TRUE(WriteTextFile(file, "shortcut"));
  std::wstring denyText;
  size_t openAfterRepeat = 0;
  bool keptWhileOpen = false;
  TBackground steps([&] {
    TfrmProcNotify* n = WaitNotice(1);
    if (!n) return;
    denyText = n->btnDeny->Caption;
    // The same file again (another case) while its question is open: answered 2 at once.
    FMonitor->NotifyFile(FDir / L"BEST DEALS.LNK");
    // Long enough for a second notice to have appeared had one been opened.
    Sleep(800);
    openAfterRepeat = TfrmProcNotify::OpenNotices().size();
    // The file is only deleted once the question is answered.
    keptWhileOpen = GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES;
    SendClickNow(CentreOf(n->btnDeny).x, CentreOf(n->btnDeny).y);
  });
  FMonitor->NotifyFile(file);
  // Pumps so that the notice, on this thread, can run; Delete removes the shortcut.
  EXPECT_TRUE(PumpUntil([&] { return GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES; }, 30000));
  ASSERT_TRUE(steps.Wait());
  EXPECT_EQ(denyText, L"Delete");
  EXPECT_EQ(openAfterRepeat, 1u);
  EXPECT_TRUE(keptWhileOpen);
  // Notified twice but deleted and counted once.
  EXPECT_EQ(FConfig.fileBlockTimes, 1);
  EXPECT_EQ(CountOf(ReadBytes(FDir / L"file.log"), "    Deleted shortcut file:"), 1);
}

// ---------------------------------------------------------------------------
// Texts and screenshots in each language

class ProtectionWindowsLangTest : public ProtectionWindowsTest, public testing::WithParamInterface<TLangCase> {
protected:
  void SetUp() override {
    // The base SetUp seeds the database and builds the monitor in English; only then is the tested
    // language loaded.
    ProtectionWindowsTest::SetUp();
    UseLanguage(GetParam(), FDir);
  }
  // For example "notice-file" in the Chinese case gives "notice-file-zh".
  std::wstring Shot(const std::wstring& what) const { return what + L"-" + GetParam().Tag; }
};

// A window of the test that hosts a page in its work frame.
class THostForm : public TWrenForm {
public:
  // width and height are the page's own size; the window adds 2 to the width and 34 to the height,
  // so 434 x 248 gives 436 x 282.
  THostForm(int width, int height) {
    ClassName = L"TwPageHost";
    Position = poScreenCenter;
    Color = 0xFFFFFF;
    Frame = CreateDialogFrame(*this);
    SetBounds(0, 0, width + 2, height + 32 + 2);
  }
  TWrenDDForm* Frame;
};

TEST_P(ProtectionWindowsLangTest, NoticeTextsFollowTheLanguageAndTheMode) {
  struct TMode {
    bool File;
    const wchar_t* Deny[3];  // none, en, zh
  } modes[] = {{false, {L"Foribid", L"Forbid", L"禁止"}}, {true, {L"Delete", L"Delete", L"删除"}}};
  // 0 for no file, 1 when the parameter holds the same pointer as English.File, 2 otherwise
  // (Chinese).
  const int lang = GetParam().File == nullptr ? 0 : GetParam().File == English.File ? 1 : 2;
  const wchar_t* allow[] = {L"Allow", L"Allow", L"允许"};
  for (const TMode& m : modes) {
    SCOPED_TRACE(m.File ? "file" : "program");
    std::wstring denyText, allowText, title;
    RECT shown{};
    TBackground steps([&] {
      TfrmProcNotify* n = WaitNotice(1);
      if (!n) return;
      denyText = n->btnDeny->Caption;
      allowText = n->btnAllow->Caption;
      title = n->lblTitle->Caption();
      GetWindowRect(n->Handle(), &shown);
      SaveScreenRect(shown, Shot(std::wstring(L"notice-") + (m.File ? L"file" : L"program")));
      // The file notice is answered with Delete and the program notice with Allow; the results
      // below check both.
      SendClickNow(CentreOf(m.File ? n->btnDeny : n->btnAllow).x, CentreOf(m.File ? n->btnDeny : n->btnAllow).y);
    });
    // Both notices are shown through the static calls, without the monitor or the driver.
    const int result = m.File ? TfrmProcNotify::IconFileNotify(L"C:\\Users\\Public\\Desktop\\广告 deals.lnk")
                              : TfrmProcNotify::ProcessNotify(L"C:\\Program Files\\AdPop\\adpop.exe", L"AdPop 弹窗");
    ASSERT_TRUE(steps.Wait());
    EXPECT_EQ(result, m.File ? mrNo : mrYes);
    EXPECT_EQ(denyText, m.Deny[lang]);
    EXPECT_EQ(allowText, allow[lang]);
    EXPECT_FALSE(title.empty());
    const RECT work = PrimaryWorkArea();
    EXPECT_EQ(shown.right, work.right);
    EXPECT_EQ(shown.bottom, work.bottom);
    const double f = TWrenForm::ScreenDFactor();
    // 398 x 283 at 96 dpi, scaled by the screen factor: at 1.5 it is 597 x 424.5, within one
    // pixel.
    EXPECT_NEAR(shown.right - shown.left, 398 * f, 1.0);
    EXPECT_NEAR(shown.bottom - shown.top, 283 * f, 1.0);
  }
}

// A path longer than the box is shown whole, broken after its backslashes into
// lines that fit, not scrolled to its end.
TEST_P(ProtectionWindowsLangTest, NoticeShowsALongPathWholeInLinesThatFit) {
  const std::wstring path =
      L"C:\\Users\\Public\\AppData\\Local\\Temp\\tw-{f2acebb3-c38d-4674-b7ea-dbc880e283c0}\\广告 twaskme.exe";
  std::wstring shown;
  std::vector<int> lineWidths;
  int boxWidth = 0;
  TBackground steps([&] {
    TfrmProcNotify* n = WaitNotice(1);
    if (!n) return;
    shown = n->edtProgramName->Text();
    boxWidth = n->edtProgramName->Width();
    const double f = TWrenForm::ScreenDFactor();
    // start <= size lets a final empty segment after a trailing CRLF be measured too; for the last
    // line find gives npos, so end becomes size and start moves past it, which ends the loop.
    for (size_t start = 0; start <= shown.size();) {
      const size_t end = std::min(shown.find(L"\r\n", start), shown.size());
      lineWidths.push_back(WrenMeasureTextRun(shown.substr(start, end - start), n->edtProgramName->Font, f));
      start = end + 2;
    }
    RECT r;
    GetWindowRect(n->Handle(), &r);
    SaveScreenRect(r, Shot(L"notice-long-path"));
    SendClickNow(CentreOf(n->btnAllow).x, CentreOf(n->btnAllow).y);
  });
  EXPECT_EQ(TfrmProcNotify::ProcessNotify(path, L"Asked"), mrYes);
  ASSERT_TRUE(steps.Wait());
  std::wstring joined = shown;
  // With the line breaks removed the text must equal the path exactly, so nothing was dropped or
  // shortened.
  for (size_t p; (p = joined.find(L"\r\n")) != std::wstring::npos;) joined.erase(p, 2);
  EXPECT_EQ(joined, path);
  EXPECT_GE(lineWidths.size(), 2u) << Narrow(shown);
  // Every line must be strictly narrower than the box, measured in its own font at the screen
  // factor.
  for (int w : lineWidths) EXPECT_LT(w, boxWidth) << Narrow(shown);
}

TEST_P(ProtectionWindowsLangTest, BlockLogPageOpensOnThePopUpLogNewestFirst) {
  // Three pop-up entries separated by blank lines, and one program log line.
  ASSERT_TRUE(WriteTextFile(FDir / L"popwnd.log", "14/12/2026 09:00:00    first\r\n\r\n14/12/2026 09:01:00    "
                                                  "\xE5\xBC\xB9\xE7\xAA\x97 second\r\n\r\n14/12/2026 09:02:00    third\r\n"));
  ASSERT_TRUE(WriteTextFile(FDir / L"process.log", "14/12/2026 09:03:00    app line\r\n"));
  THostForm host(434, 248);
  TfrmCaptureLog page(nullptr, FDir.Path());
  host.Show();
  PumpFor(100);
  page.ShowIn(host.Frame, host.Frame->WorkFrame);
  PumpFor(300);
  // Three kinds of log, with index 2 the pop-up log the page opens on; its entries come in reverse
  // order, without the blank lines or a final CRLF.
  EXPECT_EQ(page.cbblogs->Count(), 3);
  EXPECT_EQ(page.cbblogs->ItemIndex(), 2);
  EXPECT_EQ(page.mmo1->Text(),
            L"14/12/2026 09:02:00    third\r\n14/12/2026 09:01:00    弹窗 second\r\n14/12/2026 09:00:00    first");
  RECT r;
  GetWindowRect(host.Handle(), &r);
  SaveScreenRect(r, Shot(L"blocklog-page"));
  // The user picks the program log with the keyboard: it loads at once.
  const POINT box = CentreOf(page.cbblogs);
  // The click opens the drop-down and Escape closes it with the focus kept; two Up presses then
  // move from index 2 to 0.
  ClickAt(box.x, box.y);
  PumpFor(200);
  PressKey(VK_ESCAPE);
  PumpFor(100);
  PressKey(VK_UP);
  PressKey(VK_UP);
  PumpFor(200);
  EXPECT_EQ(page.cbblogs->ItemIndex(), 0);
  EXPECT_EQ(page.mmo1->Text(), L"14/12/2026 09:03:00    app line");
  // A kind without a file shows an empty page.
  PressKey(VK_DOWN);
  PumpFor(200);
  // Index 1 has no file in the temp dir.
  EXPECT_EQ(page.cbblogs->ItemIndex(), 1);
  EXPECT_EQ(page.mmo1->Text(), L"");
}

TEST_P(ProtectionWindowsLangTest, BlackListPageShowsAndRemovesTheRightRules) {
  TAdFixHelper& helper = *FMonitor->Helper;
  // Adds a user window rule; its ASSERT returns only from this lambda, not from the test.
  auto window = [&](const wchar_t* cls, const wchar_t* title, int w, int h, int32_t op) {
    TPopWinInfo info;
    info.WinClass = cls;
    info.Title = title;
    info.width = w;
    info.height = h;
    info.op = op;
    info.user = true;
    ASSERT_TRUE(helper.AddCustomPopupWnd(info));
  };
  window(L"UserBlockWnd", L"Ad", 300, 20, OptionBlock);
  window(L"UserBlockWnd", L"Ad again", 300, 20, OptionBlock);
  window(L"UserAllowWnd", L"Fine", 200, 100, OptionAllow);
  ASSERT_TRUE(helper.AddCustomAdApp(L"C:\\Mine\\mine.exe", L"/x", OptionBlock));

  THostForm host(522, 282);
  TfrmSettingWnd page(*FMonitor);
  // Set before ShowIn: the block option selects the black list's rows.
  page.op = OptionBlock;
  host.Show();
  PumpFor(100);
  page.ShowIn(host.Frame, host.Frame->WorkFrame);
  PumpFor(300);

  std::vector<std::wstring> rows;
  for (int i = 0; i < page.lvApp->Count(); ++i) {
    const TWrenLvItem* item = page.lvApp->Items(i);
    rows.push_back(item->Caption + L"|" + item->SubItem(0)->Caption + L"|" + item->SubItem(1)->Caption);
  }
  // Window rows show title, class and "size w * h"; program rows show command line, folder and
  // file name. The allowed window and the programs whose option is not block do not appear, and
  // dbblock.exe has an empty command line and folder.
  EXPECT_EQ(rows, (std::vector<std::wstring>{L"Ad|UserBlockWnd|size 300 * 20", L"Ad again|UserBlockWnd|size 300 * 20",
                                             L"||dbblock.exe", L"/x|C:\\Mine|mine.exe"}));

  // Hover the first row: its remove icon shows; a click beside it removes nothing.
  TWrenLvItem* first = page.lvApp->Items(0);
  const RECT rowRect = page.lvApp->ItemRect(first);
  // 40 px into the row, away from the remove icon.
  const POINT beside = page.lvApp->ClientToScreen(POINT{rowRect.left + 40, (rowRect.top + rowRect.bottom) / 2});
  MouseMoveTo(beside.x, beside.y);
  PumpFor(200);
  ClickAt(beside.x, beside.y);
  PumpFor(300);
  const std::string userBlock = "select count(*) from popwindows where class='UserBlockWnd' and wintitle='Ad'";
  // Still stored after the click beside the icon.
  EXPECT_EQ(CountRows(FDb, userBlock), 1);
  EXPECT_TRUE(first->Visible());
  // Read after the row was hovered, once its icon has been shown.
  const RECT icon = page.RemoveIconRect(first);
  const POINT onIcon = page.lvApp->ClientToScreen(POINT{(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2});
  MouseMoveTo(onIcon.x, onIcon.y);
  PumpFor(300);
  RECT r;
  GetWindowRect(host.Handle(), &r);
  SaveScreenRect(r, Shot(L"blacklist-page"));
  ClickAt(onIcon.x, onIcon.y);
  PumpFor(300);
  EXPECT_EQ(CountRows(FDb, userBlock), 0) << "gone from the file, read by another connection";
  EXPECT_FALSE(first->Visible());

  // The program row: removed through the coordinator.
  TWrenLvItem* mine = page.lvApp->Items(3);
  // A removed row is hidden, not taken out, so index 3 is still the program row.
  const RECT mineIcon = page.RemoveIconRect(mine);
  const POINT onMine = page.lvApp->ClientToScreen(POINT{(mineIcon.left + mineIcon.right) / 2, (mineIcon.top + mineIcon.bottom) / 2});
  // One pixel aside and then onto the icon, so the page gets a move at the icon's point after the
  // earlier removal.
  MouseMoveTo(onMine.x - 1, onMine.y);
  PumpFor(200);
  MouseMoveTo(onMine.x, onMine.y);
  PumpFor(200);
  ClickAt(onMine.x, onMine.y);
  PumpFor(300);
  // Gone from the file, as read through another connection.
  EXPECT_EQ(CountRows(FDb, "select count(*) from blackadapp where exe='mine.exe'"), 0);
  EXPECT_FALSE(mine->Visible());
}

// The black list, white list and block-log tabs of the settings dialog, with
// real clicks: each shows its page, and a removal on the black list page
// reaches the rule file.
TEST_P(ProtectionWindowsLangTest, TheListAndLogPagesWorkInsideTheSettingsDialog) {
  TAdFixHelper& helper = *FMonitor->Helper;
  for (const auto& [cls, op] : {std::pair{L"DialogBlockWnd", OptionBlock}, std::pair{L"DialogAllowWnd", OptionAllow}}) {
    TPopWinInfo info;
    info.WinClass = cls;
    info.Title = L"Shown in the dialog";
    info.width = 320;
    info.height = 240;
    info.op = op;
    info.user = true;
    ASSERT_TRUE(helper.AddCustomPopupWnd(info));
  }
  // The log page reads the program's own log folder: a line of this test, the file put back afterwards.
  const std::wstring log = BlockLogPath(2, BlockLogFolder());
  CreateDirectoryW(BlockLogFolder().c_str(), nullptr);
  const std::string saved = ReadBytes(log);
  // Checked apart from the read, since an empty read cannot tell a missing file from an empty one.
  const bool existed = GetFileAttributesW(log.c_str()) != INVALID_FILE_ATTRIBUTES;
  const std::string marker = "dialog-log-" + Narrow(NewGuidText());
  ASSERT_TRUE(WriteTextFile(log, saved + "14/12/2026 10:00:00    " + marker + "\r\n"));
  // The destructor runs on every way out of the test, failing ASSERTs included, and puts the log
  // back or deletes it.
  struct TPutBack {
    std::function<void()> Run;
    ~TPutBack() { Run(); }
  } putBack{[&] {
    if (existed) WriteTextFile(log, saved);
    else DeleteFileW(log.c_str());
  }};

  // The settings dialog with its usual pages, built on this test's monitor.
  TFrmSettings settings(nullptr, TFrmSettings::DefaultFactory(FMonitor.get()));
  const std::string removed = "select count(*) from popwindows where class='DialogBlockWnd'";
  // The rule the black list page will remove, present before the dialog opens.
  ASSERT_EQ(CountRows(FDb, removed), 1);
  int blackRowsBefore = -1;
  bool blackShown = false, whiteShown = false, logShown = false;
  TBackground steps([&] {
    if (!WaitUntil([&] { return settings.Handle() && IsWindowVisible(settings.Handle()); }, 5000)) return;
    Sleep(400);
    // Clicks a tab, gives the page time to show, saves a screenshot named by the page's number,
    // and returns whether the page exists and is showing.
    auto clickTab = [&](TWrenButton* tab, TSettingsPage page) {
      const POINT p = CentreOf(tab);
      SendClickNow(p.x, p.y);
      WaitUntil([&] { return settings.PageOf(page) && settings.PageOf(page)->Showing(); }, 5000);
      Sleep(500);
      RECT r;
      GetWindowRect(settings.Handle(), &r);
      SaveScreenRect(r, Shot(L"settings-hosted-" + std::to_wstring(page)));
      return settings.PageOf(page) && settings.PageOf(page)->Showing();
    };
    blackShown = clickTab(settings.tsBlack, spBlack);
    if (auto* black = dynamic_cast<TfrmSettingWnd*>(settings.PageOf(spBlack))) {
      blackRowsBefore = black->lvApp->Count();
      for (int i = 0; i < black->lvApp->Count(); ++i) {
        TWrenLvItem* row = black->lvApp->Items(i);
        // Only the row of this test's blocked window is removed; the loop stops after it.
        if (row->SubItem(0)->Caption != L"DialogBlockWnd") continue;
        const RECT rowRect = black->lvApp->ItemRect(row);
        const POINT hover = black->lvApp->ClientToScreen(POINT{rowRect.left + 40, (rowRect.top + rowRect.bottom) / 2});
        SendMoveNow(hover.x, hover.y);
        Sleep(300);
        const RECT icon = black->RemoveIconRect(row);
        const POINT on =
            black->lvApp->ClientToScreen(POINT{(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2});
        SendMoveNow(on.x - 1, on.y);
        SendMoveNow(on.x, on.y);
        Sleep(300);
        SendClickNow(on.x, on.y);
        Sleep(500);
        break;
      }
    }
    whiteShown = clickTab(settings.tsWhite, spWhite);
    logShown = clickTab(settings.tsLog, spLog);
    // Escape ends the modal dialog; if it stays visible, WM_CLOSE is posted to it.
    SendKeyNow(VK_ESCAPE);
    if (!WaitUntil([&] { return !IsWindowVisible(settings.Handle()); }, 5000))
      PostMessageW(settings.Handle(), WM_CLOSE, 0, 0);
  });
  // The modal loop runs on this thread, so the helper's real input is handled here; it returns
  // once the dialog is closed.
  settings.ShowModal();
  ASSERT_TRUE(steps.Wait(40000));
  EXPECT_TRUE(blackShown && whiteShown && logShown);

  // Black list: our window rule was listed and its removal reached the file.
  auto* black = dynamic_cast<TfrmSettingWnd*>(settings.PageOf(spBlack));
  ASSERT_NE(black, nullptr);
  EXPECT_GE(blackRowsBefore, 1);
  EXPECT_EQ(CountRows(FDb, removed), 0) << "removed through the dialog's page, read by another connection";
  // White list: the allowed window, and no blocked one.
  auto* white = dynamic_cast<TfrmSettingWnd*>(settings.PageOf(spWhite));
  ASSERT_NE(white, nullptr);
  std::vector<std::wstring> whiteClasses;
  for (int i = 0; i < white->lvApp->Count(); ++i)
    if (white->lvApp->Items(i)->Visible()) whiteClasses.push_back(white->lvApp->Items(i)->SubItem(0)->Caption);
  EXPECT_NE(std::find(whiteClasses.begin(), whiteClasses.end(), L"DialogAllowWnd"), whiteClasses.end());
  EXPECT_EQ(std::find(whiteClasses.begin(), whiteClasses.end(), L"DialogBlockWnd"), whiteClasses.end());
  // Block log: the pop-up log, newest first, with this test's line on top.
  auto* logPage = dynamic_cast<TfrmCaptureLog*>(settings.PageOf(spLog));
  ASSERT_NE(logPage, nullptr);
  EXPECT_EQ(logPage->cbblogs->ItemIndex(), 2);
  // rfind with position 0 only matches at the start, so the text begins with this test's line, the
  // newest.
  EXPECT_EQ(logPage->mmo1->Text().rfind(L"14/12/2026 10:00:00    " + Widen(marker), 0), 0u);
}

TEST_F(ProtectionWindowsTest, ExportThenImportIntoAnEmptyDatabaseRestoresTheRules) {
  TAdFixHelper& helper = *FMonitor->Helper;
  // Initialised in the order the checks read them back: user flag, title, class, width, height,
  // option.
  TPopWinInfo a{true, L"Ad one", L"SameWnd", 300, 20, OptionBlock};
  TPopWinInfo b{true, L"Ad two", L"SameWnd", 300, 20, OptionBlock};
  TPopWinInfo c{true, L"其它", L"OtherWnd", 640, 480, OptionBlock};
  for (const TPopWinInfo* w : {&a, &b, &c}) ASSERT_TRUE(helper.AddCustomPopupWnd(*w));
  ASSERT_TRUE(helper.AddCustomAdApp(L"C:\\Mine\\mine.exe", L"/x --y", OptionBlock));

  THostForm host(522, 282);
  TfrmSettingWnd page(*FMonitor);
  host.Show();
  PumpFor(100);
  page.ShowIn(host.Frame, host.Frame->WorkFrame);
  // A row added in this showing carries no record: the export still writes it whole.
  ASSERT_TRUE(helper.AddCustomAdApp(L"C:\\Later\\later.exe", L"", OptionBlock));
  const std::wstring file = FDir / L"rules.ini";
  ASSERT_TRUE(page.ExportTo(file));

  // Two window rules of one class and size share a section: the later one wins.
  EXPECT_EQ(GetPrivateProfileIntW(L"SameWnd30020", L"width", -1, file.c_str()), 300);
  wchar_t title[64] = L"";
  GetPrivateProfileStringW(L"SameWnd30020", L"title", L"", title, 64, file.c_str());
  EXPECT_EQ(std::wstring(title), L"Ad two");
  GetPrivateProfileStringW(L"OtherWnd640480", L"title", L"", title, 64, file.c_str());
  EXPECT_EQ(std::wstring(title), L"其它") << "the file keeps any text";

  const std::wstring empty = FDir / L"empty.do";
  MakeRuleDb(empty, "", "");
  ASSERT_FALSE(HasFatalFailure());
  // The import writes through Db(), now on the empty file.
  Db().SetDatabaseName(empty);
  page.ImportFrom(file);
  EXPECT_EQ(CountRows(empty, "select count(*) from popwindows where class='SameWnd' and wintitle='Ad two' and "
                             "length=300 and high=20 and option=1 and user=1"),
            1);
  EXPECT_EQ(CountRows(empty, "select count(*) from popwindows where class='OtherWnd' and length=640 and high=480"), 1);
  EXPECT_EQ(CountRows(empty, "select count(*) from blackadapp where exe='mine.exe' and cmdline='/x --y' and option=1"), 1);
  EXPECT_EQ(CountRows(empty, "select count(*) from blackadapp where exe='later.exe' and option=1"), 1);
  // The seeded program rule went through the export as well.
  EXPECT_EQ(CountRows(empty, "select count(*) from blackadapp where exe='dbblock.exe' and option=1"), 1);
  // Two window rules, one per section, plus three programs make 5.
  EXPECT_EQ(page.lvApp->Count(), 5) << "the list is loaded again after the import";
}

TEST_F(ProtectionWindowsTest, HostileImportFilesStoreWholeRowsOnly) {
  // Sections with missing keys, only "op", negative sizes, very long names, and many of them.
  std::string ini = "[OnlyOp]\r\nop=1\r\n[Neg]\r\nop=1\r\nclsname=NegWnd\r\nwidth=-5\r\nheight=-7\r\n[Empty]\r\n"
                    "[Long]\r\nop=1\r\nclsname=" + std::string(5000, 'L') + "\r\nwidth=1\r\nheight=1\r\n";
  // 500 program sections, each with a file name and block=1.
  for (int i = 0; i < 500; ++i) ini += "[App" + std::to_string(i) + "]\r\nfilename=app" + std::to_string(i) + ".exe\r\nblock=1\r\n";
  const std::wstring file = FDir / L"hostile.ini";
  ASSERT_TRUE(WriteTextFile(file, ini));
  TfrmSettingWnd page(*FMonitor);
  EXPECT_NO_THROW(page.ImportFrom(file));
  // Negative sizes are stored as given.
  EXPECT_EQ(CountRows(FDb, "select count(*) from popwindows where class='NegWnd' and length=-5 and high=-7"), 1);
  // The section holding only op=1 gives one row with an empty class and zero length; the empty
  // section adds no such row.
  EXPECT_EQ(CountRows(FDb, "select count(*) from popwindows where class='' and length=0 and option=1"), 1);
  EXPECT_EQ(CountRows(FDb, "select count(*) from popwindows where length(class)=5000"), 1);
  EXPECT_EQ(CountRows(FDb, "select count(*) from blackadapp where exe like 'app%.exe' and option=1"), 500);
  // No program row is stored without a file name.
  EXPECT_EQ(CountRows(FDb, "select count(*) from blackadapp where exe is null"), 0);
}

// Three instances, named by their tags: none, en and zh.
INSTANTIATE_TEST_SUITE_P(Languages, ProtectionWindowsLangTest, testing::Values(NoLanguage, English, Chinese),
                         [](const testing::TestParamInfo<TLangCase>& info) { return Narrow(info.param.Tag); });

TEST_P(ProtectionWindowsLangTest, CaptureWindowTextsFollowTheLanguage) {
  // A grey window of the test; its class is checked below as TwTestBackdrop.
  TBackdropWindow picked(RECT{40, 40, 340, 240}, RGB(0x80, 0x80, 0x80));
  TfrmCaptureWnd capture(*FMonitor, nullptr);
  capture.Show();
  // Fills the capture window's fields from the given window.
  capture.CaptureWin(picked.Handle());
  PumpFor(400);
  RECT r;
  GetWindowRect(capture.Handle(), &r);
  SaveScreenRect(r, Shot(L"capture-window"));
  const wchar_t* block[] = {L"拦截这个窗口", L"Block this window", L"拦截这个窗口"};
  const wchar_t* box[] = {L"Submit it to us", L"Submit it to us", L"提交给我们"};
  // Same index as in the notice test: 0 no file, 1 English, 2 Chinese.
  const int lang = GetParam().File == nullptr ? 0 : GetParam().File == English.File ? 1 : 2;
  EXPECT_EQ(capture.btnWnd->Caption, block[lang]);
  EXPECT_EQ(capture.chkSub->Caption, box[lang]);
  EXPECT_TRUE(capture.chkSub->Checked());
  EXPECT_FALSE(capture.lblSubmitHint->Visible());
  EXPECT_EQ(capture.edtclass->Text(), L"TwTestBackdrop");
  // The owner of the backdrop window is this test program, whose path is shown lower-cased.
  EXPECT_EQ(capture.edtexename->Text(), LowerCase(PathFromExeDir(L"protection_ui_tests.exe")));
}

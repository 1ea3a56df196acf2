// The coordinator inside one process: the window protocol, the decisions on
// program starts through the simulated driver, and the start-up sweep.

#include <gtest/gtest.h>

#include <atomic>
#include <system_error>

#include "base/FileUtils.h"
#include "base/TextUtils.h"
#include "engine/SQLLiteHelper.h"
#include "protection/AdMonitor.h"
#include "protection/GeneralThread.h"
#include "protection/ProcessHelpers.h"
#include "tests/engine/RuleDbFixture.h"
#include "tests/protection/ProtectionTestSupport.h"
#include "tests/protection/SimDriver.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr char Rules[] = R"(
insert into blackadapp(exe, title, option, user) values('blocked.exe', 'Blocked', 1, 0);
insert into blackadapp(exe, title, option, user) values('allowed.exe', 'Allowed', 2, 0);
insert into blackadapp(exe, title, option, user) values('asked.exe', 'Asked', 0, 0);
insert into blackadapp(exe, title, option, user) values('twkillme.exe', 'Kill me', 1, 0);
insert into blackadapp(exe, title, cmdline, option, user) values('twadflag.exe', 'Flagged', '/showad', 1, 0);
insert into blackadapp(exe, title, cmdline, option, user) values('mine.exe', '', '/x', 1, 1);
insert into popwindows(class, wintitle, winsize, option, user) values('TwBlockMe', 'Ad', null, 1, 0);
insert into popwindows(class, wintitle, winsize, option, user) values('TwAskMe', 'Ad', null, 0, 0);
insert into popwindows(class, wintitle, winsize, option, user) values('TwAllowMe', 'Ad', null, 2, 0);
)";

struct TLogEntry {
  TMonitorLogType Type;
  std::wstring Msg;
};

class AdMonitorTest : public testing::Test {
protected:
  void SetUp() override {
    MakeRuleDb(FDir / L"rules.do", "", Rules);
    ASSERT_FALSE(HasFatalFailure());
    FMonitor = std::make_unique<TAdMonitor>(nullptr, FDir / L"cusadapp.ini", FDir / L"cuspopwnd.ini",
                                            FDir / L"rules.do");
    FMonitor->LoadRules();
    FMonitor->DevicePortFactory = [this] { return FDriver.NewPort(); };
    FMonitor->OnLog = [this](TMonitorLogType type, const std::wstring& msg) { FLog.push_back({type, msg}); };
    ASSERT_NE(FMonitor->Handle(), nullptr);
  }
  void TearDown() override {
    FMonitor.reset();
    Db().SetDatabaseName(L"");
  }

  int32_t AppOption(const std::wstring& path, const std::wstring& cmd) {
    std::wstring desc;
    return FMonitor->Helper->GetAppOption(path, cmd, desc);
  }
  // Reports a start and waits for its answer while this thread answers the
  // questions; what the coordinator posted to it before the answer has arrived then.
  bool Start(uint64_t cookie, const std::wstring& image, const std::wstring& cmd = L"") {
    FDriver.Notify(cookie, 1, 2, cmd, image);
    bool deny = false;
    EXPECT_TRUE(PumpUntil([&] { return FDriver.WaitAnswer(cookie, 0, deny); }, 10000)) << cookie;
    PumpPosted();
    FMonitor->FlushRuleWrites();
    return deny;
  }
  static void PumpPosted() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  LRESULT Ask(WPARAM code, HWND wnd) {
    return SendMessageW(FMonitor->Handle(), FMonitor->MsgID(), code, reinterpret_cast<LPARAM>(wnd));
  }

  TTempDir FDir;
  TSimDriver FDriver;
  std::unique_ptr<TAdMonitor> FMonitor;
  std::vector<TLogEntry> FLog;
};

}  // namespace

TEST_F(AdMonitorTest, StartMonitorWatchesEveryRuleNameAndStartsNotices) {
  // The rules the questions are answered from are taken before the first question.
  EXPECT_TRUE(Db().RuleOptions().Loaded());
  FMonitor->StartMonitor();
  EXPECT_TRUE(Db().RuleOptions().Loaded());
  ASSERT_NE(FMonitor->PMonitor(), nullptr);
  EXPECT_EQ(FDriver.Names(),
            (std::set<std::wstring>{L"blocked.exe", L"allowed.exe", L"asked.exe", L"twkillme.exe", L"twadflag.exe",
                                    L"mine.exe"}));
  EXPECT_EQ(FDriver.StartCount(), 1);
  // A second start keeps the process part as it is.
  TProcessMonitor* first = FMonitor->PMonitor();
  FMonitor->StartMonitor();
  EXPECT_EQ(FMonitor->PMonitor(), first);
  EXPECT_EQ(FDriver.StartCount(), 1);
  FMonitor->StopMonitor();
  EXPECT_EQ(FMonitor->PMonitor(), nullptr);
  EXPECT_EQ(FDriver.StopCount(), 1);
}

TEST_F(AdMonitorTest, ProgramStartsAreDecidedByRuleAndByTheUsersAnswer) {
  std::vector<std::wstring> asked;
  int32_t reply = 0;
  FMonitor->OnProcessNotify = [&](const std::wstring& file, int32_t& deny, const std::wstring& desc) {
    EXPECT_EQ(deny, 0);
    asked.push_back(file + L"|" + desc);
    deny = reply;
  };
  FMonitor->StartMonitor();

  EXPECT_TRUE(Start(1, L"\\??\\C:\\Apps\\Blocked.exe"));
  EXPECT_FALSE(Start(2, L"\\??\\C:\\Apps\\allowed.exe"));
  EXPECT_FALSE(Start(3, L"\\??\\C:\\Apps\\unknown.exe"));
  EXPECT_TRUE(asked.empty());
  ASSERT_EQ(FLog.size(), 1u);
  EXPECT_EQ(FLog[0].Type, mltProcess);
  EXPECT_EQ(FLog[0].Msg, L"\\??\\C:\\Apps\\Blocked.exe");  // as the driver gave it

  // Ask: 1 denies and remembers, 2 allows and remembers, anything else decides nothing.
  reply = 1;
  EXPECT_TRUE(Start(4, L"\\??\\C:\\Ask\\ASKED.exe", L"asked.exe /a"));
  EXPECT_EQ(asked.back(), L"c:\\ask\\asked.exe|Asked");
  // An answered start is logged once its answer is given, so the line may come after it.
  ASSERT_TRUE(PumpUntil([&] { return FLog.size() == 2u; }, 5000)) << FLog.size();
  EXPECT_EQ(FLog[1].Type, mltProcess);
  EXPECT_EQ(FLog[1].Msg, L"\\??\\C:\\Ask\\ASKED.exe");
  EXPECT_EQ(AppOption(L"c:\\ask\\asked.exe", L"asked.exe /a"), 1);

  ASSERT_TRUE(FMonitor->Helper->AddCustomAdApp(L"c:\\ask\\asked.exe", L"asked.exe /a", 0));
  reply = 2;
  EXPECT_FALSE(Start(5, L"\\??\\C:\\Ask\\asked.exe", L"asked.exe /a"));
  EXPECT_EQ(AppOption(L"c:\\ask\\asked.exe", L"asked.exe /a"), 2);
  EXPECT_EQ(FLog.size(), 2u);

  ASSERT_TRUE(FMonitor->Helper->AddCustomAdApp(L"c:\\ask\\asked.exe", L"asked.exe /a", 0));
  for (int32_t other : {0, 3, -1}) {
    reply = other;
    EXPECT_FALSE(Start(10 + other, L"\\??\\C:\\Ask\\asked.exe", L"asked.exe /a")) << other;
    EXPECT_EQ(AppOption(L"c:\\ask\\asked.exe", L"asked.exe /a"), 0) << other;
  }
  // No callback: allowed, nothing stored, nothing logged.
  FMonitor->OnProcessNotify = nullptr;
  const size_t askedBefore = asked.size();
  EXPECT_FALSE(Start(20, L"\\??\\C:\\Ask\\asked.exe", L"asked.exe /a"));
  EXPECT_EQ(asked.size(), askedBefore);
  EXPECT_EQ(AppOption(L"c:\\ask\\asked.exe", L"asked.exe /a"), 0);
  EXPECT_EQ(FLog.size(), 2u);
}

TEST_F(AdMonitorTest, StoppingWhileAQuestionIsOpenAllowsThatStart) {
  FMonitor->OnProcessNotify = [&](const std::wstring&, int32_t& deny, const std::wstring&) {
    FMonitor->StopMonitor();  // the user switched protection off meanwhile
    deny = 1;
  };
  FMonitor->StartMonitor();
  EXPECT_FALSE(Start(30, L"C:\\x\\asked.exe"));
  EXPECT_EQ(FMonitor->PMonitor(), nullptr);
  EXPECT_EQ(FDriver.StopCount(), 1);
  EXPECT_TRUE(FLog.empty());  // allowed: nothing was blocked
}

// The starts are decided while the main thread is busy (this test does not
// dispatch its messages); a question waits for it, and a stop allows every
// start still open instead of leaving it held.
TEST_F(AdMonitorTest, StartsAreDecidedWithoutTheMainThreadAndAStopAllowsTheOpenOnes) {
  int asked = 0;
  FMonitor->OnProcessNotify = [&](const std::wstring&, int32_t& deny, const std::wstring&) {
    ++asked;
    deny = 1;
  };
  FMonitor->StartMonitor();
  bool deny = false;
  FDriver.Notify(40, 1, 2, L"", L"C:\\x\\blocked.exe");
  ASSERT_TRUE(FDriver.WaitAnswer(40, 10000, deny));
  EXPECT_TRUE(deny);
  FDriver.Notify(41, 1, 2, L"", L"C:\\x\\allowed.exe");
  ASSERT_TRUE(FDriver.WaitAnswer(41, 10000, deny));
  EXPECT_FALSE(deny);

  for (uint64_t cookie : {42, 43}) FDriver.Notify(cookie, 1, 2, L"", L"C:\\x\\asked.exe");
  ASSERT_TRUE(WaitUntil([&] { return FDriver.Queued() == 0; }, 10000));
  EXPECT_FALSE(FDriver.WaitAnswer(42, 300, deny)) << "a question was answered without the user";
  FMonitor->StopMonitor();
  for (uint64_t cookie : {42, 43}) {
    ASSERT_TRUE(FDriver.WaitAnswer(cookie, 10000, deny)) << cookie << " is still held";
    EXPECT_FALSE(deny) << cookie;
  }
  // The questions still come; the user's answers are stored, but the starts stay allowed.
  PumpUntil([&] { return asked == 2; }, 5000);
  EXPECT_EQ(asked, 2);
  PumpPosted();
  FMonitor->FlushRuleWrites();
  EXPECT_EQ(FDriver.Answers().size(), 4u);
  ASSERT_EQ(FLog.size(), 1u);  // the blocked start only
  EXPECT_EQ(FLog[0].Msg, L"C:\\x\\blocked.exe");
}

TEST_F(AdMonitorTest, AddAndRemoveMoniteProcessKeepTheDriversListInStep) {
  FMonitor->StartMonitor();
  FMonitor->AddMoniteProcess(L"C:\\Tools\\pick.exe", L"pick.exe", 1);
  // The driver matches file names: the form StartMonitor gives it too.
  EXPECT_TRUE(FDriver.Names().count(L"pick.exe"));
  EXPECT_FALSE(FDriver.Names().count(L"C:\\Tools\\pick.exe"));
  EXPECT_EQ(AppOption(L"C:\\Tools\\pick.exe", L"pick.exe"), 1);
  FMonitor->RemoveMoniteProcess(L"pick.exe", L"pick.exe");
  EXPECT_EQ(AppOption(L"C:\\Tools\\pick.exe", L"pick.exe"), -1);
  FMonitor->RemoveMoniteProcess(L"C:\\Tools\\pick.exe", L"pick.exe");
  EXPECT_FALSE(FDriver.Names().count(L"pick.exe"));
  // A name that still has a shipped rule stays watched.
  FMonitor->RemoveMoniteProcess(L"blocked.exe", L"");
  EXPECT_TRUE(FDriver.Names().count(L"blocked.exe"));
}

TEST_F(AdMonitorTest, WindowQueriesAreAnsweredFromTheRules) {
  const UINT msg = FMonitor->MsgID();
  ASSERT_EQ(msg, RegisterWindowMessageW(L"Vexa_PopWnd_Monitor"));
  TRecordingWindow blocked(L"TwBlockMe", L"Ad", 200, 100), asked(L"TwAskMe", L"Ad", 200, 100),
      allowed(L"TwAllowMe", L"Ad", 200, 100), unknown(L"TwNoRule", L"Ad", 200, 100);
  struct TCase {
    TRecordingWindow& wnd;
    int32_t answer;
    int closes;
  } cases[] = {{blocked, 1, 1}, {asked, 0, 0}, {allowed, 2, 0}, {unknown, -1, 0}};
  for (const TCase& c : cases) {
    const LRESULT answer = SendMessageW(FMonitor->Handle(), msg, PopWndQuery, reinterpret_cast<LPARAM>(c.wnd.Handle()));
    EXPECT_EQ(static_cast<int32_t>(answer), c.answer);
  }
  PumpFor(100);
  for (const TCase& c : cases) EXPECT_EQ(c.wnd.Closes, c.closes) << c.answer;
  ASSERT_EQ(FLog.size(), 1u);
  EXPECT_EQ(FLog[0].Type, mltPopWnd);
  EXPECT_EQ(FLog[0].Msg, L"TwBlockMe");

  // Other codes are answered 0 and change nothing.
  for (WPARAM code : {WPARAM{0}, WPARAM{1}, WPARAM{4}, WPARAM{0xFFFF}})
    EXPECT_EQ(SendMessageW(FMonitor->Handle(), msg, code, reinterpret_cast<LPARAM>(unknown.Handle())), 0);
  EXPECT_EQ(static_cast<int32_t>(SendMessageW(FMonitor->Handle(), msg, PopWndQuery,
                                              reinterpret_cast<LPARAM>(unknown.Handle()))),
            -1);
}

// Codes 3 and 5 are taken only for a window that was answered "ask" (and so
// given a bar), once: another program cannot allow its own pop-ups or block
// other programs' windows with them.
TEST_F(AdMonitorTest, HintBarAnswersStoreTheUsersWindowRulesOnlyForAskedWindowsOnce) {
  TRecordingWindow intercept(L"TwAskMe", L"Ad", 300, 200), ignore(L"TwAskMe", L"Ad", 310, 210),
      unasked(L"TwAskMe", L"Ad", 320, 220), noRule(L"TwNoRule", L"Offer", 330, 230);
  for (TRecordingWindow* w : {&intercept, &ignore}) EXPECT_EQ(Ask(PopWndQuery, w->Handle()), 0);
  EXPECT_EQ(static_cast<int32_t>(Ask(PopWndQuery, noRule.Handle())), -1);
  EXPECT_EQ(Ask(PopWndIntercept, intercept.Handle()), 0);
  EXPECT_EQ(Ask(PopWndIgnore, ignore.Handle()), 0);
  // Refused: a second answer of the same bar, a window never asked about, one that got no bar.
  Ask(PopWndIgnore, intercept.Handle());
  Ask(PopWndIntercept, unasked.Handle());
  Ask(PopWndIgnore, noRule.Handle());
  FMonitor->FlushRuleWrites();
  TQueryResult rows =
      Db().Query("select class, wintitle, winsize, option, user from popwindows where user=1 order by winsize");
  ASSERT_EQ(rows.RowCount(), 2u);
  EXPECT_EQ(rows.Text(0, L"winsize"), L"300*200");
  EXPECT_EQ(rows.Integer(0, L"option"), 1);
  EXPECT_EQ(rows.Text(1, L"winsize"), L"310*210");
  EXPECT_EQ(rows.Integer(1, L"option"), 2);
  // From now on the windows are answered by the user's rules.
  EXPECT_EQ(Ask(PopWndQuery, intercept.Handle()), 1);
  EXPECT_EQ(Ask(PopWndQuery, ignore.Handle()), 2);
  EXPECT_EQ(Ask(PopWndQuery, unasked.Handle()), 0);
}

TEST_F(AdMonitorTest, CopyDataIsAnsweredMinusOneOnlyForDataOne) {
  wchar_t text[] = L"x";
  for (ULONG_PTR data : {ULONG_PTR{1}, ULONG_PTR{0}, ULONG_PTR{2}}) {
    COPYDATASTRUCT cds{data, sizeof(text), text};
    EXPECT_EQ(SendMessageW(FMonitor->Handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), data == 1 ? -1 : 0);
  }
}

TEST_F(AdMonitorTest, WindowKeyTakesTheFirst99CharactersOfClassAndTitle) {
  const std::wstring longClass = L"TwLong" + std::wstring(114, L'c');
  const std::wstring longTitle = L"\u5e7f\u544a" + std::wstring(118, L't');
  ASSERT_EQ(longClass.size(), 120u);
  TRecordingWindow wnd(longClass, longTitle, 321, 123);
  ASSERT_NE(wnd.Handle(), nullptr);
  TPopWinInfo info;
  info.user = true;
  info.op = 7;
  FillPopWinInfo(wnd.Handle(), info);
  EXPECT_EQ(info.WinClass, longClass.substr(0, 99));
  EXPECT_EQ(info.Title, longTitle.substr(0, 99));
  RECT r{};
  GetWindowRect(wnd.Handle(), &r);
  EXPECT_EQ(info.width, r.right - r.left);
  EXPECT_EQ(info.height, r.bottom - r.top);
  EXPECT_TRUE(info.user);
  EXPECT_EQ(info.op, 7);
}

TEST_F(AdMonitorTest, FileNoticesAskAndDeleteOnlyOnBlockAndCountOnlyWhatWasDeleted) {
  const std::wstring keep = FDir / L"keep.txt", drop = FDir / L"drop.txt", held = FDir / L"held.txt";
  ASSERT_TRUE(WriteTextFile(keep, "k"));
  ASSERT_TRUE(WriteTextFile(drop, "d"));
  ASSERT_TRUE(WriteTextFile(held, "h"));
  SetFileAttributesW(drop.c_str(), FILE_ATTRIBUTE_READONLY);
  // Another program has this one open and lets nobody delete it.
  TUniqueKernelHandle open(CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(open);
  std::vector<std::wstring> asked;
  FMonitor->OnFileNotify = [&](const std::wstring& file, int32_t& answer, const std::wstring&) {
    asked.push_back(file);
    answer = file == keep ? 2 : 1;
  };
  // A stray message with a made-up object is not a notice.
  PostMessageW(FMonitor->Handle(), WM_TW_FILENOTICE, 0x1234, 0);
  for (const std::wstring& file : {keep, drop, held}) FMonitor->NotifyFile(file);
  ASSERT_TRUE(PumpUntil([&] { return asked.size() == 3; }, 5000));
  PumpPosted();
  EXPECT_FALSE(FileExistsEx(drop));
  EXPECT_TRUE(FileExistsEx(keep));
  EXPECT_TRUE(FileExistsEx(held));
  ASSERT_EQ(FLog.size(), 1u);
  EXPECT_EQ(FLog[0].Type, mltFile);
  EXPECT_EQ(FLog[0].Msg, drop);
}

TEST(HookInstaller, AFailingSetCBTHookRaisesItsCode) {
  THookInstaller installer;
  try {
    installer.Install(nullptr);  // the installer refuses a window that does not exist
    FAIL() << "no error raised";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ERROR_INVALID_WINDOW_HANDLE);
    // The system's own text for the code, for the caller's debug line.
    EXPECT_NE(LowerCase(std::wstring(e.what(), e.what() + strlen(e.what()))).find(L"window handle"), std::wstring::npos)
        << e.what();
  }
  EXPECT_TRUE(installer.Bound());
}

// The installer is loaded from its folder alone, never found elsewhere by its name.
TEST(HookInstaller, IsLoadedOnlyFromItsFolder) {
  TTempDir empty, planted;
  ASSERT_TRUE(CopyFileW(PathFromExeDir(L"HookRelay.dll").c_str(), (planted / L"HookRelay.dll").c_str(), FALSE));
  wchar_t previous[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryW(planted.Path().c_str()));
  THookInstaller elsewhere(empty.Path());
  EXPECT_NO_THROW(elsewhere.Install(nullptr));
  EXPECT_FALSE(elsewhere.Bound()) << "bound an installer outside its folder";
  SetCurrentDirectoryW(previous);

  THookInstaller beside(planted.Path());
  EXPECT_THROW(beside.Install(nullptr), std::system_error);
  EXPECT_TRUE(beside.Bound());
}

TEST_F(AdMonitorTest, KillRuningProcessEndsBlockedProgramsAndLeavesOthers) {
  // twtarget under a blocked name shows a window that refuses to close; a sleeper under an unknown name.
  ASSERT_TRUE(CopyFileW(PathFromExeDir(L"" TW_TARGET_EXE).c_str(), (FDir / L"twkillme.exe").c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(PathFromExeDir(L"" TW_SLEEP_EXE).c_str(), (FDir / L"innocent.exe").c_str(), FALSE));
  const std::wstring log = FDir / L"target.log";
  TChildProcess blocked, innocent;
  ASSERT_TRUE(blocked.Start(FDir / L"twkillme.exe", L"\"" + log + L"\""));
  ASSERT_TRUE(innocent.Start(FDir / L"innocent.exe", L"60000"));
  HWND control = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (control = FindTopLevelWindow(L"TwTargetControl", blocked.Pid(), false)); },
                        10000));
  std::wstring request = L"TwKillStubborn|Refuses|200|100";
  COPYDATASTRUCT cds{1, static_cast<DWORD>(request.size() * sizeof(wchar_t)), request.data()};
  ASSERT_NE(SendMessageW(control, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 0);

  FMonitor->KillRuningProcess();
  DWORD code = 0;
  EXPECT_TRUE(blocked.WaitExit(10000, code));
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(HasLine(log, L"sysclose TwKillStubborn"));
  EXPECT_TRUE(innocent.Running());
}

// The sweep reads a command line only for a name that has a rule: a rule
// with a command-line condition still ends only the start it names.
TEST_F(AdMonitorTest, KillRuningProcessEndsByTheCommandLineOfARuleThatHasOne) {
  ASSERT_TRUE(CopyFileW(PathFromExeDir(L"" TW_SLEEP_EXE).c_str(), (FDir / L"twadflag.exe").c_str(), FALSE));
  TChildProcess flagged, plain;
  ASSERT_TRUE(flagged.Start(FDir / L"twadflag.exe", L"60000 /showad"));
  ASSERT_TRUE(plain.Start(FDir / L"twadflag.exe", L"60000 /quiet"));

  FMonitor->KillRuningProcess();
  DWORD code = 0;
  EXPECT_TRUE(flagged.WaitExit(10000, code));
  EXPECT_TRUE(plain.Running());
}

TEST_F(AdMonitorTest, KillRuningProcessRunsOnAWorkerWhileTheWindowThreadUsesTheRules) {
  TChildProcess sleeper;
  ASSERT_TRUE(CopyFileW(PathFromExeDir(L"" TW_SLEEP_EXE).c_str(), (FDir / L"blocked.exe").c_str(), FALSE));
  ASSERT_TRUE(sleeper.Start(FDir / L"blocked.exe", L"60000"));
  std::atomic<bool> done{false};
  ASSERT_TRUE(TGeneralThread::Run([&] {
    FMonitor->KillRuningProcess();
    done = true;
  }));
  TRecordingWindow wnd(L"TwAllowMe", L"Ad", 10, 10);
  int queries = 0;
  PumpUntil([&] {
    ++queries;
    EXPECT_EQ(SendMessageW(FMonitor->Handle(), FMonitor->MsgID(), PopWndQuery, reinterpret_cast<LPARAM>(wnd.Handle())),
              2);
    return done.load();
  }, 60000);
  EXPECT_TRUE(done);
  DWORD code = 0;
  EXPECT_TRUE(sleeper.WaitExit(5000, code));
  EXPECT_GT(queries, 0);
}

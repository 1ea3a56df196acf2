// Pop-up protection end to end: the monitor coordinator in this test program
// with a rule database, the 64-bit installer started by it under rundll32, the
// real hook library it loads into a plain target program, and a user who
// answers the hint bar with the mouse.

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/FileUtils.h"
#include "base/ProcessUtils.h"
#include "base/SysInfo.h"
#include "engine/SQLLiteHelper.h"
#include "protection/AdMonitor.h"
#include "tests/engine/RuleDbFixture.h"
#include "tests/hookproc/TargetFixture.h"
#include "tests/hookproc/UnixTools.h"
#include "tests/support/TestSupport.h"

namespace {

// The user's answer updates the rule of the window's own size (Titled makes
// them 400 x 300).
constexpr char WindowRules[] = R"(
insert into popwindows(class, wintitle, winsize, option, user) values('TwHookTarget', 'Ask me', null, 0, 0);
insert into popwindows(class, wintitle, winsize, option, user) values('TwHookTarget', 'Intercept me', '400*300', 0, 0);
insert into popwindows(class, wintitle, winsize, option, user) values('TwHookTarget', 'Ignore me', '400*300', 0, 0);
insert into popwindows(class, wintitle, winsize, option, user) values('TwHookTarget', 'Block me', null, 1, 0);
insert into popwindows(class, wintitle, winsize, option, user) values('Notepad', 'Untitled - Notepad', null, 0, 0);
)";

bool CompanionRunning() { return IsProcessRunning(L"rundll32.exe"); }

class HookEndToEndTest : public THookTargetTest {
protected:
  void SetUp() override {
    // Whatever an earlier run left must not answer for this one.
    KillProcessByName(L"rundll32.exe");
    MakeRuleDb(FDir / L"rules.do", "", WindowRules);
    ASSERT_FALSE(HasFatalFailure());
    FMonitor = std::make_unique<TAdMonitor>(nullptr, L"", L"", FDir / L"rules.do");
    FMonitor->LoadRules();
    FMonitor->OnLog = [this](TMonitorLogType type, const std::wstring& msg) {
      if (type == mltPopWnd) FBlocked.push_back(msg);
    };
    StartTarget(L"-");
  }
  void TearDown() override {
    if (FMonitor) FMonitor->StopMonitor();
    PumpUntil([] { return !CompanionRunning(); }, 5000);
    FMonitor.reset();
    Db().SetDatabaseName(L"");
  }

  // A hidden window of the target with the title a rule looks for.
  HWND Titled(const std::wstring& title, WPARAM kind = 0) {
    HWND hwnd = NewWindow(kind);
    SetWindowTextW(hwnd, title.c_str());
    Cmd(CmdPlace, hwnd, PackRect(200, 300, 400, 300));
    return hwnd;
  }
  // The installer reaches the running target only after a while: windows
  // that ask are shown until one gets its bar.
  HWND WaitHooked() {
    HWND bar = nullptr;
    PumpUntil(
        [&] {
          HWND probe = Titled(L"Ask me");
          Cmd(CmdShow, probe, SW_SHOWNORMAL);
          if (PumpUntil([&] { return Bars(true).size() == 1; }, 500)) {
            bar = Bars(true)[0];
            return true;
          }
          Cmd(CmdDestroy, probe);
          return false;
        },
        40000);
    return bar;
  }
  // The option of the user's own rule for the window title, -1 when there is none.
  int32_t UserRule(const std::wstring& title) {
    // The users' answers are stored by the coordinator's worker.
    FMonitor->FlushRuleWrites();
    TPopWinList rules;
    FMonitor->Helper->GetPopWinList(rules);
    for (const auto& rule : rules)
      if (rule->WinClass == TargetWindowClass && rule->Title == title) return rule->op;
    return -1;
  }

  TTempDir FDir;
  std::unique_ptr<TAdMonitor> FMonitor;
  std::vector<std::wstring> FBlocked;
};

TEST_F(HookEndToEndTest, PopUpWindowsAreAnsweredAndTheUsersChoiceBecomesARule) {
  FMonitor->StartMonitor();
  HWND bar = WaitHooked();
  ASSERT_TRUE(bar) << "the hook never reached the target";
  HWND asking = nullptr;
  for (HWND w = nullptr; (w = FindWindowExW(nullptr, w, TargetWindowClass, L"Ask me"));)
    if (IsWindowVisible(w)) asking = w;
  ASSERT_TRUE(asking);

  // The bar sits 40 px above its window and follows it.
  ExpectBarFollows(bar, asking);
  const RECT shot = WindowRect(bar);
  EXPECT_FALSE(ScreenShot(ExeDir() + L"e2e-hint-bar.png", {shot.left, shot.top, shot.left + 320, shot.top + 40}).empty());
  Cmd(CmdPlace, asking, PackRect(WorkArea().right - 200, 250, 300, 200));
  ExpectBarFollows(bar, asking);
  Cmd(CmdShow, asking, SW_HIDE);
  EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(bar); }, 3000));
  Cmd(CmdShow, asking, SW_SHOWNORMAL);
  ExpectBarFollows(bar, asking);
  EXPECT_EQ(Bars(false).size(), 1u);

  // Close only closes the bar.
  ASSERT_TRUE(ClickAt(Offset(bar, CloseButton), Offset(bar, CloseButton)));
  EXPECT_TRUE(NoBarWithin(3000));
  EXPECT_TRUE(IsWindowVisible(asking));
  EXPECT_EQ(UserRule(L"Ask me"), 0);

  // Intercept: a black-list rule, and the window goes even though it refuses WM_CLOSE.
  HWND intercepted = Titled(L"Intercept me", kindRefuseClose);
  Cmd(CmdShow, intercepted, SW_SHOWNORMAL);
  bar = ShownBar();
  ASSERT_TRUE(bar);
  ExpectBarFollows(bar, intercepted);
  ASSERT_TRUE(ClickAt(Offset(bar, InterceptButton), Offset(bar, InterceptButton)));
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(intercepted); }, 5000));
  EXPECT_TRUE(NoBarWithin(3000));
  EXPECT_EQ(UserRule(L"Intercept me"), 1);

  // Ignore: a white-list rule; the window stays, its bar goes.
  HWND ignored = Titled(L"Ignore me");
  Cmd(CmdShow, ignored, SW_SHOWNORMAL);
  bar = ShownBar();
  ASSERT_TRUE(bar);
  ExpectBarFollows(bar, ignored);
  ASSERT_TRUE(ClickAt(Offset(bar, IgnoreButton), Offset(bar, IgnoreButton)));
  EXPECT_TRUE(NoBarWithin(3000));
  EXPECT_TRUE(IsWindowVisible(ignored));
  EXPECT_EQ(UserRule(L"Ignore me"), 2);
  // Now on the white list: shown again, it is left alone.
  Cmd(CmdShow, ignored, SW_HIDE);
  Cmd(CmdShow, ignored, SW_SHOWNORMAL);
  PumpUntil([] { return false; }, 500);
  EXPECT_TRUE(Bars(false).empty());

  // Blocked by a rule: closed, destroyed and logged; no rule: left alone.
  HWND blocked = Titled(L"Block me", kindRefuseClose);
  Cmd(CmdShow, blocked, SW_SHOWNORMAL);
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(blocked); }, 5000));
  PumpUntil([&] { return !FBlocked.empty(); }, 5000);  // the log comes as a posted call
  EXPECT_EQ(FBlocked, std::vector<std::wstring>{TargetWindowClass});
  HWND unknown = Titled(L"Nothing known");
  Cmd(CmdShow, unknown, SW_SHOWNORMAL);
  PumpUntil([] { return false; }, 500);
  EXPECT_TRUE(IsWindowVisible(unknown));
  EXPECT_TRUE(Bars(false).empty());

  // Switching protection off closes every bar, hidden or not, and the installer ends.
  HWND first = Titled(L"Ask me");
  Cmd(CmdShow, first, SW_SHOWNORMAL);
  HWND second = Titled(L"Ask me");
  Cmd(CmdPlace, second, PackRect(600, 400, 300, 200));
  Cmd(CmdShow, second, SW_SHOWNORMAL);
  ASSERT_TRUE(PumpUntil([&] { return Bars(true).size() == 2; }, 5000));
  Cmd(CmdShow, second, SW_HIDE);
  FMonitor->StopMonitor();
  EXPECT_TRUE(NoBarWithin(3000));
  EXPECT_TRUE(PumpUntil([] { return !CompanionRunning(); }, 10000));
  HWND after = Titled(L"Ask me");
  Cmd(CmdShow, after, SW_SHOWNORMAL);
  PumpUntil([] { return false; }, 1000);
  EXPECT_TRUE(Bars(false).empty());
  EXPECT_TRUE(FTarget.Running());
}

// Windows the program made before protection started are answered when
// they are shown later, once the hook has reached the program; one of them
// has an ANSI procedure, which gets its messages in its own form.
TEST_F(HookEndToEndTest, WindowsMadeBeforeProtectionStartedAreAnsweredWhenShown) {
  HWND asking = Titled(L"Ask me", kindAnsi);
  HWND blocked = Titled(L"Block me", kindRefuseClose);
  ASSERT_FALSE(IsWindowUnicode(asking));
  FMonitor->StartMonitor();
  const HWND first = WaitHooked();
  ASSERT_TRUE(first) << "the hook never reached the target";
  // The hook's procedure is in front of it now and leaves it ANSI.
  EXPECT_FALSE(IsWindowUnicode(asking));

  Cmd(CmdShow, asking, SW_SHOWNORMAL);
  ASSERT_TRUE(PumpUntil([&] { return Bars(true).size() == 2; }, 5000)) << "no bar for the earlier window";
  HWND bar = nullptr;
  for (HWND b : Bars(true))
    if (b != first) bar = b;
  ExpectBarFollows(bar, asking);
  char title[16] = {};
  EXPECT_EQ(SendMessageA(asking, WM_GETTEXT, sizeof(title), reinterpret_cast<LPARAM>(title)), 6);
  EXPECT_STREQ(title, "Ask me");

  const LRESULT shownBefore = Cmd(CmdShownCount);
  Cmd(CmdShow, blocked, SW_SHOWNORMAL);
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(blocked); }, 5000));
  EXPECT_EQ(Cmd(CmdShownCount), shownBefore) << "the blocked window became visible";
}

// Wine's own Notepad opens at the top of the work area: its bar still shows
// inside the work area, and the user answers it there.
TEST_F(HookEndToEndTest, NotepadAtTheTopOfTheScreenGetsABarTheUserCanAnswer) {
  FMonitor->StartMonitor();
  ASSERT_TRUE(WaitHooked()) << "the hook never reached the target";
  TChildProcess notepad;
  ASSERT_TRUE(notepad.Start(GetWindowsDir() + L"\\notepad.exe", L""));
  HWND bar = nullptr, editor = nullptr;
  ASSERT_TRUE(PumpUntil(
      [&] {
        bar = FindTopLevelWindow(L"VexaAdWndHint", notepad.Pid(), true);
        editor = FindTopLevelWindow(L"Notepad", notepad.Pid(), true);
        return bar && editor;
      },
      20000))
      << "no bar for Notepad";
  const RECT work = WorkArea(), window = WindowRect(editor);
  EXPECT_TRUE(PumpUntil(
      [&] {
        RECT r = WindowRect(bar), inside{};
        return IntersectRect(&inside, &r, &work) && EqualRect(&inside, &r);
      },
      3000))
      << "Notepad at " << window.left << "," << window.top << ", its bar at " << WindowRect(bar).left << ","
      << WindowRect(bar).top;
  const RECT shot = WindowRect(bar);
  EXPECT_FALSE(ScreenShot(ExeDir() + L"notepad-hint-bar.png", {shot.left, shot.top, shot.left + 320, shot.top + 40})
                   .empty());
  ASSERT_TRUE(ClickAt(Offset(bar, IgnoreButton), Offset(bar, IgnoreButton)));
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(bar); }, 5000));
  // The user's answer is a rule of Notepad's own size beside the one for any size.
  FMonitor->FlushRuleWrites();
  TPopWinList rules;
  FMonitor->Helper->GetPopWinList(rules);
  int allowed = 0;
  for (const auto& rule : rules)
    allowed += rule->WinClass == L"Notepad" && rule->Title == L"Untitled - Notepad" && rule->op == 2;
  EXPECT_EQ(allowed, 1);
  EXPECT_TRUE(IsWindowVisible(editor));
}

}  // namespace

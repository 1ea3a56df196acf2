// The real Tidewell.exe with protection on and no driver installed: programs
// started by another program (this test) are blocked, let through after the
// program's own answer, or left alone, by their rules.

#include <gtest/gtest.h>

#include <windows.h>

#include <thread>

#include "app/NotifyWnd.h"
#include "app/Startup.h"
#include "tests/app/IniFiles.h"
#include "tests/app/ProtectionSwitch.h"
#include "tests/engine/RuleDbFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/wrenui/GuiSupport.h"

namespace {

constexpr DWORD StartTimeoutMs = 30000, ProgramTimeoutMs = 20000;
constexpr wchar_t FirstWindowClass[] = L"TwFirstWindow";

class ProgramBlockingInTidewell : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(CopyFileW(PathFromExeDir(L"" TW_TIDEWELL_EXE).c_str(), (FDir / L"Tidewell.exe").c_str(), FALSE));
    ASSERT_TRUE(WriteTextFile(FDir / L"Tidewell.ini", OfflineServicesIni + ("[Database]\r\nKey=" + FKey + "\r\n")));
    MakeRuleDb(FDir / L"Dovozoza.do", FKey, R"(
insert into blackadapp(exe, title, option, user) values('twblockme.exe', 'Blocked', 1, 0);
insert into blackadapp(exe, title, option, user) values('twaskme.exe', 'Asked', 0, 0);
insert into blackadapp(exe, title, option, user) values('twasktoo.exe', 'Asked too', 0, 0);
)");
    ASSERT_FALSE(HasFatalFailure());
    // A portable installation: the settings stay in the test's folder.
    ASSERT_TRUE(WriteUtf16File(FDir / L"config.ini", L"[General]\nReal-time=1\nCheckUpdate=0\nappTimes=0\n"));
    for (const wchar_t* name : {L"twblockme.exe", L"twaskme.exe", L"twasktoo.exe", L"twfreeme.exe"})
      ASSERT_TRUE(CopyFileW(PathFromExeDir(L"" TW_WINDOW_EXE).c_str(), (FDir / name).c_str(), FALSE)) << name;
  }

  // Starts the asked program on a thread of its own (the start may be held
  // before CreateProcess returns) and waits for the risk notice.
  HWND StartAsked(const wchar_t* name, TChildProcess& program, bool& started, std::thread& starter, DWORD tidewell) {
    starter = std::thread([this, name, &program, &started] { started = program.Start(FDir / name, L""); });
    HWND notice = nullptr;
    EXPECT_TRUE(WaitUntil([&] { return (notice = FindTopLevelWindow(L"TfrmProcNotify", tidewell, true)) != nullptr; },
                          StartTimeoutMs))
        << "no risk notice";
    return notice;
  }

  // Clicks a point of the notice's bottom panel, given in its layout's units
  // (96 dpi): x from the left, y from the panel's top, 50 above the bottom.
  // The window is the 372-wide notice within an even shadow margin.
  static void ClickNotice(HWND notice, int x, int y, const wchar_t* shot) {
    const HDC screen = GetDC(nullptr);
    const double scale = GetDeviceCaps(screen, LOGPIXELSY) / 96.0;
    ReleaseDC(nullptr, screen);
    RECT client{};
    GetClientRect(notice, &client);
    const LONG margin = (client.right - static_cast<LONG>(372 * scale)) / 2;
    POINT p{margin + static_cast<LONG>(x * scale), client.bottom - margin - static_cast<LONG>((50 - y) * scale)};
    ClientToScreen(notice, &p);
    SetForegroundWindow(notice);
    PumpFor(300);
    RECT r{};
    GetWindowRect(notice, &r);
    SaveScreenRect(r, shot);
    ClickAt(p.x, p.y);
  }

  // Starts the asked program, clicks the notice's button (a point of ClickNotice)
  // and waits for its start to return; whether it started.
  bool StartAndAnswer(const wchar_t* name, TChildProcess& program, POINT button, const wchar_t* shot, DWORD tidewell) {
    bool started = false;
    std::thread starter;
    if (const HWND notice = StartAsked(name, program, started, starter, tidewell))
      ClickNotice(notice, button.x, button.y, shot);
    starter.join();
    return started;
  }

  // Expects the started program to end within the time without ever showing its window.
  static void ExpectEndsUnseen(TChildProcess& program, DWORD& code) {
    bool everShown = false;
    EXPECT_TRUE(WaitUntil(
        [&] {
          everShown |= FindTopLevelWindow(FirstWindowClass, program.Pid(), false) != nullptr;
          return program.WaitExit(0, code);
        },
        ProgramTimeoutMs))
        << "not ended";
    EXPECT_FALSE(everShown);
  }

  // True when the program's window shows within the time.
  bool ShowsWindow(TChildProcess& program, DWORD timeoutMs = ProgramTimeoutMs) {
    return WaitUntil([&] { return FindTopLevelWindow(FirstWindowClass, program.Pid(), true) != nullptr; }, timeoutMs);
  }

  TTempDir FDir;
  const std::string FKey = "program blocking key";
};

}  // namespace

TEST_F(ProgramBlockingInTidewell, BlockedProgramsNeverShowAskedOnesRunAndOthersAreUntouched) {
  TChildProcess tidewell;
  ASSERT_TRUE(tidewell.Start(FDir / L"Tidewell.exe", L""));
  // Protection starts right after the main window shows: once its switch
  // shows on, starts are watched.
  HWND main = nullptr;
  ASSERT_TRUE(WaitUntil(
      [&] { return (main = FindTopLevelWindow(NonLocalizable::MainWindowClass, tidewell.Pid(), true)) != nullptr; },
      StartTimeoutMs));
  ASSERT_TRUE(WaitUntil([&] { return ProtectionSwitchShowsOn(main); }, StartTimeoutMs)) << "protection never showed on";

  // Rule 1: held before its first window and ended, never shown. Held before
  // its CreateProcess returned, the start fails there with "access denied".
  TChildProcess blocked;
  if (blocked.Start(FDir / L"twblockme.exe", L"")) {
    DWORD code = 0;
    ExpectEndsUnseen(blocked, code);
    EXPECT_EQ(code, 0xC0000022u) << "ended as refused";
  } else {
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }

  // No rule: it starts untouched.
  TChildProcess untouched;
  ASSERT_TRUE(untouched.Start(FDir / L"twfreeme.exe", L""));
  EXPECT_TRUE(ShowsWindow(untouched));

  // Rule 0: held while the risk notice asks; with no answer it runs once the
  // count-down is over (its timer's ticks are sent here instead of waited
  // for). The start may be held before CreateProcess returns: it is made on
  // a thread of its own.
  TChildProcess asked;
  bool started = false;
  std::thread starter;
  const HWND notice = StartAsked(L"twaskme.exe", asked, started, starter, tidewell.Pid());
  const bool asking = notice != nullptr;
  for (int i = 0; asking && i < TfrmProcNotify::CountdownSeconds && IsWindow(notice); ++i)
    SendMessageTimeoutW(notice, WM_TIMER, TfrmProcNotify::CountdownTimer, 0, SMTO_NORMAL, 5000, nullptr);
  starter.join();
  ASSERT_TRUE(started);
  EXPECT_TRUE(ShowsWindow(asked));
  EXPECT_FALSE(IsWindow(notice)) << "the notice closed with its count-down";

  // The notice's buttons, clicked: Allow lets the held program run and Deny
  // ends it unseen; either answer is kept as the program's rule.
  constexpr POINT Allow{242 + 58, 13 + 12}, Deny{120 + 58, 13 + 12};
  {
    TChildProcess program;
    ASSERT_TRUE(StartAndAnswer(L"twaskme.exe", program, Allow, L"notice-held-start", tidewell.Pid()));
    EXPECT_TRUE(ShowsWindow(program)) << "allowed";
  }
  {
    TChildProcess program;
    DWORD code = 0;
    if (StartAndAnswer(L"twasktoo.exe", program, Deny, L"notice-held-start-2", tidewell.Pid()))
      ExpectEndsUnseen(program, code);
  }
  {
    // Allowed once, it now runs without a question.
    TChildProcess program;
    ASSERT_TRUE(program.Start(FDir / L"twaskme.exe", L""));
    EXPECT_TRUE(ShowsWindow(program));
    EXPECT_EQ(FindTopLevelWindow(L"TfrmProcNotify", tidewell.Pid(), false), nullptr);
  }

  // The count of blocked programs rose for rule 1 and the denied start: the
  // settings are written on exit.
  ASSERT_TRUE(IsWindow(main));
  PostMessageW(main, WM_TW_EXIT, 0, 0);
  DWORD code = 0;
  ASSERT_TRUE(tidewell.WaitExit(StartTimeoutMs, code));
  EXPECT_EQ(GetPrivateProfileIntW(L"General", L"appTimes", -1, (FDir / L"config.ini").c_str()), 2);
}

// The real Tidewell.exe, copied with its own config.ini so that it keeps its
// settings beside itself: when closing hides it, what ends it, and that the
// end of the session ends it too.

#include <gtest/gtest.h>

#include <cmath>

#include "app/Startup.h"
#include "engine/AdFixHelper.h"
#include "tests/app/IniFiles.h"
#include "app/TrayIcon.h"
#include "tests/support/TestSupport.h"
#include "tests/wrenui/GuiSupport.h"

namespace {

constexpr DWORD StartTimeoutMs = 30000;

// A portable copy of the program: its settings live in the config.ini beside it.
class TPortableTidewell {
public:
  // hookInstaller: a hook installer to put beside the copy in place of none.
  explicit TPortableTidewell(const std::wstring& configText, const std::wstring& hookInstaller = L"") {
    FOk = CopyFileW(PathFromExeDir(L"" TW_TIDEWELL_EXE).c_str(), Exe().c_str(), FALSE) &&
          WriteUtf16File(ConfigFile(), configText) &&
          (hookInstaller.empty() || CopyFileW(hookInstaller.c_str(), (FDir / L"HookRelay.dll").c_str(), FALSE));
  }
  std::wstring Exe() const { return FDir / L"Tidewell.exe"; }
  std::wstring ConfigFile() const { return FDir / L"config.ini"; }

  // Starts it and answers its main window once it is visible (null otherwise).
  HWND Start() {
    if (!FOk || !FProcess.Start(Exe(), L"")) return nullptr;
    HWND main = nullptr;
    WaitUntil(
        [&] { return (main = FindTopLevelWindow(NonLocalizable::MainWindowClass, FProcess.Pid(), true)) != nullptr; },
        StartTimeoutMs);
    return main;
  }
  bool Ends(DWORD& exitCode) { return FProcess.WaitExit(StartTimeoutMs, exitCode); }
  TChildProcess& Process() { return FProcess; }

private:
  TTempDir FDir;
  bool FOk = false;
  TChildProcess FProcess;  // ended before the folder is removed
};

bool BecomesHidden(HWND hwnd) {
  return WaitUntil([&] { return !IsWindowVisible(hwnd); }, StartTimeoutMs);
}

TEST(MainForm, CloseOnlyHidesWhileProtectionIsOnAndTheExitMessageEndsTheProgram) {
  TPortableTidewell program(L"[General]\nReal-time=1\n");
  HWND main = program.Start();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(PostMessageW(main, WM_CLOSE, 0, 0));
  ASSERT_TRUE(BecomesHidden(main));
  SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, StartTimeoutMs, nullptr);
  EXPECT_TRUE(program.Process().Running());

  ASSERT_TRUE(PostMessageW(main, WM_TW_EXIT, 0, 0));
  DWORD exitCode = 99;
  ASSERT_TRUE(program.Ends(exitCode));
  EXPECT_EQ(exitCode, 0u);
}

TEST(MainForm, CloseEndsTheProgramWhenProtectionIsOffAndSavesTheSettings) {
  TPortableTidewell program(L"[General]\nReal-time=0\nwndTimes=4\n");
  HWND main = program.Start();
  ASSERT_NE(main, nullptr);
  // Changed behind the program's back: the save on close writes its own value again.
  ASSERT_TRUE(WriteUtf16File(program.ConfigFile(), L"[General]\nReal-time=0\nwndTimes=99\n"));
  ASSERT_TRUE(PostMessageW(main, WM_CLOSE, 0, 0));
  DWORD exitCode = 99;
  ASSERT_TRUE(program.Ends(exitCode));
  EXPECT_EQ(exitCode, 0u);
  const std::wstring text = ReadUtf16File(program.ConfigFile());
  EXPECT_NE(text.find(L"wndTimes=4\r\n"), std::wstring::npos);
  EXPECT_NE(text.find(L"Real-time=0\r\n"), std::wstring::npos);
}

TEST(MainForm, EndOfTheSessionEndsTheProgramEvenWithProtectionOn) {
  TPortableTidewell program(L"[General]\nReal-time=1\n");
  HWND main = program.Start();
  ASSERT_NE(main, nullptr);
  DWORD_PTR answer = 0;
  ASSERT_TRUE(SendMessageTimeoutW(main, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, StartTimeoutMs, &answer));
  EXPECT_EQ(answer, 1u);
  // A session end that was called off leaves it running, and a close only hides it again.
  ASSERT_TRUE(SendMessageTimeoutW(main, WM_ENDSESSION, FALSE, 0, SMTO_NORMAL, StartTimeoutMs, nullptr));
  EXPECT_TRUE(program.Process().Running());
  ASSERT_TRUE(PostMessageW(main, WM_CLOSE, 0, 0));
  EXPECT_TRUE(BecomesHidden(main));
  SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, StartTimeoutMs, nullptr);
  EXPECT_TRUE(program.Process().Running());

  SendMessageTimeoutW(main, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, StartTimeoutMs, &answer);
  PostMessageW(main, WM_ENDSESSION, TRUE, 0);
  DWORD exitCode = 99;
  ASSERT_TRUE(program.Ends(exitCode));
  EXPECT_EQ(exitCode, 0u);
}

TEST(MainForm, ExitFromTheTrayMenuEndsTheProgramWithProtectionOn) {
  TPortableTidewell program(L"[General]\nReal-time=1\n");
  HWND main = program.Start();
  ASSERT_NE(main, nullptr);
  HWND tray = nullptr;
  ASSERT_TRUE(WaitUntil(
      [&] { return (tray = FindTopLevelWindow(L"TVexaTrayIconWindow", program.Process().Pid(), false)) != nullptr; },
      StartTimeoutMs));
  // What the shell sends the icon's window for a right click on the icon.
  POINT at{400, 300};
  SetCursorPos(at.x, at.y);
  ASSERT_TRUE(PostMessageW(tray, TVexaTrayIcon::CallbackMessage, 0, WM_RBUTTONDOWN));
  ASSERT_TRUE(PostMessageW(tray, TVexaTrayIcon::CallbackMessage, 0, WM_RBUTTONUP));
  HWND menu = nullptr;
  ASSERT_TRUE(WaitUntil(
      [&] { return (menu = FindTopLevelWindow(L"TWrenMenuForm", program.Process().Pid(), true)) != nullptr; },
      StartTimeoutMs))
      << "the tray menu";
  RECT r{};
  GetWindowRect(menu, &r);
  SaveScreenRect(r, L"main-tray-menu");
  // Exit is the last item: up from no selection wraps to it. The menu takes
  // the keys of the program's foreground window, which the right click made.
  PumpFor(500);
  PressKey(VK_UP);
  PressKey(VK_RETURN);
  DWORD exitCode = 99;
  ASSERT_TRUE(program.Ends(exitCode));
  EXPECT_EQ(exitCode, 0u);
}

// A point of the main window (96-dpi units from its top-left corner) on the screen.
POINT OnWindow(HWND main, int x, int y) {
  RECT wr{};
  GetWindowRect(main, &wr);
  const HDC dc = GetDC(nullptr);
  const double f = GetDeviceCaps(dc, LOGPIXELSY) / 96.0;
  ReleaseDC(nullptr, dc);
  return POINT{wr.left + static_cast<int>(std::lround(x * f)), wr.top + static_cast<int>(std::lround(y * f))};
}

TEST(MainForm, ProtectionSwitchIsSavedAndTheSystemMenuOpensTheAboutBox) {
  TPortableTidewell program(L"[General]\nReal-time=1\n");
  HWND main = program.Start();
  ASSERT_NE(main, nullptr);
  SetForegroundWindow(main);
  PumpFor(500);

  // The switch at the bottom left: off is saved at once.
  const POINT sw = OnWindow(main, 13 + 36, 13 + 56 + 503 + 16);
  ClickAt(sw.x, sw.y);
  EXPECT_TRUE(WaitUntil(
      [&] { return ReadUtf16File(program.ConfigFile()).find(L"Real-time=0") != std::wstring::npos; }, 10000))
      << Narrow(ReadUtf16File(program.ConfigFile()));

  // The caption's menu button, then About (the last item).
  const POINT menuButton = OnWindow(main, 926 - 91, 26);
  ClickAt(menuButton.x, menuButton.y);
  ASSERT_TRUE(WaitUntil([&] { return FindTopLevelWindow(L"TWrenMenuForm", program.Process().Pid(), true) != nullptr; },
                        StartTimeoutMs))
      << "the system menu";
  PumpFor(300);
  PressKey(VK_UP);
  PressKey(VK_RETURN);
  HWND about = nullptr;
  ASSERT_TRUE(WaitUntil(
      [&] { return (about = FindTopLevelWindow(L"TfrmAbout", program.Process().Pid(), true)) != nullptr; },
      StartTimeoutMs))
      << "the about box";
  PostMessageW(about, WM_CLOSE, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(about); }, StartTimeoutMs));

  // Protection now off: closing ends the program.
  ASSERT_TRUE(PostMessageW(main, WM_CLOSE, 0, 0));
  DWORD exitCode = 99;
  ASSERT_TRUE(program.Ends(exitCode));
  EXPECT_EQ(exitCode, 0u);
}

TEST(MainForm, AProtectionStartTheHookInstallerRefusesShowsOffSavesOffAndIsToldOnce) {
  TPortableTidewell program(L"[General]\nReal-time=1\n", PathFromExeDir(L"" TW_REFUSING_RELAY));
  HWND main = program.Start();
  ASSERT_NE(main, nullptr);
  HWND notice = nullptr;
  ASSERT_TRUE(WaitUntil(
      [&] { return (notice = FindTopLevelWindow(L"TWrenMsgForm", program.Process().Pid(), true)) != nullptr; },
      StartTimeoutMs))
      << "no word of the failed start";
  PumpFor(300);
  RECT r{};
  GetWindowRect(notice, &r);
  SaveScreenRect(r, L"main-protection-failed");
  EXPECT_TRUE(WaitUntil(
      [&] { return ReadUtf16File(program.ConfigFile()).find(L"Real-time=0\r\n") != std::wstring::npos; }, 10000))
      << Narrow(ReadUtf16File(program.ConfigFile()));
  RECT mr{};
  GetWindowRect(main, &mr);
  SaveScreenRect(mr, L"main-protection-off");

  PostMessageW(notice, WM_CLOSE, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(notice) || !IsWindowVisible(notice); }, StartTimeoutMs));
  PumpFor(1000);
  EXPECT_EQ(FindTopLevelWindow(L"TWrenMsgForm", program.Process().Pid(), true), nullptr) << "told twice";
  // The switch is off for the program too: closing ends it.
  ASSERT_TRUE(PostMessageW(main, WM_CLOSE, 0, 0));
  DWORD exitCode = 99;
  ASSERT_TRUE(program.Ends(exitCode));
  EXPECT_EQ(exitCode, 0u);
}

TEST(MainForm, ProgressMessagesFromAnotherProgramChangeNothingOnScreen) {
  TPortableTidewell program(L"[General]\nReal-time=0\n");
  HWND main = program.Start();
  ASSERT_NE(main, nullptr);
  SetForegroundWindow(main);
  MouseMoveTo(1, 1);
  PumpFor(500);
  // The status picture and the information strip at the top of the window.
  const POINT from = OnWindow(main, 13 + 20, 13 + 56 + 7), to = OnWindow(main, 13 + 692, 13 + 56 + 55);
  const RECT strip{from.x, from.y, to.x, to.y};
  TWrenBitmap32 before, after;
  ASSERT_TRUE(GrabScreen(strip, before));

  // What the orchestrator sends for a scan's start, a fix's start and a scan's end.
  for (const WPARAM code : {ProgressScanBegin, ProgressFixBegin, ProgressScanEnd})
    SendMessageTimeoutW(main, WM_TW_ADFIX_PROGRESS, code, ProgressWholeRun, SMTO_NORMAL, StartTimeoutMs, nullptr);
  PumpFor(800);
  ASSERT_TRUE(GrabScreen(strip, after));
  SaveScreenshot(after, L"main-forged-progress");
  ASSERT_EQ(after.Width(), before.Width());
  ASSERT_EQ(after.Height(), before.Height());
  int changed = 0;
  for (int y = 0; y < before.Height(); ++y)
    for (int x = 0; x < before.Width(); ++x) changed += Rgb(before, x, y) != Rgb(after, x, y) ? 1 : 0;
  EXPECT_EQ(changed, 0);

  ASSERT_TRUE(PostMessageW(main, WM_CLOSE, 0, 0));
  DWORD exitCode = 99;
  ASSERT_TRUE(program.Ends(exitCode));
}

}  // namespace

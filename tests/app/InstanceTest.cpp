// Starts the real Tidewell.exe as separate processes and checks the single
// instance rules from the outside: which start shows the window, what a second
// start does to the first, and how the process ends.

#include <gtest/gtest.h>

#include "app/Startup.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr DWORD StartTimeoutMs = 20000;

std::wstring TidewellExe() { return PathFromExeDir(L"" TW_TIDEWELL_EXE); }

// Starts Tidewell.exe and waits until its message loop is idle, so whether the
// main window is shown is settled; answers the main window (null when none).
HWND StartAndSettle(TChildProcess& process, const std::wstring& args) {
  if (!process.Start(TidewellExe(), args)) return nullptr;
  if (WaitForInputIdle(process.Handle(), StartTimeoutMs) != 0) return nullptr;
  HWND main = nullptr;
  WaitUntil([&] { return (main = FindTopLevelWindow(NonLocalizable::MainWindowClass, process.Pid(), false)); },
            StartTimeoutMs);
  return main;
}

std::wstring WindowTitle(HWND hwnd) {
  wchar_t buf[256] = {};
  GetWindowTextW(hwnd, buf, 256);
  return buf;
}

TEST(Instance, FirstStartShowsMainWindowAndClosingItEndsWithExitCodeZero) {
  TChildProcess first;
  ASSERT_TRUE(first.Start(TidewellExe(), L"")) << Narrow(TidewellExe());
  HWND main = nullptr;
  ASSERT_TRUE(WaitUntil(
      [&] { return (main = FindTopLevelWindow(NonLocalizable::MainWindowClass, first.Pid(), true)); },
      StartTimeoutMs));
  EXPECT_EQ(WindowTitle(main), L"Tidewell");

  ASSERT_TRUE(PostMessageW(main, WM_CLOSE, 0, 0));
  DWORD exitCode = 99;
  ASSERT_TRUE(first.WaitExit(StartTimeoutMs, exitCode));
  EXPECT_EQ(exitCode, 0u);
}

TEST(Instance, FirstStartHidesWindowOnlyWhenFirstArgumentIsExactlyStartTray) {
  struct TCase {
    const wchar_t* args;
    bool visible;
  };
  const TCase cases[] = {
      {L"", true},
      {L"-StartTray", false},
      {L"-StartTray C:\\other.txt", false},
      {L"-starttray", true},
      {L"C:\\other.txt -StartTray", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Narrow(c.args));
    TChildProcess first;
    HWND main = StartAndSettle(first, c.args);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(IsWindowVisible(main) != FALSE, c.visible);
    EXPECT_TRUE(first.Running());
  }  // each process is ended before the next starts, releasing the mutex
}

TEST(Instance, SecondStartBringsFirstForwardOnlyWithoutArguments) {
  TChildProcess first;
  HWND main = StartAndSettle(first, L"-StartTray");
  ASSERT_NE(main, nullptr);
  ASSERT_FALSE(IsWindowVisible(main));

  // Any argument at all turns the second start away without a word to the first.
  for (const wchar_t* args : {L"-StartTray", L"-starttray", L"C:\\some\\file.txt", L"C:\\x -StartTray"}) {
    SCOPED_TRACE(Narrow(args));
    TChildProcess second;
    ASSERT_TRUE(second.Start(TidewellExe(), args));
    DWORD exitCode = 99;
    ASSERT_TRUE(second.WaitExit(StartTimeoutMs, exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_FALSE(IsWindowVisible(main));
  }

  // Without arguments it sends $0525 and waits for it to be handled, so the
  // window is already shown when the second process has ended.
  TChildProcess second;
  ASSERT_TRUE(second.Start(TidewellExe(), L""));
  DWORD exitCode = 99;
  ASSERT_TRUE(second.WaitExit(StartTimeoutMs, exitCode));
  EXPECT_EQ(exitCode, 0u);
  EXPECT_TRUE(IsWindowVisible(main));
  EXPECT_TRUE(first.Running());
}

}  // namespace

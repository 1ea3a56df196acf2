// Starts the real Tidewell.exe as separate processes and checks the single
// instance rules from the outside: which start shows the window, what a second
// start does to the first, and how the process ends.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/Startup.h"
#include "base/Handles.h"
#include "tests/support/TestSupport.h"

namespace {

// Generous: a Wine process can take seconds to start on a busy machine.
constexpr DWORD StartTimeoutMs = 30000;

// One copy of the program for every test here, with the online services off.
std::wstring TidewellExe() {
  static const TTempDir folder;
  static const std::wstring exe = CopyProgramOffline(PathFromExeDir(L"" TW_TIDEWELL_EXE), folder.Path());
  return exe;
}

// Starts Tidewell.exe and answers its main window once it exists (null when none).
HWND StartTidewell(TChildProcess& process, const std::wstring& args) {
  if (!process.Start(TidewellExe(), args)) return nullptr;
  HWND main = nullptr;
  WaitUntil([&] { return (main = FindTopLevelWindow(NonLocalizable::MainWindowClass, process.Pid(), false)); },
            StartTimeoutMs);
  return main;
}

bool BecomesVisible(HWND hwnd) {
  return WaitUntil([&] { return IsWindowVisible(hwnd) != FALSE; }, StartTimeoutMs);
}

// Nothing in a start hidden in the tray shows the window, so it is enough to
// look once the program's window thread is idle and has answered a message.
bool IsHiddenAfterStart(const TChildProcess& process, HWND hwnd) {
  WaitForInputIdle(process.Handle(), StartTimeoutMs);
  SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, StartTimeoutMs, nullptr);
  return !IsWindowVisible(hwnd);
}

std::wstring WindowTitle(HWND hwnd) {
  wchar_t buf[256] = {};
  GetWindowTextW(hwnd, buf, 256);
  return buf;
}

TEST(Instance, FirstStartShowsMainWindowAndTheExitMessageEndsItWithExitCodeZero) {
  TChildProcess first;
  HWND main = StartTidewell(first, L"");
  ASSERT_FALSE(TidewellExe().empty());
  ASSERT_NE(main, nullptr) << Narrow(TidewellExe());
  ASSERT_TRUE(BecomesVisible(main));
  EXPECT_EQ(WindowTitle(main), L"Tidewell");

  ASSERT_TRUE(PostMessageW(main, WM_TW_EXIT, 0, 0));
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
    HWND main = StartTidewell(first, c.args);
    ASSERT_NE(main, nullptr);
    if (c.visible)
      EXPECT_TRUE(BecomesVisible(main));
    else
      EXPECT_TRUE(IsHiddenAfterStart(first, main));
    EXPECT_TRUE(first.Running());
  }  // each process is ended before the next starts, releasing the mutex
}

TEST(Instance, SecondStartBringsFirstForwardOnlyWithoutArguments) {
  TChildProcess first;
  HWND main = StartTidewell(first, L"-StartTray");
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(IsHiddenAfterStart(first, main));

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

// A first instance whose window thread does not answer holds a second start
// only for a bounded time.
TEST(Instance, SecondStartDoesNotHangOnAFirstInstanceThatDoesNotAnswer) {
  TUniqueKernelHandle mutex(CreateMutexW(nullptr, FALSE, NonLocalizable::InstanceMutexName));
  ASSERT_TRUE(mutex);
  TUniqueKernelHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::atomic<HWND> stuck{nullptr};
  std::thread first([&] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = NonLocalizable::MainWindowClass;
    RegisterClassExW(&wc);
    HWND wnd = CreateWindowExW(0, NonLocalizable::MainWindowClass, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    stuck = wnd;
    WaitForSingleObject(release.Get(), INFINITE);  // busy: no message is dispatched
    DestroyWindow(wnd);
  });
  ASSERT_TRUE(WaitUntil([&] { return stuck.load() != nullptr; }, 10000));
  TChildProcess second;
  ASSERT_TRUE(second.Start(TidewellExe(), L""));
  DWORD exitCode = 99;
  const bool ended = second.WaitExit(StartTimeoutMs, exitCode);
  SetEvent(release.Get());
  first.join();
  ASSERT_TRUE(ended) << "the second start waits for the first without end";
  EXPECT_EQ(exitCode, 0u);
}

}  // namespace

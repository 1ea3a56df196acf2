// The real Tidewell.exe with protection on, in a folder of its own with the
// hook installers, the hook library and a rule database: it starts the 64-bit
// installer under rundll32, a blocked window of another program is closed and
// counted, one whose rule asks gets the hint bar, and the exit message ends the
// program and the installer with it.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "app/Startup.h"
#include "base/FileUtils.h"
#include "base/ProcessUtils.h"
#include "base/SysInfo.h"
#include "tests/app/IniFiles.h"
#include "tests/engine/RuleDbFixture.h"
#include "tests/hookproc/TargetFixture.h"
#include "tests/hookproc/UnixTools.h"
#include "tests/support/TestSupport.h"
#include "wire/PopWndWire.h"

namespace {

// The hook library gives a bar to windows whose rule asks (0); no rule at all (-1) leaves them alone.
constexpr char Rules[] = R"(
insert into popwindows(class, wintitle, winsize, option, user) values('TwHookTarget', 'Ask me', null, 0, 0);
insert into popwindows(class, wintitle, winsize, option, user) values('TwHookTarget', 'Block me', null, 1, 0);
)";

bool CompanionRunning() { return IsProcessRunning(L"rundll32.exe"); }

// A hidden top-level window of the test that counts the installers' nudges
// (each closes every hint bar): one per installer and start of protection.
class TNudgeCounter {
public:
  TNudgeCounter() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TwNudgeCounter";
    RegisterClassExW(&wc);
    FWindow = CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              wc.hInstance, nullptr);
    FCount = 0;
  }
  ~TNudgeCounter() { DestroyWindow(FWindow); }
  int Count() const { return FCount; }

private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == RegisterWindowMessageW(PopWndWire::MonitorMessageName) && wParam == PopWndWire::CodeNudge) ++FCount;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  HWND FWindow;
  static inline int FCount = 0;
};

int ConfigInt(const std::wstring& file, const wchar_t* key) {
  return static_cast<int>(GetPrivateProfileIntW(L"General", key, -1, file.c_str()));
}

class ProgramEndToEndTest : public THookTargetTest {
protected:
  void SetUp() override {
    KillProcessByName(L"rundll32.exe");  // an earlier run's installer must not answer for this one
    for (const wchar_t* file : {L"HookRelay.dll", L"HookRelay_x64.dll", L"PopWatchProc64.dll"})
      ASSERT_TRUE(CopyFileW(PathFromExeDir(file).c_str(), (FDir / file).c_str(), FALSE)) << Narrow(file);
    ASSERT_TRUE(CopyFileW(PathFromExeDir(L"" TW_TIDEWELL_EXE).c_str(), (FDir / L"Tidewell.exe").c_str(), FALSE));
    ASSERT_TRUE(WriteTextFile(FDir / L"Tidewell.ini", OfflineServicesIni + ("[Database]\r\nKey=" + FKey + "\r\n")));
    MakeRuleDb(FDir / L"Dovozoza.do", FKey, Rules);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WriteUtf16File(Config(), L"[General]\r\nReal-time=1\r\nCheckUpdate=0\r\n"));
  }
  void TearDown() override { PumpUntil([] { return !CompanionRunning(); }, 5000); }
  std::wstring Config() const { return FDir / L"config.ini"; }

  TTempDir FDir;
  const std::string FKey = "program end-to-end key";
  TChildProcess FProgram;
};

TEST_F(ProgramEndToEndTest, ProtectionOnBlocksCountsAsksAndEndsWithTheProgram) {
  // The block log lies in the user's application-data folder, whatever the configuration's place.
  InitSysModule();
  const std::wstring logFolder = IncludeTrailingBackslash(AppDataDir) + L"Tidewell";
  CreateDirectoryW(logFolder.c_str(), nullptr);
  const std::wstring popLog = logFolder + L"\\popwnd.log";
  DeleteFileW(popLog.c_str());
  StartTarget(L"-");  // another program already running
  TNudgeCounter nudges;
  ASSERT_TRUE(FProgram.Start(FDir / L"Tidewell.exe", L""));
  HWND main = nullptr;
  ASSERT_TRUE(PumpUntil(
      [&] { return (main = FindTopLevelWindow(NonLocalizable::MainWindowClass, FProgram.Pid(), true)) != nullptr; },
      30000));
  ASSERT_TRUE(PumpUntil(CompanionRunning, 20000)) << "the installer runs under rundll32";

  // A window whose rule asks gets the bar once the installer has reached the target.
  HWND bar = nullptr;
  ASSERT_TRUE(PumpUntil(
      [&] {
        HWND probe = NewWindow();
        SetWindowTextW(probe, L"Ask me");
        Cmd(CmdPlace, probe, PackRect(200, 300, 400, 300));
        Cmd(CmdShow, probe, SW_SHOWNORMAL);
        if (PumpUntil([&] { return !Bars(true).empty(); }, 500)) {
          bar = Bars(true)[0];
          return true;
        }
        Cmd(CmdDestroy, probe);
        return false;
      },
      40000))
      << "no hint bar";
  // Protection was started once: one nudge from the program's installer, one from the companion.
  PumpFor(2000);
  EXPECT_EQ(nudges.Count(), 2);
  EXPECT_TRUE(IsWindowVisible(bar)) << "a later nudge closed the bar";
  const RECT shot = WindowRect(bar);
  EXPECT_FALSE(
      ScreenShot(ExeDir() + L"program-hint-bar.png", {shot.left, shot.top, shot.left + 320, shot.top + 340}).empty());

  // A window whose rule blocks it is closed.
  HWND blocked = NewWindow();
  SetWindowTextW(blocked, L"Block me");
  Cmd(CmdPlace, blocked, PackRect(300, 200, 400, 300));
  Cmd(CmdShow, blocked, SW_SHOWNORMAL);
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(blocked); }, 10000)) << "the blocked window is closed";

  // The exit message ends the program with code 0, the installer unhooks and
  // ends, and the block was counted in the saved settings.
  ASSERT_TRUE(PostMessageW(main, WM_TW_EXIT, 0, 0));
  DWORD code = 99;
  ASSERT_TRUE(FProgram.WaitExit(30000, code));
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(PumpUntil([] { return !CompanionRunning(); }, 10000)) << "rundll32 left running";
  EXPECT_TRUE(PumpUntil([&] { return Bars(false).empty(); }, 5000)) << "the bars go with the installer";
  EXPECT_EQ(ConfigInt(Config(), L"wndTimes"), 1);
  // One line for the one block: the time, four spaces, the localised prefix and the class.
  const std::string log = ReadAll(popLog);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find("    "), std::string::npos) << log;
  EXPECT_TRUE(log.ends_with("TwHookTarget\r\n")) << log;
}

}  // namespace

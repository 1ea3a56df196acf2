// Pop-up protection across processes: the coordinator in this test program,
// the 64-bit installer under rundll32, a stand-in hook library and a target
// GUI program whose windows are asked about.

#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <vector>

#include "base/ProcessUtils.h"
#include "engine/SQLLiteHelper.h"
#include "protection/AdMonitor.h"
#include "tests/engine/RuleDbFixture.h"
#include "tests/protection/ProtectionTestSupport.h"
#include "tests/protection/SimDriver.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr char WindowRules[] = R"(
insert into popwindows(class, wintitle, winsize, option, user) values('TwBlockMe', 'Ad', null, 1, 0);
insert into popwindows(class, wintitle, winsize, option, user) values('TwAskMe', 'Ad', null, 0, 0);
insert into popwindows(class, wintitle, winsize, option, user) values('TwAllowMe', 'Ad', null, 2, 0);
)";

std::vector<DWORD> CompanionProcesses() {
  std::vector<DWORD> pids;
  TUniqueKernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry))
    if (_wcsicmp(entry.szExeFile, L"rundll32.exe") == 0) pids.push_back(entry.th32ProcessID);
  return pids;
}

std::wstring Joined(const std::vector<std::wstring>& lines) {
  std::wstring text;
  for (const std::wstring& line : lines) text += line + L"\n";
  return text;
}

class HookE2ETest : public testing::Test {
protected:
  void SetUp() override {
    // Whatever an earlier run left must not answer for this one.
    KillProcessByName(L"rundll32.exe");
    DeleteFileW(FHookLog.c_str());
    MakeRuleDb(FDir / L"rules.do", "", WindowRules);
    ASSERT_FALSE(HasFatalFailure());
    FMonitor = std::make_unique<TAdMonitor>(nullptr, L"", L"", FDir / L"rules.do");
    FMonitor->LoadRules();
    FMonitor->DevicePortFactory = [this] { return FDriver.NewPort(); };
    FMonitor->OnLog = [this](TMonitorLogType type, const std::wstring& msg) {
      if (type == mltPopWnd) FBlocked.push_back(msg);
    };
  }
  void TearDown() override {
    FMonitor.reset();
    Db().SetDatabaseName(L"");
    // A companion must not outlive its test.
    PumpUntil([] { return CompanionProcesses().empty(); }, 5000);
  }

  bool StartTarget() {
    if (!FTarget.Start(PathFromExeDir(L"" TW_TARGET_EXE), L"\"" + FTargetLog + L"\"")) return false;
    return WaitUntil([&] { return (FControl = FindTopLevelWindow(L"TwTargetControl", FTarget.Pid(), false)); },
                     10000);
  }
  // Shows a window in the target; this thread keeps answering meanwhile.
  HWND Show(const std::wstring& cls, const std::wstring& title = L"Ad") {
    std::wstring request = cls + L"|" + title + L"|240|120";
    COPYDATASTRUCT cds{1, static_cast<DWORD>(request.size() * sizeof(wchar_t)), request.data()};
    return reinterpret_cast<HWND>(SendMessageW(FControl, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
  }
  // Shows probe windows until the hook side reports one: the hook is then in the target.
  bool WaitHooked(const std::wstring& probe) {
    return PumpUntil(
        [&] {
          Show(probe);
          return PumpUntil([&] { return HasLine(FHookLog, probe + L" "); }, 300);
        },
        40000);
  }

  TTempDir FDir;
  TSimDriver FDriver;
  std::unique_ptr<TAdMonitor> FMonitor;
  std::vector<std::wstring> FBlocked;
  TChildProcess FTarget;
  HWND FControl = nullptr;
  const std::wstring FHookLog = ExeDir() + L"hookside.log";
  const std::wstring FTargetLog = FDir / L"target.log";
};

}  // namespace

TEST_F(HookE2ETest, WindowsOfAHookedProgramAreAnsweredAcrossProcesses) {
  ASSERT_TRUE(StartTarget());
  FMonitor->StartMonitor();
  ASSERT_TRUE(WaitHooked(L"TwProbe")) << "the hook never reached the target";
  const std::vector<DWORD> first = CompanionProcesses();
  ASSERT_EQ(first.size(), 1u);

  // Blocked: the coordinator closes the window and logs its class; the answer reaches the hook side.
  Show(L"TwBlockMe");
  ASSERT_TRUE(PumpUntil([&] { return HasLine(FTargetLog, L"close TwBlockMe"); }, 10000));
  EXPECT_TRUE(HasLine(FHookLog, L"TwBlockMe 1 "));
  // The log reaches this thread as a posted call.
  PumpUntil([&] { return !FBlocked.empty(); }, 5000);
  EXPECT_EQ(FBlocked, std::vector<std::wstring>{L"TwBlockMe"}) << Narrow(Joined(ReadLines(FHookLog)));
  // Ask, allow and no rule reach the hook side unchanged, and nothing closes them.
  for (const wchar_t* cls : {L"TwAskMe", L"TwAllowMe", L"TwNoRule"}) Show(cls);
  ASSERT_TRUE(PumpUntil([&] { return HasLine(FHookLog, L"TwNoRule "); }, 10000));
  EXPECT_TRUE(HasLine(FHookLog, L"TwAskMe 0 "));
  EXPECT_TRUE(HasLine(FHookLog, L"TwAllowMe 2 "));
  EXPECT_TRUE(HasLine(FHookLog, L"TwNoRule -1 "));
  PumpFor(300);
  EXPECT_EQ(CountLines(FTargetLog, L"close "), 1);
  EXPECT_EQ(FBlocked.size(), 1u) << Narrow(Joined(ReadLines(FHookLog)));

  // A second start brings a second companion, which takes over: still one question per window.
  FMonitor->StartMonitor();
  ASSERT_TRUE(PumpUntil(
      [&] {
        const std::vector<DWORD> now = CompanionProcesses();
        return now.size() == 1 && now[0] != first[0];
      },
      20000));
  ASSERT_TRUE(WaitHooked(L"TwProbeAgain"));
  Show(L"TwOnce");
  ASSERT_TRUE(PumpUntil([&] { return HasLine(FHookLog, L"TwOnce "); }, 10000));
  PumpFor(500);
  EXPECT_EQ(CountLines(FHookLog, L"TwOnce "), 1);

  // The stop broadcast: the companion unhooks and ends, and new windows are no longer asked about.
  FMonitor->StopMonitor();
  ASSERT_TRUE(PumpUntil([] { return CompanionProcesses().empty(); }, 10000));
  Show(L"TwAfterStop");
  PumpFor(1500);
  EXPECT_FALSE(HasLine(FHookLog, L"TwAfterStop "));
  EXPECT_TRUE(FTarget.Running());
}

TEST_F(HookE2ETest, StopOnANeverStartedCoordinatorOnlyBindsAndBroadcasts) {
  TRecordingWindow listener(L"TwStopListener", L"", 10, 10);
  // The broadcast goes out only once the installer is bound.
  FMonitor->StopMonitor();
  ASSERT_TRUE(PumpUntil([&] { return listener.StopBroadcasts == 1; }, 5000));
  PumpFor(500);
  EXPECT_EQ(listener.StopBroadcasts, 1);
  EXPECT_TRUE(CompanionProcesses().empty());
  EXPECT_EQ(FMonitor->PMonitor(), nullptr);
  EXPECT_EQ(FDriver.ControlCount(), 0);
}

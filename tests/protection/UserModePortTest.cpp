// Program-start blocking without the driver: the user-mode watcher behind the
// device port, with real processes, through the monitor and the coordinator.

#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <thread>

#include "base/SysUtils.h"
#include "engine/SQLLiteHelper.h"
#include "protection/AdMonitor.h"
#include "protection/ProcessMonitor.h"
#include "protection/UserModePort.h"
#include "tests/engine/RuleDbFixture.h"
#include "tests/protection/ProtectionTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr DWORD NoticeTimeoutMs = 20000;
constexpr DWORD RefusedExitCode = 0xC0000022;  // a refused start ends with "access denied"

// True when every thread of the process is suspended (and it has threads).
bool Suspended(DWORD pid) {
  const TUniqueKernelHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  THREADENTRY32 e{};
  e.dwSize = sizeof(e);
  int threads = 0;
  for (BOOL ok = Thread32First(snap.Get(), &e); ok; ok = Thread32Next(snap.Get(), &e)) {
    if (e.th32OwnerProcessID != pid) continue;
    const TUniqueKernelHandle thread(OpenThread(THREAD_SUSPEND_RESUME, FALSE, e.th32ThreadID));
    if (!thread) return false;
    const DWORD before = SuspendThread(thread.Get());
    ResumeThread(thread.Get());
    if (before == 0 || before == static_cast<DWORD>(-1)) return false;
    ++threads;
  }
  return threads > 0;
}

// The ID of a running process with this file name (0: none).
DWORD PidOf(const std::wstring& fileName) {
  const TUniqueKernelHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W e{};
  e.dwSize = sizeof(e);
  for (BOOL ok = Process32FirstW(snap.Get(), &e); ok; ok = Process32NextW(snap.Get(), &e))
    if (SameText(e.szExeFile, fileName)) return e.th32ProcessID;
  return 0;
}

// A copy of twsleep under a name no other program here has: it sets its named
// event once its first line runs, then waits the given time. It is started
// from a thread of its own: a start can be held before CreateProcess returns,
// and this thread must go on deciding meanwhile.
class TSleeper {
public:
  TSleeper(const std::wstring& exe, DWORD ms) {
    static std::atomic<int> next{0};
    FEventName = L"twheld-ready-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++next);
    FReady.Set(CreateEventW(nullptr, TRUE, FALSE, FEventName.c_str()));
    FStarter = std::thread([this, exe, ms] {
      FStarted = FReady && FChild.Start(exe, std::to_wstring(ms) + L" " + FEventName);
      FError = GetLastError();
      FDone = true;
    });
  }
  ~TSleeper() { FStarter.join(); }
  // Dispatches this thread's messages until CreateProcess has returned; whether it succeeded.
  bool WaitStarted() {
    PumpUntil([&] { return FDone.load(); }, NoticeTimeoutMs);
    return FDone && FStarted;
  }
  DWORD StartError() const { return FError; }
  bool Ran(DWORD timeoutMs = 0) const { return WaitForSingleObject(FReady.Get(), timeoutMs) == WAIT_OBJECT_0; }
  DWORD Pid() const { return FChild.Pid(); }
  const std::wstring& EventName() const { return FEventName; }
  TChildProcess& Child() { return FChild; }

private:
  std::wstring FEventName;
  TUniqueKernelHandle FReady;
  TChildProcess FChild;
  bool FStarted = false;
  DWORD FError = 0;
  std::atomic<bool> FDone{false};
  std::thread FStarter;
};

class UserModePortTest : public testing::Test {
protected:
  void SetUp() override {
    for (const wchar_t* name : {L"twheld.exe", L"twblock.exe", L"twask.exe", L"twask2.exe", L"twfree.exe"})
      ASSERT_TRUE(CopyFileW(PathFromExeDir(L"" TW_SLEEP_EXE).c_str(), (FDir / name).c_str(), FALSE)) << name;
  }
  std::wstring Exe(const wchar_t* name = L"twheld.exe") const { return FDir / name; }

  TTempDir FDir;
};

}  // namespace

TEST(WatchedNames, FileNamesPathsAndWildcardsWithoutCaseAndCounted) {
  struct TCase {
    std::vector<std::wstring> add, remove;
    std::wstring file;
    bool watched;
  } cases[] = {
      {{}, {}, L"twheld.exe", false},
      {{L"TwHeld.EXE"}, {}, L"twheld.exe", true},
      {{L"twheld.exe"}, {}, L"twheld.exe.exe", false},
      {{L"C:\\Some Folder\\twheld.exe"}, {}, L"TWHELD.exe", true},
      {{L"tw*.exe"}, {}, L"twanything.exe", true},
      {{L"tw?eld.exe"}, {}, L"twxeld.exe", true},
      {{L"tw*.exe"}, {}, L"other.exe", false},
      {{L"twheld.exe"}, {L"twheld.exe"}, L"twheld.exe", false},
      // Watched twice: one removal leaves it watched, the second ends it.
      {{L"twheld.exe", L"TWHELD.exe"}, {L"twheld.exe"}, L"twheld.exe", true},
      {{L"twheld.exe", L"c:\\x\\twheld.exe"}, {L"twheld.exe", L"twheld.exe"}, L"twheld.exe", false},
      {{L"tw*.exe", L"tw*.exe"}, {L"tw*.exe"}, L"twheld.exe", true},
  };
  for (const TCase& c : cases) {
    TWatchedNames names;
    for (const std::wstring& n : c.add) names.Add(n);
    for (const std::wstring& n : c.remove) EXPECT_TRUE(names.Remove(n)) << n;
    EXPECT_EQ(names.Matches(c.file), c.watched) << c.file << " after " << c.add.size() << " added";
    EXPECT_EQ(names.Empty(), c.add.size() == c.remove.size());
  }
  TWatchedNames names;
  EXPECT_FALSE(names.Remove(L"never.exe"));
  names.Add(L"");
  EXPECT_TRUE(names.Empty());
}

// Enough names for the table to be laid out again several times; a name
// removed and added again, and one removed more often than added.
TEST(WatchedNames, ManyNamesStayFoundAcrossGrowthAndRemoval) {
  TWatchedNames names;
  const auto name = [](int i) { return L"C:\\Ads\\AdProg" + std::to_wstring(i) + L".exe"; };
  const auto file = [](int i) { return L"adprog" + std::to_wstring(i) + L".exe"; };
  constexpr int Count = 3000;
  for (int i = 0; i < Count; ++i) names.Add(name(i));
  for (int i = 0; i < Count; i += 2) EXPECT_TRUE(names.Remove(name(i))) << i;
  EXPECT_FALSE(names.Remove(name(0)));
  names.Add(name(0));
  for (int i = 0; i < Count; ++i) EXPECT_EQ(names.Matches(file(i)), i == 0 || i % 2 == 1) << i;
  EXPECT_FALSE(names.Matches(file(Count)));
  for (int i = 1; i < Count; i += 2) EXPECT_TRUE(names.Remove(name(i))) << i;
  EXPECT_FALSE(names.Empty());
  EXPECT_TRUE(names.Remove(name(0)));
  EXPECT_TRUE(names.Empty());
}

TEST(UserModeNotice, EncodedNoticesReadBackAndLongCommandLinesAreCut) {
  const std::wstring image = L"C:\\x\\ad.exe";  // 11 units: the command line keeps 997 after it
  struct TCase {
    std::wstring command, image, commandBack, imageBack;
  } cases[] = {
      {L"\"C:\\x\\ad.exe\" /run \u4e2d", image, L"\"C:\\x\\ad.exe\" /run \u4e2d", image},
      {L"", image, L"", image},
      {L"ad.exe", L"", L"ad.exe", L""},
      {L"", L"", L"", L""},
      // The image comes first: a long command line keeps what fits after it.
      {std::wstring(3000, L'c'), image, std::wstring(997, L'c'), image},
      {L"ad.exe /x", std::wstring(3000, L'i'), L"", std::wstring(1009, L'i')},
  };
  for (const TCase& c : cases) {
    TProcNotifyData data;
    data.Cookie = 0x0102030405060708ull;
    data.ParentID = 77;
    data.ProcessID = 0xFFFFFFF0u;
    data.CommandLine = c.command;
    data.ImageFile = c.image;
    const std::vector<uint8_t> buffer = ProcessDriver::EncodeNotice(data);
    ASSERT_EQ(buffer.size(), ProcessDriver::NoticeSize);
    const TProcNotifyData back = ProcessDriver::DecodeNotice(buffer.data(), buffer.size());
    EXPECT_EQ(back.Cookie, data.Cookie);
    EXPECT_EQ(back.ParentID, 77u);
    EXPECT_EQ(back.ProcessID, 0xFFFFFFF0u);
    EXPECT_EQ(back.ImageFile, c.imageBack) << c.image.size();
    EXPECT_EQ(back.CommandLine, c.commandBack) << c.command.size();
  }
}

TEST_F(UserModePortTest, AWatchedStartIsHeldUntilTheAnswerThenRunsOrEnds) {
  for (const bool denyIt : {false, true}) {
    TProcessMonitor monitor(CreateUserModePort());
    ASSERT_TRUE(monitor.DeviceOpen());
    ASSERT_TRUE(monitor.AddMalFileName(L"TwHeld.exe"));
    std::vector<TProcNotifyData> notices;
    bool heldWhileDeciding = false;
    monitor.OnMoniteNotify = [&](PProcNotifyData data, bool& deny) {
      notices.push_back(*data);
      // The question may take the user a while: the start stays held meanwhile.
      Sleep(500);
      heldWhileDeciding = Suspended(data->ProcessID);
      deny = denyIt;
    };
    ASSERT_TRUE(monitor.StartMonitor());
    TSleeper child(Exe(), 30000);
    ASSERT_TRUE(PumpUntil([&] { return !notices.empty(); }, NoticeTimeoutMs)) << denyIt;
    // Refused before its CreateProcess returned, the start fails with "access denied".
    const bool started = child.WaitStarted();
    if (!started) {
      EXPECT_TRUE(denyIt);
      EXPECT_EQ(child.StartError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    const TProcNotifyData& notice = notices[0];
    if (started) {
      EXPECT_EQ(notice.ProcessID, child.Pid());
    }
    EXPECT_EQ(notice.ParentID, GetCurrentProcessId());
    EXPECT_TRUE(SameText(notice.ImageFile, Exe())) << notice.ImageFile;
    EXPECT_NE(notice.CommandLine.find(child.EventName()), std::wstring::npos) << notice.CommandLine;
    EXPECT_TRUE(heldWhileDeciding);
    DWORD code = 0;
    if (denyIt) {
      if (started) {
        ASSERT_TRUE(child.Child().WaitExit(10000, code));
        EXPECT_EQ(code, RefusedExitCode);
      }
      EXPECT_FALSE(child.Ran());
    } else {
      ASSERT_TRUE(started);
      EXPECT_TRUE(child.Ran(10000));
      EXPECT_TRUE(child.Child().Running());
    }
    PumpFor(300);
    EXPECT_EQ(notices.size(), 1u) << denyIt;
  }
}

TEST_F(UserModePortTest, UnwatchedStartsRunUntouched) {
  struct TCase {
    std::vector<std::wstring> add, remove;
  } cases[] = {{{}, {}}, {{L"other.exe", L"tw?other.exe"}, {}}, {{L"twheld.exe"}, {L"twheld.exe"}}};
  for (const TCase& c : cases) {
    TProcessMonitor monitor(CreateUserModePort());
    for (const std::wstring& n : c.add) ASSERT_TRUE(monitor.AddMalFileName(n));
    for (const std::wstring& n : c.remove) ASSERT_TRUE(monitor.RemoveMalFileName(n));
    int notices = 0;
    monitor.OnMoniteNotify = [&](PProcNotifyData, bool&) { ++notices; };
    ASSERT_TRUE(monitor.StartMonitor());
    TSleeper child(Exe(), 30000);
    ASSERT_TRUE(child.WaitStarted());
    EXPECT_TRUE(PumpUntil([&] { return child.Ran(); }, NoticeTimeoutMs)) << c.add.size();
    PumpFor(300);
    EXPECT_EQ(notices, 0) << c.add.size();
  }
}

TEST_F(UserModePortTest, StoppingLetsHeldStartsRunAndEachCookieIsAnsweredOnce) {
  std::unique_ptr<TDevicePort> port = CreateUserModePort();
  ASSERT_TRUE(port->Open(NonLocalizable::ProcessMonitorDevice));
  const std::vector<uint8_t> name = ProcessDriver::NameBuffer(L"twheld.exe");
  ASSERT_TRUE(port->Control(ProcessDriver::AddName, name.data(), static_cast<DWORD>(name.size()), nullptr, 0, nullptr));
  TUniqueKernelHandle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  uint8_t start[8] = {};
  const auto handle = static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(event.Get()));
  std::memcpy(start + 4, &handle, 4);
  ASSERT_TRUE(port->Control(ProcessDriver::StartNotices, start, 8, nullptr, 0, nullptr));

  TSleeper ended(Exe(), 30000), unanswered(Exe(), 30000);
  std::map<DWORD, uint64_t> cookies;  // by process ID
  const DWORD until = GetTickCount() + NoticeTimeoutMs;
  while (cookies.size() < 2 && GetTickCount() < until) {
    if (WaitForSingleObject(event.Get(), 200) != WAIT_OBJECT_0) continue;
    std::vector<uint8_t> buffer(ProcessDriver::NoticeSize);
    DWORD got = 0;
    ASSERT_TRUE(port->Control(ProcessDriver::FetchNotice, nullptr, 0, buffer.data(), 2050, &got));
    const TProcNotifyData notice = ProcessDriver::DecodeNotice(buffer.data(), got);
    cookies[notice.ProcessID] = notice.Cookie;
  }
  ASSERT_EQ(cookies.size(), 2u);
  // Held early, a start may still be inside its CreateProcess; it returns all the same.
  ASSERT_TRUE(ended.WaitStarted() && unanswered.WaitStarted());
  ASSERT_TRUE(cookies.count(ended.Pid()) && cookies.count(unanswered.Pid()));
  EXPECT_TRUE(Suspended(ended.Pid()));
  EXPECT_TRUE(Suspended(unanswered.Pid()));

  // A held program that ends meanwhile takes its answer quietly; a second answer is refused.
  TerminateProcess(ended.Child().Handle(), 5);
  DWORD code = 0;
  ASSERT_TRUE(ended.Child().WaitExit(10000, code));
  const std::vector<uint8_t> allow = ProcessDriver::AnswerBuffer(cookies[ended.Pid()], false);
  EXPECT_TRUE(port->Control(ProcessDriver::AnswerNotice, allow.data(), 9, nullptr, 0, nullptr));
  EXPECT_FALSE(port->Control(ProcessDriver::AnswerNotice, allow.data(), 9, nullptr, 0, nullptr));
  std::vector<uint8_t> nothingLeft(ProcessDriver::NoticeSize);
  EXPECT_FALSE(port->Control(ProcessDriver::FetchNotice, nullptr, 0, nothingLeft.data(), 2050, nullptr));

  // Closing without an answer leaves nothing suspended.
  port->Close();
  EXPECT_TRUE(unanswered.Ran(10000));
  EXPECT_FALSE(port->Control(ProcessDriver::AddName, name.data(), static_cast<DWORD>(name.size()), nullptr, 0,
                             nullptr));
}

TEST_F(UserModePortTest, AStartStormGetsOneNoticeAndOneAnswerEachAndLeavesNothingHeld) {
  constexpr int Starters = 10, PerStarter = 20;  // 200 starts, as fast as this machine makes them
  TProcessMonitor monitor(CreateUserModePort());
  ASSERT_TRUE(monitor.AddMalFileName(L"twheld.exe"));
  std::map<DWORD, int> noticed;
  int denied = 0;
  monitor.OnMoniteNotify = [&](PProcNotifyData data, bool& deny) {
    ++noticed[data->ProcessID];
    deny = data->ProcessID % 8 == 0;  // a mix of both answers
    denied += deny ? 1 : 0;
  };
  ASSERT_TRUE(monitor.StartMonitor());
  std::vector<std::unique_ptr<TChildProcess>> children(Starters * PerStarter);
  // A start held before its CreateProcess returned waits there for the answer;
  // refused, CreateProcess fails with "access denied".
  std::atomic<int> done{0}, refused{0}, otherErrors{0};
  std::vector<std::thread> starters;
  for (int s = 0; s < Starters; ++s)
    starters.emplace_back([&, s] {
      for (int i = 0; i < PerStarter; ++i) {
        auto child = std::make_unique<TChildProcess>();
        if (child->Start(Exe(), L"5000"))
          children[s * PerStarter + i] = std::move(child);
        else
          ++(GetLastError() == ERROR_ACCESS_DENIED ? refused : otherErrors);
        ++done;
      }
    });
  // The programs live 5 s: under a storm on a busy machine the watcher can see
  // a start late (the benchmark measures how late), but it must see each one once.
  // The notices are decided on this thread while the starters run.
  PumpUntil([&] { return done == Starters * PerStarter; }, 180000);
  for (std::thread& t : starters) t.join();
  EXPECT_EQ(otherErrors, 0);
  // IDs are used again as soon as a program has ended: count the starts per ID.
  std::map<DWORD, int> startsOf;
  for (auto& child : children)
    if (child) ++startsOf[child->Pid()];
  for (auto& child : children) {
    if (!child) continue;
    DWORD code = 0;
    ASSERT_TRUE(PumpUntil([&] { return child->WaitExit(0, code); }, 60000)) << child->Pid() << " still held";
    EXPECT_EQ(code, child->Pid() % 8 == 0 ? RefusedExitCode : 0u) << child->Pid();
    EXPECT_GE(noticed[child->Pid()], startsOf[child->Pid()]) << child->Pid();
  }
  PumpFor(300);
  // One notice for every start, the refused ones that never returned from CreateProcess included.
  int notices = 0;
  for (const auto& entry : noticed) notices += entry.second;
  EXPECT_EQ(notices, Starters * PerStarter);
  EXPECT_LE(refused, denied);
}

// The coordinator with its default port: without a driver, the user-mode one.
TEST_F(UserModePortTest, TheCoordinatorBlocksAsksAndLeavesAloneWithoutADriver) {
  MakeRuleDb(FDir / L"rules.do", "", R"(
insert into blackadapp(exe, title, option, user) values('twblock.exe', 'Blocked', 1, 0);
insert into blackadapp(exe, title, option, user) values('twask.exe', 'Asked', 0, 0);
insert into blackadapp(exe, title, option, user) values('twask2.exe', 'Asked', 0, 0);
)");
  ASSERT_FALSE(HasFatalFailure());
  auto coordinator =
      std::make_unique<TAdMonitor>(nullptr, FDir / L"cusadapp.ini", FDir / L"cuspopwnd.ini", FDir / L"rules.do");
  coordinator->LoadRules();
  std::vector<std::wstring> logged, asked;
  int32_t answer = 2;
  bool heldWhileAsked = false;
  coordinator->OnLog = [&](TMonitorLogType type, const std::wstring& msg) {
    if (type == mltProcess) logged.push_back(msg);
  };
  coordinator->OnProcessNotify = [&](const std::wstring& file, int32_t& deny, const std::wstring&) {
    asked.push_back(file);
    heldWhileAsked = Suspended(PidOf(file.substr(file.find_last_of(L'\\') + 1)));
    deny = answer;
  };
  coordinator->StartMonitor();
  ASSERT_NE(coordinator->PMonitor(), nullptr);
  ASSERT_TRUE(coordinator->PMonitor()->DeviceOpen());

  TSleeper blocked(Exe(L"twblock.exe"), 30000);
  DWORD code = 0;
  if (blocked.WaitStarted()) {
    EXPECT_TRUE(PumpUntil([&] { return blocked.Child().WaitExit(0, code); }, NoticeTimeoutMs));
  } else {
    EXPECT_EQ(blocked.StartError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
  EXPECT_FALSE(blocked.Ran());
  // The block's log line is posted to this thread after the refusal.
  EXPECT_TRUE(PumpUntil([&] { return !logged.empty(); }, NoticeTimeoutMs));
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_TRUE(SameText(logged[0], Exe(L"twblock.exe"))) << logged[0];

  TSleeper untouched(Exe(L"twfree.exe"), 30000);
  EXPECT_TRUE(untouched.WaitStarted());
  EXPECT_TRUE(PumpUntil([&] { return untouched.Ran(); }, NoticeTimeoutMs));
  EXPECT_TRUE(asked.empty());

  // Each answer is remembered for its program, so each goes to a program of its own.
  for (const auto& [file, userAnswer] : {std::pair{L"twask.exe", 2}, std::pair{L"twask2.exe", 1}}) {
    answer = userAnswer;
    TSleeper ask(Exe(file), 30000);
    ASSERT_TRUE(PumpUntil([&] { return !asked.empty(); }, NoticeTimeoutMs)) << userAnswer;
    EXPECT_TRUE(heldWhileAsked) << userAnswer;
    if (userAnswer == 2) {
      EXPECT_TRUE(ask.WaitStarted());
      EXPECT_TRUE(PumpUntil([&] { return ask.Ran(); }, NoticeTimeoutMs));
    } else {
      if (ask.WaitStarted()) {
        EXPECT_TRUE(PumpUntil([&] { return ask.Child().WaitExit(0, code); }, NoticeTimeoutMs));
      }
      EXPECT_FALSE(ask.Ran());
    }
    asked.clear();
  }
  PumpFor(300);
  EXPECT_EQ(logged.size(), 2u) << "the blocked start and the answer block";
  coordinator.reset();
  Db().SetDatabaseName(L"");
}

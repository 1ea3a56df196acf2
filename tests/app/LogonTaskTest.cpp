// The start-at-logon task: the 2.0 variant against a fake scheduler (Wine's
// has no logon triggers, run levels or enumeration) and against Wine's own
// where it works, the schtasks command, and the 1.0 variant against Wine's
// real mstask.

#include <gtest/gtest.h>

#include <mstask.h>
#include <shellapi.h>

#include <memory>
#include <vector>

#include "tests/app/FakeTaskScheduler.h"
#include "app/LogonTask.h"
#include "tests/support/TestSupport.h"

namespace {

// The fixture shares one fake scheduler state through FState. Its RunCommand records each command
// line and show value instead of running them, and answers 0.
class LogonTaskTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FCom.Ok());
    // The program folder holds a Tidewell.exe containing only "MZ". The renamed-program tests show
    // that the task code looks for this file.
    ASSERT_TRUE(WriteTextFile(FDir / L"Tidewell.exe", "MZ"));
  }
  TLogonTaskEnvironment Env(const std::wstring& folder) {
    TLogonTaskEnvironment env;
    env.ProgramFolder = folder;
    // The lambda holds its own copy of the shared_ptr, so every service it creates writes into the
    // same state the test reads, even after the environment is gone.
    env.CreateService = [state = FState](TComPtr<ITaskService>& out) { return CreateFakeTaskService(state, out); };
    env.RunCommand = [this](const std::wstring& cmd, int show) {
      FCommands.push_back(cmd);
      FShows.push_back(show);
      return 0;
    };
    return env;
  }
  std::wstring Program() const { return FDir / L"Tidewell.exe"; }

  TComInit FCom;
  TTempDir FDir;
  std::shared_ptr<TFakeSchedulerState> FState = std::make_shared<TFakeSchedulerState>();
  std::vector<std::wstring> FCommands;
  std::vector<int> FShows;
};

// The command line is split as the system's parser does. TUniqueLocalMem frees the argv array when
// the function returns, after the vector has copied its strings.
std::vector<std::wstring> Args(const std::wstring& commandLine) {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(commandLine.c_str(), &count);
  const TUniqueLocalMem owner(argv);
  return std::vector<std::wstring>(argv, argv + count);
}

TEST_F(LogonTaskTest, SwitchingOnRegistersTheWholeTaskDefinition) {
  TLogonTask task(Env(FDir.Path()));
  SYSTEMTIME today;
  GetLocalTime(&today);
  ASSERT_TRUE(task.SetLogonTask(true));

  ASSERT_EQ(FState->Tasks.size(), 1u);
  const TFakeRegistered& t = FState->Tasks[0];
  EXPECT_EQ(t.Folder, L"\\");
  EXPECT_EQ(t.Name, L"Tidewell");
  EXPECT_EQ(t.Flags, TASK_CREATE_OR_UPDATE);
  EXPECT_EQ(t.LogonType, TASK_LOGON_INTERACTIVE_TOKEN);
  EXPECT_EQ(t.Def.Author, L"Marrowind Ltd.");
  EXPECT_EQ(t.Def.Description, L"Tidewell");
  EXPECT_EQ(t.Def.LogonType, TASK_LOGON_INTERACTIVE_TOKEN);
  EXPECT_EQ(t.Def.RunLevel, TASK_RUNLEVEL_HIGHEST);
  const std::map<std::wstring, std::wstring> settings{
      {L"AllowDemandStart", L"1"}, {L"Enabled", L"1"},
      {L"Hidden", L"0"},           {L"StartWhenAvailable", L"1"},
      {L"DisallowStartIfOnBatteries", L"0"}, {L"StopIfGoingOnBatteries", L"0"},
      {L"AllowHardTerminate", L"0"}, {L"ExecutionTimeLimit", L"PT0S"}};
  EXPECT_EQ(t.Def.Settings, settings);

  ASSERT_EQ(t.Def.Triggers.size(), 1u);
  const TFakeTrigger& trigger = t.Def.Triggers[0];
  EXPECT_EQ(trigger.Type, TASK_TRIGGER_LOGON);
  EXPECT_EQ(trigger.Id, L"trigger1");
  EXPECT_TRUE(trigger.Enabled);
  // Only the date is compared: "YYYY-MM-DDT" is 11 characters, and a length of 19 fits
  // "YYYY-MM-DDTHH:MM:SS".
  wchar_t date[16];
  swprintf(date, 16, L"%04u-%02u-%02uT", today.wYear, today.wMonth, today.wDay);
  ASSERT_EQ(trigger.StartBoundary.size(), 19u) << trigger.StartBoundary;
  EXPECT_EQ(trigger.StartBoundary.substr(0, 11), date);

  ASSERT_EQ(t.Def.Actions.size(), 1u);
  EXPECT_EQ(t.Def.Actions[0].Path, Program());
  EXPECT_EQ(t.Def.Actions[0].Arguments, L"-StartTray");
  EXPECT_EQ(t.Def.Actions[0].WorkingDirectory, FDir.Path());
  EXPECT_TRUE(FCommands.empty());  // no fallback needed
}

// On the second switch-off the task is already gone, so no delete is asked for, and both calls
// share the single connection.
TEST_F(LogonTaskTest, SwitchingOffRemovesTheTaskAndSucceedsSilentlyWithoutOne) {
  TLogonTask task(Env(FDir.Path()));
  ASSERT_TRUE(task.SetLogonTask(true));
  ASSERT_NE(FState->Find(L"Tidewell"), nullptr);
  EXPECT_TRUE(task.SetLogonTask(false));
  EXPECT_EQ(FState->Find(L"Tidewell"), nullptr);
  EXPECT_EQ(FState->DeleteCalls, 1);

  EXPECT_TRUE(task.SetLogonTask(false));
  EXPECT_EQ(FState->DeleteCalls, 1);  // nothing to delete: not even asked
  EXPECT_EQ(FState->Connects, 1);     // the connection is made once and kept
}

// A task of this name whose action runs another program is neither replaced nor deleted, and
// switching on still reports success.
TEST_F(LogonTaskTest, TaskOfAnotherProgramWithTheNameIsLeftAlone) {
  FState->Plant(L"Tidewell", L"C:\\Other\\Other.exe");
  TLogonTask task(Env(FDir.Path()));
  EXPECT_TRUE(task.SetLogonTask(true));
  ASSERT_EQ(FState->Tasks.size(), 1u);
  EXPECT_EQ(FState->Tasks[0].Def.Actions[0].Path, L"C:\\Other\\Other.exe");
}

// The planted task runs Tidewell.exe from the program folder, but that folder holds only
// Tidewell2.exe. Switching on then deletes the task instead of registering one.
TEST_F(LogonTaskTest, RenamedProgramRemovesTheTaskOnSwitchingOn) {
  TTempDir renamed;
  ASSERT_TRUE(WriteTextFile(renamed / L"Tidewell2.exe", "MZ"));
  FState->Plant(L"Tidewell", renamed / L"Tidewell.exe");
  TLogonTask task(Env(renamed.Path()));
  EXPECT_TRUE(task.SetLogonTask(true));
  EXPECT_EQ(FState->Find(L"Tidewell"), nullptr);
}

// Two tasks share the name, and only the first counts. The name must match with its case, the
// program path matches without case, and an empty path accepts any program. A folder that does not
// exist gives false.
TEST_F(LogonTaskTest, TaskExistsComparesTheNameWithCaseAndTheProgramWithout) {
  FState->Plant(L"Tidewell", L"C:\\Apps\\Tidewell.exe");
  FState->Plant(L"Tidewell", L"C:\\Second\\Tidewell.exe");  // the first of the name decides
  TTaskScheduler2 scheduler([state = FState](TComPtr<ITaskService>& out) { return CreateFakeTaskService(state, out); });
  EXPECT_TRUE(scheduler.TaskExists(L"Tidewell", L"\\", L""));
  EXPECT_FALSE(scheduler.TaskExists(L"tidewell", L"\\", L""));
  EXPECT_TRUE(scheduler.TaskExists(L"Tidewell", L"\\", L"c:\\apps\\TIDEWELL.EXE"));
  EXPECT_FALSE(scheduler.TaskExists(L"Tidewell", L"\\", L"C:\\Second\\Tidewell.exe"));
  EXPECT_FALSE(scheduler.TaskExists(L"Tidewell", L"\\Missing", L""));
}

// The fake refuses the registration, so the code runs the schtasks command hidden and then looks
// for the task again. This replacement runner plants the task so that the check finds it.
TEST_F(LogonTaskTest, RefusedRegistrationFallsBackToSchtasksHidden) {
  FState->RefuseRegistration = true;
  TLogonTaskEnvironment env = Env(FDir.Path());
  // The stand-in schtasks makes the task, as the real one does on Windows.
  env.RunCommand = [this](const std::wstring& cmd, int show) {
    FCommands.push_back(cmd);
    FShows.push_back(show);
    FState->Plant(L"Tidewell", Program());
    return 0;
  };
  TLogonTask task(env);
  EXPECT_TRUE(task.SetLogonTask(true));
  ASSERT_EQ(FCommands.size(), 1u);
  EXPECT_EQ(FShows[0], SW_HIDE);
  const std::vector<std::wstring> args = Args(FCommands[0]);
  // The ten arguments are schtasks /create /tn name /tr command /RL HIGHEST /sc onlogon. The sixth
  // holds the quoted program and -StartTray together.
  ASSERT_EQ(args.size(), 10u) << FCommands[0];
  EXPECT_EQ(args[5], QuoteArgument(Program()) + L" -StartTray");

  // Without the task afterwards, the fallback reports the failure.
  FState->Tasks.clear();
  FCommands.clear();
  // The fixture's RunCommand records the command but plants nothing, and the fake still refuses
  // registration, so no task exists after the command.
  TLogonTask failing(Env(FDir.Path()));
  EXPECT_FALSE(failing.SetLogonTask(true));
  EXPECT_EQ(FCommands.size(), 1u);
}

// Paths with blanks, apostrophes or non-ASCII characters must each give exactly the expected ten
// arguments. The /tr value must split again into the path and -StartTray.
TEST(SchtasksCommand, AnyProgramPathStaysOneArgument) {
  const std::wstring paths[] = {
      L"C:\\Program Files\\Tidewell\\Tidewell.exe",
      L"C:\\Users\\O'Neil\\Apps\\Tidewell.exe",
      L"D:\\\u5de5\u5177 \u8f6f\u4ef6\\O'Brien's tools\\Tidewell.exe",
      L"C:\\Plain\\Tidewell.exe",
  };
  for (const std::wstring& path : paths) {
    TTaskRegistration task;
    task.Name = L"Tidewell";
    task.ProgramPath = path;
    task.Arguments = L"-StartTray";
    const std::vector<std::wstring> args = Args(SchtasksCreateCommand(task));
    // The expected list takes args[5] from the result itself, so this comparison checks the other
    // nine arguments. The /tr value is checked below, by splitting it.
    const std::vector<std::wstring> expected{L"schtasks", L"/create", L"/tn", L"Tidewell", L"/tr", args.size() > 5 ? args[5] : L"",
                                             L"/RL", L"HIGHEST", L"/sc", L"onlogon"};
    EXPECT_EQ(args, expected) << Narrow(path);
    ASSERT_GT(args.size(), 5u);
    // What the task will run: the program as one argument, then its argument.
    const std::vector<std::wstring> run = Args(args[5]);
    EXPECT_EQ(run, (std::vector<std::wstring>{path, L"-StartTray"})) << Narrow(path);
  }
}

// All kinds get the same time, weekday and month day, and each kind uses only its own fields.
// WeekDay 2 gives Wed, so days count from Monday as 0. A path without blanks is written unquoted.
TEST(SchtasksCommand, EachTriggerKindAddsItsSchedule) {
  struct Case {
    TTaskTriggerKind kind;
    std::wstring tail;
  } cases[] = {
      {ttkLogon, L" /sc onlogon"},        {ttkDaily, L" /sc daily /st 07:05"},
      {ttkWeekly, L" /sc weekly /d Wed"}, {ttkMonthly, L" /sc monthly /mo 1 /d 17"},
      {ttkIdle, L" /sc onidle /i 10"},
  };
  for (const Case& c : cases) {
    TTaskRegistration task;
    task.Name = L"Nightly";
    task.ProgramPath = L"C:\\A\\b.exe";
    task.Trigger = c.kind;
    task.StartTime.wHour = 7;
    task.StartTime.wMinute = 5;
    task.WeekDay = 2;
    task.MonthDay = 17;
    EXPECT_EQ(SchtasksCreateCommand(task),
              L"schtasks /create /tn Nightly /tr C:\\A\\b.exe /RL HIGHEST" + c.tail);
  }
}

// Each case must come back as exactly one argument: the empty string, embedded quotes, trailing
// backslashes before the closing quote, and non-ASCII text.
TEST(QuoteArgumentTest, SystemParserGivesEveryArgumentBack) {
  const std::wstring cases[] = {L"", L"plain", L"two words", L"a\"quote", L"trail\\", L"C:\\dir with\\",
                                L"back\\\\\"slash", L"\u4e2d\u6587 x"};
  for (const std::wstring& arg : cases) {
    const std::vector<std::wstring> args = Args(L"prog " + QuoteArgument(arg));
    ASSERT_EQ(args.size(), 2u) << Narrow(arg);
    EXPECT_EQ(args[1], arg);
  }
}

// The exit code of cmd's "exit 7" comes back as 7, and a program that cannot be started gives -1.
TEST(RunCommandTest, AnswersTheExitCodeOrMinusOne) {
  EXPECT_EQ(RunCommand(L"cmd.exe /c exit 7", SW_HIDE), 7);
  EXPECT_EQ(RunCommand(L"C:\\no\\such\\program.exe", SW_HIDE), -1);
}

// Wine's own Task Scheduler 2.0: connecting and deleting what is not there work.
TEST(LogonTaskWineScheduler, ConnectsAndSwitchesOffWithoutATask) {
  TComInit com;
  TTaskScheduler2 scheduler;
  ASSERT_TRUE(scheduler.Connect());
  EXPECT_FALSE(scheduler.TaskExists(L"TidewellTestNoSuchTask", L"\\", L""));
  EXPECT_TRUE(scheduler.DeleteTask(L"TidewellTestNoSuchTask", L"\\"));
}

// The 1.0 variant against Wine's real mstask, reading the work item back.
class LegacyLogonTaskTest : public ::testing::Test {
protected:
  // Any work item named Tidewell is deleted before each test and again in TearDown; the result is
  // ignored because often there is none.
  void SetUp() override {
    ASSERT_TRUE(FCom.Ok());
    ASSERT_EQ(CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskScheduler,
                               FScheduler.PutVoid()),
              S_OK);
    FScheduler->Delete(L"Tidewell");
    ASSERT_TRUE(WriteTextFile(FDir / L"Tidewell.exe", "MZ"));
  }
  void TearDown() override {
    if (FScheduler) FScheduler->Delete(L"Tidewell");
  }
  // An item that cannot be activated gives an empty pointer, which the tests use to check that it
  // is gone.
  TComPtr<ITask> WorkItem() {
    TComPtr<ITask> task;
    if (FAILED(FScheduler->Activate(L"Tidewell", IID_ITask, reinterpret_cast<IUnknown**>(task.Put())))) task.Reset();
    return task;
  }
  // The task-allocated string is copied and then freed with CoTaskMemFree; null gives an empty
  // string.
  static std::wstring Take(LPWSTR text) {
    std::wstring s = text ? text : L"";
    CoTaskMemFree(text);
    return s;
  }
  // "?" stands for a name that could not be read, and it never equals a path.
  std::wstring ProgramOf(ITask& task) {
    LPWSTR app = nullptr;
    return SUCCEEDED(task.GetApplicationName(&app)) ? Take(app) : L"?";
  }
  // Plants a work item as another program would leave it (in place of any there).
  bool MakeWorkItem(const std::wstring& program, const std::wstring& comment) {
    FScheduler->Delete(L"Tidewell");
    TComPtr<ITask> task;
    if (FAILED(FScheduler->NewWorkItem(L"Tidewell", CLSID_CTask, IID_ITask, reinterpret_cast<IUnknown**>(task.Put()))))
      return false;
    task->SetApplicationName(program.c_str());
    task->SetComment(comment.c_str());
    TComPtr<IPersistFile> file;
    // Saving with a null file name writes the item under the name given to NewWorkItem. Only the
    // save's result is checked, not those of the set calls.
    return SUCCEEDED(task->QueryInterface(IID_IPersistFile, file.PutVoid())) && SUCCEEDED(file->Save(nullptr, TRUE));
  }

  TComInit FCom;
  TComPtr<ITaskScheduler> FScheduler;
  TTempDir FDir;
};

TEST_F(LegacyLogonTaskTest, SwitchingOnSavesTheWorkItemAndOffRemovesIt) {
  // The legacy calls get only the program folder, with no service factory and no command runner.
  TLogonTask logon(TLogonTaskEnvironment{FDir.Path(), {}, {}});
  ASSERT_TRUE(logon.SetLogonTaskLegacy(true));

  TComPtr<ITask> task = WorkItem();
  ASSERT_TRUE(task);
  EXPECT_EQ(ProgramOf(*task.Get()), FDir / L"Tidewell.exe");
  LPWSTR text = nullptr;
  ASSERT_EQ(task->GetParameters(&text), S_OK);
  EXPECT_EQ(Take(text), L"-StartTray");
  ASSERT_EQ(task->GetWorkingDirectory(&text), S_OK);
  EXPECT_EQ(Take(text), FDir.Path());
  ASSERT_EQ(task->GetComment(&text), S_OK);
  EXPECT_EQ(Take(text), L"Tidewell");
  // Only the run-only-if-logged-on bit is checked; other flags may be set too.
  DWORD flags = 0;
  ASSERT_EQ(task->GetFlags(&flags), S_OK);
  EXPECT_EQ(flags & TASK_FLAG_RUN_ONLY_IF_LOGGED_ON, static_cast<DWORD>(TASK_FLAG_RUN_ONLY_IF_LOGGED_ON));
  WORD triggers = 0;
  ASSERT_EQ(task->GetTriggerCount(&triggers), S_OK);
  ASSERT_EQ(triggers, 1);
  TComPtr<ITaskTrigger> trigger;
  ASSERT_EQ(task->GetTrigger(0, trigger.Put()), S_OK);
  // cbTriggerSize is set before GetTrigger fills in the structure.
  TASK_TRIGGER t{};
  t.cbTriggerSize = sizeof(t);
  ASSERT_EQ(trigger->GetTrigger(&t), S_OK);
  EXPECT_EQ(t.TriggerType, TASK_EVENT_TRIGGER_AT_LOGON);
  SYSTEMTIME today;
  GetLocalTime(&today);
  EXPECT_EQ(t.wBeginYear, today.wYear);
  EXPECT_EQ(t.wBeginMonth, today.wMonth);
  EXPECT_EQ(t.wBeginDay, today.wDay);

  // Both interface pointers are released before switching off, so the test holds no reference to
  // the item being deleted.
  task.Reset();
  trigger.Reset();
  EXPECT_TRUE(logon.SetLogonTaskLegacy(false));
  EXPECT_FALSE(WorkItem());
  EXPECT_TRUE(logon.SetLogonTaskLegacy(false));  // nothing left to remove
}

TEST_F(LegacyLogonTaskTest, KeepsItsOwnWorkItemAndReplacesAnotherProgramsOne) {
  TLogonTask logon(TLogonTaskEnvironment{FDir.Path(), {}, {}});
  // Ours already (the comment marks this very item): kept as it is.
  ASSERT_TRUE(MakeWorkItem(FDir / L"Tidewell.exe", L"kept"));
  EXPECT_TRUE(logon.SetLogonTaskLegacy(true));
  TComPtr<ITask> task = WorkItem();
  ASSERT_TRUE(task);
  LPWSTR text = nullptr;
  ASSERT_EQ(task->GetComment(&text), S_OK);
  EXPECT_EQ(Take(text), L"kept");
  task.Reset();

  // Another program's: replaced by ours.
  ASSERT_TRUE(MakeWorkItem(L"C:\\Other\\Other.exe", L"other"));
  EXPECT_TRUE(logon.SetLogonTaskLegacy(true));
  task = WorkItem();
  ASSERT_TRUE(task);
  EXPECT_EQ(ProgramOf(*task.Get()), FDir / L"Tidewell.exe");
  ASSERT_EQ(task->GetComment(&text), S_OK);
  EXPECT_EQ(Take(text), L"Tidewell");
  task.Reset();

  // The program renamed: switching on removes the work item.
  ASSERT_EQ(MoveFileW((FDir / L"Tidewell.exe").c_str(), (FDir / L"Renamed.exe").c_str()), TRUE);
  // With no Tidewell.exe left in the folder, switching on deletes the item and still reports
  // success.
  EXPECT_TRUE(logon.SetLogonTaskLegacy(true));
  EXPECT_FALSE(WorkItem());
}

}  // namespace

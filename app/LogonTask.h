#pragma once
// The start-at-logon task: while protection is on, the system starts
// Tidewell.exe -StartTray from the program's folder when the user logs on.
//
// Windows 10 and later get a Task Scheduler 2.0 task (with schtasks as the
// fallback), older systems a Task Scheduler 1.0 work item. Every failure is
// silent for the user: the answer is only whether the task is as asked.

#include <windows.h>
#include <taskschd.h>

#include <functional>
#include <string>

#include "base/Handles.h"

namespace NonLocalizable {
inline constexpr wchar_t LogonTaskName[] = L"Tidewell";
inline constexpr wchar_t LogonTaskFolder[] = L"\\";
inline constexpr wchar_t LogonTaskProgram[] = L"Tidewell.exe";
inline constexpr wchar_t LogonTaskDescription[] = L"Tidewell";
inline constexpr wchar_t LogonTaskAuthor[] = L"Marrowind Ltd.";
inline constexpr wchar_t SchedulerServiceName[] = L"Schedule";
}  // namespace NonLocalizable

// Trigger kinds of a registered task (the values of TASK_TRIGGER_TYPE2).
enum TTaskTriggerKind : int {
  ttkDaily = 2,
  ttkWeekly = 3,
  ttkMonthly = 4,
  ttkIdle = 6,
  ttkLogon = 9,
};

// Everything a Task Scheduler 2.0 task is registered from.
struct TTaskRegistration {
  std::wstring Name;
  std::wstring Description;
  std::wstring ProgramPath;
  std::wstring Folder = L"\\";
  std::wstring Author;
  SYSTEMTIME StartTime{};  // only the time of day counts; the date is today's
  int MonthDay = 1;        // monthly: 1..31
  int WeekDay = 0;         // weekly: 0 Monday .. 6 Sunday
  int DailyInterval = 1;   // daily: every so many days
  TTaskTriggerKind Trigger = ttkLogon;
  std::wstring Arguments;
};

// "yyyy-mm-ddThh:nn:ss": today's date with the given time of day.
std::wstring TaskStartBoundary(const SYSTEMTIME& today, const SYSTEMTIME& time);

// The schtasks command that registers the task when the interface cannot.
// The program path and the arguments travel as one /tr argument in which the
// path is quoted, so any path Windows allows stays one argument.
std::wstring SchtasksCreateCommand(const TTaskRegistration& task);

// Quotes one command-line argument so that the system's argument parser
// gives it back unchanged.
std::wstring QuoteArgument(const std::wstring& arg);

// Starts a command line in a new console with the given show flag and waits
// for it, painting this thread's windows meanwhile. Its exit code, or -1 when
// it could not start.
int RunCommand(const std::wstring& commandLine, int show);

// Starts the Task Scheduler service unless it runs. Failures are ignored.
void EnsureSchedulerService();

// The Task Scheduler 2.0 building blocks.
class TTaskScheduler2 {
public:
  // Makes the scheduler object; the system's when empty (tests pass a fake).
  using TServiceFactory = std::function<HRESULT(TComPtr<ITaskService>&)>;
  using TCommandRunner = std::function<int(const std::wstring& commandLine, int show)>;

  explicit TTaskScheduler2(TServiceFactory factory = {}, TCommandRunner runner = {});

  // The scheduler service runs, the scheduler object is connected and the
  // root folder open. Made once and kept.
  bool Connect();
  // Whether the folder holds a task of that name (with case); with a program
  // path, also whether its first action runs that program (without case).
  bool TaskExists(const std::wstring& name, const std::wstring& folder, const std::wstring& programPath);
  // True when the task does not exist afterwards.
  bool DeleteTask(const std::wstring& name, const std::wstring& folder);
  // Registers (creates or updates) the task; true when the scheduler returned it.
  bool RegisterTask(const TTaskRegistration& task);
  // schtasks in place of the interface; true when the task exists afterwards.
  bool RegisterWithCommand(const TTaskRegistration& task);

private:
  TComPtr<ITaskFolder> OpenFolder(const std::wstring& folder, bool create);

  TServiceFactory FFactory;
  TCommandRunner FRunner;
  TComPtr<ITaskService> FService;
  TComPtr<ITaskFolder> FRoot;
};

// Where the logon task's program lives and how the schedulers are reached.
struct TLogonTaskEnvironment {
  std::wstring ProgramFolder;  // empty: this program's folder
  TTaskScheduler2::TServiceFactory CreateService;
  TTaskScheduler2::TCommandRunner RunCommand;
};

class TLogonTask {
public:
  explicit TLogonTask(TLogonTaskEnvironment env = {});

  // Task Scheduler 2.0: on makes sure a task named Tidewell exists (one made
  // with another program is left alone), off removes it. True when the
  // scheduler is left as asked.
  bool SetLogonTask(bool on);
  // Task Scheduler 1.0: on keeps a work item running our program and replaces
  // one running another; off removes it.
  bool SetLogonTaskLegacy(bool on);

  std::wstring ProgramPath() const;
  std::wstring ProgramFolder() const;
  TTaskScheduler2& Scheduler() { return FScheduler; }

private:
  TLogonTaskEnvironment FEnv;
  TTaskScheduler2 FScheduler;
  TComPtr<IUnknown> FLegacy;  // the 1.0 scheduler object, made on first use
};

// The program's own logon task, kept for the life of the process; the
// variant follows the Windows version.
void ApplyLogonTask(bool on);

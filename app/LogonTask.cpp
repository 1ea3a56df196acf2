/*
 * Registers, checks and removes a Windows scheduled task through the Task Scheduler 2.0 COM
 * interfaces, with a schtasks command line as the fallback. TTaskScheduler2 connects once and
 * keeps the service and the root folder, and OpenFolder, TaskExists, DeleteTask and RegisterTask
 * all go through that connection. RegisterTask fills a new definition through FillDefinition and
 * FillTrigger before registering it. TLogonTask uses the on flag and whether its program file
 * exists to decide whether to delete the task, keep an existing one or register a new one.
 * ApplyLogonTask keeps one COM initialisation and one TLogonTask for the whole process and picks
 * the 2.0 or the 1.0 path by Windows version.
 */
#include "app/LogonTask.h"

#include <oleauto.h>

#include <cstdio>
#include <memory>

#include "app/Startup.h"
#include "base/SysUtils.h"

namespace {

// A BSTR with one owner.
class TBStr {
public:
  TBStr() = default;
  // Copies the text together with its length, so embedded null characters survive; the destructor
  // frees the BSTR.
  explicit TBStr(const std::wstring& s) : F(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
  ~TBStr() { SysFreeString(F); }
  // Copying is deleted so that no two objects free the same BSTR.
  TBStr(const TBStr&) = delete;
  TBStr& operator=(const TBStr&) = delete;
  BSTR Get() const { return F; }
  // Frees any string held before handing out the slot as an out-parameter, so one TBStr can be
  // reused for several calls without leaking.
  BSTR* Put() {
    SysFreeString(F);
    F = nullptr;
    return &F;
  }
  // A null BSTR reads as empty text; otherwise SysStringLen gives the length, so the text is not
  // cut at an embedded null.
  std::wstring Text() const { return F ? std::wstring(F, SysStringLen(F)) : std::wstring(); }

private:
  BSTR F = nullptr;
};

// A VT_EMPTY variant, passed where a scheduler call takes an optional argument that is left out.
VARIANT EmptyVariant() {
  VARIANT v;
  VariantInit(&v);
  return v;
}

VARIANT TextVariant(BSTR text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = text;  // borrowed: the caller's TBStr owns it
  return v;
}

// Truncates to 16 bits; the weekly masks stored this way fit, since the largest is 1 << 6 = 64.
VARIANT ShortVariant(int value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I2;
  v.iVal = static_cast<SHORT>(value);
  return v;
}

// Sets a property of a scheduler object through its dispatch interface.
HRESULT PutProperty(IDispatch& object, const wchar_t* name, VARIANT value) {
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = object.GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  // IDispatch only accepts a property put when the value is the single named argument with
  // DISPID_PROPERTYPUT; the name is looked up first.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{&value, &named, 1, 1};
  return object.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
}

// Each step of building a task must succeed: a task without its trigger,
// action or run level is not the task that was asked for.
#define TW_TRY(expr)            \
  do {                          \
    if (FAILED(expr)) return false; \
  } while (0)

// Adds one trigger of the requested kind, with id trigger1, enabled and starting today at the
// task's time of day, then sets the fields only that kind has; logon and idle triggers need none.
// Any failed call returns false and leaves the definition partly filled.
bool FillTrigger(ITaskDefinition& def, const TTaskRegistration& task) {
  TComPtr<ITriggerCollection> triggers;
  TW_TRY(def.get_Triggers(triggers.Put()));
  TComPtr<ITrigger> trigger;
  // The enum's values are the scheduler's own trigger types, so a plain cast selects the kind.
  TW_TRY(triggers->Create(static_cast<TASK_TRIGGER_TYPE2>(task.Trigger), trigger.Put()));
  if (!trigger) return false;
  SYSTEMTIME today;
  GetLocalTime(&today);
  // The boundary is today's date with StartTime's hour, minute and second: 9:05:00 ends the string
  // in T09:05:00.
  const TBStr id(L"trigger1"), start(TaskStartBoundary(today, task.StartTime));
  TW_TRY(trigger->put_Id(id.Get()));
  TW_TRY(trigger->put_StartBoundary(start.Get()));
  TW_TRY(trigger->put_Enabled(VARIANT_TRUE));
  switch (task.Trigger) {
    case ttkDaily: {
      TComPtr<IDailyTrigger> daily;
      // Fails when the trigger does not expose IDailyTrigger.
      TW_TRY(trigger.As(daily));
      TW_TRY(daily->put_DaysInterval(static_cast<short>(task.DailyInterval)));
      break;
    }
    // WeekDay 0 (Monday) becomes bit 1, value 2; WeekDay 6 (Sunday) wraps to bit 0, value 1.
    case ttkWeekly:
      // The weekly and monthly triggers' own interfaces are reached by name.
      // The scheduler's week starts on Sunday (bit 0); ours on Monday.
      TW_TRY(PutProperty(*trigger.Get(), L"DaysOfWeek", ShortVariant(1 << ((task.WeekDay + 1) % 7))));
      // An interval of one means every week.
      TW_TRY(PutProperty(*trigger.Get(), L"WeeksInterval", ShortVariant(1)));
      break;
    case ttkMonthly: {
      // Days outside 1..31 are refused before the shift, which keeps the shift within 0..30; day 3
      // gives bit 2, value 4.
      if (task.MonthDay < 1 || task.MonthDay > 31) return false;
      VARIANT days;
      VariantInit(&days);
      days.vt = VT_I4;
      days.lVal = static_cast<LONG>(1UL << (task.MonthDay - 1));
      TW_TRY(PutProperty(*trigger.Get(), L"DaysOfMonth", days));
      break;
    }
    default:
      break;
  }
  return true;
}

// Fills the registration info, the principal, the settings, the trigger and the exec action in
// that order. The first failing step returns false, and RegisterTask then registers nothing.
bool FillDefinition(ITaskDefinition& def, const TTaskRegistration& task) {
  TComPtr<IRegistrationInfo> info;
  TW_TRY(def.get_RegistrationInfo(info.Put()));
  const TBStr author(task.Author), description(task.Description);
  TW_TRY(info->put_Author(author.Get()));
  TW_TRY(info->put_Description(description.Get()));

  TComPtr<IPrincipal> principal;
  TW_TRY(def.get_Principal(principal.Put()));
  // The task runs with the interactive token of the logged-on user, at the highest run level that
  // user has.
  TW_TRY(principal->put_LogonType(TASK_LOGON_INTERACTIVE_TOKEN));
  TW_TRY(principal->put_RunLevel(TASK_RUNLEVEL_HIGHEST));

  TComPtr<ITaskSettings> settings;
  TW_TRY(def.get_Settings(settings.Put()));
  // PT0S, a zero duration, is the scheduler's value for no execution time limit.
  const TBStr noLimit(L"PT0S");
  // The task can be started by hand and runs late if its time was missed. Battery power does not
  // stop it, and it cannot be hard-terminated.
  TW_TRY(settings->put_AllowDemandStart(VARIANT_TRUE));
  TW_TRY(settings->put_Enabled(VARIANT_TRUE));
  TW_TRY(settings->put_Hidden(VARIANT_FALSE));
  TW_TRY(settings->put_StartWhenAvailable(VARIANT_TRUE));
  TW_TRY(settings->put_DisallowStartIfOnBatteries(VARIANT_FALSE));
  TW_TRY(settings->put_StopIfGoingOnBatteries(VARIANT_FALSE));
  TW_TRY(settings->put_AllowHardTerminate(VARIANT_FALSE));
  TW_TRY(settings->put_ExecutionTimeLimit(noLimit.Get()));

  if (!FillTrigger(def, task)) return false;

  TComPtr<IActionCollection> actions;
  TW_TRY(def.get_Actions(actions.Put()));
  TComPtr<IAction> action;
  TW_TRY(actions->Create(TASK_ACTION_EXEC, action.Put()));
  TComPtr<IExecAction> exec;
  TW_TRY(action.As(exec));
  // The working directory is the program path up to and including its last slash or backslash, so
  // C:\App\run.exe gives C:\App\. A path with neither gives npos + 1 = 0, and so an empty folder.
  const std::wstring folder = task.ProgramPath.substr(0, task.ProgramPath.find_last_of(L"\\/") + 1);
  const TBStr path(task.ProgramPath), args(task.Arguments), dir(folder);
  TW_TRY(exec->put_Path(path.Get()));
  TW_TRY(exec->put_Arguments(args.Get()));
  TW_TRY(exec->put_WorkingDirectory(dir.Get()));
  return true;
}

#undef TW_TRY

const wchar_t* const WeekDays[] = {L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat", L"Sun"};

}  // namespace

// Writes the scheduler's yyyy-mm-ddThh:nn:ss form with no time zone; the 32-character buffer holds
// the 19 characters and the terminator.
std::wstring TaskStartBoundary(const SYSTEMTIME& today, const SYSTEMTIME& time) {
  wchar_t text[32];
  swprintf(text, std::size(text), L"%04u-%02u-%02uT%02u:%02u:%02u", today.wYear, today.wMonth, today.wDay, time.wHour,
           time.wMinute, time.wSecond);
  return text;
}

std::wstring QuoteArgument(const std::wstring& arg) {
  // The system's parser: 2n backslashes before a quote give n and end or
  // begin quoting, 2n+1 give n and a literal quote; other backslashes stand.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  // Backslashes are counted, not copied, until the next character shows whether they precede a
  // quote.
  size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    // For a\"b, one backslash precedes a quote, so three backslashes and the quote are written,
    // giving "a\\\"b".
    if (c == L'"') out.append(slashes * 2 + 1, L'\\');
    else out.append(slashes, L'\\');
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, L'\\');
  out += L'"';
  return out;
}

// Builds one schtasks /create line at the highest run level, with the schedule chosen by the
// trigger kind.
std::wstring SchtasksCreateCommand(const TTaskRegistration& task) {
  // schtasks takes a folder other than the root as part of the task's name.
  std::wstring name = task.Name;
  // Folder \Apps and name X give \Apps\X. A folder that already ends in a backslash gets none
  // added, and the root or an empty folder leaves the name as it is.
  if (!task.Folder.empty() && task.Folder != L"\\")
    name = task.Folder + (task.Folder.back() == L'\\' ? L"" : L"\\") + task.Name;
  // The program path is quoted inside the /tr value and the arguments follow unquoted. The whole
  // value is then quoted again, so a path with spaces stays one argument.
  std::wstring run = QuoteArgument(task.ProgramPath);
  if (!task.Arguments.empty()) run += L" " + task.Arguments;
  std::wstring cmd =
      L"schtasks /create /tn " + QuoteArgument(name) + L" /tr " + QuoteArgument(run) + L" /RL HIGHEST";
  // Holds hh:mm, five characters, plus the terminator.
  wchar_t time[16];
  switch (task.Trigger) {
    case ttkLogon:
      cmd += L" /sc onlogon";
      break;
    case ttkDaily:
      swprintf(time, std::size(time), L"%02u:%02u", task.StartTime.wHour, task.StartTime.wMinute);
      cmd += L" /sc daily /st " + std::wstring(time);
      break;
    case ttkWeekly:
      // The index is brought into 0..6 even for a negative WeekDay: -1 gives (-1 + 7) % 7 = 6,
      // Sun.
      cmd += L" /sc weekly /d " + std::wstring(WeekDays[(task.WeekDay % 7 + 7) % 7]);
      break;
    case ttkMonthly:
      cmd += L" /sc monthly /mo 1 /d " + std::to_wstring(task.MonthDay);
      break;
    case ttkIdle:
      // Runs after ten minutes of idle time.
      cmd += L" /sc onidle /i 10";
      break;
  }
  return cmd;
}

// Starts the command in a new console with the given show state, then blocks until the process
// ends, dispatching only WM_PAINT meanwhile.
int RunCommand(const std::wstring& commandLine, int show) {
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = static_cast<WORD>(show);
  PROCESS_INFORMATION pi{};
  std::wstring cmd = commandLine;  // CreateProcessW may write into it
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr, &si, &pi))
    return -1;
  // Both handles are closed when these owners go out of scope, on every return below.
  const TUniqueKernelHandle process(pi.hProcess), thread(pi.hThread);
  // Only paint messages are taken meanwhile: the windows stay drawn, but no
  // click or key can start something else while the command runs.
  for (;;) {
    // WAIT_OBJECT_0 means the process ended and WAIT_OBJECT_0 + 1 means paint messages arrived.
    // Any other result, a failed wait included, also ends the loop.
    const DWORD r = MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, INFINITE, QS_PAINT);
    if (r != WAIT_OBJECT_0 + 1) break;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageW(&msg);
  }
  DWORD code = static_cast<DWORD>(-1);
  if (!GetExitCodeProcess(pi.hProcess, &code)) return -1;
  return static_cast<int>(code);
}

// Starts the scheduler service when it is not reported running or its state cannot be read. It
// does not wait for the start to finish.
void EnsureSchedulerService() {
  const TUniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return;
  const TUniqueServiceHandle service(
      OpenServiceW(manager.Get(), NonLocalizable::SchedulerServiceName, SERVICE_QUERY_STATUS | SERVICE_START));
  if (!service) return;
  SERVICE_STATUS status{};
  if (QueryServiceStatus(service.Get(), &status) && status.dwCurrentState == SERVICE_RUNNING) return;
  StartServiceW(service.Get(), 0, nullptr);
}

// ---------------------------------------------------------------------------
// Task Scheduler 2.0

TTaskScheduler2::TTaskScheduler2(TServiceFactory factory, TCommandRunner runner)
    : FFactory(std::move(factory)), FRunner(std::move(runner)) {}

// Returns at once if already connected. The service and root folder are stored only after
// creation, Connect and GetFolder all succeed, so a failure leaves nothing half-set and the next
// call tries again.
bool TTaskScheduler2::Connect() {
  if (FService && FRoot) return true;
  EnsureSchedulerService();
  TComPtr<ITaskService> service;
  // A test factory replaces CoCreateInstance when one is set.
  const HRESULT made = FFactory ? FFactory(service)
                                : CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                                   IID_ITaskService, service.PutVoid());
  if (FAILED(made) || !service) return false;
  // Empty variants connect to the local machine as the current user.
  if (FAILED(service->Connect(EmptyVariant(), EmptyVariant(), EmptyVariant(), EmptyVariant()))) return false;
  const TBStr root(L"\\");
  TComPtr<ITaskFolder> folder;
  if (FAILED(service->GetFolder(root.Get(), folder.Put())) || !folder) return false;
  FService = service;
  FRoot = folder;
  return true;
}

// Returns the root for an empty path or \, or an existing folder found by path. When create is
// set, a missing folder is made below the root. Any failure gives an empty pointer.
TComPtr<ITaskFolder> TTaskScheduler2::OpenFolder(const std::wstring& folder, bool create) {
  if (!Connect()) return {};
  if (folder.empty() || folder == L"\\") return FRoot;
  const TBStr path(folder);
  TComPtr<ITaskFolder> found;
  if (SUCCEEDED(FService->GetFolder(path.Get(), found.Put())) && found) return found;
  if (!create) return {};
  TComPtr<ITaskFolder> made;
  if (FAILED(FRoot->CreateFolder(path.Get(), EmptyVariant(), made.Put()))) return {};
  return made;
}

// Walks the folder's tasks, hidden ones included, comparing names exactly. With a program path,
// the first name match is judged by the path of its first action alone, and any failure reading it
// answers false.
bool TTaskScheduler2::TaskExists(const std::wstring& name, const std::wstring& folder,
                                 const std::wstring& programPath) {
  const TComPtr<ITaskFolder> f = OpenFolder(folder, false);
  if (!f) return false;
  TComPtr<IRegisteredTaskCollection> tasks;
  if (FAILED(f->GetTasks(TASK_ENUM_HIDDEN, tasks.Put())) || !tasks) return false;
  LONG count = 0;
  if (FAILED(tasks->get_Count(&count))) return false;
  for (LONG i = 1; i <= count; ++i) {  // the collection counts from 1
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = i;
    TComPtr<IRegisteredTask> task;
    if (FAILED(tasks->get_Item(index, task.Put())) || !task) continue;
    TBStr taskName;
    if (FAILED(task->get_Name(taskName.Put())) || taskName.Text() != name) continue;
    // The first task of that name decides.
    if (programPath.empty()) return true;
    TComPtr<ITaskDefinition> def;
    TComPtr<IActionCollection> actions;
    TComPtr<IAction> action;
    TComPtr<IExecAction> exec;
    TBStr path;
    if (FAILED(task->get_Definition(def.Put())) || !def || FAILED(def->get_Actions(actions.Put())) || !actions ||
        FAILED(actions->get_Item(1, action.Put())) || !action || FAILED(action.As(exec)) ||
        FAILED(exec->get_Path(path.Put())))
      return false;
    return SameText(path.Text(), programPath);
  }
  return false;
}

// A missing task counts as deleted. The result of DeleteTask is not read; the second TaskExists
// decides.
bool TTaskScheduler2::DeleteTask(const std::wstring& name, const std::wstring& folder) {
  if (!TaskExists(name, folder, L"")) return true;
  const TComPtr<ITaskFolder> f = OpenFolder(folder, false);
  if (!f) return false;
  const TBStr taskName(name);
  f->DeleteTask(taskName.Get(), 0);
  return !TaskExists(name, folder, L"");
}

// Opening the folder also connects, and creates the folder if needed. The new definition is filled
// and registered with TASK_CREATE_OR_UPDATE, so a task of the same name is replaced.
bool TTaskScheduler2::RegisterTask(const TTaskRegistration& task) {
  const TComPtr<ITaskFolder> folder = OpenFolder(task.Folder, true);
  if (!folder) return false;
  TComPtr<ITaskDefinition> def;
  if (FAILED(FService->NewTask(0, def.Put())) || !def) return false;
  if (!FillDefinition(*def.Get(), task)) return false;
  const TBStr name(task.Name), noSddl(L"");
  TComPtr<IRegisteredTask> registered;
  // No user or password is given, the logon type matches the principal's interactive token, and an
  // empty SDDL string is passed as the security descriptor.
  const HRESULT hr = folder->RegisterTaskDefinition(name.Get(), def.Get(), TASK_CREATE_OR_UPDATE, EmptyVariant(),
                                                    EmptyVariant(), TASK_LOGON_INTERACTIVE_TOKEN,
                                                    TextVariant(noSddl.Get()), registered.Put());
  return SUCCEEDED(hr) && registered;
}

// The runner's exit code is not read; success means a task of that name exists afterwards.
bool TTaskScheduler2::RegisterWithCommand(const TTaskRegistration& task) {
  const std::wstring cmd = SchtasksCreateCommand(task);
  if (FRunner) FRunner(cmd, SW_HIDE);
  else RunCommand(cmd, SW_HIDE);
  return TaskExists(task.Name, task.Folder, L"");
}

// ---------------------------------------------------------------------------
// The program's logon task

TLogonTask::TLogonTask(TLogonTaskEnvironment env)
    : FEnv(std::move(env)), FScheduler(FEnv.CreateService, FEnv.RunCommand) {}

// An explicit folder gets a trailing backslash. Otherwise the folder of this process's own file is
// used, up to and including its last backslash.
std::wstring TLogonTask::ProgramFolder() const {
  if (!FEnv.ProgramFolder.empty()) return IncludeTrailingBackslash(FEnv.ProgramFolder);
  const std::wstring self = ProgramFileName();
  return self.substr(0, self.find_last_of(L'\\') + 1);
}

std::wstring TLogonTask::ProgramPath() const { return ProgramFolder() + NonLocalizable::LogonTaskProgram; }

// Switching off, or a missing program file, deletes the task. Switching on registers through the
// interface first, and through schtasks only when that fails.
bool TLogonTask::SetLogonTask(bool on) {
  using namespace NonLocalizable;
  if (!on || !FileExistsEx(ProgramPath())) return FScheduler.DeleteTask(LogonTaskName, LogonTaskFolder);
  // Whatever program it runs: a task of that name is left as it is.
  if (FScheduler.TaskExists(LogonTaskName, LogonTaskFolder, L"")) return true;
  TTaskRegistration task;
  task.Name = LogonTaskName;
  task.Description = LogonTaskDescription;
  task.ProgramPath = ProgramPath();
  task.Folder = LogonTaskFolder;
  task.Author = LogonTaskAuthor;
  // With a logon trigger the start time only fills the boundary: today at the current time.
  GetLocalTime(&task.StartTime);
  task.Trigger = ttkLogon;
  task.Arguments = StartTrayOption;
  if (FScheduler.RegisterTask(task)) return true;
  return FScheduler.RegisterWithCommand(task);
}

void ApplyLogonTask(bool on) {
  // COM stays initialised on this (the main) thread for the kept scheduler
  // connections.
  static TComInit com;
  // Both statics are made on the first call and live until the process ends. com is declared
  // first, so it is made before the task and destroyed after it.
  static TLogonTask task;
  if (IsWin10OrLater()) task.SetLogonTask(on);
  else task.SetLogonTaskLegacy(on);
}

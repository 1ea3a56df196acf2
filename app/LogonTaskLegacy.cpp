// The logon task through Task Scheduler 1.0, for systems before Windows 10.

#include <windows.h>
#include <lmcons.h>
#include <mstask.h>

#include "app/LogonTask.h"
#include "app/Startup.h"
#include "base/SysUtils.h"

namespace {

std::wstring CurrentUserName() {
  wchar_t name[UNLEN + 1];
  DWORD size = UNLEN + 1;
  return GetUserNameW(name, &size) ? std::wstring(name) : std::wstring();
}

bool AddLogonTrigger(ITask& task) {
  WORD index = 0;
  TComPtr<ITaskTrigger> trigger;
  if (FAILED(task.CreateTrigger(&index, trigger.Put())) || !trigger) return false;
  SYSTEMTIME today;
  GetLocalTime(&today);
  TASK_TRIGGER t{};
  t.cbTriggerSize = sizeof(TASK_TRIGGER);
  t.wBeginYear = today.wYear;
  t.wBeginMonth = today.wMonth;
  t.wBeginDay = today.wDay;
  t.TriggerType = TASK_EVENT_TRIGGER_AT_LOGON;
  return SUCCEEDED(trigger->SetTrigger(&t));
}

bool CreateWorkItem(ITaskScheduler& scheduler, const std::wstring& program, const std::wstring& folder) {
  using namespace NonLocalizable;
  TComPtr<ITask> task;
  if (FAILED(scheduler.NewWorkItem(LogonTaskName, CLSID_CTask, IID_ITask, reinterpret_cast<IUnknown**>(task.Put()))) ||
      !task)
    return false;
  if (FAILED(task->SetApplicationName(program.c_str())) || FAILED(task->SetParameters(StartTrayOption)) ||
      FAILED(task->SetFlags(TASK_FLAG_RUN_ONLY_IF_LOGGED_ON)) || FAILED(task->SetWorkingDirectory(folder.c_str())) ||
      FAILED(task->SetComment(LogonTaskDescription)) ||
      FAILED(task->SetAccountInformation(CurrentUserName().c_str(), nullptr)) || !AddLogonTrigger(*task.Get()))
    return false;
  TComPtr<IPersistFile> file;
  return SUCCEEDED(task->QueryInterface(IID_IPersistFile, file.PutVoid())) && SUCCEEDED(file->Save(nullptr, TRUE));
}

}  // namespace

bool TLogonTask::SetLogonTaskLegacy(bool on) {
  using namespace NonLocalizable;
  if (!FLegacy) {
    EnsureSchedulerService();
    if (FAILED(CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskScheduler,
                                FLegacy.PutVoid())))
      return false;
  }
  TComPtr<ITaskScheduler> scheduler;
  if (FAILED(FLegacy->QueryInterface(IID_ITaskScheduler, scheduler.PutVoid()))) return false;

  TComPtr<ITask> existing;
  if (FAILED(scheduler->Activate(LogonTaskName, IID_ITask, reinterpret_cast<IUnknown**>(existing.Put()))))
    existing.Reset();

  const std::wstring program = ProgramPath();
  if (on && FileExistsEx(program)) {
    if (existing) {
      LPWSTR current = nullptr;
      bool same = false;
      if (SUCCEEDED(existing->GetApplicationName(&current)) && current) same = program == current;
      CoTaskMemFree(current);
      if (same) return true;
      existing.Reset();
      if (FAILED(scheduler->Delete(LogonTaskName))) return false;
    }
    return CreateWorkItem(*scheduler.Get(), program, ProgramFolder());
  }
  if (!existing) return true;
  existing.Reset();
  return SUCCEEDED(scheduler->Delete(LogonTaskName));
}

// The logon task through Task Scheduler 1.0, for systems before Windows 10.

#include <windows.h>
#include <lmcons.h>
#include <mstask.h>

#include "app/LogonTask.h"
#include "app/Startup.h"
#include "base/SysUtils.h"

namespace {

// The scheduler service reads a work item's file each time it changes, and
// meanwhile the file can be neither opened nor deleted, and a file deleted
// while it is read cannot be made again: such a moment is waited out (about
// a second at most).
bool Transient(HRESULT hr) {
  return hr == HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION) || hr == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) ||
         hr == E_ACCESSDENIED;
}

template <typename TCall>
HRESULT WhileShared(TCall call) {
  HRESULT hr = call();
  for (int i = 0; i < 20 && Transient(hr); ++i) {
    Sleep(50);
    hr = call();
  }
  return hr;
}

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
  if (FAILED(WhileShared([&] {
        return scheduler.NewWorkItem(LogonTaskName, CLSID_CTask, IID_ITask, reinterpret_cast<IUnknown**>(task.Put()));
      })) ||
      !task)
    return false;
  if (FAILED(task->SetApplicationName(program.c_str())) || FAILED(task->SetParameters(StartTrayOption)) ||
      FAILED(task->SetFlags(TASK_FLAG_RUN_ONLY_IF_LOGGED_ON)) || FAILED(task->SetWorkingDirectory(folder.c_str())) ||
      FAILED(task->SetComment(LogonTaskDescription)) ||
      FAILED(task->SetAccountInformation(CurrentUserName().c_str(), nullptr)) || !AddLogonTrigger(*task.Get()))
    return false;
  TComPtr<IPersistFile> file;
  return SUCCEEDED(task->QueryInterface(IID_IPersistFile, file.PutVoid())) &&
         SUCCEEDED(WhileShared([&] { return file->Save(nullptr, TRUE); }));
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

  // The existing work item and its program. A work item without a program is
  // one the service is writing just then: it is read again.
  TComPtr<ITask> existing;
  std::wstring current;
  for (int attempt = 0; attempt < 20; ++attempt) {
    const HRESULT found = WhileShared(
        [&] { return scheduler->Activate(LogonTaskName, IID_ITask, reinterpret_cast<IUnknown**>(existing.Put())); });
    if (Transient(found)) return false;
    if (FAILED(found)) {
      existing.Reset();
      break;
    }
    LPWSTR name = nullptr;
    if (SUCCEEDED(existing->GetApplicationName(&name)) && name) current = name;
    CoTaskMemFree(name);
    if (!current.empty()) break;
    Sleep(50);
  }

  const std::wstring program = ProgramPath();
  if (on && FileExistsEx(program)) {
    if (existing) {
      if (current == program) return true;
      existing.Reset();
      if (FAILED(WhileShared([&] { return scheduler->Delete(LogonTaskName); }))) return false;
    }
    return CreateWorkItem(*scheduler.Get(), program, ProgramFolder());
  }
  if (!existing) return true;
  existing.Reset();
  return SUCCEEDED(WhileShared([&] { return scheduler->Delete(LogonTaskName); }));
}

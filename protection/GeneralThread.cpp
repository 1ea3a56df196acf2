/*
 * Runs one routine on a detached thread that owns its TGeneralThread object and deletes it when
 * the routine returns; each Run overload records the routine kind in k, and Execute dispatches on
 * it.
 */
#include "protection/GeneralThread.h"

#include <memory>
#include <thread>

#include "base/DebugLog.h"

bool TGeneralThread::Launch(TGeneralThread* raw) {
  std::unique_ptr<TGeneralThread> thread(raw);
  try {
    // Ownership passes into the lambda and is released here only after the thread has started, so
    // if std::thread throws, this unique_ptr deletes the object and false is returned.
    std::thread([self = thread.get()] {
      std::unique_ptr<TGeneralThread> owned(self);
      owned->Execute();
    }).detach();
    (void)thread.release();
    return true;
  } catch (...) {
    return false;
  }
}

bool TGeneralThread::Run(TProc proc, void* param) {
  auto thread = new TGeneralThread;
  thread->k = 1;
  thread->FProc = proc;
  thread->FParam = param;
  return Launch(thread);
}

bool TGeneralThread::Run(TProcedure procedure) {
  auto thread = new TGeneralThread;
  thread->k = 2;
  thread->FProcedure = std::move(procedure);
  return Launch(thread);
}

bool TGeneralThread::Run(TNotifyEvent event) {
  auto thread = new TGeneralThread;
  thread->k = 3;
  thread->FNotifyEvent = std::move(event);
  return Launch(thread);
}

bool TGeneralThread::RunMethod(TObjProc method, void* param) {
  auto thread = new TGeneralThread;
  thread->k = 4;
  thread->FObjProc = std::move(method);
  thread->FParam = param;
  return Launch(thread);
}

void TGeneralThread::Execute() noexcept {
  b = true;
  try {
    switch (k) {
      case 1:
        if (FProc) FProc(FParam);
        break;
      case 2:
        if (FProcedure) FProcedure();
        break;
      case 3:
        if (FNotifyEvent) FNotifyEvent(this);
        break;
      case 4:
        if (FObjProc) FObjProc(FParam);
        break;
    }
  } catch (...) {
    // Exceptions are logged and swallowed, because one escaping this noexcept function would
    // terminate the process.
    DebugLog(L"TGeneralThread: the routine failed");
  }
}

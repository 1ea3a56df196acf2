/*
 * Runs a std::function on another thread through a message-only window that each thread makes for
 * itself. RunOnThreadOf sends a private message whose lParam points at the caller's function and
 * blocks until the window's thread has run it. StartWorkerThread hands a heap copy of its body to
 * a new thread, which owns and frees it.
 */
#include "online/UiThreadCall.h"

#include <memory>

#include "base/Handles.h"
#include "base/SysUtils.h"
#include "base/Window.h"

namespace {

constexpr UINT WM_TW_RUNCALL = WM_APP + 0x61;

LRESULT Dispatch(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Only a message carrying this process's id is taken as a call. It returns 1 even when the call
  // threw, so the sender still counts it as run.
  if (msg == WM_TW_RUNCALL && wParam == GetCurrentProcessId()) {
    const auto* call = reinterpret_cast<const std::function<void()>*>(lParam);
    try {
      (*call)();
    } catch (const std::exception& e) {
      DebugLog(L"Online event failed: %hs", e.what());
    }
    return 1;
  }
  return DefWindowProcW(wnd, msg, wParam, lParam);
}

DWORD WINAPI ThreadMain(void* param) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(param));
  try {
    (*body)();
  } catch (const std::exception& e) {
    DebugLog(L"Online worker failed: %hs", e.what());
  }
  return 0;
}

}  // namespace

HWND CurrentThreadDispatcher() {
  // Each thread keeps one window for its lifetime; a failed creation is not stored, so the next
  // call tries again.
  thread_local std::unique_ptr<THandlerWindow> window;
  if (!window) {
    auto made = std::make_unique<THandlerWindow>(Dispatch);
    if (!made->Create(L"TTidewellOnlineCalls", 0, 0, HWND_MESSAGE)) return nullptr;
    window = std::move(made);
  }
  return window->Handle();
}

bool RunOnThreadOf(HWND dispatcher, const std::function<void()>& call) {
  if (!dispatcher) return false;
  if (GetWindowThreadProcessId(dispatcher, nullptr) == GetCurrentThreadId()) {
    call();
    return true;
  }
  // The pointer travels only inside this process, and the wParam check keeps
  // a stray message of another program from being taken for one.
  DWORD_PTR result = 0;
  // The send blocks until the handler returns, so the reference to call stays valid; a failed send
  // or a result other than 1 gives false.
  return SendMessageTimeoutW(dispatcher, WM_TW_RUNCALL, GetCurrentProcessId(), reinterpret_cast<LPARAM>(&call),
                             SMTO_BLOCK | SMTO_NOTIMEOUTIFNOTHUNG, INFINITE, &result) != 0 &&
         result == 1;
}

bool StartWorkerThread(std::function<void()> body, int priority) {
  auto* param = new std::function<void()>(std::move(body));
  // The thread starts suspended so that its priority is set before body runs; closing the handle
  // does not end the thread.
  TUniqueKernelHandle thread(CreateThread(nullptr, 0, ThreadMain, param, CREATE_SUSPENDED, nullptr));
  if (!thread) {
    delete param;
    return false;
  }
  SetThreadPriority(thread.Get(), priority);
  ResumeThread(thread.Get());
  return true;
}

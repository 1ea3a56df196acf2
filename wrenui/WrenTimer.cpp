/*
 * Drives a timer from a worker thread that sleeps the interval and posts a message to a hidden
 * message-only window. That window was made on the constructing thread, and its procedure runs
 * OnTimer there. The window's user data holds the timer pointer. A manual-reset event parks the
 * thread while disabled. Wake sets that event and queues an empty APC, so any alertable sleep or
 * wait returns early. FPending keeps at most one tick in the queue.
 */
#include "wrenui/WrenTimer.h"

namespace {
constexpr UINT WM_WREN_TIMER = WM_APP + 0x302;
// Does nothing: queuing it only makes the thread's alertable wait return WAIT_IO_COMPLETION.
void CALLBACK WakeApc(ULONG_PTR) {}
}  // namespace

TWrenTimer::TWrenTimer(TWrenComponent* owner) : TWrenComponent(owner) {
  // A function-local static registers the window class once per process, on the first
  // construction.
  static const ATOM cls = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = SyncProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TWrenTimerSync";
    return RegisterClassW(&wc);
  }();
  (void)cls;
  // HWND_MESSAGE makes a message-only window that is never shown. Its messages are handled on this
  // thread.
  FSync.Set(CreateWindowExW(0, L"TWrenTimerSync", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), nullptr));
  if (FSync) SetWindowLongPtrW(FSync.Get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // Manual reset and initially unsignalled: the thread stays parked until SetEnabled(true) sets
  // it.
  FResume.Set(CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

TWrenTimer::~TWrenTimer() {
  // The flags are set before the wake so the loop sees them, and the thread is joined before the
  // user data is cleared.
  FTerminated = true;
  FEnabled = false;
  Wake();
  if (FThread) WaitForSingleObject(FThread.Get(), INFINITE);
  // Posted ticks die with the window.
  if (FSync) SetWindowLongPtrW(FSync.Get(), GWLP_USERDATA, 0);
}

void TWrenTimer::Wake() {
  if (FResume) SetEvent(FResume.Get());
  if (FThread) QueueUserAPC(WakeApc, FThread.Get(), 0);
}

void TWrenTimer::SetInterval(DWORD ms) {
  // A zero interval becomes 1 ms.
  FInterval = ms == 0 ? 1 : ms;
  // Cuts the current sleep short so the new interval takes effect at once.
  Wake();
}

void TWrenTimer::SetEnabled(bool enabled) {
  FEnabled = enabled;
  if (enabled) {
    SetEvent(FResume.Get());
    // The thread is created only on the first enable; disabling later just parks it.
    if (!FThread) FThread.Set(CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr));
  } else {
    ResetEvent(FResume.Get());
  }
  Wake();
}

DWORD WINAPI TWrenTimer::ThreadMain(void* self) {
  static_cast<TWrenTimer*>(self)->Run();
  return 0;
}

void TWrenTimer::Run() {
  while (!FTerminated) {
    if (!FEnabled) {
      // Stopped: wait (alertably) until enabled again or ended.
      WaitForSingleObjectEx(FResume.Get(), INFINITE, TRUE);
      // After waking, the loop re-checks both flags.
      continue;
    }
    // A wake-up (new interval, stop) starts the wait again.
    if (SleepEx(FInterval, TRUE) == WAIT_IO_COMPLETION) continue;
    // This catches a stop or termination that lands just as the sleep ends.
    if (FTerminated || !FEnabled) continue;
    // One tick at a time in the queue: a slow handler is not flooded.
    if (!FPending.exchange(true) && !PostMessageW(FSync.Get(), WM_WREN_TIMER, 0, 0)) FPending = false;
  }
}

LRESULT CALLBACK TWrenTimer::SyncProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_WREN_TIMER) {
    auto* self = reinterpret_cast<TWrenTimer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self) {
      // Cleared before the handler runs, so the worker may queue the next tick meanwhile.
      self->FPending = false;
      // A tick already queued when the timer was disabled is dropped here.
      if (self->FEnabled) WrenFire(self->OnTimer, self);
    }
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

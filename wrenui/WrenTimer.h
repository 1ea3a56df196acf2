#pragma once
// A timer driven by a thread of its own: the thread sleeps alertably for the
// interval and the handler then runs on the thread that made the timer (the
// UI thread), through that thread's message queue.

#include <windows.h>

#include <atomic>

#include "base/Handles.h"
#include "wrenui/WrenControl.h"

class TWrenTimer : public TWrenComponent {
public:
  explicit TWrenTimer(TWrenComponent* owner = nullptr);
  ~TWrenTimer() override;

  DWORD Interval() const { return FInterval; }
  void SetInterval(DWORD ms);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled);
  TWrenNotifyEvent OnTimer;

private:
  static DWORD WINAPI ThreadMain(void* self);
  static LRESULT CALLBACK SyncProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Wake();
  void Run();

  std::atomic<DWORD> FInterval{1000};
  std::atomic<bool> FEnabled{false};
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FPending{false};
  TUniqueHwnd FSync;  // on the UI thread: where the handler runs
  TUniqueKernelHandle FThread;
  TUniqueKernelHandle FResume;  // set while enabled
};

#pragma once
// The per-process state of the hook library: the monitor window, the message
// number and the list of subclassed windows. Records of every GUI thread of
// the process share one list, guarded by one lock.

#include <windows.h>

struct HookData {
  HookData* next;
  HWND hint;        // the window's bar; none once the bar is gone
  HWND target;      // the subclassed window
  WNDPROC oldProc;  // none once the window no longer runs through our procedure
  DWORD threadId;
};

inline constexpr wchar_t HookDataProp[] = L"VexaHookData";
inline constexpr int HintBarWidth = 320;
inline constexpr int HintBarHeight = 40;

extern HINSTANCE HookInstance;

void SetMonitor(HWND monitor, UINT message) noexcept;
HWND MonitorWindow() noexcept;
UINT MonitorMessage() noexcept;

// Sends a message of the protocol to the monitor window, waiting at most about
// 2 s and never for a hung monitor. False when it was not answered.
bool SendToMonitor(WPARAM code, HWND window, LRESULT& answer) noexcept;

// The record attached to the window, when it is one of this library's.
HookData* RecordOf(HWND target) noexcept;
// Whether the window already has a bar of ours.
bool HasBar(HWND target) noexcept;

// Subclasses the window for its bar and records it, or gives the bar to the
// window's record when our procedure is still in its chain. Null (and the
// window unchanged) when the window procedure cannot be replaced.
HookData* SubclassTarget(HWND target, HWND hint) noexcept;
// A bar that goes leaves its window: the subclass is removed when it is still
// the window's top procedure, else left in place to pass everything on.
void ReleaseTarget(HookData* record) noexcept;

// Places the bar above its window: 40 px above the top edge, kept inside the
// work area's right edge; shown only while the window itself can be seen.
void PlaceBar(HWND hint, HWND target) noexcept;
// Whether the window is shown and not made fully transparent.
bool TargetSeen(HWND target) noexcept;

// DllDetach; when mayWait is false the lock is only tried (process exit).
BOOL DetachRecords(bool mayWait) noexcept;

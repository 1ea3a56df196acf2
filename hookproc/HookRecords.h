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
  bool blocked;     // the coordinator blocked the window: it is kept hidden until it is closed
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
// Keeps a blocked window from being shown and closes it once the show message
// that asked about it has returned: a dialog as its Cancel button would (so a
// modal one gives its owner back), any other window by WM_CLOSE and, when it
// refuses, DestroyWindow. Destroying a window inside its own WM_SHOWWINDOW
// would leave a modal dialog's owner disabled and pull the window from under
// a caller of ShowWindow. False when the window procedure cannot be replaced.
bool BlockTarget(HWND target) noexcept;

// A bar that goes leaves its window: the subclass is removed when it is still
// the window's top procedure, else left in place to pass everything on.
void ReleaseTarget(HookData* record) noexcept;

// Where a bar goes for a window on a work area: 40 px above the window's top
// edge, its left edge the window's, kept inside the work area's sides. Where
// the space above leaves the work area it goes just below the window, and
// where that does not fit either, over the window's top edge in front of it
// (InFront): a bar that cannot be seen cannot be answered.
struct TBarPlace {
  int Left;
  int Top;
  bool InFront;
};
TBarPlace BarPlace(const RECT& window, const RECT& work) noexcept;

// Places the bar for its window (see BarPlace): directly behind the window
// in Z order, or directly in front of it when it lies over the window; shown
// only while the window itself can be seen.
void PlaceBar(HWND hint, HWND target) noexcept;
// The bar's own message to place itself again (posted by PlaceBar for a bar
// in front of its window), and what the bar does on it.
inline constexpr UINT BarPlaceAgainMessage = WM_APP + 1;
void PlaceBarAgain(HWND hint, HWND target) noexcept;
// For a bar in front of its window: places it again when something else now
// stands between them (the system may raise the window after every message
// the window had about its show). Called on the bar's own timer.
void KeepBarInFront(HWND hint, HWND target) noexcept;
// Whether the window is shown and not made fully transparent.
bool TargetSeen(HWND target) noexcept;

// DllDetach; when mayWait is false the lock is only tried (process exit).
BOOL DetachRecords(bool mayWait) noexcept;

#include "hookproc/HookRecords.h"

#include <atomic>
#include <new>

#include "hookproc/HookLog.h"

HINSTANCE HookInstance = nullptr;

namespace {

constexpr UINT QueryTimeoutMs = 2000;

std::atomic<HWND> FMonitor{nullptr};
std::atomic<UINT> FMessage{0};

SRWLOCK FLock = SRWLOCK_INIT;
HookData* FHead = nullptr;

class TRecordLock {
public:
  TRecordLock() noexcept { AcquireSRWLockExclusive(&FLock); }
  ~TRecordLock() { ReleaseSRWLockExclusive(&FLock); }
  TRecordLock(const TRecordLock&) = delete;
  TRecordLock& operator=(const TRecordLock&) = delete;
};

bool InList(const HookData* record) noexcept {
  for (const HookData* r = FHead; r; r = r->next)
    if (r == record) return true;
  return false;
}

// The window after which the bar goes in Z order: the window itself for a
// bar behind it; for a bar in front of it the one before the window, or the
// top when only always-on-top windows (tooltips, say) are before it. False
// when the bar already stands right before the window.
bool BarInsertAfter(HWND hint, HWND target, bool inFront, HWND& after) noexcept {
  after = target;
  if (!inFront) return true;
  const HWND before = GetWindow(target, GW_HWNDPREV);
  if (before == hint) return false;
  const bool topmostBefore = before && (GetWindowLongPtrW(before, GWL_EXSTYLE) & WS_EX_TOPMOST) &&
                             !(GetWindowLongPtrW(target, GWL_EXSTYLE) & WS_EX_TOPMOST);
  after = before && !topmostBefore ? before : HWND_TOP;
  return true;
}

bool BarPlaceOf(HWND target, TBarPlace& place) noexcept {
  RECT window{};
  RECT work{};
  if (!GetWindowRect(target, &window) || !SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) return false;
  place = BarPlace(window, work);
  return true;
}

void ShowBar(HWND hint, HWND target) noexcept {
  TBarPlace place{0, 0, false};
  BarPlaceOf(target, place);
  if (place.InFront) PostMessageW(hint, BarPlaceAgainMessage, 0, 0);
  HWND after = target;
  const bool reorder = BarInsertAfter(hint, target, place.InFront, after);
  SetWindowPos(hint, after, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW | (reorder ? 0 : SWP_NOZORDER));
}

bool IsDialog(HWND target) noexcept {
  return GetClassLongPtrW(target, GCW_ATOM) == reinterpret_cast<ULONG_PTR>(WC_DIALOG);
}

// The messages of a blocked window, before its own procedure has them. True
// when the message was answered here.
bool BlockedMessage(HWND target, WNDPROC oldProc, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept {
  switch (msg) {
    case WM_WINDOWPOSCHANGING:
      // The show that asked about it, and any later one, leaves it hidden.
      if (auto* pos = reinterpret_cast<WINDOWPOS*>(lParam)) pos->flags &= ~SWP_SHOWWINDOW;
      return false;
    case WM_CLOSE:
      result = CallWindowProcW(oldProc, target, msg, wParam, lParam);
      // A dialog has posted itself its Cancel; any other window that is still there goes now.
      if (IsWindow(target) && !IsDialog(target)) DestroyWindow(target);
      return true;
    case WM_COMMAND:
      if (LOWORD(wParam) != IDCANCEL || !IsDialog(target)) return false;
      result = CallWindowProcW(oldProc, target, msg, wParam, lParam);
      // A dialog whose own procedure ignores Cancel is ended as Cancel ends one.
      if (IsWindow(target)) EndDialog(target, IDCANCEL);
      return true;
  }
  return false;
}

void HideBar(HWND hint) noexcept {
  SetWindowPos(hint, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
}

LRESULT CALLBACK SubclassProc(HWND target, UINT msg, WPARAM wParam, LPARAM lParam);
void PlaceBarNow(HWND hint, HWND target, const TBarPlace& place) noexcept;

// The window is gone for good: no message comes through our procedure again.
LRESULT FinalMessage(HWND target, HookData* record, WNDPROC oldProc, WPARAM wParam, LPARAM lParam) noexcept {
  CallWindowProcW(oldProc, target, WM_NCDESTROY, wParam, lParam);
  if (GetWindowLongPtrW(target, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&SubclassProc))
    SetWindowLongPtrW(target, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldProc));
  RemovePropW(target, HookDataProp);
  TRecordLock lock;
  record->oldProc = nullptr;
  return 0;
}

LRESULT CALLBACK SubclassProc(HWND target, UINT msg, WPARAM wParam, LPARAM lParam) {
  HookData* record = static_cast<HookData*>(GetPropW(target, HookDataProp));
  if (!record) return DefWindowProcW(target, msg, wParam, lParam);
  const WNDPROC oldProc = record->oldProc;
  const HWND hint = record->hint;
  if (!oldProc) return DefWindowProcW(target, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) return FinalMessage(target, record, oldProc, wParam, lParam);
  LRESULT result = 0;
  if (record->blocked && BlockedMessage(target, oldProc, msg, wParam, lParam, result)) return result;
  if (!hint) return CallWindowProcW(oldProc, target, msg, wParam, lParam);

  switch (msg) {
    case WM_DESTROY:
      PostMessageW(hint, WM_CLOSE, 0, 1);
      break;
    case WM_MOVE:
    case WM_SIZE:
    case WM_MOVING:
      PlaceBar(hint, target);
      break;
    case WM_ACTIVATE:
      if (wParam) PlaceBar(hint, target);
      break;
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (pos && (pos->flags & SWP_HIDEWINDOW))
        HideBar(hint);
      else
        PlaceBar(hint, target);
      break;
    }
    case WM_CLOSE:
      HideBar(hint);
      break;
    case WM_SHOWWINDOW:
      if (wParam) ShowBar(hint, target);
      break;
    case WM_UPDATEUISTATE:
      if (GetWindowLongPtrW(target, GWL_STYLE) & WS_CHILD) DestroyWindow(hint);
      break;
  }
  return CallWindowProcW(oldProc, target, msg, wParam, lParam);
}

}  // namespace

void SetMonitor(HWND monitor, UINT message) noexcept {
  FMessage = message;
  FMonitor = monitor;
}

HWND MonitorWindow() noexcept { return FMonitor; }
UINT MonitorMessage() noexcept { return FMessage; }

bool SendToMonitor(WPARAM code, HWND window, LRESULT& answer) noexcept {
  const HWND monitor = FMonitor;
  DWORD_PTR result = 0;
  if (!monitor ||
      !SendMessageTimeoutW(monitor, FMessage, code, reinterpret_cast<LPARAM>(window),
                           SMTO_NORMAL | SMTO_ABORTIFHUNG, QueryTimeoutMs, &result))
    return false;
  answer = static_cast<LRESULT>(result);
  return true;
}

HookData* RecordOf(HWND target) noexcept {
  auto* record = static_cast<HookData*>(GetPropW(target, HookDataProp));
  if (!record) return nullptr;
  TRecordLock lock;
  return InList(record) ? record : nullptr;
}

bool HasBar(HWND target) noexcept {
  auto* record = static_cast<HookData*>(GetPropW(target, HookDataProp));
  if (!record) return false;
  TRecordLock lock;
  // A record of another copy of this library: that copy has the window.
  if (!InList(record)) return true;
  return record->hint && IsWindow(record->hint);
}

HookData* SubclassTarget(HWND target, HWND hint) noexcept {
  if (auto* existing = static_cast<HookData*>(GetPropW(target, HookDataProp))) {
    TRecordLock lock;
    // Our procedure is still in the window's chain (another subclass came on
    // top of it): the new bar joins that record. A second subclass would find
    // this same record through the property and call itself without end.
    if (InList(existing) && existing->oldProc) {
      existing->hint = hint;
      return existing;
    }
  }
  auto* record = new (std::nothrow) HookData{nullptr, hint, target, nullptr, GetCurrentThreadId(), false};
  if (!record) return nullptr;
  // The property goes first: the procedure finds its record from the first message on.
  if (!SetPropW(target, HookDataProp, record)) {
    delete record;
    return nullptr;
  }
  SetLastError(0);
  const auto oldProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(target, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc)));
  if (!oldProc) {
    const DWORD error = GetLastError();
    RemovePropW(target, HookDataProp);
    delete record;
    SetLastError(error);
    return nullptr;
  }
  TRecordLock lock;
  record->oldProc = oldProc;
  record->next = FHead;
  FHead = record;
  return record;
}

bool BlockTarget(HWND target) noexcept {
  if (auto* existing = static_cast<HookData*>(GetPropW(target, HookDataProp))) {
    TRecordLock lock;
    // Our procedure is already in its chain (it has or had a bar).
    if (InList(existing) && existing->oldProc) {
      existing->blocked = true;
      return true;
    }
  }
  HookData* record = SubclassTarget(target, nullptr);
  if (!record) return false;
  TRecordLock lock;
  record->blocked = true;
  return true;
}

void ReleaseTarget(HookData* record) noexcept {
  WNDPROC oldProc;
  HWND target;
  {
    TRecordLock lock;
    oldProc = record->oldProc;
    target = record->target;
  }
  if (oldProc) {
    if (GetWindowLongPtrW(target, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&SubclassProc)) {
      SetWindowLongPtrW(target, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldProc));
      RemovePropW(target, HookDataProp);
      oldProc = nullptr;
    } else {
      HookLog(L"CBTHook hooked another");
    }
  }
  TRecordLock lock;
  record->oldProc = oldProc;
  record->hint = nullptr;
}

bool TargetSeen(HWND target) noexcept {
  if (!IsWindowVisible(target)) return false;
  if (!(GetWindowLongPtrW(target, GWL_EXSTYLE) & WS_EX_LAYERED)) return true;
  COLORREF key = 0;
  BYTE alpha = 255;
  DWORD flags = 0;
  return !(GetLayeredWindowAttributes(target, &key, &alpha, &flags) && flags == LWA_ALPHA && alpha == 0);
}

TBarPlace BarPlace(const RECT& window, const RECT& work) noexcept {
  int left = window.left;
  if (work.right - left < HintBarWidth) left = work.right - HintBarWidth;
  if (left < work.left) left = work.left;
  if (window.top - HintBarHeight >= work.top) return {left, static_cast<int>(window.top) - HintBarHeight, false};
  if (window.bottom + HintBarHeight <= work.bottom) return {left, static_cast<int>(window.bottom), false};
  return {left, static_cast<int>(window.top > work.top ? window.top : work.top), true};
}

void PlaceBar(HWND hint, HWND target) noexcept {
  TBarPlace place{};
  if (!BarPlaceOf(target, place)) return;
  // The window's own show or activation may still bring it over the bar after
  // this message: the bar takes its place again once they are done.
  if (place.InFront) PostMessageW(hint, BarPlaceAgainMessage, 0, 0);
  PlaceBarNow(hint, target, place);
}

void PlaceBarAgain(HWND hint, HWND target) noexcept {
  TBarPlace place{};
  if (!BarPlaceOf(target, place)) return;
  // A window shown after its bar may stand over it on the screen although the
  // window list has the bar in front already, so that placing it in front
  // again changes nothing: it goes behind the window and back in front.
  if (place.InFront)
    SetWindowPos(hint, target, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOSENDCHANGING);
  PlaceBarNow(hint, target, place);
}

void KeepBarInFront(HWND hint, HWND target) noexcept {
  TBarPlace place{};
  if (!IsWindowVisible(hint) || GetWindow(target, GW_HWNDPREV) == hint || !BarPlaceOf(target, place) ||
      !place.InFront)
    return;
  // Something stands between them in the window list: one reorder puts it right.
  PlaceBarNow(hint, target, place);
}

namespace {

void PlaceBarNow(HWND hint, HWND target, const TBarPlace& place) noexcept {
  HWND after = target;
  const bool reorder = BarInsertAfter(hint, target, place.InFront, after);
  UINT flags = SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOSENDCHANGING | (reorder ? 0 : SWP_NOZORDER);
  if (TargetSeen(target)) flags |= SWP_SHOWWINDOW;
  SetWindowPos(hint, after, place.Left, place.Top, 0, 0, flags);
}

}  // namespace

BOOL DetachRecords(bool mayWait) noexcept {
  if (mayWait)
    AcquireSRWLockExclusive(&FLock);
  else if (!TryAcquireSRWLockExclusive(&FLock))
    return FALSE;
  BOOL done = TRUE;
  if (FHead) {
    FMonitor = nullptr;
    for (HookData* r = FHead; r; r = r->next)
      if (r->hint) PostMessageW(r->hint, WM_CLOSE, 0, 0);
    // A record is freed once neither its window nor its bar runs our code;
    // the bars asked to close above go on their own threads' time.
    for (HookData** link = &FHead; *link;) {
      HookData* r = *link;
      HookLog(L"CBTHook 2...%x", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(r)));
      if (r->oldProc || r->hint) {
        done = FALSE;
        link = &r->next;
      } else {
        *link = r->next;
        delete r;
      }
    }
  }
  ReleaseSRWLockExclusive(&FLock);
  return done;
}

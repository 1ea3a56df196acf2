// Entry points of the hook library. The installer's hook hands us every
// window-procedure call of the hooked GUI threads; for a top-level window about
// to be shown we ask the monitor coordinator and close the window, leave it
// alone or give it a hint bar.

#include "hookproc/PopWatchProc.h"

#include "hookproc/AdWndHint.h"
#include "hookproc/HookLog.h"
#include "hookproc/HookRecords.h"
#include "wire/PopWndWire.h"

namespace {

void AttachHintBar(HWND target) noexcept {
  // Shown again while its bar lives: subclassing twice would make our
  // procedure its own predecessor.
  if (HasBar(target)) return;
  CAdWndHint* bar = CAdWndHint::Create();
  if (!bar) {
    HookLog(L"CBTHook Hook Window error=%d", static_cast<int>(GetLastError()));
    return;
  }
  const HWND hint = bar->Handle();
  HookData* record = SubclassTarget(target, hint);
  if (!record) {
    HookLog(L"CBTHook Hook Window 1 error=%d", static_cast<int>(GetLastError()));
    CAdWndHint::AskClose(hint);
    return;
  }
  bar->SetRecord(record);
  HookLog(L"CBTHook Hook Window hint=%d wnd=%d thrid=%d", static_cast<int>(reinterpret_cast<INT_PTR>(hint)),
          static_cast<int>(reinterpret_cast<INT_PTR>(target)), static_cast<int>(record->threadId));
  // In place before it is first shown, so it never flashes at the screen's corner.
  PlaceBar(hint, target);
}

bool MonitorIsUsable(HWND monitor) noexcept {
  DWORD pid = 0;
  // The coordinator's own windows are never asked about.
  return monitor && GetWindowThreadProcessId(monitor, &pid) && pid != GetCurrentProcessId();
}

}  // namespace

extern "C" BOOL WINAPI WHInit(HWND monitor) {
  SetMonitor(monitor, RegisterWindowMessageW(PopWndWire::MonitorMessageName));
  return TRUE;
}

extern "C" LRESULT WINAPI WHCallWndProc(int code, WPARAM, LPARAM lParam) {
  const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code != HC_ACTION || !call || call->message != WM_SHOWWINDOW || !call->wParam) return 0;
  const HWND monitor = MonitorWindow();
  if (!MonitorIsUsable(monitor)) return 0;
  const HWND window = call->hwnd;
  if ((GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) || (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_MDICHILD))
    return 0;
  if (CAdWndHint::IsBarWindow(window)) return 0;

  LRESULT answer = 0;
  // Unanswered (hung or gone coordinator): the window is left alone.
  if (!SendToMonitor(PopWndWire::CodeQuery, window, answer)) return 0;
  switch (static_cast<int>(static_cast<DWORD>(answer))) {
    case PopWndWire::AnswerBlock:
      // Never destroyed here, inside its own show message: it stays hidden
      // and goes when this close arrives (see BlockTarget).
      if (!BlockTarget(window)) HookLog(L"CBTHook Block Window error=%d", static_cast<int>(GetLastError()));
      PostMessageW(window, WM_CLOSE, 0, 0);
      break;
    case PopWndWire::AnswerAsk:
      AttachHintBar(window);
      break;
    default:
      break;
  }
  return 0;
}

extern "C" BOOL WINAPI DllDetach() { return DetachRecords(true); }

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    HookInstance = instance;
    DisableThreadLibraryCalls(instance);
  } else if (reason == DLL_PROCESS_DETACH) {
    // At process exit another thread may have died holding the lock: never wait then.
    DetachRecords(reserved == nullptr);
  }
  return TRUE;
}

/*
 * Shows a topmost form that never takes activation, so the owner keeps its active caption. The
 * form closes itself when the application deactivates or when it receives either pop-up close
 * message.
 */
#include "wrenui/WrenNoActiveForm.h"

TWrenNoActiveForm::TWrenNoActiveForm(TWrenComponent* owner) : TWrenForm(owner) { ClassName = L"TWrenNoActiveForm"; }

void TWrenNoActiveForm::ShowNoActivate() {
  if (!HandleNeeded()) return;
  SetVisible(true);
  PaintForShow();
  SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  WrenFire(OnShow, this);
}

LRESULT TWrenNoActiveForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  switch (msg) {
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_NCACTIVATE:
      // The owner keeps an active caption while its pop-up is up.
      if (OwnerWindow) SendMessageW(OwnerWindow, WM_NCACTIVATE, wParam, 0);
      break;
    case WM_ACTIVATEAPP:
      // wParam is zero when another application is being activated.
      if (!wParam) Close();
      break;
    case WM_WREN_CLOSEPOPUP1:
    case WM_WREN_CLOSEPOPUP2:
      Close();
      return 0;
  }
  return TWrenForm::WndProc(msg, wParam, lParam);
}

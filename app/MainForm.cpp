#include "app/MainForm.h"

#include "app/Startup.h"

bool TFrmTidewellMain::Create() {
  HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
  return CreateWnd(NonLocalizable::MainWindowClass, NonLocalizable::ApplicationTitle,
                   WS_OVERLAPPEDWINDOW, WS_EX_APPWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 860, 600,
                   nullptr, icon);
}

void TFrmTidewellMain::ShowAndActivate() {
  ShowWindow(Handle(), IsIconic(Handle()) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(Handle());
  BringWindowToTop(Handle());
}

LRESULT TFrmTidewellMain::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  switch (msg) {
    case WM_TW_SHOWMAIN:
      ShowAndActivate();
      return 0;
    case WM_TW_EXIT:
      fcanExit = true;
      PostMessageW(Handle(), WM_CLOSE, 0, 0);
      return 0;
    case WM_QUERYENDSESSION:
      fcanExit = true;
      return TRUE;
    case WM_CLOSE:
      if (!fcanExit && ProtectionOn) {
        ShowWindow(Handle(), SW_HIDE);
        return 0;
      }
      DestroyWindow(Handle());
      return 0;
    case WM_DESTROY:
      // Nothing runs after the main window: the system releases the mutex and
      // every other handle of the process.
      ExitProcess(0);
  }
  return TWindowBase::WndProc(msg, wParam, lParam);
}

#include "app/MainForm.h"

#include "app/Config.h"
#include "app/LangTexts.h"
#include "app/Startup.h"

namespace {
// The tray icon waits for the shell to take it: first try after a second, then every second.
constexpr UINT TrayRetryMs = 1000;
}  // namespace

bool TFrmTidewellMain::Create() {
  HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
  if (!CreateWnd(NonLocalizable::MainWindowClass, NonLocalizable::ApplicationTitle, WS_OVERLAPPEDWINDOW,
                 WS_EX_APPWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 860, 600, nullptr, icon))
    return false;
  Config.Loadconfig(L"", Handle());
  Localize();
  FTrayIcon = std::make_unique<TVexaTrayIcon>(NonLocalizable::ApplicationTitle);
  FTrayIcon->OnDblClick = [this](TVexaTrayIcon&) { SendMessageW(Handle(), WM_TW_SHOWMAIN, 0, 0); };
  FTrayIcon->ShowWithRetry(TrayRetryMs, [this] { UpdateTrayHint(); });
  return true;
}

void TFrmTidewellMain::Localize() {
  SetWindowTextW(Handle(), TFormTexts(L"FrmTidewellMain").FrameCaption(NonLocalizable::ApplicationTitle).c_str());
  UpdateTrayHint();
}

void TFrmTidewellMain::UpdateTrayHint() {
  if (!FTrayIcon || !FTrayIcon->Visible()) return;
  const std::wstring counts = BlockCountText(Config.fileBlockTimes, Config.wndBlockTimes, Config.appBlockTimes);
  if (!counts.empty()) FTrayIcon->SetHint(counts);
}

void TFrmTidewellMain::ShowAndActivate() {
  ShowWindow(Handle(), IsIconic(Handle()) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(Handle());
  BringWindowToTop(Handle());
}

void TFrmTidewellMain::CloseOrHide() {
  if (!fcanExit && Config.monitor) {
    ShowWindow(Handle(), SW_HIDE);
    return;
  }
  Config.SaveConfig();
  DestroyWindow(Handle());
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
    case WM_ENDSESSION:
      // The session really ends: leave with the settings saved, before the
      // system ends the process.
      if (wParam) CloseOrHide();
      return 0;
    case WM_CLOSE:
      CloseOrHide();
      return 0;
    case WM_DESTROY:
      // Nothing runs after the main window: the system releases the mutex and
      // every other handle of the process.
      FTrayIcon.reset();
      ExitProcess(0);
  }
  return TWindowBase::WndProc(msg, wParam, lParam);
}

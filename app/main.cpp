// Program entry: module start-up, the single-instance check, the main window.

#include <windows.h>

#include "app/Config.h"
#include "app/MainForm.h"
#include "app/Startup.h"
#include "base/Handles.h"
#include "base/SysInfo.h"

namespace {

UINT WM_TASKBARCREATED = 0;
// How long a second start waits for the first instance to show its window.
constexpr UINT ShowMainTimeoutMs = 5000;

// The table of well-known folders and environment strings (about 60 shell
// look-ups) is not made here: nothing before the first paint needs it, and
// whoever needs it first makes it.
void ModuleStartup() {
  InitSysModule();
  WM_TASKBARCREATED = RegisterWindowMessageW(L"TaskbarCreated");
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int showCmd) {
  StartupTrace(L"entry");
  ModuleStartup();
  StartupTrace(L"module start-up");

  // Held for the life of the process: the mark that this instance runs.
  static TUniqueKernelHandle instanceMutex;
  instanceMutex.Set(CreateMutexW(nullptr, FALSE, NonLocalizable::InstanceMutexName));
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;

  const TStartAction action = DecideStart(existed, CommandLineArgs());
  if (action == TStartAction::SignalAndQuit) {
    // A first instance that does not answer must not hold this one.
    if (HWND first = FindWindowW(NonLocalizable::MainWindowClass, nullptr))
      SendMessageTimeoutW(first, WM_TW_SHOWMAIN, 0, 0, SMTO_ABORTIFHUNG | SMTO_NORMAL, ShowMainTimeoutMs, nullptr);
  }
  if (action == TStartAction::SignalAndQuit || action == TStartAction::TurnAway) ExitProcess(0);

  static TFrmTidewellMain mainForm;  // lives until the process ends
  StartupTrace(L"window's controls built");
  if (!mainForm.Create()) ExitProcess(0);
  if (action == TStartAction::Run) {
    mainForm.Show();
    StartupTrace(L"window shown");
    if (showCmd == SW_SHOWMINIMIZED || showCmd == SW_MINIMIZE || showCmd == SW_SHOWMINNOACTIVE)
      ShowWindow(mainForm.Handle(), showCmd);
  } else {
    mainForm.Hide();  // in the tray: no window buffer until the window is first shown
  }
  // The support centre centres on the main window when that is shown.
  Config.InitSupport(mainForm.Handle(), action == TStartAction::RunInTray);

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  ExitProcess(0);
}

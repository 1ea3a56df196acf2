#pragma once
// The registered-message protocol between the hook side in other processes
// and the coordinator's window, the window-rule key of a window, and the
// binding of the outside hook installers.

#include <windows.h>

#include <string>

#include "engine/Items.h"

namespace NonLocalizable {
inline constexpr wchar_t PopWndMonitorMessage[] = L"Vexa_PopWnd_Monitor";
inline constexpr wchar_t AdMonitorClass[] = L"TAdMonitor";
inline constexpr wchar_t HookInstallerFile[] = L"HookRelay.dll";
inline constexpr wchar_t HookCompanionFile[] = L"HookRelay_x64.dll";
inline constexpr char HookInstallerEntry[] = "SetCBTHook";
}  // namespace NonLocalizable

// wParam codes of the registered message.
enum : WPARAM {
  PopWndNudge = 1,       // sent by the installers after hooking; ignored
  PopWndQuery = 2,       // lParam: the window about to be shown
  PopWndIntercept = 3,   // lParam: the window the user blocked from its hint bar
  PopWndIgnore = 5,      // lParam: the window the user allowed from its hint bar
  PopWndStop = 0xFFFF,   // broadcast by the coordinator: unhook, close every hint bar
};

// The number of the registered message (the same in every process).
UINT PopWndMonitorMessage();

// Fills the window-rule key of a window: class and title (first 99
// characters each), outer width and height. user and op are left as they are.
void FillPopWinInfo(HWND wnd, TPopWinInfo& info);

// The window handle carried in a message parameter: the 64-bit hook side
// sends full handles, of which only the low 32 bits are meaningful.
HWND WindowFromParam(LPARAM param);

// The outside hook installer: the program-architecture DLL loaded by plain
// name and the 64-bit companion run through rundll32.
class THookInstaller {
public:
  // Installs the hook for the coordinator's window. Raises std::system_error
  // with the installer's code when SetCBTHook fails; does nothing when the
  // installer cannot be bound (tried again on the next call).
  void Install(HWND coordinator);
  // Broadcasts the stop message once the installer is bound.
  void Stop();
  bool Bound() const { return FSetCBTHook != nullptr; }

  // The companion's rundll32 command: the file and its parameters.
  static std::wstring CompanionRunner();
  static std::wstring CompanionParameters(const std::wstring& programFolder);

private:
  bool Bind();
  using TSetCBTHook = DWORD(WINAPI*)(HWND);
  TSetCBTHook FSetCBTHook = nullptr;  // the DLL is never released once bound
};

// The folder of the running program, with a trailing backslash.
std::wstring ProgramFolder();

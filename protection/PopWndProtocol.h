#pragma once
// The registered-message protocol between the hook side in other processes
// and the coordinator's window, the window-rule key of a window, and the
// binding of the outside hook installers.

#include <windows.h>

#include <string>

#include "engine/Items.h"
#include "wire/PopWndWire.h"

namespace NonLocalizable {
inline constexpr const wchar_t* PopWndMonitorMessage = PopWndWire::MonitorMessageName;
inline constexpr const wchar_t* AdMonitorClass = PopWndWire::CoordinatorClass;
inline constexpr const wchar_t* HookInstallerFile = PopWndWire::InstallerFile;
inline constexpr const wchar_t* HookCompanionFile = PopWndWire::CompanionFile;
inline constexpr const char* HookInstallerEntry = PopWndWire::InstallerEntry;
}  // namespace NonLocalizable

// wParam codes of the registered message.
enum : WPARAM {
  PopWndNudge = PopWndWire::CodeNudge,
  PopWndQuery = PopWndWire::CodeQuery,
  PopWndIntercept = PopWndWire::CodeIntercept,
  PopWndIgnore = PopWndWire::CodeIgnore,
  PopWndStop = PopWndWire::CodeStop,
};

// The number of the registered message (the same in every process).
UINT PopWndMonitorMessage();

// Fills the window-rule key of a window: class and title (first 99
// characters each), outer width and height. user and op are left as they are.
void FillPopWinInfo(HWND wnd, TPopWinInfo& info);

// The window handle carried in a message parameter: the 64-bit hook side
// sends full handles, of which only the low 32 bits are meaningful.
HWND WindowFromParam(LPARAM param);

// The folder of the running program, with a trailing backslash.
std::wstring ProgramFolder();

// The outside hook installer: the program-architecture DLL loaded by its full
// path from the program's folder, and the 64-bit companion run through rundll32.
class THookInstaller {
public:
  // folder: where the installers are, with a trailing backslash.
  explicit THookInstaller(std::wstring folder = ProgramFolder()) : FFolder(std::move(folder)) {}

  // Installs the hook for the coordinator's window: SetHook, then
  // StartCompanion. Does nothing when the installer cannot be bound (tried
  // again on the next call).
  void Install(HWND coordinator);
  // Loads the installer and finds its entry, once; false when it cannot.
  bool Bind();
  // Calls SetCBTHook; raises std::system_error with the installer's code when it fails.
  void SetHook(HWND coordinator);
  // Starts the 64-bit companion on 64-bit Windows.
  void StartCompanion();
  // Broadcasts the stop message once the installer is bound.
  void Stop();
  bool Bound() const { return FSetCBTHook != nullptr; }

  // The companion's rundll32 command: the file and its parameters.
  static std::wstring CompanionRunner();
  static std::wstring CompanionParameters(const std::wstring& programFolder);

private:
  using TSetCBTHook = DWORD(WINAPI*)(HWND);
  std::wstring FFolder;
  TSetCBTHook FSetCBTHook = nullptr;  // the DLL is never released once bound
};

#pragma once
// The single-instance rules of program start.

#include <string>
#include <vector>

namespace NonLocalizable {
inline constexpr wchar_t InstanceMutexName[] = L"TidewellMutex2017";
inline constexpr wchar_t MainWindowClass[] = L"TFrmTidewellMain";
inline constexpr wchar_t ApplicationTitle[] = L"Tidewell";
inline constexpr wchar_t StartTrayOption[] = L"-StartTray";
}  // namespace NonLocalizable

// Sent to the main window: show yourself and come to the front.
constexpr unsigned WM_TW_SHOWMAIN = 0x0525;
// Sent to the main window from outside: exit.
constexpr unsigned WM_TW_EXIT = 0x0526;

enum class TStartAction {
  Run,            // first instance, window shown
  RunInTray,      // first instance, only the tray icon
  TurnAway,       // second instance, nothing else done
  SignalAndQuit,  // second instance: bring the first one forward
};

// Decides what a start does from whether the instance mutex already existed
// and the command-line arguments (without the program name).
TStartAction DecideStart(bool mutexExisted, const std::vector<std::wstring>& args);

// The process's arguments, without the program name.
std::vector<std::wstring> CommandLineArgs();

// Writes "Start-up: <phase> <ms> ms" to the debugger output, the time since
// the process was created: one line for each phase of the start.
void StartupTrace(const wchar_t* phase);

/*
 * Decides what a program start does from the single-instance mutex and the arguments, reads the
 * process's arguments, and writes start-up timings to the debug log.
 */
#include "app/Startup.h"

#include <cstdint>

#include <windows.h>
#include <shellapi.h>

#include "base/DebugLog.h"
#include "base/Handles.h"

// Worked cases: no mutex with "-StartTray" gives RunInTray; the mutex already existing with any
// argument gives TurnAway; the mutex existing with no arguments gives SignalAndQuit.
TStartAction DecideStart(bool mutexExisted, const std::vector<std::wstring>& args) {
  // Only the first argument counts, compared with case.
  const bool startTray = !args.empty() && args[0] == NonLocalizable::StartTrayOption;
  if (!mutexExisted) return startTray ? TStartAction::RunInTray : TStartAction::Run;
  if (startTray || !args.empty()) return TStartAction::TurnAway;
  return TStartAction::SignalAndQuit;
}

std::vector<std::wstring> CommandLineArgs() {
  std::vector<std::wstring> args;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  // The owner is made before the null check, so it frees argv on every return.
  const TUniqueLocalMem owner(argv);
  if (!argv) return args;
  // Starts at 1 to skip the program name.
  for (int i = 1; i < count; ++i) args.emplace_back(argv[i]);
  return args;
}

void StartupTrace(const wchar_t* phase) {
  FILETIME created{}, unused{}, now{};
  if (!GetProcessTimes(GetCurrentProcess(), &created, &unused, &unused, &unused)) return;
  GetSystemTimePreciseAsFileTime(&now);
  const auto ticks = [](const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  // FILETIME counts 100-nanosecond units, so dividing by 10000 gives milliseconds since process
  // creation.
  DebugLog(L"Start-up: %ls %.1f ms", phase, static_cast<double>(ticks(now) - ticks(created)) / 10000.0);
}

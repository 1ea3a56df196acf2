#include "app/Startup.h"

#include <windows.h>
#include <shellapi.h>

#include "base/Handles.h"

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
  const TUniqueLocalMem owner(argv);
  if (!argv) return args;
  for (int i = 1; i < count; ++i) args.emplace_back(argv[i]);
  return args;
}

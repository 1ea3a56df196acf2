// TidewellSetup.exe: the package's custom actions. It travels inside the MSI
// (never installed) and is run by the installer with one command:
//
//   TidewellSetup /stop FOLDER              end the Tidewell running from FOLDER
//   TidewellSetup /release FOLDER           remove the hook files the uninstall left in use
//   TidewellSetup /removetask FOLDER        remove the logon task
//   TidewellSetup /saverules FOLDER FILE    keep FOLDER's rule database in FILE
//   TidewellSetup /mergerules FOLDER FILE   carry FILE's user rules into FOLDER's database
//   TidewellSetup /removeuserdata           remove %APPDATA%\Tidewell
//
// Exit code: 0 done, 1 not done, 2 unknown command.

#include <windows.h>

#include <iterator>
#include <string>
#include <vector>

#include "app/Startup.h"
#include "installer/SetupActions.h"

namespace {

// The package passes a folder as "C:\Program Files\Tidewell\." (a closing
// backslash would escape the quote): the full path drops the dot.
std::wstring FullPath(const std::wstring& path) {
  wchar_t full[MAX_PATH * 2] = {};
  const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(std::size(full)), full, nullptr);
  return n == 0 || n >= std::size(full) ? path : std::wstring(full, n);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  std::vector<std::wstring> args = CommandLineArgs();
  if (args.size() > 1) args[1] = FullPath(args[1]);
  auto is = [&](const wchar_t* command, size_t count) { return args.size() == count && args[0] == command; };
  bool done = false;
  if (is(L"/stop", 2)) {
    done = StopInstalledPrograms(args[1]);
  } else if (is(L"/release", 2)) {
    done = ReleaseFolder(args[1]);
  } else if (is(L"/removetask", 2)) {
    done = RemoveLogonTasks(args[1]);
  } else if (is(L"/saverules", 3)) {
    done = SaveUserRules(args[1], args[2]);
  } else if (is(L"/mergerules", 3)) {
    done = MergeUserRules(args[1], args[2]);
  } else if (is(L"/removeuserdata", 1)) {
    done = RemoveUserData();
  } else {
    return 2;
  }
  return done ? 0 : 1;
}

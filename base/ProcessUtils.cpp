/*
 * Finds processes by executable name through a toolhelp snapshot and acts on them. It also adjusts
 * a privilege of this process's token, restarts the system and opens an address through the shell.
 * ForEachProcessNamed walks the snapshot, calls its callback for each match and stops when the
 * callback returns false. IsProcessRunning stops at the first match, while KillProcessByName
 * visits all of them.
 */
#include "base/ProcessUtils.h"

#include <windows.h>
#include <shlwapi.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include "base/Handles.h"
#include "base/TextUtils.h"

namespace {

// Calls fn(pid) for each process whose executable name, or its file-name part, equals name.
template <typename Fn>
int ForEachProcessNamed(const std::wstring& name, Fn fn) {
  // The snapshot is fixed when it is taken, so processes started later are not seen.
  TUniqueKernelHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snap) return 0;
  PROCESSENTRY32W pe{};
  pe.dwSize = sizeof(pe);
  int matched = 0;
  for (BOOL more = Process32FirstW(snap.Get(), &pe); more; more = Process32NextW(snap.Get(), &pe)) {
    if (SameText(pe.szExeFile, name) || SameText(PathFindFileNameW(pe.szExeFile), name)) {
      ++matched;
      // matched also counts the process whose callback stopped the walk.
      if (!fn(pe.th32ProcessID)) break;
    }
  }
  return matched;
}

}  // namespace

bool IsProcessRunning(const std::wstring& name) {
  return ForEachProcessNamed(name, [](DWORD) { return false; }) > 0;
}

bool KillProcessByName(const std::wstring& name) {
  // Only the last process attempted decides the result. A process skipped by the name check below
  // leaves it unchanged.
  bool last = false;
  ForEachProcessNamed(name, [&name, &last](DWORD pid) {
    TUniqueKernelHandle process(OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    // Fallback for when query access is refused. The name check below is then skipped and
    // termination is tried directly.
    if (!process) process.Set(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
    // The process may have ended since the snapshot and its id gone to another
    // one: the handle now holds the id, so the name read through it is the truth.
    wchar_t image[MAX_PATH];
    DWORD size = MAX_PATH;
    if (process && QueryFullProcessImageNameW(process.Get(), 0, image, &size) &&
        !SameText(PathFindFileNameW(image), PathFindFileNameW(name.c_str())))
      return true;
    last = process && TerminateProcess(process.Get(), 0);
    return true;
  });
  return last;
}

bool SetPrivilege(const std::wstring& privilege, bool enable) {
  HANDLE rawToken = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &rawToken)) return false;
  TUniqueKernelHandle token(rawToken);
  TOKEN_PRIVILEGES tp{};
  tp.PrivilegeCount = 1;
  if (!LookupPrivilegeValueW(nullptr, privilege.c_str(), &tp.Privileges[0].Luid)) {
    TUniqueLocalMem text;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, GetLastError(), 0, reinterpret_cast<wchar_t*>(text.Put()), 0, nullptr);
    // A privilege name the system does not recognise is shown to the user as the system's own
    // message text.
    MessageBoxW(nullptr, text ? static_cast<const wchar_t*>(text.Get()) : L"", L"", MB_OK);
    return false;
  }
  tp.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
  TOKEN_PRIVILEGES previous{};
  DWORD previousSize = sizeof(previous);
  return AdjustTokenPrivileges(token.Get(), FALSE, &tp, sizeof(tp), &previous, &previousSize) != FALSE;
}

void RebootSystem() {
  // Neither result is checked. The shutdown privilege is enabled first because the reboot needs
  // it.
  SetPrivilege(L"SeShutdownPrivilege", true);
  ExitWindowsEx(EWX_REBOOT, 0);
}

void OpenURL(const std::wstring& address) {
  const std::wstring url = Trim(address);
  if (url.empty()) return;
  auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW results above 32 mean success.
  if (result > 32) return;
  // Only addresses containing "http" anywhere, in any case, get the fallback to iexplore.exe.
  if (LowerCase(url).find(L"http") == std::wstring::npos) return;
  ShellExecuteW(nullptr, L"open", L"iexplore.exe", url.c_str(), nullptr, SW_SHOWNORMAL);
}

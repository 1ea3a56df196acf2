/*
 * Fills the module-level platform and folder values once through InitSysModule. Windows version
 * questions are answered by calling ntdll's RtlGetVersion each time. Exports are looked up by name
 * at run time, so a missing export gives false or empty rather than a load failure. Each folder
 * value either ends in a backslash or is empty when its lookup failed.
 */
#include "base/SysInfo.h"

#include <shlobj.h>

#include "base/DynamicProc.h"
#include "base/FileUtils.h"

bool Is64BitWindows = false;
std::wstring ProgramFilesDir;
std::wstring ProgramFiles64Dir;
std::wstring CommonFilesDir;
std::wstring CommonFiles64Dir;
std::wstring UserProfileDir;
std::wstring AppDataDir;
std::wstring WindowsDir;
std::wstring CommonDocumentsDir;

namespace {

bool ComputeIs64BitWindows() {
#ifdef _WIN64
  return true;  // a 64-bit program only runs on 64-bit Windows
#else
  using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
  using GetNativeSystemInfoFn = void(WINAPI*)(LPSYSTEM_INFO);
  auto isWow64 = KernelProc<IsWow64ProcessFn>("IsWow64Process");
  auto nativeInfo = KernelProc<GetNativeSystemInfoFn>("GetNativeSystemInfo");
  // A 32-bit build counts as running on 64-bit Windows only under WOW64 with a native architecture
  // code from the three listed. A missing export answers false.
  if (!isWow64 || !nativeInfo) return false;
  BOOL wow = FALSE;
  if (!isWow64(GetCurrentProcess(), &wow) || !wow) return false;
  SYSTEM_INFO si{};
  nativeInfo(&si);
  const WORD arch = si.wProcessorArchitecture;
  return arch == 6 || arch == 9 || arch == 12;
#endif
}

std::wstring ShellFolder(int csidl) {
  wchar_t buf[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buf))) return {};
  // An empty string on failure lets callers test the folder for emptiness.
  return IncludeTrailingBackslash(buf);
}

std::wstring EnvFolder(const wchar_t* name) {
  wchar_t buf[MAX_PATH] = {};
  DWORD n = GetEnvironmentVariableW(name, buf, MAX_PATH);
  // n at or above MAX_PATH means the value did not fit (n is then the size needed), so the folder
  // counts as absent.
  if (n == 0 || n >= MAX_PATH) return {};
  return IncludeTrailingBackslash(buf);
}

}  // namespace

void InitSysModule() {
  // The flag has no lock, so the first call has to finish before other threads read the values.
  static bool done = false;
  if (done) return;
  done = true;
  Is64BitWindows = ComputeIs64BitWindows();
  ProgramFilesDir = ShellFolder(CSIDL_PROGRAM_FILES);
  CommonFilesDir = ShellFolder(CSIDL_PROGRAM_FILES_COMMON);
  // The 64-bit folders are read only on 64-bit Windows and stay empty otherwise.
  if (Is64BitWindows) {
    ProgramFiles64Dir = EnvFolder(L"ProgramW6432");
    CommonFiles64Dir = EnvFolder(L"CommonProgramW6432");
  }
  UserProfileDir = ShellFolder(CSIDL_PROFILE);
  AppDataDir = ShellFolder(CSIDL_APPDATA);
  WindowsDir = IncludeTrailingBackslash(GetWindowsDir());
  CommonDocumentsDir = ShellFolder(CSIDL_COMMON_DOCUMENTS);
}

bool GetOSVersion(RTL_OSVERSIONINFOEXW& info) {
  using RtlGetVersionFn = LONG(WINAPI*)(RTL_OSVERSIONINFOEXW*);
  // Looked up on the first call and kept; a null result is kept too.
  static const auto rtlGetVersion = NtdllProc<RtlGetVersionFn>("RtlGetVersion");
  info = {};
  info.dwOSVersionInfoSize = sizeof(RTL_OSVERSIONINFOEXW);
  static_assert(sizeof(RTL_OSVERSIONINFOEXW) == 284);
  // Zero is the success status. A missing export answers false with info cleared.
  return rtlGetVersion && rtlGetVersion(&info) == 0;
}

bool IsOSVersionAtLeast(uint16_t major, uint16_t minor) {
  RTL_OSVERSIONINFOEXW v;
  if (!GetOSVersion(v)) return false;
  // Example: version 6.1 against (6, 0) passes on the equal major and 1 ≥ 0. Version 5.2 against
  // (6, 0) fails.
  return v.dwMajorVersion > major || (v.dwMajorVersion == major && v.dwMinorVersion >= minor);
}

bool IsWin10OrLater() { return IsOSVersionAtLeast(10, 0); }
bool IsXPOrLater() { return IsOSVersionAtLeast(5, 1); }
bool IsVistaOrLater() { return IsOSVersionAtLeast(6, 0); }
// True from 5.1 up to, but not including, 6.0.
bool IsXPFamily() { return IsOSVersionAtLeast(5, 1) && !IsOSVersionAtLeast(6, 0); }

bool Is64BitLegacyWindows() {
  if (!Is64BitWindows) return false;
  RTL_OSVERSIONINFOEXW v;
  if (!GetOSVersion(v)) return false;
  // Matches exactly 6.0 and 5.2, and only when Is64BitWindows is set, so InitSysModule has to have
  // run.
  return (v.dwMajorVersion == 6 && v.dwMinorVersion == 0) || (v.dwMajorVersion == 5 && v.dwMinorVersion == 2);
}

std::wstring GetOSVersionText() {
  RTL_OSVERSIONINFOEXW v;
  if (!GetOSVersion(v)) return {};
  // Example: major 10, minor 0, build 12345 gives "10.0.12345".
  return std::to_wstring(v.dwMajorVersion) + L"." + std::to_wstring(v.dwMinorVersion) + L"." +
         std::to_wstring(v.dwBuildNumber);
}

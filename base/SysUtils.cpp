/*
 * Gathers the system helpers in one unit: platform and folder values, file-system operations,
 * processes and privileges, registry reading, debug output and text. Exports of kernel32 and ntdll
 * are found at run time through KernelProc and NtdllProc, so every caller checks for a null
 * pointer. Is64BitWindows, set by InitSysModule, gates every WOW64 step, so InitSysModule has to
 * run before the redirection helpers or Is64BitLegacyWindows give a meaningful answer. File-system
 * redirection is switched off either per thread, through DisableWow64Redirection and
 * RevertWow64Redirection sharing a thread-local saved value, or per scope through
 * TWow64RedirectionOff.
 */
#include "base/SysUtils.h"

#include <shlobj.h>
#include <shlwapi.h>
#include <shellapi.h>
#include <tlhelp32.h>
#include <wincodec.h>

#include <boost/regex.hpp>
#include <cstdarg>
#include <cstring>
#include <cwchar>

#include "base/FormatText.h"
#include "base/Handles.h"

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

template <typename Fn>
Fn KernelProc(const char* name) {
  // GetModuleHandleW adds no reference, and kernel32 stays loaded in every process. A missing
  // export gives null.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}
template <typename Fn>
Fn NtdllProc(const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

bool ComputeIs64BitWindows() {
#ifdef _WIN64
  return true;  // a 64-bit program only runs on 64-bit Windows
#else
  using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
  using GetNativeSystemInfoFn = void(WINAPI*)(LPSYSTEM_INFO);
  auto isWow64 = KernelProc<IsWow64ProcessFn>("IsWow64Process");
  // Both exports are required. Without either one, the answer is false.
  auto nativeInfo = KernelProc<GetNativeSystemInfoFn>("GetNativeSystemInfo");
  if (!isWow64 || !nativeInfo) return false;
  BOOL wow = FALSE;
  if (!isWow64(GetCurrentProcess(), &wow) || !wow) return false;
  SYSTEM_INFO si{};
  nativeInfo(&si);
  const WORD arch = si.wProcessorArchitecture;
  // The native architecture must be one of the three codes listed; any other value answers false.
  return arch == 6 || arch == 9 || arch == 12;
#endif
}

std::wstring ShellFolder(int csidl) {
  wchar_t buf[MAX_PATH] = {};
  // Empty on failure; otherwise the path ends in a backslash.
  if (FAILED(SHGetFolderPathW(GetDesktopWindow(), csidl, nullptr, SHGFP_TYPE_CURRENT, buf))) return {};
  return IncludeTrailingBackslash(buf);
}

std::wstring EnvFolder(const wchar_t* name) {
  wchar_t buf[MAX_PATH] = {};
  DWORD n = GetEnvironmentVariableW(name, buf, MAX_PATH);
  // A value that does not fit comes back as the size needed, so it is treated as absent.
  if (n == 0 || n >= MAX_PATH) return {};
  return IncludeTrailingBackslash(buf);
}

// The redirection value kept between disable and revert belongs to the thread.
thread_local void* tlsRedirectionOld = nullptr;

bool PathExists(const std::wstring& path) { return PathFileExistsW(path.c_str()) != FALSE; }

// The existence test, asked again with redirection off on 64-bit Windows.
bool PathExistsAnyView(const std::wstring& path) {
  // The path is tried first with redirection as it stands. Only when that fails on 64-bit Windows
  // is it tried again with redirection off.
  if (PathExists(path)) return true;
  if (!Is64BitWindows) return false;
  // The guard's destructor restores redirection after the second test.
  const TWow64RedirectionOff redirection;
  return PathExists(path);
}

using Wow64DisableFn = BOOL(WINAPI*)(PVOID*);
using Wow64RevertFn = BOOL(WINAPI*)(PVOID);

Wow64DisableFn Wow64Disable() {
  // Looked up on the first call and kept, including a null result.
  static const auto disable = KernelProc<Wow64DisableFn>("Wow64DisableWow64FsRedirection");
  return disable;
}

Wow64RevertFn Wow64Revert() {
  static const auto revert = KernelProc<Wow64RevertFn>("Wow64RevertWow64FsRedirection");
  return revert;
}

}  // namespace

void InitSysModule() {
  static bool done = false;
  if (done) return;
  done = true;
  Is64BitWindows = ComputeIs64BitWindows();
  ProgramFilesDir = ShellFolder(CSIDL_PROGRAM_FILES);
  CommonFilesDir = ShellFolder(CSIDL_PROGRAM_FILES_COMMON);
  if (Is64BitWindows) {
    ProgramFiles64Dir = EnvFolder(L"ProgramW6432");
    CommonFiles64Dir = EnvFolder(L"CommonProgramW6432");
  }
  UserProfileDir = ShellFolder(CSIDL_PROFILE);
  AppDataDir = ShellFolder(CSIDL_APPDATA);
  WindowsDir = IncludeTrailingBackslash(GetWindowsDir());
  CommonDocumentsDir = ShellFolder(CSIDL_COMMON_DOCUMENTS);
}

// ---- Windows version and platform ----

bool GetOSVersion(RTL_OSVERSIONINFOEXW& info) {
  using RtlGetVersionFn = LONG(WINAPI*)(RTL_OSVERSIONINFOEXW*);
  static const auto rtlGetVersion = NtdllProc<RtlGetVersionFn>("RtlGetVersion");
  info = {};
  info.dwOSVersionInfoSize = sizeof(RTL_OSVERSIONINFOEXW);
  static_assert(sizeof(RTL_OSVERSIONINFOEXW) == 284);
  return rtlGetVersion && rtlGetVersion(&info) == 0;
}

bool IsOSVersionAtLeast(uint16_t major, uint16_t minor) {
  RTL_OSVERSIONINFOEXW v;
  if (!GetOSVersion(v)) return false;
  return v.dwMajorVersion > major || (v.dwMajorVersion == major && v.dwMinorVersion >= minor);
}

bool IsWin10OrLater() { return IsOSVersionAtLeast(10, 0); }
bool IsXPOrLater() { return IsOSVersionAtLeast(5, 1); }
bool IsVistaOrLater() { return IsOSVersionAtLeast(6, 0); }
bool IsXPFamily() { return IsOSVersionAtLeast(5, 1) && !IsOSVersionAtLeast(6, 0); }

bool Is64BitLegacyWindows() {
  if (!Is64BitWindows) return false;
  RTL_OSVERSIONINFOEXW v;
  if (!GetOSVersion(v)) return false;
  return (v.dwMajorVersion == 6 && v.dwMinorVersion == 0) || (v.dwMajorVersion == 5 && v.dwMinorVersion == 2);
}

std::wstring GetOSVersionText() {
  RTL_OSVERSIONINFOEXW v;
  if (!GetOSVersion(v)) return {};
  return std::to_wstring(v.dwMajorVersion) + L"." + std::to_wstring(v.dwMinorVersion) + L"." +
         std::to_wstring(v.dwBuildNumber);
}

// ---- File system ----

bool FileExistsEx(const std::wstring& path) {
  // The name is tried as given first. Only a name without an extension then gets each of the five
  // extensions in order. Example: "setup" can match "setup.exe" or "setup.bat", but "setup.txt" is
  // never extended.
  if (PathExistsAnyView(path)) return true;
  // PathFindExtensionW points at the terminator when there is no extension.
  if (*PathFindExtensionW(path.c_str()) != L'\0') return false;
  for (const wchar_t* ext : {L".exe", L".com", L".bat", L".cmd", L".dll"})
    if (PathExistsAnyView(path + ext)) return true;
  return false;
}

bool DisableWow64Redirection() {
  if (!Is64BitWindows) return false;
  // The previous state goes into the calling thread's slot, so the matching RevertWow64Redirection
  // has to run on the same thread. A second disable overwrites the saved value.
  return Wow64Disable() && Wow64Disable()(&tlsRedirectionOld);
}

bool RevertWow64Redirection() {
  if (!Is64BitWindows) return false;
  // Uses whatever this thread saved; a thread that never disabled redirection holds null.
  return Wow64Revert() && Wow64Revert()(tlsRedirectionOld);
}

// Switches redirection off at construction; the destructor calls Suspend to put it back.
TWow64RedirectionOff::TWow64RedirectionOff() noexcept { Resume(); }

TWow64RedirectionOff::~TWow64RedirectionOff() { Suspend(); }

void TWow64RedirectionOff::Suspend() noexcept {
  // Reverts only what this object switched off, using its own saved value, so guards do not share
  // state with the thread-level functions.
  if (FActive && Wow64Revert()) Wow64Revert()(FOld);
  FActive = false;
}

void TWow64RedirectionOff::Resume() noexcept {
  // Nothing happens when the guard is already active, on 32-bit Windows, or without the export.
  // FActive then stays false, so Suspend reverts nothing.
  if (FActive || !Is64BitWindows || !Wow64Disable()) return;
  FActive = Wow64Disable()(&FOld) != FALSE;
}

bool NtDeleteFilePath(const std::wstring& path) {
  // Local copies of the native structures, laid out as the ntdll functions read them.
  struct UNICODE_STRING_ {
    USHORT Length, MaximumLength;
    PWSTR Buffer;
  };
  struct OBJECT_ATTRIBUTES_ {
    ULONG Length;
    HANDLE RootDirectory;
    UNICODE_STRING_* ObjectName;
    ULONG Attributes;
    PVOID SecurityDescriptor;
    PVOID SecurityQualityOfService;
  };
  using ToNtFn = BOOLEAN(WINAPI*)(PCWSTR, UNICODE_STRING_*, PWSTR*, PVOID);
  using NtDeleteFileFn = LONG(WINAPI*)(OBJECT_ATTRIBUTES_*);
  using FreeFn = void(WINAPI*)(UNICODE_STRING_*);
  static const auto toNt = NtdllProc<ToNtFn>("RtlDosPathNameToNtPathName_U");
  static const auto ntDelete = NtdllProc<NtDeleteFileFn>("NtDeleteFile");
  static const auto freeString = NtdllProc<FreeFn>("RtlFreeUnicodeString");

  // A path that does not exist counts as deleted.
  if (!PathExists(path)) return true;
  // Attributes are cleared first so that a read-only file does not block the delete.
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!toNt || !ntDelete) return false;
  UNICODE_STRING_ ntName{};
  // The converter allocates the NT name's buffer, and it is freed below whatever the delete
  // answers.
  if (!toNt(path.c_str(), &ntName, nullptr, nullptr)) return false;
  OBJECT_ATTRIBUTES_ attrs{};
  attrs.Length = sizeof(attrs);
  attrs.ObjectName = &ntName;
  attrs.Attributes = 0x40;  // OBJ_CASE_INSENSITIVE
  // Zero is the success status.
  const bool ok = ntDelete(&attrs) == 0;
  if (freeString) freeString(&ntName);
  return ok;
}

bool DeleteFileForce(const std::wstring& path) {
  // A missing file counts as success. Attributes are reset so that a read-only, hidden or system
  // file can be removed.
  if (!PathExists(path)) return true;
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  return DeleteFileW(path.c_str()) != FALSE;
}

bool ShellDeletePath(const std::wstring& path) {
  // The shell takes wildcards as a pattern over the folder (and an empty list
  // as nothing to do): a path read from outside must name exactly one thing.
  if (path.empty() || path.find_first_of(L"*?") != std::wstring::npos) return false;
  std::wstring list = path;
  list.push_back(L'\0');  // the string's own terminator makes the second NUL
  SHFILEOPSTRUCTW op{};
  op.wFunc = FO_DELETE;
  op.pFrom = list.c_str();
  op.pTo = list.c_str();
  // FOF_NO_UI shows no confirmation, progress or error dialogs. The answer is the shell's own
  // code, which is zero on success.
  op.fFlags = FOF_NO_UI;
  return SHFileOperationW(&op) == 0;
}

bool DeleteFileOnReboot(const std::wstring& path) {
  // A null target with the delay flag records a delete to run at the next restart. Nothing is
  // removed now.
  return MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING) != FALSE;
}

bool IsFolderRemovable(const std::wstring& folder) {
  // A bigger folder is more likely shared with other software than owned by
  // the one program being removed.
  constexpr int MaxFiles = 50;
  constexpr int MaxFolders = 3;
  if (folder.empty()) return false;
  const DWORD attrs = GetFileAttributesW(folder.c_str());
  // An empty or missing path, or a file rather than a folder, is never removable.
  if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY)) return false;
  WIN32_FIND_DATAW fd;
  TUniqueFindHandle find(FindFirstFileW((IncludeTrailingBackslash(folder) + L"*").c_str(), &fd));
  if (!find) return false;
  int files = 0, folders = 0;
  do {
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // The . and .. entries are not counted.
      if (std::wcscmp(fd.cFileName, L".") == 0 || std::wcscmp(fd.cFileName, L"..") == 0) continue;
      // Only the top level is counted, and the walk stops at the first entry over a limit. A
      // fourth subfolder or a 51st file makes the folder not removable; 50 files and 3 subfolders
      // still pass.
      if (++folders > MaxFolders) return false;
    } else if (++files > MaxFiles) {
      return false;
    }
  } while (FindNextFileW(find.Get(), &fd));
  // An empty folder passes, since its . and .. entries make the search succeed.
  return true;
}

uint64_t GetFileSize64(const std::wstring& fileName) {
  wchar_t full[MAX_PATH * 4] = {};
  DWORD n = GetFullPathNameW(fileName.c_str(), static_cast<DWORD>(std::size(full)), full, nullptr);
  // The full path must fit four times MAX_PATH. A path that does not fit, or a missing file, gives
  // 0.
  if (n == 0 || n >= std::size(full)) return 0;
  WIN32_FIND_DATAW fd;
  // The size comes from the directory entry, so the file is never opened.
  TUniqueFindHandle find(FindFirstFileW(full, &fd));
  if (!find) return 0;
  // Example: high 1 and low 16 give 4294967312.
  return (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
}

void GetFixedFileInfo(const std::wstring& fileName, TFixedFileInfo& info) {
  DWORD dummy = 0;
  DWORD size = GetFileVersionInfoSizeW(fileName.c_str(), &dummy);
  // Every failure returns early and leaves info as the caller set it.
  if (size == 0) return;
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoW(fileName.c_str(), 0, size, block.data())) return;
  void* root = nullptr;
  UINT len = 0;
  // The root block "\" holds the fixed version record; an answer shorter than the record is
  // refused.
  if (!VerQueryValueW(block.data(), L"\\", &root, &len) || !root || len < sizeof(TFixedFileInfo)) return;
  // Copied as it stands: callers read the 16-bit fields in the system's word order.
  std::memcpy(&info, root, sizeof(TFixedFileInfo));
}

std::wstring ExpandEnvPath(const std::wstring& text) {
  wchar_t buf[MAX_PATH];
  DWORD n = ExpandEnvironmentStringsW(text.c_str(), buf, MAX_PATH);
  // n counts the terminating NUL, so n above MAX_PATH means the expansion did not fit and the
  // unexpanded text is returned.
  if (n == 0 || n > MAX_PATH) return text;
  return buf;
}

std::wstring ProgramFileName() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    // A result equal to the buffer size means the name was cut, so the buffer doubles: 260, 520,
    // 1040 and so on.
    if (n < buf.size()) return buf.substr(0, n);
    buf.resize(buf.size() * 2);
  }
}

std::wstring IncludeTrailingBackslash(const std::wstring& path) {
  // Empty stays empty, so a failed folder lookup does not become "\".
  if (path.empty() || path.back() == L'\\') return path;
  return path + L'\\';
}

std::wstring GetWindowsDir() {
  wchar_t buf[MAX_PATH] = {};
  UINT n = GetWindowsDirectoryW(buf, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  return buf;
}

std::wstring GetSpecialFolder(HWND owner, int folder) {
  // This folder code is built from %USERPROFILE% without asking the shell.
  if (folder == 0x801C) return ExpandEnvPath(L"%USERPROFILE%\\AppData\\LocalLow");
  // An owner of -1 answers empty without asking the shell.
  if (owner == reinterpret_cast<HWND>(-1)) return {};
  wchar_t buf[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(owner, folder, nullptr, SHGFP_TYPE_CURRENT, buf))) return {};
  return buf;
}

bool BrowseForFolder(HWND owner, const std::wstring& title, const std::wstring& root, std::wstring& chosen) {
  // COM is set up for the length of this call, for the shell objects and the dialog.
  TComInit com;
  TCoTaskMem<ITEMIDLIST> rootPidl;
  if (!root.empty()) {
    TComPtr<IShellFolder> desktop;
    if (SUCCEEDED(SHGetDesktopFolder(desktop.Put()))) {
      std::wstring r = root;
      // A root that fails to parse leaves rootPidl null, and the dialog opens at its default root.
      // The copy is there because ParseDisplayName takes a writable string.
      desktop->ParseDisplayName(owner, nullptr, r.data(), nullptr, rootPidl.Put(), nullptr);
    }
  }
  BROWSEINFOW bi{};
  bi.hwndOwner = owner;
  bi.pidlRoot = rootPidl.Get();
  bi.lpszTitle = title.c_str();
  bi.ulFlags = 0x51;  // file-system folders only, edit box, new dialog style
  TCoTaskMem<ITEMIDLIST> picked;
  *picked.Put() = SHBrowseForFolderW(&bi);
  // Null means nothing was picked.
  if (!picked) return false;
  wchar_t buf[MAX_PATH] = {};
  // An item with no file-system path answers false and leaves chosen unchanged.
  if (!SHGetPathFromIDListW(picked.Get(), buf)) return false;
  chosen = buf;
  return true;
}

// ---- Processes, privileges, shell ----

namespace {

// Calls fn(pid) for each process whose executable name, or its file-name part, equals name.
template <typename Fn>
int ForEachProcessNamed(const std::wstring& name, Fn fn) {
  // One snapshot per call, so processes started after it are not seen.
  TUniqueKernelHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snap) return 0;
  PROCESSENTRY32W pe{};
  pe.dwSize = sizeof(pe);
  int matched = 0;
  for (BOOL more = Process32FirstW(snap.Get(), &pe); more; more = Process32NextW(snap.Get(), &pe)) {
    // Both the stored name and its file-name part are compared, ignoring case.
    if (SameText(pe.szExeFile, name) || SameText(PathFindFileNameW(pe.szExeFile), name)) {
      ++matched;
      // A callback that answers false stops the walk. That process is already counted, so
      // IsProcessRunning sees a count of at most 1.
      if (!fn(pe.th32ProcessID)) break;
    }
  }
  return matched;
}

}  // namespace

bool IsProcessRunning(const std::wstring& name) {
  // Stops at the first match.
  return ForEachProcessNamed(name, [](DWORD) { return false; }) > 0;
}

bool KillProcessByName(const std::wstring& name) {
  bool last = false;
  ForEachProcessNamed(name, [&last](DWORD pid) {
    TUniqueKernelHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
    // Each match overwrites last, so the answer reflects only the final matched process. No match
    // gives false.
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
  // An unknown privilege name shows the system's error text in a message box and then answers
  // false.
  if (!LookupPrivilegeValueW(nullptr, privilege.c_str(), &tp.Privileges[0].Luid)) {
    TUniqueLocalMem text;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, GetLastError(), 0, reinterpret_cast<wchar_t*>(text.Put()), 0, nullptr);
    MessageBoxW(nullptr, text ? static_cast<const wchar_t*>(text.Get()) : L"", L"", MB_OK);
    return false;
  }
  tp.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
  TOKEN_PRIVILEGES previous{};
  DWORD previousSize = sizeof(previous);
  // AdjustTokenPrivileges can answer success with ERROR_NOT_ALL_ASSIGNED, so true here does not
  // show that the token holds the privilege.
  return AdjustTokenPrivileges(token.Get(), FALSE, &tp, sizeof(tp), &previous, &previousSize) != FALSE;
}

void RebootSystem() {
  // The shutdown privilege is requested before the reboot. Neither result is checked.
  SetPrivilege(L"SeShutdownPrivilege", true);
  ExitWindowsEx(EWX_REBOOT, 0);
}

void OpenURL(const std::wstring& address) {
  const std::wstring url = Trim(address);
  if (url.empty()) return;
  // ShellExecuteW reports success as a value above 32, returned as a pointer-sized integer.
  auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result > 32) return;
  // The second launch runs only for addresses containing "http" anywhere, in any case. It passes
  // the address as an argument to the program named below.
  if (LowerCase(url).find(L"http") == std::wstring::npos) return;
  ShellExecuteW(nullptr, L"open", L"iexplore.exe", url.c_str(), nullptr, SW_SHOWNORMAL);
}

namespace {

std::wstring ReadHklmString(const std::wstring& keyPath, const std::wstring& valueName, REGSAM extra) {
  HKEY raw = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ | extra, &raw) != ERROR_SUCCESS) return {};
  TUniqueHKey key(raw);
  DWORD type = 0, bytes = 0;
  if (RegQueryValueExW(key.Get(), valueName.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return {};
  if ((type != REG_SZ && type != REG_EXPAND_SZ) || bytes == 0) return {};
  // One extra character of room, because a stored string may lack its NUL. The result is cut at
  // the first NUL within the byte count.
  std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(key.Get(), valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                       &bytes) != ERROR_SUCCESS)
    return {};
  value.resize(wcsnlen(value.c_str(), bytes / sizeof(wchar_t)));
  return value;
}

}  // namespace

std::wstring GetRegUrl(const std::wstring& keyPath, const std::wstring& valueName, const std::wstring& defaultValue) {
  std::wstring value = ReadHklmString(keyPath, valueName, 0);
  // Checked only when the default view gave nothing.
  if (value.empty()) value = ReadHklmString(keyPath, valueName, KEY_WOW64_64KEY);
  if (value.empty()) return defaultValue;
  const std::wstring lower = LowerCase(value);
  // A case-insensitive substring test, so the marker can sit anywhere in the value.
  for (const wchar_t* marker : {L"http://", L"https://", L"mailto"})
    if (lower.find(marker) != std::wstring::npos) return value;
  return defaultValue;
}

// ---- Other ----

void DebugLog(const wchar_t* text) {
  // A null text still emits an empty line.
  std::wstring line = text ? text : L"";
  line += L"\r\n";
  OutputDebugStringW(line.c_str());
}

void DebugLogFormat(const wchar_t* format, ...) {
  if (!format) return;
  // Lines can hold long paths and command lines: the buffer is sized to the text.
  std::wstring line;
  va_list args;
  va_start(args, format);
  // va_end runs right after formatting, so the argument list is closed on both branches below.
  const bool formatted = FormatTextV(line, format, args);
  va_end(args);
  if (formatted) {
    line += L"\r\n";
    OutputDebugStringW(line.c_str());
  } else {
    // On a formatting failure the raw format string goes out, without the line break.
    OutputDebugStringW(format);
  }
}

void CopyFontAttributes(LOGFONTW& target, const LOGFONTW& source) {
  // wcsncpy leaves no terminator when the source fills LF_FACESIZE characters, hence the NUL
  // forced into the last slot. Only the face, character set and height are copied.
  std::wcsncpy(target.lfFaceName, source.lfFaceName, LF_FACESIZE);
  target.lfFaceName[LF_FACESIZE - 1] = L'\0';
  target.lfCharSet = source.lfCharSet;
  target.lfHeight = source.lfHeight;
}

bool RegExMatch(const std::wstring& pattern, const std::wstring& text) {
  try {
    // An invalid pattern throws here and is answered as no match.
    const boost::wregex re(pattern, boost::regex_constants::perl | boost::regex_constants::icase);
    // The pattern may match anywhere in text; the whole text need not match.
    return boost::regex_search(text, re);
  } catch (...) {
    return false;
  }
}

std::wstring LowerCase(const std::wstring& s) {
  std::wstring r = s;
  // Lowers in place by the system's rules over the full length, embedded NULs included.
  if (!r.empty()) CharLowerBuffW(r.data(), static_cast<DWORD>(r.size()));
  return r;
}

std::wstring Trim(const std::wstring& s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= L' ') ++b;
  while (e > b && s[e - 1] <= L' ') --e;
  // Every character at or below a space counts as blank, control characters included. All-blank
  // text gives empty.
  return s.substr(b, e - b);
}

bool SameText(const std::wstring& a, const std::wstring& b) {
  // An ordinal comparison with case ignored, so no locale rules apply. Explicit lengths mean
  // embedded NULs take part.
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

std::vector<std::wstring> SplitText(const std::wstring& text, wchar_t separator) {
  std::vector<std::wstring> pieces;
  size_t from = 0;
  for (;;) {
    const size_t at = text.find(separator, from);
    // Example: "a,,b" split on ',' gives "a", "" and "b". Empty text gives one empty piece, and a
    // trailing separator adds an empty last piece.
    pieces.push_back(text.substr(from, at == std::wstring::npos ? std::wstring::npos : at - from));
    if (at == std::wstring::npos) return pieces;
    from = at + 1;
  }
}

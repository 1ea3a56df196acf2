/*
 * File-system helpers built on Win32, shell and native calls. Existence tests ask again with WoW64
 * redirection off, through either the RAII switch TWow64RedirectionOff or the paired
 * Disable/Revert functions; the kernel32 functions behind both are looked up once and tested for
 * null before use. Files are removed by routes of different strength: DeleteFileW after clearing
 * attributes, native NtDeleteFile, the shell, or at the next restart. ReplaceFileContents writes a
 * temporary sibling and renames it over the target.
 */
#include "base/FileUtils.h"

#include <shlobj.h>
#include <shlwapi.h>
#include <shellapi.h>

#include <cstring>
#include <cwchar>
#include <vector>

#include "base/DynamicProc.h"
#include "base/Handles.h"
#include "base/SysInfo.h"

namespace {

// The redirection value kept between disable and revert belongs to the thread.
thread_local void* tlsRedirectionOld = nullptr;

bool PathExists(const std::wstring& path) { return PathFileExistsW(path.c_str()) != FALSE; }

// The existence test, asked again with redirection off on 64-bit Windows.
bool PathExistsAnyView(const std::wstring& path) {
  // A 32-bit process on 64-bit Windows sees System32 mapped to the 32-bit folder, so a miss is
  // asked again with redirection off for the native view.
  if (PathExists(path)) return true;
  if (!Is64BitWindows) return false;
  const TWow64RedirectionOff redirection;
  return PathExists(path);
}

using Wow64DisableFn = BOOL(WINAPI*)(PVOID*);
using Wow64RevertFn = BOOL(WINAPI*)(PVOID);

Wow64DisableFn Wow64Disable() {
  // Looked up once per process; null where kernel32 lacks the function, and each caller tests that
  // before calling.
  static const auto disable = KernelProc<Wow64DisableFn>("Wow64DisableWow64FsRedirection");
  return disable;
}

Wow64RevertFn Wow64Revert() {
  static const auto revert = KernelProc<Wow64RevertFn>("Wow64RevertWow64FsRedirection");
  return revert;
}

}  // namespace

bool FileExistsEx(const std::wstring& path) {
  if (PathExistsAnyView(path)) return true;
  // PathFindExtensionW points at the terminating NUL when there is no extension; only then are
  // program extensions tried, so C:\Tools\run also finds run.exe or run.cmd while run.txt gets no
  // second try.
  if (*PathFindExtensionW(path.c_str()) != L'\0') return false;
  for (const wchar_t* ext : {L".exe", L".com", L".bat", L".cmd", L".dll"})
    if (PathExistsAnyView(path + ext)) return true;
  return false;
}

bool DisableWow64Redirection() {
  if (!Is64BitWindows) return false;
  // Pairs with RevertWow64Redirection on the same thread: the old value waits in the thread_local
  // between the two calls.
  return Wow64Disable() && Wow64Disable()(&tlsRedirectionOld);
}

bool RevertWow64Redirection() {
  if (!Is64BitWindows) return false;
  return Wow64Revert() && Wow64Revert()(tlsRedirectionOld);
}

TWow64RedirectionOff::TWow64RedirectionOff() noexcept { Resume(); }

TWow64RedirectionOff::~TWow64RedirectionOff() { Suspend(); }

void TWow64RedirectionOff::Suspend() noexcept {
  // FOld holds the state this switch's own disable call found, so an inner switch puts back the
  // outer one's off state.
  if (FActive && Wow64Revert()) Wow64Revert()(FOld);
  FActive = false;
}

void TWow64RedirectionOff::Resume() noexcept {
  // Does nothing while already off, on 32-bit Windows or without the function; FActive records
  // whether the disable call succeeded.
  if (FActive || !Is64BitWindows || !Wow64Disable()) return;
  FActive = Wow64Disable()(&FOld) != FALSE;
}

bool NtDeleteFilePath(const std::wstring& path) {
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

  // A path already gone counts as deleted; read-only and other attributes are cleared before the
  // attempt.
  if (!PathExists(path)) return true;
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!toNt || !ntDelete) return false;
  UNICODE_STRING_ ntName{};
  // Converts a DOS path such as C:\x to the native form NtDeleteFile needs; the buffer it fills is
  // released below.
  if (!toNt(path.c_str(), &ntName, nullptr, nullptr)) return false;
  OBJECT_ATTRIBUTES_ attrs{};
  attrs.Length = sizeof(attrs);
  attrs.ObjectName = &ntName;
  attrs.Attributes = 0x40;  // OBJ_CASE_INSENSITIVE
  const bool ok = ntDelete(&attrs) == 0;
  if (freeString) freeString(&ntName);
  return ok;
}

bool DeleteFileForce(const std::wstring& path) {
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
  op.fFlags = FOF_NO_UI;
  return SHFileOperationW(&op) == 0;
}

bool DeleteFileOnReboot(const std::wstring& path) {
  return MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING) != FALSE;
}

bool IsFolderRemovable(const std::wstring& folder) {
  // A bigger folder is more likely shared with other software than owned by
  // the one program being removed.
  constexpr int MaxFiles = 50;
  constexpr int MaxFolders = 3;
  if (folder.empty()) return false;
  const DWORD attrs = GetFileAttributesW(folder.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY)) return false;
  WIN32_FIND_DATAW fd;
  TUniqueFindHandle find(FindFirstFileW((IncludeTrailingBackslash(folder) + L"*").c_str(), &fd));
  if (!find) return false;
  int files = 0, folders = 0;
  do {
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (std::wcscmp(fd.cFileName, L".") == 0 || std::wcscmp(fd.cFileName, L"..") == 0) continue;
      // The 4th sub-folder or the 51st file ends the walk at once with false; a continue above
      // still reaches FindNextFileW in the loop condition.
      if (++folders > MaxFolders) return false;
    } else if (++files > MaxFiles) {
      return false;
    }
  } while (FindNextFileW(find.Get(), &fd));
  return true;
}

uint64_t GetFileSize64(const std::wstring& fileName) {
  wchar_t full[MAX_PATH * 4] = {};
  DWORD n = GetFullPathNameW(fileName.c_str(), static_cast<DWORD>(std::size(full)), full, nullptr);
  // On success n is the length without terminator; when the buffer is too small it is the size
  // needed, so n >= buffer size means the path did not fit.
  if (n == 0 || n >= std::size(full)) return 0;
  WIN32_FIND_DATAW fd;
  TUniqueFindHandle find(FindFirstFileW(full, &fd));
  if (!find) return 0;
  // High 1 and low 0 give 4294967296 bytes.
  return (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
}

void GetFixedFileInfo(const std::wstring& fileName, TFixedFileInfo& info) {
  DWORD dummy = 0;
  DWORD size = GetFileVersionInfoSizeW(fileName.c_str(), &dummy);
  if (size == 0) return;
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoW(fileName.c_str(), 0, size, block.data())) return;
  void* root = nullptr;
  UINT len = 0;
  if (!VerQueryValueW(block.data(), L"\\", &root, &len) || !root || len < sizeof(TFixedFileInfo)) return;
  // Copied as it stands: callers read the 16-bit fields in the system's word order.
  std::memcpy(&info, root, sizeof(TFixedFileInfo));
}

std::wstring ExpandEnvPath(const std::wstring& text) {
  wchar_t buf[MAX_PATH];
  DWORD n = ExpandEnvironmentStringsW(text.c_str(), buf, MAX_PATH);
  // n counts the terminator, so n == MAX_PATH still fits; a larger n, or 0 for an error, returns
  // text unexpanded.
  if (n == 0 || n > MAX_PATH) return text;
  return buf;
}

std::wstring ProgramFileName() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    // n equal to the buffer size means the name was cut, so the buffer doubles (260, 520, ...)
    // until it fits.
    if (n < buf.size()) return buf.substr(0, n);
    buf.resize(buf.size() * 2);
  }
}

std::wstring WithoutTrailingBackslash(const std::wstring& path) {
  if (path.size() > 3 && path.back() == L'\\') return path.substr(0, path.size() - 1);
  return path;
}

std::wstring IncludeTrailingBackslash(const std::wstring& path) {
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
  // This one folder value is answered from USERPROFILE without the shell; an owner of -1 gets an
  // empty string for every other value.
  if (folder == 0x801C) return ExpandEnvPath(L"%USERPROFILE%\\AppData\\LocalLow");
  if (owner == reinterpret_cast<HWND>(-1)) return {};
  wchar_t buf[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(owner, folder, nullptr, SHGFP_TYPE_CURRENT, buf))) return {};
  return buf;
}

bool BrowseForFolder(HWND owner, const std::wstring& title, const std::wstring& root, std::wstring& chosen) {
  // com is declared first, so COM stays initialised until both ID lists below have been freed.
  TComInit com;
  TCoTaskMem<ITEMIDLIST> rootPidl;
  if (!root.empty()) {
    TComPtr<IShellFolder> desktop;
    if (SUCCEEDED(SHGetDesktopFolder(desktop.Put()))) {
      // Copied because ParseDisplayName takes a non-const string; if parsing fails the root stays
      // null and the dialog starts at the desktop.
      std::wstring r = root;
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
  if (!picked) return false;
  wchar_t buf[MAX_PATH] = {};
  if (!SHGetPathFromIDListW(picked.Get(), buf)) return false;
  chosen = buf;
  return true;
}

bool ReplaceFileContents(const std::wstring& path, const void* data, size_t size) {
  const size_t slash = path.find_last_of(L"\\/");
  // The temporary file is made in the target's own folder so the final move is a rename on one
  // volume.
  const std::wstring folder = slash == std::wstring::npos ? L"." : path.substr(0, slash);
  wchar_t temp[MAX_PATH] = {};
  if (folder.size() >= MAX_PATH - 14 || !GetTempFileNameW(folder.c_str(), L"tw", 0, temp)) return false;
  bool written = false;
  {
    TUniqueKernelHandle file(
        CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD done = 0;
    // True only if every byte went out and was flushed; a size of 0 writes nothing and still
    // counts.
    written = file && size <= MAXDWORD &&
              (size == 0 || (WriteFile(file.Get(), data, static_cast<DWORD>(size), &done, nullptr) && done == size)) &&
              FlushFileBuffers(file.Get());
  }
  // A reader that has the old file open holds the replace off for as long as
  // it reads: a few short tries, then the failure is the caller's.
  constexpr int Tries = 10;
  constexpr DWORD TryPauseMs = 15;
  DWORD error = written ? ERROR_SUCCESS : GetLastError();
  for (int i = 0; written && i < Tries; ++i) {
    // The first try is immediate; ten tries with nine 15 ms pauses take about 135 ms.
    if (i > 0) Sleep(TryPauseMs);
    if (MoveFileExW(temp, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) break;
  }
  DeleteFileW(temp);
  // Set again after DeleteFileW so the caller sees the write or move failure, not the delete's
  // result.
  SetLastError(error);
  return false;
}

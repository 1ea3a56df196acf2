#pragma once
// Files and folders: existence tests that look through WoW64 redirection,
// hard deletes, sizes and version information, and the paths of well-known
// folders.

#include <windows.h>
#include <cstdint>
#include <string>

// The first 44 bytes of VS_FIXEDFILEINFO, in the system's layout.
#pragma pack(push, 1)
struct TFixedFileInfo {
  uint32_t dwSignature;
  uint32_t dwStrucVersion;
  uint16_t wFileVersionMS;
  uint16_t wFileVersionLS;
  uint16_t wProductVersionMS;
  uint16_t wProductVersionLS;
  uint32_t dwFileFlagsMask;
  uint32_t dwFileFlags;
  uint32_t dwFileOS;
  uint32_t dwFileType;
  uint32_t dwFileSubtype;
  uint32_t dwFileDateMS;
  uint32_t dwFileDateLS;
};
#pragma pack(pop)
static_assert(sizeof(TFixedFileInfo) == 44);

// File system
bool FileExistsEx(const std::wstring& path);
bool DisableWow64Redirection();
bool RevertWow64Redirection();
// Turns the calling thread's WoW64 file-system redirection off while it lives
// (only a 32-bit program on 64-bit Windows has any) and puts back exactly the
// state it found; each switch keeps its own value, so switches may nest.
class TWow64RedirectionOff {
public:
  TWow64RedirectionOff() noexcept;
  ~TWow64RedirectionOff();
  TWow64RedirectionOff(const TWow64RedirectionOff&) = delete;
  TWow64RedirectionOff& operator=(const TWow64RedirectionOff&) = delete;
  bool Active() const noexcept { return FActive; }
  // Redirection as it was before the switch, for a moment (the shell's
  // objects load their libraries), and off again.
  void Suspend() noexcept;
  void Resume() noexcept;

private:
  void* FOld = nullptr;
  bool FActive = false;
};
bool NtDeleteFilePath(const std::wstring& path);
bool DeleteFileForce(const std::wstring& path);
bool ShellDeletePath(const std::wstring& path);
bool DeleteFileOnReboot(const std::wstring& path);
// Whether a program's folder is small enough to be removed with the program:
// at its top level at most 50 files and at most 3 sub-folders. False when the
// folder does not exist or cannot be listed.
bool IsFolderRemovable(const std::wstring& folder);
uint64_t GetFileSize64(const std::wstring& fileName);
void GetFixedFileInfo(const std::wstring& fileName, TFixedFileInfo& info);
std::wstring ExpandEnvPath(const std::wstring& text);
std::wstring IncludeTrailingBackslash(const std::wstring& path);
// The path without one trailing backslash (a root such as "C:\\" keeps its own).
std::wstring WithoutTrailingBackslash(const std::wstring& path);
// The full path of this program's file.
std::wstring ProgramFileName();
std::wstring GetWindowsDir();
std::wstring GetSpecialFolder(HWND owner, int folder);
bool BrowseForFolder(HWND owner, const std::wstring& title, const std::wstring& root, std::wstring& chosen);
// Writes a complete new file beside path and then puts it in path's place in
// one step: a reader sees the old file or the new one, never a part of either,
// and a failure leaves the old file as it was. While a reader holds the old
// file open the replace is tried a few times over about 150 ms. False (with
// the system's error as the last error) when the new file could not be
// written or moved.
bool ReplaceFileContents(const std::wstring& path, const void* data, size_t size);

#pragma once
// System helpers shared by every part of the program: Windows version and
// platform, well-known folders, file tests and hard deletes, processes,
// privileges, the shell, debug output, regular expressions and icons.

#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

// Module-level values, computed once before the first window exists.
extern bool Is64BitWindows;
extern std::wstring ProgramFilesDir;
extern std::wstring ProgramFiles64Dir;
extern std::wstring CommonFilesDir;
extern std::wstring CommonFiles64Dir;
extern std::wstring UserProfileDir;
extern std::wstring AppDataDir;
extern std::wstring WindowsDir;
extern std::wstring CommonDocumentsDir;

// Computes the module-level values above. Runs once (later calls do nothing).
void InitSysModule();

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

// Windows version and platform
bool GetOSVersion(RTL_OSVERSIONINFOEXW& info);
bool IsOSVersionAtLeast(uint16_t major, uint16_t minor);
bool IsWin10OrLater();
bool IsXPOrLater();
bool IsVistaOrLater();
bool IsXPFamily();
bool Is64BitLegacyWindows();
std::wstring GetOSVersionText();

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
// The full path of this program's file.
std::wstring ProgramFileName();
std::wstring GetWindowsDir();
std::wstring GetSpecialFolder(HWND owner, int folder);
bool BrowseForFolder(HWND owner, const std::wstring& title, const std::wstring& root, std::wstring& chosen);

// Processes, privileges, shell
bool IsProcessRunning(const std::wstring& name);
bool KillProcessByName(const std::wstring& name);
bool SetPrivilege(const std::wstring& privilege, bool enable);
void RebootSystem();
void OpenURL(const std::wstring& address);
std::wstring GetRegUrl(const std::wstring& keyPath, const std::wstring& valueName, const std::wstring& defaultValue);

// Other
// Writes a line to the debugger output. With arguments the text is a printf
// format (use %ls for wide strings); if formatting fails the text goes out as it is.
void DebugLog(const wchar_t* text);
void DebugLogFormat(const wchar_t* format, ...);
template <typename... TArgs>
void DebugLog(const wchar_t* format, TArgs... args) {
  DebugLogFormat(format, args...);
}
void CopyFontAttributes(LOGFONTW& target, const LOGFONTW& source);
bool RegExMatch(const std::wstring& pattern, const std::wstring& text);

// A 32-bit top-down BGRA picture with straight alpha.
struct TBitmap32 {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Pixels;  // 0xAARRGGBB, row by row from the top
  uint32_t Pixel(int x, int y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
};
bool ExtractIconBitmap(const std::wstring& file, int iconIndex, int size, TBitmap32& picture);
// A 32-bit top-down DIB section (dc may be null); its pixels at *bits. Null
// (and *bits null) when the system refuses it.
HBITMAP CreateTopDownDib32(HDC dc, int width, int height, void** bits);
// Decodes the first image of an icon file held in memory (BMP-style or PNG).
bool DecodeIconImage(const void* data, size_t size, TBitmap32& picture);

// Small text helpers used across the program.
std::wstring LowerCase(const std::wstring& s);
std::wstring Trim(const std::wstring& s);
bool SameText(const std::wstring& a, const std::wstring& b);
// The pieces of text between separators (empty pieces included).
std::vector<std::wstring> SplitText(const std::wstring& text, wchar_t separator);

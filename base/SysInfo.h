#pragma once
// The system the program runs on: Windows version and platform, and the
// well-known folders, computed once at start-up.

#include <windows.h>
#include <cstdint>
#include <string>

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

// Windows version and platform
bool GetOSVersion(RTL_OSVERSIONINFOEXW& info);
bool IsOSVersionAtLeast(uint16_t major, uint16_t minor);
bool IsWin10OrLater();
bool IsXPOrLater();
bool IsVistaOrLater();
bool IsXPFamily();
bool Is64BitLegacyWindows();
std::wstring GetOSVersionText();

#pragma once
// What the protection needs to know about other processes, and how it ends them.

#include <windows.h>

#include <string>

// The image path of a process; empty when it cannot be opened.
std::wstring GetProcessImagePath(DWORD processId);
// "\Device\HarddiskVolume2\x\y.exe" to "C:\x\y.exe"; empty when no drive letter names the volume.
std::wstring DevicePathToDosPath(const std::wstring& path);
// The command line of a process: from WMI, and where WMI gives nothing, from
// the process's own parameters. Empty when neither can be read.
std::wstring GetProcessCommandLine(DWORD processId);
// The command line as WMI's Win32_Process gives it (one connection per thread); empty on any failure.
std::wstring GetWmiProcessCommandLine(DWORD processId);
// The command line read from the process's parameter block; empty when it
// cannot be read (a 32-bit program cannot read a 64-bit process's).
std::wstring GetPebCommandLine(DWORD processId);
// Asks the process's top-level windows to close, then terminates it. True
// when it was terminated or is already gone.
bool KillProcessById(DWORD processId);
// The image path (lower case) and the arguments (without the program) of the
// process owning a window.
void GetWindowProcessInfo(HWND wnd, std::wstring& path, std::wstring& params);

#pragma once
// Processes by name, the process's privileges, restarting the system and
// opening an address with the shell.

#include <string>

bool IsProcessRunning(const std::wstring& name);
bool KillProcessByName(const std::wstring& name);
bool SetPrivilege(const std::wstring& privilege, bool enable);
void RebootSystem();
void OpenURL(const std::wstring& address);

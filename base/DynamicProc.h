#pragma once
// Functions of the system's own libraries looked up at run time: the ones a
// supported Windows may lack, and the native ones the SDK does not declare.

#include <windows.h>

template <typename Fn>
Fn KernelProc(const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}
template <typename Fn>
Fn NtdllProc(const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

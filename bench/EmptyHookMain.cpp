// Hook procedures that do nothing but chain: the floor that each kind of
// global hook costs a hooked program, for the hook tax benchmark.

#include <windows.h>

extern "C" __declspec(dllexport) LRESULT CALLBACK EmptyCallWndProc(int code, WPARAM wParam, LPARAM lParam) {
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

extern "C" __declspec(dllexport) LRESULT CALLBACK EmptyCbtProc(int code, WPARAM wParam, LPARAM lParam) {
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

extern "C" __declspec(dllexport) void CALLBACK EmptyWinEventProc(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD,
                                                                 DWORD) {}

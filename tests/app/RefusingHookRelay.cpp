// A hook installer that refuses every hook, as one does that the system or a
// security program stops: the program's protection start fails.

#include <windows.h>

extern "C" __declspec(dllexport) DWORD WINAPI SetCBTHook(HWND) { return ERROR_ACCESS_DENIED; }

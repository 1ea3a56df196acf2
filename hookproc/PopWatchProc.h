#pragma once
// The exports of the hook library, for the hook installers that load it with
// LoadLibrary and look them up by name.

#include <windows.h>

extern "C" {
// Arms the library in this process: queries go to the monitor window from now on. Answers 1.
__declspec(dllexport) BOOL WINAPI WHInit(HWND monitor);
// The procedure of a WH_CALLWNDPROC hook; lParam points to a CWPSTRUCT. Answers 0;
// the installer chains to the next hook itself.
__declspec(dllexport) LRESULT WINAPI WHCallWndProc(int code, WPARAM wParam, LPARAM lParam);
// Disarms the library and asks every bar to close. Answers 1 once no window
// uses the library's code any more (it may be unloaded then), else 0.
__declspec(dllexport) BOOL WINAPI DllDetach();
}

using TWHInitProc = BOOL(WINAPI*)(HWND);
using TWHCallWndProcProc = LRESULT(WINAPI*)(int, WPARAM, LPARAM);
using TDllDetachProc = BOOL(WINAPI*)();

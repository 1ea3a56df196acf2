// A global WH_CALLWNDPROC hook that does nothing but chain: the floor that
// any such hook costs a hooked program, for the hook tax benchmark.

#include <windows.h>

extern "C" __declspec(dllexport) LRESULT CALLBACK EmptyCallWndProc(int code, WPARAM wParam, LPARAM lParam) {
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

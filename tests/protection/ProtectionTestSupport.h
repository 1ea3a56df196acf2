#pragma once
// Helpers of the protection tests: waiting while this thread's windows keep
// answering, rule databases, and the test's own top-level windows.

#include <windows.h>

#include <string>
#include <vector>

// Dispatches this thread's messages until cond() is true or timeoutMs have passed; cond()'s last answer.
template <typename TCond>
bool PumpUntil(TCond cond, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (cond()) return true;
    if (GetTickCount64() >= end) return cond();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

inline void PumpFor(DWORD ms) {
  PumpUntil([] { return false; }, ms);
}

// A top-level window of this thread that counts what it receives.
class TRecordingWindow {
public:
  TRecordingWindow(const std::wstring& className, const std::wstring& title, int width, int height);
  ~TRecordingWindow();
  HWND Handle() const { return FHandle; }
  int Closes = 0;
  int StopBroadcasts = 0;

private:
  static LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  HWND FHandle = nullptr;
};

// The lines of a UTF-8 text file (none when it is missing).
std::vector<std::wstring> ReadLines(const std::wstring& path);
bool HasLine(const std::wstring& path, const std::wstring& prefix);
int CountLines(const std::wstring& path, const std::wstring& prefix);

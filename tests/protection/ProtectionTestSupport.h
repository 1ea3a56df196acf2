#pragma once
// Helpers of the protection tests: waiting while this thread's windows keep
// answering, rule databases, and the test's own top-level windows.

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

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

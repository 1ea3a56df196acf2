#pragma once
// A fixture for tests that drive twhooktarget.exe and look at the bars the
// hook library gives its windows. Waits keep this thread's messages flowing,
// so a coordinator window of this thread answers meanwhile.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/hookproc/HookTarget.h"
#include "tests/support/TestSupport.h"

inline constexpr WPARAM QueryCode = 2, InterceptCode = 3, IgnoreCode = 5;

// Centres of the bar's buttons, relative to the bar.
inline constexpr POINT IgnoreButton{250, 20}, InterceptButton{283, 20}, CloseButton{310, 9}, LabelPoint{120, 20};

RECT WorkArea();
RECT WindowRect(HWND hwnd);
// A point of the bar on the screen.
POINT Offset(HWND bar, POINT p);

class THookTargetTest : public ::testing::Test {
protected:
  // Starts the target with the argument text and waits for its control window.
  void StartTarget(const std::wstring& args);

  // A command run on the target's GUI thread; it has returned when this does.
  LRESULT Cmd(UINT cmd, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT Cmd(UINT cmd, HWND window, LPARAM lParam = 0) { return Cmd(cmd, reinterpret_cast<WPARAM>(window), lParam); }

  HWND NewWindow(WPARAM kind = 0, HWND parent = nullptr);
  // A new top-level window, placed and shown.
  HWND ShowNew(int x, int y, int width = 400, int height = 300, WPARAM kind = 0);

  std::vector<HWND> Bars(bool visibleOnly) const;
  // The one bar of the target, waiting for it to be shown.
  HWND ShownBar(DWORD timeoutMs = 5000);
  bool NoBarWithin(DWORD ms);
  // Where the bar of a window should be.
  static POINT ExpectedBarPos(HWND window);
  static bool BarAt(HWND bar, POINT pos);
  void ExpectBarFollows(HWND bar, HWND window);

  TChildProcess FTarget;
  HWND FControl = nullptr;

private:
  HWND FindControl() const;
};

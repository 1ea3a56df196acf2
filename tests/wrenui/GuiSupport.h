#pragma once
// Helpers for the GUI tests: pumping this thread's messages, real input
// through SendInput, and screenshots read back from the screen.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/support/TestSupport.h"
#include "wrenui/WrenBitmap.h"


// Real input at screen coordinates.
void MouseMoveTo(int x, int y);
void MouseDownAt(int x, int y, bool right = false);
void MouseUpAt(int x, int y, bool right = false);
void ClickAt(int x, int y, bool right = false);
void DragFromTo(int x1, int y1, int x2, int y2);
void WheelAt(int x, int y, int delta);
void PressKey(WORD vk, bool shift = false, bool ctrl = false);
void TypeText(const std::wstring& text);

// For threads other than the test's: input sent at once, without pumping.
void SendKeyNow(WORD vk);
void SendClickNow(int x, int y);
void SendMoveNow(int x, int y);

// Runs steps on a thread of its own (input and checks while this thread sits
// in a modal loop); Wait (or the destructor) runs messages until it ended.
class TBackground {
public:
  explicit TBackground(std::function<void()> steps);
  ~TBackground();
  bool Wait(DWORD timeoutMs = 20000);

private:
  struct TState;
  std::shared_ptr<TState> FState;
};

// The screen's pixels in a rectangle (as the user sees them).
bool GrabScreen(const RECT& screenRect, TWrenBitmap32& out);
// Saves a bitmap as PNG under the build folder's screenshots/ (made on demand);
// answers the full path.
std::wstring SaveScreenshot(const TWrenBitmap32& bmp, const std::wstring& name);
std::wstring SaveScreenRect(const RECT& screenRect, const std::wstring& name);
// 0xRRGGBB of a screen-shot pixel.
inline uint32_t Rgb(const TWrenBitmap32& b, int x, int y) { return b.Pixel(x, y) & 0xFFFFFF; }
// Whether any pixel of the screen's rectangle has exactly the colour.
bool ScreenHasColor(const RECT& screenRect, COLORREF color);

// A plain opaque window of one colour, used as what lies behind a layered window.
class TBackdropWindow {
public:
  TBackdropWindow(const RECT& screenRect, COLORREF color);
  ~TBackdropWindow();
  HWND Handle() const { return FHwnd; }

private:
  HWND FHwnd = nullptr;
  HBRUSH FBrush = nullptr;
};

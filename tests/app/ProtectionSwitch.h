#pragma once
// The protection switch at the main window's bottom left, as the user sees it:
// its track turns blue once protection runs.

#include <windows.h>

#include <cmath>

#include "tests/wrenui/GuiSupport.h"

// The switch's rectangle on the screen: 40 x 20 at 96 dpi, inside the shadow
// and border (13), under the caption (56), the list's top part (503) and the
// bottom panel's margin (16, 6).
inline RECT ProtectionSwitchOnScreen(HWND main) {
  const HDC screen = GetDC(nullptr);
  const double f = GetDeviceCaps(screen, LOGPIXELSY) / 96.0;
  ReleaseDC(nullptr, screen);
  RECT wr{};
  GetWindowRect(main, &wr);
  const auto sc = [f](int v) { return static_cast<LONG>(std::lround(v * f)); };
  const LONG left = wr.left + sc(13 + 16), top = wr.top + sc(13 + 56 + 503 + 6);
  return RECT{left, top, left + sc(40), top + sc(20)};
}

// Whether the switch is drawn on (the main window's blue in its track).
inline bool ProtectionSwitchShowsOn(HWND main) {
  return ScreenHasColor(ProtectionSwitchOnScreen(main), RGB(30, 136, 229));
}

#pragma once
// The picker: a full-screen window over a frozen picture of the screen. In
// window mode it highlights the top-level window under the mouse (never one of
// this program's, never a hidden one) and a left click picks it; in region
// mode the user drags a rectangle. Esc or the right button cancels (2); a pick
// answers 1 with the picture of the area taken from the frozen screen.

#include <windows.h>

#include <string>
#include <vector>

#include "wrenui/WrenForm.h"

class TFrmCatch : public TWrenForm, public TWrenFormPresenter {
public:
  explicit TFrmCatch(HWND owner = nullptr);
  ~TFrmCatch() override;

  bool captWind = true;       // true: window mode; false: region mode
  HWND fCurWin = nullptr;     // the highlighted (then picked) window
  TWrenBitmap32 NewPng;       // the picture of the picked area
  RECT PickedArea() const { return FPicked; }  // in screen pixels

  // The frozen picture of the primary screen (empty before the first show).
  static const TWrenBitmap32& FrozenScreen();

  // TWrenFormPresenter
  bool FormMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  DWORD FormStyle() const override { return WS_POPUP; }
  DWORD FormExStyle() const override { return WS_EX_TOPMOST | WS_EX_TOOLWINDOW; }
  void PaintFrame(TWrenCanvas&) override {}
  void Present(const RECT& dirty) override;
  void FormLoaded() override {}
  bool SurfaceMouseDown(POINT) override { return false; }

private:
  void FormShow();
  void WindowTimer();
  void Highlight(int x1, int y1, int x2, int y2);
  void ShowClean();
  void Pick(const RECT& area);
  void Finish(int result);
  // The window under the point: top of the Z order first, visible, not ours.
  HWND WindowAt(POINT p) const;

  TWrenBitmap32 FWork;  // what the window shows
  RECT FPicked{};
  POINT FStart{}, FEnd{};
  bool FDragging = false;
};

// Hides the given windows, lets 100 ms of messages through so that they are
// gone from the screen, runs the picker modally and shows the windows that
// were visible again. Answers the picker's result.
int RunPicker(TFrmCatch& picker, const std::vector<HWND>& hide);
// Saves the picker's picture as a new "vexa*.png" file in the temporary
// folder; its path, empty when it could not be saved.
std::wstring SavePickToTempPng(const TFrmCatch& picker);

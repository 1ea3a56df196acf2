#pragma once
// The main window of the program (class TFrmTidewellMain).

#include "app/sys/Window.h"

class TFrmTidewellMain : public TWindowBase {
public:
  bool Create();
  // Shows the window, restores it when minimised and brings it to the front.
  void ShowAndActivate();

  // Set by the Exit command, message $0526 and the end of the session.
  bool fcanExit = false;
  // Real-time protection switch; while on, closing only hides the window.
  bool ProtectionOn = false;

protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept override;
};

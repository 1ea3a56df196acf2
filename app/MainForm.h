#pragma once
// The main window of the program (class TFrmTidewellMain).

#include <memory>

#include "app/TrayIcon.h"
#include "app/sys/Window.h"

class TFrmTidewellMain : public TWindowBase {
public:
  // Creates the window, loads the configuration, applies the language and
  // creates the tray icon, which appears about a second later.
  bool Create();
  // Shows the window, restores it when minimised and brings it to the front.
  void ShowAndActivate();

  // Set by the Exit command, message $0526 and the end of the session.
  bool fcanExit = false;

protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept override;

private:
  void Localize();
  void UpdateTrayHint();
  // Closes the window unless protection keeps the program running: then it only hides.
  void CloseOrHide();

  std::unique_ptr<TVexaTrayIcon> FTrayIcon;
};

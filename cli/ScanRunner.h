#pragma once
// Runs the orchestrator's scan or fix on its worker thread while this thread
// pumps messages: the progress messages arrive at a message-only window here,
// exactly as they reach the program's main window.

#include <functional>
#include <string>
#include <vector>

#include "base/Window.h"
#include "engine/AdFixHelper.h"

class TScanRunner : public TWindowBase {
public:
  explicit TScanRunner(TAdFixHelper& helper);
  // Both answer when the run has sent its final message.
  void RunScan();
  void RunFix();

  // Called on this thread for every progress message.
  std::function<void(WPARAM code, LPARAM index)> OnProgress;
  // Files that a fix could not delete, in the order reported.
  std::vector<std::wstring> Failed;
  // Every failure a fix reported, also those that name no file (a service's
  // folder, for one).
  int FailCount = 0;

protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept override;

private:
  void Run(bool fix);
  TAdFixHelper& FHelper;
  bool FDone = false;
  WPARAM FFinalCode = 0;
};

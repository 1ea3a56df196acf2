#pragma once
// The risk notice: a small always-on-top window in the bottom-right corner of
// the primary monitor's work area that asks about one program start (or one
// shortcut file) and answers by itself after 30 seconds. It is used only
// through the two class functions, which show it modally and destroy it.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "wrenui/WrenButton.h"
#include "wrenui/WrenDDForm.h"
#include "wrenui/WrenEdit.h"

class TfrmProcNotify : public TWrenForm {
public:
  // Program start: 6 allowed, 7 forbidden, 2 no answer (time-out or closed).
  static int ProcessNotify(const std::wstring& FileName, const std::wstring& desc);
  // Shortcut file: as above, the deny button deletes. A file whose question is
  // still open answers 2 at once, without a second window.
  static int IconFileNotify(const std::wstring& FileName);

  // The window of each second of the count-down: a WM_TIMER with this
  // identifier is one tick, whoever sends it.
  static constexpr UINT_PTR CountdownTimer = 0x7431;
  static constexpr int CountdownSeconds = 30;
  // The open notices, the innermost (the one in front) last.
  static const std::vector<TfrmProcNotify*>& OpenNotices();

  TWrenDDForm* DDForm;
  TWrenPanel* pnlTop;
  TWrenLabel* lblTitle;
  TWrenLabel* lblDesc;
  TWrenLabel* lblProgram;
  TWrenMemo* edtProgramName;
  TWrenPanel* pnlBottom;
  TWrenButton* btnDeny;
  TWrenButton* btnAllow;
  bool FileMode() const { return FFileMode; }
  int Count() const { return static_cast<int>(Tag); }

protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept override;

private:
  TfrmProcNotify(const std::wstring& fileName, const std::wstring& desc, bool fileMode);
  int Run();
  void FormShow();
  void CountDown();
  void DrawShield(TWrenCanvas& canvas, const RECT& r);

  bool FFileMode;
  std::wstring FFileName;  // as asked; the box shows it broken into lines
};

// The coordinator's questions as the main window answers them: a program
// start allowed by the user is 2, forbidden 1, unanswered 0; a shortcut file
// the user deletes is 1 (else deny is left as it is).
void AskProgramStart(const std::wstring& FileName, int32_t& deny, const std::wstring& desc);
void AskShortcutFile(const std::wstring& FileName, int32_t& deny, const std::wstring& desc);

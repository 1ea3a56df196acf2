#pragma once
// The capture window: shows the caption, class name and program file of a
// window picked on screen and blocks that window (a window rule of the
// user's) or its program (a program rule). One per program run: created on
// first use, hidden after each block, its fields keep the last pick.

#include <string>

#include "engine/Items.h"
#include "wrenui/WrenButton.h"
#include "wrenui/WrenDDForm.h"
#include "wrenui/WrenEdit.h"
#include "wrenui/WrenMsgBox.h"
#include "wrenui/WrenToggle.h"

class TAdMonitor;

class TfrmCaptureWnd : public TWrenForm {
public:
  // mainWindow is hidden around each pick; msgBox shows the confirmations
  // (the window's own box when null).
  TfrmCaptureWnd(TAdMonitor& monitor, HWND mainWindow, TWrenMsgBox* msgBox = nullptr);

  // Fills the fields from a picked window; nothing for no window.
  void CaptureWin(HWND fCurWin);
  // "Another": picks a window on screen and shows what it is.
  void btnCaptureClick();
  // Shows the window and starts a pick at once.
  void ShowAndPick();
  void Localize();

  TPopWinInfo info;
  std::wstring filename;  // the picked window's program, lower case
  std::wstring param;     // that program's arguments
  std::wstring fwndbit;   // the PNG file of the last picture

  TWrenDDForm* DDForm;
  TWrenButton* btnCaption;
  TWrenLabel* lbl1;
  TWrenEdit* edttitle;
  TWrenLabel* lbl2;
  TWrenEdit* edtclass;
  TWrenLabel* lbl3;
  TWrenEdit* edtexename;
  TWrenButton* btnProcess;
  TWrenButton* btnWnd;
  TWrenCheckBox* chkSub;
  TWrenLabel* lblSubmitHint;

private:
  void btn1Click();
  void btn3Click();
  // "Submit it to us": the picked window and its picture to the feedback service.
  void SubmitPick();
  void Confirm(const std::wstring& text);

  TAdMonitor& FMonitor;
  HWND FMainWindow;
  TWrenMsgBox* FMsgBox;
};

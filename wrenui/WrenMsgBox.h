#pragma once
// The message box: a modal layered form with an icon, the message, an
// optional check-box line and the buttons of one button set.

#include <memory>
#include <vector>

#include "wrenui/WrenButton.h"
#include "wrenui/WrenDDForm.h"
#include "wrenui/WrenToggle.h"

enum TWrenMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TWrenMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose };
using TWrenMsgDlgButtons = TWrenSet<TWrenMsgDlgBtn>;

// The buttons of a set, left to right (the first gets the focus); none for
// a set outside the table.
std::vector<TWrenMsgDlgBtn> WrenMsgDlgButtonOrder(TWrenMsgDlgButtons buttons);
// The modal result of a button.
int WrenMsgDlgResult(TWrenMsgDlgBtn button);

struct TWrenMsgBtnCaptionSet {
  std::wstring BtnOk = L"OK", BtnCancel = L"Cancel", BtnAbort = L"Abort", BtnRetry = L"Retry", BtnYes = L"Yes",
               BtnNo = L"No", BtnIgnore = L"Ignore", BtnClose = L"Close", BtnAll = L"All", BtnHelp = L"Help",
               BtnYesToAll = L"Yes to all", BtnNoToAll = L"No to all";
  const std::wstring& For(TWrenMsgDlgBtn b) const;
};

class TWrenMsgForm;

class TWrenMsgBox : public TDDBaseComponent {
public:
  explicit TWrenMsgBox(TWrenComponent* owner = nullptr);
  ~TWrenMsgBox() override;

  // Shows the box modally over OwnerWindow (or the screen's centre) and
  // answers the pressed button's result; the caption's cross gives 8.
  int MsgDlg(const std::wstring& title, const std::wstring& msg, TWrenMsgDlgType dlgType, TWrenMsgDlgButtons buttons,
             const std::wstring& checkInfo = {});

  HWND OwnerWindow = nullptr;
  TWrenMsgBtnCaptionSet BtnCaptionSet;
  TWrenFont FontMsg;
  TWrenImgSet ImgMsg;  // icons: warning, error, information, confirmation, custom...
  int CustomIcon = 4;  // the index of the custom icon in ImgMsg
  int Margin = 20, BtnWidth = 84, BtnHeight = 28, BtnMargin = 10, BtnOffset = 16;
  int MinWidth = 360, MinHeight = 170, CaptionHeight = 30;
  TWrenMargins AlphaMargins{10, 10, 10, 10};
  // Take the look of the main window's frameless component.
  bool LikeMain = false;
  TWrenDDForm* MainDDForm = nullptr;
  std::function<void(TWrenComponent* sender, bool& checked)> OnInitCheckInfo;
  TWrenDrawEvent OnCaptionOwnerDraw;
  bool Checked() const { return FChecked; }

  // The form while it shows (tests and callers that need its controls).
  TWrenMsgForm* Showing() const { return FForm; }

private:
  TWrenMsgForm* FForm = nullptr;
  bool FChecked = false;
};

class TWrenMsgForm : public TWrenForm {
public:
  TWrenMsgForm(TWrenMsgBox& box, const std::wstring& title, const std::wstring& msg, TWrenMsgDlgType dlgType,
               TWrenMsgDlgButtons buttons, const std::wstring& checkInfo);
  TWrenDDForm* DDForm;
  std::vector<TWrenStdButton*> Buttons;
  TWrenCheckBox* CheckBox = nullptr;
  TWrenLabel* Message;

protected:
  bool FormKeyDown(WORD key, TWrenShiftState shift) override;
  void Loaded() override;

private:
  void DrawIcon(TWrenCanvas& canvas, const RECT& r);
  TWrenMsgBox& FBox;
  TWrenMsgDlgType FType;
  RECT FIconRect{};
};

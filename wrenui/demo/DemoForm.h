#pragma once
// The demo window: every WrenUI control on one frameless form. The GUI tests
// drive it, and it shows anyone changing a control what it looks like.
// Window layouts are written in code like this: components are created in
// the constructor with 96-dpi bounds; the form scales them when it loads.

#include "wrenui/WrenButton.h"
#include "wrenui/WrenDDForm.h"
#include "wrenui/WrenForm.h"
#include "wrenui/WrenImage.h"
#include "wrenui/WrenMsgBox.h"
#include "wrenui/WrenPopupMenu.h"
#include "wrenui/WrenToggle.h"

class TWrenDemoForm : public TWrenForm {
public:
  explicit TWrenDemoForm(TWrenComponent* owner = nullptr);

  TWrenDDForm* DDForm;
  TWrenButton* BtnImage;
  TWrenButton* BtnColor;
  TWrenButton* BtnToggle;
  TWrenStdButton* BtnStd;
  TWrenLabel* LblChinese;
  TWrenLabel* LblLink;
  TWrenPanel* PnlBox;
  TWrenLabel* LblStatus;
  TWrenButton* BtnStrip;  // own 4-cell image strip: normal, over, down, disabled
  TWrenCheckBox* ChkOption;
  TWrenCheckBox* RadA;
  TWrenCheckBox* RadB;
  TWrenSwitch* SwProtect;
  TWrenImage* ImgPicture;
  TWrenImgAni* ImgBusy;
  TWrenUIBMP32List* Frames;
  TWrenButton* BtnMsg;
  TWrenButton* BtnMenu;
  TWrenMsgBox* MsgBox;
  TWrenPopupMenu* Menu;       // opened by the menu caption button
  TWrenPopupMenu* CtxMenu;    // with a sub-menu and radio items
  int SwitchEvents = 0;
  std::wstring LastMenuPick;
  int ClickCount = 0;
  // A strip of rounded cells in the given colours (the demo's own images).
  static TWrenImage32 MakeStrip(std::initializer_list<TWrenColor> colors, int cellW, int cellH);
};

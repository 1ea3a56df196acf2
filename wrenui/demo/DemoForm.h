#pragma once
// The demo window: every WrenUI control on one frameless form. The GUI tests
// drive it, and it shows anyone changing a control what it looks like.
// Window layouts are written in code like this: components are created in
// the constructor with 96-dpi bounds; the form scales them when it loads.

#include "wrenui/WrenButton.h"
#include "wrenui/WrenDDForm.h"
#include "wrenui/WrenForm.h"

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
  int ClickCount = 0;
};

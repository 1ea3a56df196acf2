#pragma once
// The about box: product picture and name, running version, the maker's
// support address, home page and rights notice. Opened modally from the
// main window's system menu, centred on it, for one showing.

#include "wrenui/WrenButton.h"
#include "wrenui/WrenDDForm.h"
#include "wrenui/WrenImage.h"

class TfrmAbout : public TWrenForm {
public:
  explicit TfrmAbout(TWrenComponent* owner = nullptr);

  TWrenDDForm* DDForm = nullptr;
  TWrenImage* img1 = nullptr;  // the product picture, hint "Tidewell"
  TWrenLabel* lbltitle = nullptr;
  TWrenLabel* lblver = nullptr;
  TWrenLabel* lblverinfo = nullptr;
  TWrenLabel* lblemail = nullptr;
  TWrenLabel* lblemailinfo = nullptr;
  TWrenLabel* lblhome = nullptr;
  TWrenLabel* lblhomeinfo = nullptr;
  TWrenLabel* lblcopyright = nullptr;

  // Texts and font from the language file.
  void localize();

private:
  void FormCreate();
  void lblemailinfoClick(TWrenComponent* sender);
  void lblhomeinfoClick(TWrenComponent* sender);
  // The two links answer clicks on their text only.
  void FitLinks();
};

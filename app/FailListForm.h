#pragma once
// The delete-failure list: the paths that fixes could not delete, one per
// line. The main window creates it at the first fix that leaves failures,
// keeps it for the rest of the run and appends each later fix's paths, so it
// is never cleared.

#include <string>

#include "wrenui/WrenButton.h"
#include "wrenui/WrenDDForm.h"
#include "wrenui/WrenEdit.h"

class TFrmFailList : public TWrenForm {
public:
  explicit TFrmFailList(TWrenComponent* owner = nullptr);

  TWrenDDForm* DDForm = nullptr;
  TWrenLabel* lbltip = nullptr;
  TWrenLabel* lbldownload = nullptr;
  TWrenMemo* mmo1 = nullptr;

  // One failed path as the next line of mmo1.
  void AppendLine(const std::wstring& path);
  // mmo1's text: the lines joined by CR LF.
  std::wstring AllText() const;

  void localize();

private:
  void FormShow();
  void lbldownloadclick(TWrenComponent* sender);
  // The download link answers clicks on its text only, at the right edge.
  void FitLink();
};

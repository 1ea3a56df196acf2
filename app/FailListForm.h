#pragma once
// The delete-failure list: the paths that fixes could not delete, one per
// line. The main window creates it at the first fix that leaves failures,
// keeps it for the rest of the run and appends each later fix's paths, so it
// is never cleared.

#include <string>
#include <vector>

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

  // One failed path as the next line of mmo1. Lines wait until the window
  // is shown: putting them into the box one at a time would copy the whole
  // text for every line, seconds for a few thousand paths.
  void AppendLine(const std::wstring& path);
  // mmo1's text with the lines still waiting: every line joined by CR LF.
  std::wstring AllText() const;
  // Shows the window modally with every appended line in the box.
  int ShowModal();

  void localize();

private:
  void FormShow();
  void lbldownloadclick(TWrenComponent* sender);
  // The download link answers clicks on its text only, at the right edge.
  void FitLink();
  // Puts the waiting lines into mmo1 in one go.
  void FlushLines();
  // The box's text with the waiting lines added.
  std::wstring JoinedText() const;

  std::vector<std::wstring> FPending;
  size_t FLineCount = 0;  // lines in mmo1
};

#pragma once
// The block log page (a page of the settings dialog): one of the three block
// logs at a time, newest line first. It reloads on every showing and on every
// change of the chosen log.

#include <string>

#include "wrenui/WrenButton.h"
#include "wrenui/WrenComboBox.h"
#include "wrenui/WrenEdit.h"
#include "wrenui/WrenFrameControl.h"
#include "wrenui/WrenPopupMenu.h"

class TfrmCaptureLog : public TWrenUIFrameControl {
public:
  // folder: where the logs are read (the block log folder unless told).
  explicit TfrmCaptureLog(TWrenComponent* owner = nullptr, std::wstring folder = {});

  // Puts the page into the host's container and runs its showing.
  void ShowIn(TWrenDDForm* host, TWrenControl* container);
  // Showing: localise, fill the log list and load the pop-up window log.
  void FormShow();
  // Loads the log of the selected kind into mmo1.
  void LoadLog();

  TWrenPanel* pnltop;
  TWrenComboBox* cbblogs;
  TWrenMemo* mmo1;
  TWrenPopupMenu* pm1;

private:
  std::wstring FFolder;
};

// The lines of a UTF-8 log (a byte-order mark is skipped) that are not blank,
// last line first, joined by CR LF.
std::wstring NewestFirst(const std::string& utf8);

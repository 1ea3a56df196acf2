#pragma once
// The second demo window: the text and list controls (edits, memo, combo
// box, list box, list view with check boxes). The GUI tests and the list
// benchmark drive it; its size is the main window's, 926 x 616.

#include "wrenui/WrenComboBox.h"
#include "wrenui/WrenDDForm.h"
#include "wrenui/WrenEdit.h"
#include "wrenui/WrenForm.h"
#include "wrenui/WrenListBox.h"
#include "wrenui/WrenListView.h"

class TWrenInputDemoForm : public TWrenForm {
public:
  // rows: how many rows the list view is filled with.
  explicit TWrenInputDemoForm(int rows = 200, TWrenComponent* owner = nullptr);

  TWrenDDForm* DDForm;
  TWrenEdit* EdtName;
  TWrenEdit* EdtPassword;
  TWrenEdit* EdtNumber;
  TWrenMemo* MemNotes;
  TWrenComboBox* CmbLanguage;
  TWrenComboBox* CmbFolder;  // editable
  TWrenListBox* LstRecent;
  TWrenListView* LvResults;
};

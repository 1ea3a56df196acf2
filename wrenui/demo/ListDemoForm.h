#pragma once
// The third demo window: a list view with groups whose rows differ in
// height (a two-line item is measured taller) and whose pop-up makers are
// named in bold red. The GUI tests drive it.

#include "wrenui/WrenButton.h"
#include "wrenui/WrenDDForm.h"
#include "wrenui/WrenForm.h"
#include "wrenui/WrenListView.h"

class TWrenListDemoForm : public TWrenForm {
public:
  explicit TWrenListDemoForm(TWrenComponent* owner = nullptr);

  TWrenDDForm* DDForm;
  TWrenListView* LvGroups;
  TWrenLabel* LblStatus;  // the last click, or a refused collapse
};

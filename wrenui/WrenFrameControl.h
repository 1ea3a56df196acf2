#pragma once
// A form used as an embedded page (settings pages): it never opens a window
// of its own; ShowContent moves its page into a container of the host window,
// links its controls to the host's frameless-window component and shows it.

#include "wrenui/WrenDDForm.h"

class TWrenUIFrameControl : public TWrenForm {
public:
  explicit TWrenUIFrameControl(TWrenComponent* owner = nullptr);
  // Where the page's controls go (sizes at 96 dpi, like any layout).
  TWrenDDFrame* Page;
  // Puts the page into container (filling it) and links its controls to host.
  void ShowContent(TWrenDDForm* host, TWrenControl* container);
  void HideContent() { Page->SetVisible(false); }

private:
  double FPageFactor = 1.0;  // the factor the page's sizes are at
};

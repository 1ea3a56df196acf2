#pragma once
// A borderless pop-up form owned by a form: a click does not activate it,
// its activation shows on the owner's caption instead, and it closes itself
// on the private messages $0401 and $0402 and when the program loses activation.

#include "wrenui/WrenForm.h"

class TWrenNoActiveForm : public TWrenForm {
public:
  explicit TWrenNoActiveForm(TWrenComponent* owner = nullptr);
  static constexpr UINT WM_WREN_CLOSEPOPUP1 = 0x0401;
  static constexpr UINT WM_WREN_CLOSEPOPUP2 = 0x0402;
  // Shows the form without taking activation.
  void ShowNoActivate();

protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept override;
};

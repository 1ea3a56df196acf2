// The pop-up form that never takes activation and closes on its private messages.
#include <gtest/gtest.h>

#include "tests/wrenui/DemoFixture.h"
#include "wrenui/WrenNoActiveForm.h"

namespace {
class TTipForm : public TWrenNoActiveForm {
public:
  TTipForm() {
    ClassName = L"TTipForm";
    DD = new TWrenDDForm(this);
    DD->CaptionSet.Height = 0;
    DD->FormBtns = TWrenUIFormBtns{};
    // WS_EX_NOACTIVATE keeps a click from activating the window; WS_EX_TOOLWINDOW keeps it off the
    // taskbar.
    DD->ExtraExStyle = WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
    // The test's click at (800, 560) lands inside this 200 x 120 rectangle at (700, 500).
    SetBounds(700, 500, 200, 120);
  }
  TWrenDDForm* DD;
};

TEST_F(DemoFormTest, NoActiveFormKeepsTheOwnerActiveAndClosesOnItsMessages) {
  // The owner becomes foreground first, so the checks after the click show that the click left it
  // active.
  SetForegroundWindow(Form->Handle());
  PumpFor(100);
  TTipForm tip;
  tip.OwnerWindow = Form->Handle();
  // The form is shown again for each message, so each private message must hide it on its own.
  for (UINT closeMsg : {TWrenNoActiveForm::WM_WREN_CLOSEPOPUP1, TWrenNoActiveForm::WM_WREN_CLOSEPOPUP2}) {
    tip.ShowNoActivate();
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(tip.Handle()) != FALSE; }, 2000));
    ClickAt(800, 560);
    PumpFor(100);
    EXPECT_NE(GetForegroundWindow(), tip.Handle());
    EXPECT_EQ(GetActiveWindow(), Form->Handle());
    PostMessageW(tip.Handle(), closeMsg, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(tip.Handle()) == FALSE; }, 2000)) << closeMsg;
  }
}
}  // namespace

#pragma once
// The demo window on screen over a magenta backdrop, for the GUI tests.

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/TestSupport.h"
#include "tests/wrenui/GuiSupport.h"
#include "wrenui/demo/DemoForm.h"

constexpr COLORREF kBackdrop = RGB(255, 0, 255);

// A form on screen over the backdrop, its window's top-left corner at (x, y).
template <typename TForm>
class TFormOnBackdrop : public ::testing::Test {
protected:
  void ShowAt(int x, int y, bool foreground) {
    Backdrop = std::make_unique<TBackdropWindow>(RECT{0, 0, 1280, 800}, kBackdrop);
    Form = std::make_unique<TForm>();
    Form->Position = poDesigned;
    Form->SetBounds(x, y, Form->Width(), Form->Height());
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(Form->Handle()) != FALSE; }, 3000));
    if (foreground) SetForegroundWindow(Form->Handle());
    PumpFor(200);
  }
  void TearDown() override {
    Form.reset();
    Backdrop.reset();
    PumpFor(50);
  }
  RECT WindowRect() const {
    RECT r;
    GetWindowRect(Form->Handle(), &r);
    return r;
  }
  // A point of a control in screen coordinates.
  POINT At(TWrenControl* c, int x, int y) const { return c->ClientToScreen(POINT{x, y}); }

  std::unique_ptr<TBackdropWindow> Backdrop;
  std::unique_ptr<TForm> Form;
};

class DemoFormTest : public TFormOnBackdrop<TWrenDemoForm> {
protected:
  void SetUp() override { ShowAt(100, 80, false); }
};

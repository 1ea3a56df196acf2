#pragma once
// The demo windows on screen over a magenta backdrop, for the GUI tests.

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
  RECT ScreenRect(TWrenControl* c) const {
    const POINT tl = At(c, 0, 0);
    return RECT{tl.x, tl.y, tl.x + c->Width(), tl.y + c->Height()};
  }
  // Saves the part of the window on the screen (at 150 % it may be larger than the screen).
  void Shot(const std::wstring& name) const {
    RECT r = WindowRect();
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    IntersectRect(&r, &r, &screen);
    SaveScreenRect(r, name);
  }
  // 0xRRGGBB of one pixel of the screen.
  static uint32_t ScreenPixel(POINT p) {
    TWrenBitmap32 shot;
    return GrabScreen(RECT{p.x, p.y, p.x + 1, p.y + 1}, shot) ? Rgb(shot, 0, 0) : 0xFFFFFFFFu;
  }

  std::unique_ptr<TBackdropWindow> Backdrop;
  std::unique_ptr<TForm> Form;
};

class DemoFormTest : public TFormOnBackdrop<TWrenDemoForm> {
protected:
  void SetUp() override { ShowAt(100, 80, false); }
};

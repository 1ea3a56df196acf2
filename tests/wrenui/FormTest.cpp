// The frameless demo window on screen: transparency, dragging, caption buttons.
#include <gtest/gtest.h>

#include <memory>

#include "tests/wrenui/GuiSupport.h"
#include "wrenui/demo/DemoForm.h"

namespace {
constexpr COLORREF kBackdrop = RGB(255, 0, 255);

class DemoFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    Backdrop = std::make_unique<TBackdropWindow>(RECT{0, 0, 1280, 800}, kBackdrop);
    Form = std::make_unique<TWrenDemoForm>();
    Form->Position = poDesigned;
    Form->SetBounds(100, 80, Form->Width(), Form->Height());
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(Form->Handle()) != FALSE; }, 3000));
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
  std::unique_ptr<TWrenDemoForm> Form;
};

TEST_F(DemoFormTest, ShadowMarginIsTransparentAndClientOpaque) {
  const RECT wr = WindowRect();
  TWrenBitmap32 shot;
  ASSERT_TRUE(GrabScreen(wr, shot));
  SaveScreenshot(shot, L"demo_form");
  const int shadow = Form->DDForm->Scaled(10);
  // The margin shows what lies behind; the body is the form's own colours.
  EXPECT_EQ(Rgb(shot, 2, 2), 0xFF00FFu);
  EXPECT_EQ(Rgb(shot, shot.Width() - 3, shot.Height() - 3), 0xFF00FFu);
  EXPECT_EQ(Rgb(shot, shadow / 2, shot.Height() / 2), 0xFF00FFu);
  const RECT work = Form->DDForm->WorkFrame->FormRect();
  EXPECT_EQ(Rgb(shot, work.right - 5, work.bottom - 5), 0xFFFFFFu);
  const RECT cap = Form->DDForm->CaptionRect();
  const TWrenColor c = Form->DDForm->ColorSet.CaptionActive;
  EXPECT_EQ(Rgb(shot, cap.left + 200, cap.top + 3), (WrenRed(c) << 16) | (WrenGreen(c) << 8) | WrenBlue(c));
  // And the form's buffer agrees: alpha 0 in the margin, 255 in the client.
  EXPECT_EQ(Form->Buffer().Pixel(2, 2) >> 24, 0u);
  EXPECT_EQ(Form->Buffer().Pixel(work.left + 5, work.top + 5) >> 24, 255u);
}

TEST_F(DemoFormTest, CaptionDragMovesWindowElsewhereOnlyWithCanMoveAny) {
  const RECT before = WindowRect();
  const RECT cap = Form->DDForm->CaptionRect();
  const int cx = before.left + cap.left + 100, cy = before.top + cap.top + 10;
  DragFromTo(cx, cy, cx + 60, cy + 40);
  ASSERT_TRUE(PumpUntil([&] { return WindowRect().left != before.left; }, 2000));
  RECT after = WindowRect();
  EXPECT_EQ(after.left - before.left, 60);
  EXPECT_EQ(after.top - before.top, 40);
  EXPECT_EQ(Form->Left(), after.left);

  // On the work frame's empty surface: no move.
  const RECT work = Form->DDForm->WorkFrame->FormRect();
  const int wx = after.left + work.right - 40, wy = after.top + work.bottom - 40;
  DragFromTo(wx, wy, wx - 50, wy - 30);
  PumpFor(200);
  EXPECT_EQ(WindowRect().left, after.left);

  Form->DDForm->CanMoveAny = true;
  DragFromTo(wx, wy, wx - 50, wy - 30);
  ASSERT_TRUE(PumpUntil([&] { return WindowRect().left != after.left; }, 2000));
  EXPECT_EQ(WindowRect().left - after.left, -50);
  SaveScreenRect(WindowRect(), L"demo_form_moved");
}
}  // namespace

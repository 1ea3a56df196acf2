// The frameless demo window on screen: transparency, dragging, caption buttons.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/wrenui/DemoFixture.h"

namespace {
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

// A hidden form gives its buffer back and paints nothing; shown again, by
// the form or by ShowWindow from outside, it is whole on screen at once.
TEST_F(DemoFormTest, AHiddenFormHoldsNoBufferAndIsDrawnAgainWhenShown) {
  const RECT work = Form->DDForm->WorkFrame->FormRect();
  const RECT cap = Form->DDForm->CaptionRect();
  const TWrenColor c = Form->DDForm->ColorSet.CaptionActive;
  const struct {
    const char* way;
    std::function<void()> show;
  } ways[] = {{"Show", [&] { Form->Show(); }}, {"ShowWindow", [&] { ShowWindow(Form->Handle(), SW_SHOWNA); }}};
  for (const auto& w : ways) {
    SCOPED_TRACE(w.way);
    Form->Hide();
    EXPECT_TRUE(Form->Buffer().Empty());
    Form->SetCaption(std::wstring(L"Hidden before ") + Widen(w.way));
    PumpFor(100);
    EXPECT_TRUE(Form->Buffer().Empty()) << "a hidden form paints nothing";
    w.show();
    ASSERT_TRUE(IsWindowVisible(Form->Handle()));
    ASSERT_FALSE(Form->Buffer().Empty());
    EXPECT_EQ(Form->Buffer().Pixel(2, 2) >> 24, 0u);
    EXPECT_EQ(Form->Buffer().Pixel(work.left + 5, work.top + 5) >> 24, 255u);
    PumpFor(200);
    const RECT wr = WindowRect();
    EXPECT_EQ(ScreenPixel(POINT{wr.left + work.right - 5, wr.top + work.bottom - 5}), 0xFFFFFFu);
    EXPECT_EQ(ScreenPixel(POINT{wr.left + cap.left + 200, wr.top + cap.top + 3}),
              (WrenRed(c) << 16) | (WrenGreen(c) << 8) | WrenBlue(c));
    EXPECT_EQ(ScreenPixel(POINT{wr.left + 2, wr.top + 2}), 0xFF00FFu);
  }
  Shot(L"demo_form_shown_again");
}

TEST_F(DemoFormTest, CaptionDragMovesWindowElsewhereOnlyWithCanMoveAny) {
  const RECT before = WindowRect();
  const RECT cap = Form->DDForm->CaptionRect();
  const int cx = before.left + cap.left + 100, cy = before.top + cap.top + 10;
  DragFromTo(cx, cy, cx + 60, cy + 40);
  ASSERT_TRUE(PumpUntil([&] { return WindowRect().left != before.left; }, 2000));
  RECT after = WindowRect();
  // The pointer's absolute coordinates may land a pixel short (at 150 %, on a 1920 x 1200 screen).
  EXPECT_NEAR(after.left - before.left, 60, 1);
  EXPECT_NEAR(after.top - before.top, 40, 1);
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
  EXPECT_NEAR(WindowRect().left - after.left, -50, 1);
  SaveScreenRect(WindowRect(), L"demo_form_moved");
}
}  // namespace

namespace {
uint32_t BufferPixel(TWrenDemoForm& f, TWrenControl* c, int x, int y) {
  const POINT p = c->ClientToForm(POINT{x, y});
  return f.Buffer().Pixel(p.x, p.y);
}
}  // namespace

TEST_F(DemoFormTest, HoverAndPressChangeTheDrawnCell) {
  TWrenButton* b = Form->BtnStrip;
  const int y = b->Height() / 2;
  EXPECT_EQ(BufferPixel(*Form, b, 4, y), 0xFF3080D0u);  // normal cell
  const POINT p = At(b, 4, y);
  // From outside the window first: a pointer already resting on the point
  // would make the move to it no move at all.
  MouseMoveTo(1, 1);
  MouseMoveTo(p.x, p.y);
  // A hand on the mouse never moves it just once: the pointer goes a pixel to
  // and fro over the cell until it shows the hover (one move in alone missed
  // it about once in fifteen runs under Wine).
  int moves = 0;
  ASSERT_TRUE(PumpUntil(
      [&] {
        if (BufferPixel(*Form, b, 4, y) == 0xFF40A0F0u) return true;
        if (++moves % 25 == 0) MouseMoveTo(p.x + (moves / 25) % 2, p.y);
        return false;
      },
      6000));  // over
  SaveScreenRect(WindowRect(), L"demo_button_hover");
  MouseDownAt(p.x, p.y);
  ASSERT_TRUE(PumpUntil([&] { return BufferPixel(*Form, b, 4, y) == 0xFF205090u; }, 6000));  // down
  MouseUpAt(p.x, p.y);
  ASSERT_TRUE(PumpUntil([&] { return BufferPixel(*Form, b, 4, y) == 0xFF40A0F0u; }, 6000));
  b->SetEnabled(false);  // four cells: disabled has its own
  ASSERT_TRUE(PumpUntil([&] { return BufferPixel(*Form, b, 4, y) == 0xFFA0A0A0u; }, 6000));
  // What the user sees agrees with the buffer.
  TWrenBitmap32 shot;
  const POINT s = At(b, 4, y);
  ASSERT_TRUE(GrabScreen(RECT{s.x, s.y, s.x + 1, s.y + 1}, shot));
  EXPECT_EQ(Rgb(shot, 0, 0), 0xA0A0A0u);
}

TEST_F(DemoFormTest, ClickFiresOnClickOnceAndHintShowsAsTooltip) {
  const POINT p = At(Form->BtnColor, 30, 10);
  ClickAt(p.x, p.y);
  EXPECT_EQ(Form->ClickCount, 1);
  // A press that leaves the button before release is no click.
  MouseDownAt(p.x, p.y);
  MouseMoveTo(p.x, p.y + 200);
  MouseUpAt(p.x, p.y + 200);
  EXPECT_EQ(Form->ClickCount, 1);
  MouseMoveTo(p.x, p.y);
  MouseMoveTo(p.x + 2, p.y);
  EXPECT_TRUE(PumpUntil([] { return FindTopLevelWindow(L"tooltips_class32", GetCurrentProcessId(), true) != nullptr; },
                        3000));
  SaveScreenRect(RECT{0, 0, 1280, 800}, L"demo_hint");
}

TEST_F(DemoFormTest, CaptionButtonsMinimiseOpenMenuAndClose) {
  TWrenCaptionBtn* menu = Form->DDForm->CaptionButton(WbiMenu);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->Hint, L"Menu");
  bool popped = false;
  Form->Menu->OnPopup = [&](TWrenComponent*) { popped = true; };
  RECT menuRect{};
  const POINT m = At(menu, menu->Width() / 2, menu->Height() / 2);
  {
    TBackground bg([&] {
      WaitUntil([] { return FindTopLevelWindow(L"TWrenMenuForm", GetCurrentProcessId(), true) != nullptr; }, 5000);
      Sleep(200);
      GetWindowRect(FindTopLevelWindow(L"TWrenMenuForm", GetCurrentProcessId(), true), &menuRect);
      SaveScreenRect(RECT{0, 0, 1280, 800}, L"demo_caption_menu");
      SendKeyNow(VK_ESCAPE);
    });
    ClickAt(m.x, m.y);
    EXPECT_TRUE(bg.Wait());
  }
  EXPECT_TRUE(popped);
  // The menu opens under the button's left edge (its outer margin outside).
  const POINT below = At(menu, 0, menu->Height());
  EXPECT_EQ(menuRect.left + Form->Menu->AlphaMargin * Form->DFactor(), below.x);
  EXPECT_FALSE(Form->Menu->Showing());

  const POINT mn = At(Form->DDForm->CaptionButton(WbiMinimize), 10, 10);
  ClickAt(mn.x, mn.y);
  EXPECT_TRUE(PumpUntil([&] { return IsIconic(Form->Handle()) != FALSE; }, 2000));
  ShowWindow(Form->Handle(), SW_RESTORE);
  PumpFor(200);
  const POINT cl = At(Form->DDForm->CaptionButton(WbiClose), 10, 10);
  ClickAt(cl.x, cl.y);
  EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(Form->Handle()) == FALSE; }, 2000));
}

TEST_F(DemoFormTest, SwitchReportsOnceAfterItsAnimationAndNeverFromCode) {
  TWrenSwitch* sw = Form->SwProtect;
  // Frames drawn before the report, and where the knob was when it came.
  int frames = 0, framesAtReport = -1, knobAtReport = -1;
  sw->OnAfterDraw = [&](TWrenComponent*, TWrenCanvas&, const RECT&) { ++frames; };
  auto demoHandler = sw->OnStateChange;
  sw->OnStateChange = [&](TWrenComponent* s) {
    framesAtReport = frames;
    knobAtReport = sw->KnobPos();
    demoHandler(s);
  };
  const POINT p = At(sw, sw->Width() / 2, sw->Height() / 2);
  ClickAt(p.x, p.y);
  ASSERT_TRUE(PumpUntil([&] { return Form->SwitchEvents > 0; }, 3000));
  EXPECT_TRUE(sw->IsOn());
  EXPECT_FALSE(sw->Animating());
  // Reported once the knob arrived, after the frames of its travel (1, 2, 4, 7, ... pixels).
  EXPECT_EQ(knobAtReport, sw->KnobTravel());
  EXPECT_GE(framesAtReport, 4);
  PumpFor(300);
  EXPECT_EQ(Form->SwitchEvents, 1);
  SaveScreenRect(WindowRect(), L"demo_switch_on");
  sw->SetIsOn(false);
  PumpFor(300);
  EXPECT_FALSE(sw->IsOn());
  EXPECT_EQ(Form->SwitchEvents, 1);
  // The steps of the knob's travel.
  int step = 1;
  const int expected[] = {1, 2, 4, 7, 11, 17};
  for (int e : expected) {
    EXPECT_EQ(step, e);
    step = TWrenSwitch::NextStep(step);
  }
}

TEST_F(DemoFormTest, CheckBoxesToggleByMouseAndSpaceAndTabMovesFocus) {
  const POINT c = At(Form->ChkOption, 7, 12);
  ClickAt(c.x, c.y);
  EXPECT_TRUE(Form->ChkOption->Checked());
  EXPECT_TRUE(Form->ChkOption->Focused());
  PressKey(VK_SPACE);
  EXPECT_FALSE(Form->ChkOption->Checked());
  // Radio items of one parent exclude each other.
  const POINT r = At(Form->RadB, 7, 12);
  ClickAt(r.x, r.y);
  EXPECT_TRUE(Form->RadB->Checked());
  EXPECT_FALSE(Form->RadA->Checked());
  // Tab walks the focusable controls in order and wraps.
  Form->SetFocusedControl(Form->BtnStd);
  PressKey(VK_TAB);
  EXPECT_TRUE(Form->ChkOption->Focused());
  PressKey(VK_TAB, true);
  EXPECT_TRUE(Form->BtnStd->Focused());
  int clicks = 0;
  Form->BtnStd->OnClick = [&](TWrenComponent*) { ++clicks; };
  PressKey(VK_RETURN);
  EXPECT_EQ(clicks, 1);
}

TEST_F(DemoFormTest, DpiChangeTo144ReLaysTheWorkFrameByTheFormula) {
  // 144 dpi from a 100 % start; a run that starts at 150 % goes on to 200 %.
  const double from = Form->DFactor(), to = from + 0.5;
  const int dpi = static_cast<int>(to * 96);
  const RECT before = WindowRect();
  RECT suggested{before.left, before.top,
                 before.left + static_cast<int>((before.right - before.left) * to / from),
                 before.top + static_cast<int>((before.bottom - before.top) * to / from)};
  const RECT btn = Form->BtnColor->BoundsRect();
  SendMessageW(Form->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
  PumpFor(200);
  EXPECT_DOUBLE_EQ(Form->DFactor(), to);
  const TWrenDDForm& d = *Form->DDForm;
  const int w = suggested.right - suggested.left, h = suggested.bottom - suggested.top;
  auto sc = [to](int v) { return static_cast<int>(std::lround(v * to)); };
  const int top = sc(d.Shadow.Top + d.Border.Top) + sc(d.CaptionSet.Height);
  const int left = sc(d.Shadow.Left + d.Border.Left);
  const RECT work = d.WorkFrame->BoundsRect();
  EXPECT_EQ(work.top, top);
  EXPECT_EQ(work.left, left);
  EXPECT_EQ(work.right - work.left, w - left - sc(d.Shadow.Right + d.Border.Right));
  EXPECT_EQ(work.bottom - work.top, h - top - sc(d.Shadow.Bottom + d.Border.Bottom));
  EXPECT_EQ(WindowRect().right - WindowRect().left, w);
  // The controls are scaled with it.
  EXPECT_EQ(Form->BtnColor->Width(), MulDiv(btn.right - btn.left, dpi, static_cast<int>(from * 96)));
  SaveScreenRect(WindowRect(), L"demo_form_dpi144");
  // A factor below 1 counts as 1.
  SendMessageW(Form->Handle(), WM_DPICHANGED, MAKEWPARAM(72, 72), reinterpret_cast<LPARAM>(&before));
  PumpFor(100);
  EXPECT_DOUBLE_EQ(Form->DFactor(), 1.0);
  EXPECT_EQ(Form->BtnColor->Width(), MulDiv(btn.right - btn.left, 96, static_cast<int>(from * 96)));
}

// A frameless window whose controls take their look from the window's skin
// bitmap, on screen and driven with real input.
#include <gtest/gtest.h>

#include <memory>

#include "tests/wrenui/GuiSupport.h"
#include "tests/support/TestSupport.h"
#include "wrenui/WrenButton.h"
#include "wrenui/WrenDDForm.h"
#include "wrenui/WrenStyle.h"

namespace {
constexpr COLORREF kBackdrop = RGB(255, 0, 255);

// A window whose button takes its look from the window's skin bitmap: one
// bitmap holding a three-cell strip (normal, over, down) at an offset.
TEST(SkinnedForm, ButtonDrawsItsStateCellsFromTheSkinBitmapOnScreen) {
  TBackdropWindow backdrop(RECT{0, 0, 1280, 800}, kBackdrop);
  TWrenForm form;
  form.SetBounds(60, 60, 320, 200);
  auto* dd = new TWrenDDForm(&form);
  auto* skin = new TWrenSkinStyle(&form);
  // The strip sits at (10, 20) in a larger bitmap of grey.
  const uint32_t cells[] = {0xFF2080C0, 0xFF40A0E0, 0xFF104060};
  skin->SkinBmp = std::make_shared<TWrenBitmap32>(100, 60);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 100; ++x)
      skin->SkinBmp->Row(y)[x] = (x >= 10 && x < 70 && y >= 20 && y < 44) ? cells[(x - 10) / 20] : 0xFF808080;
  skin->Btn.Rect = TWrenUIRect{10, 20, 70, 44};
  skin->Btn.StateCount = 3;
  dd->SkinStyle = skin;
  auto* btn = new TWrenButton(&form, dd->WorkFrame);
  btn->DrawStyle = DsStyle;
  btn->Caption = L"皮肤 Skin";
  btn->FontSet.Normal = btn->FontSet.Over = btn->FontSet.Down = 0xFFFFFF;
  btn->SetBounds(20, 20, 120, 32);
  form.Show();
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(form.Handle()) != FALSE; }, 3000));
  PumpFor(200);
  auto screen = [&](int x, int y) {
    const POINT p = btn->ClientToScreen(POINT{x, y});
    TWrenBitmap32 shot;
    return GrabScreen(RECT{p.x, p.y, p.x + 1, p.y + 1}, shot) ? Rgb(shot, 0, 0) : 0u;
  };
  EXPECT_EQ(screen(3, 3), 0x2080C0u);  // the normal cell, stretched over the button
  const POINT p = btn->ClientToScreen(POINT{4, 4});
  MouseMoveTo(1, 1);
  MouseMoveTo(p.x, p.y);
  EXPECT_TRUE(PumpUntil([&] { return screen(3, 3) == 0x40A0E0u; }, 3000));  // over
  MouseDownAt(p.x, p.y);
  EXPECT_TRUE(PumpUntil([&] { return screen(3, 3) == 0x104060u; }, 3000));  // down
  RECT wr;
  GetWindowRect(form.Handle(), &wr);
  SaveScreenRect(wr, L"skinned_button_down");
  MouseUpAt(p.x, p.y);
}
}  // namespace

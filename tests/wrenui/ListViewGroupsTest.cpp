// The grouped list view of the list demo window, driven with real mouse and
// keyboard input: group buttons and keys collapse and expand, the rows below
// move, and clicks still name the item under the pointer.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "tests/wrenui/DemoFixture.h"
#include "tests/wrenui/GuiSupport.h"
#include "wrenui/demo/ListDemoForm.h"

namespace {

class ListViewGroupsTest : public TFormOnBackdrop<TWrenListDemoForm> {
protected:
  void SetUp() override {
    ShowAt(40, 40, true);
    Lv = Form->LvGroups;
    Lv->OnItemClick = [&](TWrenComponent*, TWrenLvItem* item) { Clicks.push_back(item->Index()); };
    Lv->OnGroupClick = [&](TWrenComponent*, TWrenGroupItem* group) { GroupClicks.push_back(group->Index()); };
    Lv->OnGroupExpand = [&](TWrenComponent*, TWrenGroupItem* group, bool expanding, bool& allow) {
      Expands.emplace_back(group->Index(), expanding);
      allow = Allow;
    };
  }
  int Px(int v) const { return static_cast<int>(std::lround(v * Lv->DFactor())); }
  // A point of a rectangle of the list (control coordinates) on the screen:
  // at x, half way down.
  POINT In(const RECT& r, int x) const { return At(Lv, x, (r.top + r.bottom) / 2); }
  void ClickIn(const RECT& r, int x) {
    const POINT p = In(r, x);
    ClickAt(p.x, p.y);
    PumpFor(50);
  }
  void ClickButton(TWrenGroupItem* group) {
    const RECT b = Lv->GroupButtonRect(group);
    ClickIn(b, (b.left + b.right) / 2);
  }

  TWrenListView* Lv = nullptr;
  std::vector<int> Clicks, GroupClicks;
  std::vector<std::pair<int, bool>> Expands;
  bool Allow = true;
};

TEST_F(ListViewGroupsTest, GroupButtonCollapsesAndExpandsAndTheRowsBelowMove) {
  TWrenGroupItem* adware = Lv->Groups(0);
  TWrenGroupItem* shortcuts = Lv->Groups(1);
  TWrenLvItem* shopping = shortcuts->Items(0);
  TWrenLvItem* tall = adware->Items(1);  // two lines: measured 48 high
  const RECT before = Lv->ItemRect(shopping);
  EXPECT_EQ(Lv->ItemRect(tall).bottom - Lv->ItemRect(tall).top, Px(48));
  EXPECT_EQ(Lv->ItemRect(adware->Items(0)).bottom - Lv->ItemRect(adware->Items(0)).top, Px(28));
  const int adwareRows = Lv->ItemRect(adware->Items(3)).bottom - Lv->ItemRect(adware->Items(0)).top;
  const POINT firstRow = In(Lv->ItemRect(adware->Items(0)), Px(470));  // right of the texts
  EXPECT_EQ(ScreenPixel(firstRow), 0xFFFFFFu) << "an item row, white";
  Shot(L"groups_expanded");

  ClickButton(adware);
  EXPECT_EQ(Expands, (std::vector<std::pair<int, bool>>{{0, false}}));
  EXPECT_FALSE(adware->Expanded());
  const RECT hidden = Lv->ItemRect(adware->Items(0));
  EXPECT_TRUE(IsRectEmpty(&hidden));
  const RECT after = Lv->ItemRect(shopping);
  EXPECT_EQ(before.top - after.top, adwareRows) << "the rows below move up by the hidden rows' heights";
  PumpFor(100);
  // Where the first adware item was, the shortcuts group row is drawn now.
  EXPECT_EQ(Lv->GroupRect(shortcuts).top, Lv->GroupRect(adware).bottom);
  const TWrenColor back = Lv->GroupSetting.Color.Normal;
  EXPECT_EQ(ScreenPixel(firstRow), (WrenRed(back) << 16) | (WrenGreen(back) << 8) | WrenBlue(back));
  Shot(L"groups_collapsed");
  // A click on an item now names the item shown there.
  ClickIn(after, Px(200));
  EXPECT_EQ(Clicks, std::vector<int>{shopping->Index()});
  EXPECT_TRUE(GroupClicks.empty()) << "a press on a group's button is no group click";

  // The owner may refuse; then nothing moves.
  Allow = false;
  ClickButton(adware);
  EXPECT_EQ(Expands.size(), 2u);
  EXPECT_FALSE(adware->Expanded());
  const RECT refused = Lv->ItemRect(shopping);
  EXPECT_TRUE(EqualRect(&refused, &after));
  Allow = true;
  ClickButton(adware);
  EXPECT_EQ(Expands.back(), std::make_pair(0, true));
  const RECT back2 = Lv->ItemRect(shopping);
  EXPECT_TRUE(EqualRect(&back2, &before));
  // Near the bottom of the tall row is still the tall item.
  const RECT t = Lv->ItemRect(tall);
  const POINT low = At(Lv, Px(200), t.bottom - Px(4));
  ClickAt(low.x, low.y);
  EXPECT_EQ(Clicks.back(), tall->Index());
}

TEST_F(ListViewGroupsTest, KeysOnASelectedGroupRowAndCollapsingTheSelectedItemsGroup) {
  TWrenGroupItem* shortcuts = Lv->Groups(1);
  ClickIn(Lv->GroupRect(shortcuts), Px(300));
  EXPECT_EQ(GroupClicks, std::vector<int>{1});
  EXPECT_EQ(Lv->SelectedGroup(), shortcuts);
  EXPECT_EQ(Lv->SelectedItem(), nullptr);
  ASSERT_TRUE(PumpUntil([&] { return Lv->Focused() && GetForegroundWindow() == Form->Handle(); }, 2000));

  struct {
    WORD key;
    bool expanded;
    size_t events;
  } steps[] = {
      {VK_LEFT, false, 1}, {VK_LEFT, false, 1},  // already collapsed: not asked again
      {VK_RIGHT, true, 2}, {VK_RETURN, false, 3}, {VK_RETURN, true, 4},
  };
  for (auto& s : steps) {
    PressKey(s.key);
    SCOPED_TRACE(s.key);
    EXPECT_EQ(shortcuts->Expanded(), s.expanded);
    EXPECT_EQ(Expands.size(), s.events);
  }
  // The arrows walk over group rows and items alike.
  PressKey(VK_DOWN);
  EXPECT_EQ(Lv->SelectedItem(), shortcuts->Items(0));
  EXPECT_EQ(Lv->SelectedGroup(), nullptr);
  PressKey(VK_UP);
  EXPECT_EQ(Lv->SelectedGroup(), shortcuts);
  PressKey(VK_UP);
  EXPECT_EQ(Lv->SelectedItem(), Lv->Groups(0)->Items(3));

  // Collapsing the selected item's group hands the selection to its row.
  TWrenLvItem* news = shortcuts->Items(2);
  ClickIn(Lv->ItemRect(news), Px(200));
  EXPECT_EQ(Lv->SelectedItem(), news);
  ClickButton(shortcuts);
  EXPECT_FALSE(shortcuts->Expanded());
  EXPECT_EQ(Lv->SelectedGroup(), shortcuts);
  EXPECT_EQ(Lv->SelectedItem(), nullptr);
  EXPECT_FALSE(news->Selected);
  PumpFor(100);
  Shot(L"groups_selected_row");
}

TEST_F(ListViewGroupsTest, AScaleChangeMeasuresTheRowsAgain) {
  TWrenLvItem* tall = Lv->Groups(0)->Items(1);
  auto height = [](const RECT& r) { return r.bottom - r.top; };
  const double to = Lv->DFactor() + 0.5;
  const int dpi = static_cast<int>(to * 96);
  RECT suggested = WindowRect();
  suggested.right = suggested.left + static_cast<int>((suggested.right - suggested.left) * to / Lv->DFactor());
  suggested.bottom = suggested.top + static_cast<int>((suggested.bottom - suggested.top) * to / Lv->DFactor());
  SendMessageW(Form->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
  PumpFor(200);
  ASSERT_DOUBLE_EQ(Lv->DFactor(), to);
  EXPECT_EQ(height(Lv->ItemRect(tall)), Px(48));
  EXPECT_EQ(height(Lv->ItemRect(Lv->Groups(0)->Items(0))), Px(28));
  EXPECT_EQ(height(Lv->GroupRect(Lv->Groups(1))), Px(32));
  const RECT t = Lv->ItemRect(tall);
  const POINT low = At(Lv, Px(200), t.bottom - Px(3));
  ClickAt(low.x, low.y);
  EXPECT_EQ(Clicks, std::vector<int>{tall->Index()});
  Shot(L"groups_rescaled");
}

TEST_F(ListViewGroupsTest, GroupButtonFromAStripShowsTheGroupsState) {
  // A strip of two cells: red for collapsed, blue for expanded.
  auto strip = std::make_shared<TWrenBitmap32>(32, 16);
  TWrenCanvas c(*strip, POINT{0, 0}, RECT{0, 0, 32, 16});
  c.FillRect(RECT{0, 0, 16, 16}, WrenRGB(255, 0, 0));
  c.FillRect(RECT{16, 0, 32, 16}, WrenRGB(0, 0, 255));
  Lv->GroupSetting.BtnImg.Img = strip;
  Lv->GroupSetting.BtnImg.StateCount = 2;
  Lv->Invalidate();
  PumpFor(200);
  TWrenGroupItem* services = Lv->Groups(2);
  auto buttonColour = [&] {
    const RECT b = Lv->GroupButtonRect(services);
    return ScreenPixel(In(b, (b.left + b.right) / 2));
  };
  EXPECT_EQ(buttonColour(), 0x0000FFu);
  ClickButton(services);
  EXPECT_FALSE(services->Expanded());
  PumpFor(100);
  EXPECT_EQ(buttonColour(), 0xFF0000u);
}

TEST_F(ListViewGroupsTest, GroupOwnerDrawReplacesAGroupRow) {
  Lv->OnGroupOwnerDraw = [](TWrenCanvas& canvas, TWrenGroupItem* group, const RECT& rect, TWrenUIBtnStatus,
                            bool& handled) {
    if (group->Index() != 2) return;
    canvas.FillRect(rect, WrenRGB(0, 200, 0));
    handled = true;
  };
  Lv->Invalidate();
  PumpFor(200);
  EXPECT_EQ(ScreenPixel(In(Lv->GroupRect(Lv->Groups(2)), Px(100))), 0x00C800u);
  EXPECT_NE(ScreenPixel(In(Lv->GroupRect(Lv->Groups(1)), Px(100))), 0x00C800u);
}

}  // namespace

// The text of the visible tooltip of this process, or empty when none shows.
static std::wstring ShownTip(HWND form) {
  HWND tip = FindTopLevelWindow(L"tooltips_class32", GetCurrentProcessId(), true);
  if (!tip) return {};
  wchar_t text[80] = {};
  TOOLINFOW ti{};
  ti.cbSize = sizeof(ti);
  ti.hwnd = form;
  ti.uId = 1;
  ti.lpszText = text;
  SendMessageW(tip, TTM_GETTEXTW, std::size(text), reinterpret_cast<LPARAM>(&ti));
  return text;
}

TEST_F(ListViewGroupsTest, TheGroupButtonsHintSaysWhatAClickWouldDo) {
  TWrenGroupItem* adware = Lv->Groups(0);
  TWrenGroupItem* shortcuts = Lv->Groups(1);
  ClickButton(adware);
  ASSERT_FALSE(adware->Expanded());
  const HWND form = Form->Handle();
  auto hover = [&](const RECT& r) {
    const POINT p = In(r, (r.left + r.right) / 2);
    MouseMoveTo(p.x + 1, p.y);
    MouseMoveTo(p.x, p.y);
  };
  hover(Lv->GroupButtonRect(shortcuts));
  EXPECT_TRUE(PumpUntil([&] { return ShownTip(form) == L"Collapse"; }, 3000)) << Narrow(ShownTip(form));
  Shot(L"groups_button_hint");
  // Elsewhere in the same list there is no hint; the hint goes.
  hover(Lv->ItemRect(shortcuts->Items(0)));
  EXPECT_TRUE(PumpUntil([&] { return ShownTip(form).empty(); }, 3000));
  // The collapsed group's button offers to expand.
  hover(Lv->GroupButtonRect(adware));
  EXPECT_TRUE(PumpUntil([&] { return ShownTip(form) == L"Expand"; }, 3000)) << Narrow(ShownTip(form));
}

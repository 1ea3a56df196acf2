// The pop-up menu and the message box, driven by keys and mouse while they
// run their own loops (input comes from a helper thread).
#include <gtest/gtest.h>

#include <cmath>

#include "tests/wrenui/DemoFixture.h"

namespace {
HWND VisibleWindow(const wchar_t* cls) { return FindTopLevelWindow(cls, GetCurrentProcessId(), true); }
bool WaitVisible(const wchar_t* cls) { return WaitUntil([&] { return VisibleWindow(cls) != nullptr; }, 5000); }
struct TCount {
  const wchar_t* Cls;
  int N;
};
BOOL CALLBACK CountOne(HWND h, LPARAM l) {
  auto* t = reinterpret_cast<TCount*>(l);
  wchar_t name[64];
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  if (pid == GetCurrentProcessId() && IsWindowVisible(h) && GetClassNameW(h, name, 64) && wcscmp(name, t->Cls) == 0)
    ++t->N;
  return TRUE;
}
int CountVisible(const wchar_t* cls) {
  TCount t{cls, 0};
  EnumWindows(CountOne, reinterpret_cast<LPARAM>(&t));
  return t.N;
}

TWrenMsgBox* s_box;
int* s_inner;
// Asks for a second box while the first one shows.
void CALLBACK SecondBox(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  *s_inner = s_box->MsgDlg(L"Second", L"The second box", mtInformation, TWrenMsgDlgButtons{mbOK});
}

TEST_F(DemoFormTest, MessageBoxButtonSetsByKeys) {
  TWrenMsgBox& box = *Form->MsgBox;
  box.OwnerWindow = Form->Handle();
  using B = TWrenMsgDlgButtons;
  const struct {
    B set;
    std::vector<WORD> keys;
    std::vector<std::wstring> captions;
    int result;
  } cases[] = {
      {B{mbYes, mbNo}, {VK_RETURN}, {L"No", L"Yes"}, mrNo},
      {B{mbOK}, {VK_RETURN}, {L"OK"}, mrOk},
      {B{mbYes, mbNo, mbCancel}, {VK_RIGHT, VK_RETURN}, {L"Cancel", L"No", L"Yes"}, mrNo},
      {B{mbOK, mbCancel}, {VK_LEFT, VK_RETURN}, {L"Cancel", L"OK"}, mrOk},
      {B{mbAbort, mbIgnore}, {VK_DOWN, VK_RETURN}, {L"Abort", L"Ignore"}, mrIgnore},
      {B{mbAbort, mbRetry, mbIgnore}, {VK_RIGHT, VK_RIGHT, VK_UP, VK_RETURN}, {L"Abort", L"Retry", L"Ignore"}, mrRetry},
      {B{mbYes, mbNo, mbCancel, mbYesToAll, mbNoToAll}, {VK_RIGHT, VK_RETURN},
       {L"Cancel", L"Yes to all", L"No", L"No to all", L"Yes"}, mrYesToAll},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::vector<std::wstring> seen;
    TBackground bg([&] {
      // The keys go to this case's box only once it has the keyboard: the
      // previous box may still be on screen for a moment while it closes.
      HWND shown = nullptr;
      WaitUntil(
          [&] {
            TWrenMsgForm* form = box.Showing();
            shown = form ? form->Handle() : nullptr;
            return shown && IsWindowVisible(shown) && GetForegroundWindow() == shown;
          },
          5000);
      Sleep(150);
      for (TWrenStdButton* b : box.Showing()->Buttons) seen.push_back(b->Caption);
      if (n == 6) SaveScreenRect(RECT{0, 0, 1280, 800}, L"msgbox_five_buttons");
      for (WORD k : c.keys) SendKeyNow(k);
      // A key lost on the way must fail the case, not leave the box waiting forever.
      if (!WaitUntil([&] { return !IsWindow(shown) || !IsWindowVisible(shown); }, 5000)) PostMessageW(shown, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(box.MsgDlg(L"Title", L"Message text 消息", mtConfirmation, c.set), c.result) << "set " << n;
    bg.Wait();
    EXPECT_EQ(seen, c.captions) << "set " << n;
    ++n;
  }
}

TEST_F(DemoFormTest, MessageBoxCloseCrossUnknownSetAndSecondBoxClosesFirst) {
  TWrenMsgBox& box = *Form->MsgBox;
  box.OwnerWindow = Form->Handle();
  bool noButtons = false;
  {
    TBackground bg([&] {
      WaitVisible(L"TWrenMsgForm");
      Sleep(150);
      noButtons = box.Showing()->Buttons.empty();
      TWrenCaptionBtn* close = box.Showing()->DDForm->CaptionButton(WbiClose);
      const POINT p = close->ClientToScreen(POINT{close->Width() / 2, close->Height() / 2});
      SaveScreenRect(RECT{0, 0, 1280, 800}, L"msgbox_no_buttons");
      SendClickNow(p.x, p.y);
    });
    EXPECT_EQ(box.MsgDlg(L"Unknown set", L"No buttons here", mtWarning, TWrenMsgDlgButtons{mbHelp}), mrClose);
  }
  EXPECT_TRUE(noButtons);

  // A second box, asked for while the first shows, closes the first.
  int inner = -1, visibleWhileSecond = -1;
  std::wstring secondTitle;
  s_box = &box;
  s_inner = &inner;
  SetTimer(nullptr, 0, 300, SecondBox);
  TBackground bg([&] {
    WaitUntil([&] { return box.Showing() && box.Showing()->Caption() == L"Second"; }, 5000);
    Sleep(200);
    visibleWhileSecond = CountVisible(L"TWrenMsgForm");
    SendKeyNow(VK_RETURN);
  });
  EXPECT_EQ(box.MsgDlg(L"First", L"The first box", mtInformation, TWrenMsgDlgButtons{mbOK, mbCancel}), mrCancel);
  bg.Wait();
  EXPECT_EQ(inner, mrOk);
  EXPECT_EQ(visibleWhileSecond, 1);
  EXPECT_EQ(box.Showing(), nullptr);
}

TEST_F(DemoFormTest, CheckBoxLineOfTheMessageBox) {
  TWrenMsgBox& box = *Form->MsgBox;
  box.OnInitCheckInfo = [](TWrenComponent*, bool& checked) { checked = true; };
  TBackground bg([&] {
    WaitVisible(L"TWrenMsgForm");
    Sleep(150);
    TWrenCheckBox* chk = box.Showing()->CheckBox;
    const POINT p = chk->ClientToScreen(POINT{7, chk->Height() / 2});
    SendClickNow(p.x, p.y);
    Sleep(100);
    SendKeyNow(VK_RETURN);
  });
  EXPECT_EQ(box.MsgDlg(L"Check", L"With a check line", mtWarning, TWrenMsgDlgButtons{mbOK}, L"Do not ask again"), mrOk);
  EXPECT_FALSE(box.Checked());  // started checked, the press toggled it
}

TEST_F(DemoFormTest, PopupMenuNearTheCornerOpensAboveAndLeft) {
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  GetMonitorInfoW(MonitorFromWindow(Form->Handle(), MONITOR_DEFAULTTOPRIMARY), &mi);
  const RECT work = mi.rcWork;
  const int x = work.right - 5, y = work.bottom - 5;
  RECT body{};
  TWrenPopupMenu& menu = *Form->CtxMenu;
  TBackground bg([&] {
    WaitVisible(L"TWrenMenuForm");
    Sleep(150);
    body = menu.LevelRect(0);
    SaveScreenRect(RECT{0, 0, 1280, 800}, L"menu_corner");
    SendKeyNow(VK_ESCAPE);
  });
  menu.Popup(x, y);
  bg.Wait();
  EXPECT_LE(body.right, x);
  EXPECT_EQ(body.bottom, work.bottom);
  EXPECT_LT(body.top, y);
  EXPECT_GT(body.right - body.left, 0);
}

TEST_F(DemoFormTest, PopupMenuVetoAndEmptyMenuDoNotOpen) {
  TWrenPopupMenu& menu = *Form->CtxMenu;
  int popups = 0;
  menu.OnPopup = [&](TWrenComponent*) { ++popups; };
  menu.OnBeforPopup = [](TWrenComponent*, bool& canShow) { canShow = false; };
  menu.Popup(300, 300);
  EXPECT_EQ(popups, 0);
  EXPECT_EQ(VisibleWindow(L"TWrenMenuForm"), nullptr);
  TWrenPopupMenu empty(nullptr);
  bool emptyPopped = false;
  empty.OnPopup = [&](TWrenComponent*) { emptyPopped = true; };
  empty.Popup(300, 300);  // returns at once: nothing to show
  EXPECT_EQ(VisibleWindow(L"TWrenMenuForm"), nullptr);
  EXPECT_FALSE(empty.Showing());
  EXPECT_TRUE(emptyPopped);  // OnPopup may still fill it; empty after it, it stays closed
}

TEST_F(DemoFormTest, PopupMenuSubMenuAndRadioItemsByKeysAndMouse) {
  TWrenPopupMenu& menu = *Form->CtxMenu;
  menu.OwnerWindow = Form->Handle();
  TWrenMenuItem* view = menu.Items(1);
  // By keys: the pointer, where an earlier test on this desktop left it, is
  // put off the menus first; a row under it would take the selection from the
  // keys when its menu opens there.
  SendMoveNow(0, 0);
  {
    TBackground bg([&] {
      WaitVisible(L"TWrenMenuForm");
      Sleep(150);
      for (WORD k : {VK_DOWN, VK_DOWN, VK_RIGHT}) SendKeyNow(k);
      WaitUntil([&] { return CountVisible(L"TWrenMenuForm") == 2; }, 3000);
      Sleep(150);
      SaveScreenRect(RECT{0, 0, 1280, 800}, L"menu_submenu");
      SendKeyNow(VK_DOWN);
      SendKeyNow(VK_RETURN);
    });
    menu.Popup(300, 200);
    bg.Wait();
  }
  EXPECT_EQ(Form->LastMenuPick, L"Small");
  EXPECT_TRUE(view->Items(1)->Checked);
  EXPECT_FALSE(view->Items(0)->Checked);

  // By mouse: over "View", then a click on "List" in the sub-menu.
  {
    TBackground bg([&] {
      WaitVisible(L"TWrenMenuForm");
      Sleep(150);
      const RECT top = menu.LevelRect(0);
      const int row = static_cast<int>(std::lround(menu.ItemHeight * Form->DFactor()));
      SendMoveNow(top.left + 40, top.top + 1 + row + row / 2);
      SendMoveNow(top.left + 42, top.top + 1 + row + row / 2);
      WaitUntil([&] { return CountVisible(L"TWrenMenuForm") == 2; }, 3000);
      Sleep(150);
      const RECT sub = menu.LevelRect(1);
      SendClickNow(sub.left + 40, sub.top + 1 + 2 * row + row / 2);
    });
    menu.Popup(300, 200);
    bg.Wait();
  }
  EXPECT_EQ(Form->LastMenuPick, L"List");
  EXPECT_TRUE(view->Items(2)->Checked);
  EXPECT_FALSE(view->Items(1)->Checked);
}

TEST(WrenTimer, RunsOnTheUiThreadStopsAndEndsPromptly) {
  TWrenTimer timer;
  int ticks = 0;
  DWORD thread = 0;
  timer.SetInterval(40);
  timer.OnTimer = [&](TWrenComponent*) {
    ++ticks;
    thread = GetCurrentThreadId();
    if (ticks == 2) throw std::runtime_error("a handler that fails does not stop the timer");
  };
  EXPECT_EQ(timer.Interval(), 40u);
  timer.SetEnabled(true);
  ASSERT_TRUE(PumpUntil([&] { return ticks >= 3; }, 3000));
  EXPECT_EQ(thread, GetCurrentThreadId());
  timer.SetEnabled(false);
  PumpFor(60);
  const int stopped = ticks;
  PumpFor(300);
  EXPECT_EQ(ticks, stopped);
  // A long interval is cut short by a new one.
  timer.SetInterval(60000);
  timer.SetEnabled(true);
  timer.SetInterval(30);
  EXPECT_TRUE(PumpUntil([&] { return ticks > stopped; }, 2000));
  // Ending an enabled timer wakes its wait: with an interval that never runs
  // out, only that wake-up lets the end return. (On a thread of its own, so a
  // fault fails the test instead of hanging it.)
  const HANDLE ender = CreateThread(
      nullptr, 0,
      [](void*) -> DWORD {
        TWrenTimer endless;
        endless.SetInterval(INFINITE);
        endless.SetEnabled(true);
        return 0;
      },
      nullptr, 0, nullptr);
  ASSERT_NE(ender, nullptr);
  EXPECT_EQ(WaitForSingleObject(ender, 30000), WAIT_OBJECT_0) << "ending the timer waits for its interval";
  CloseHandle(ender);
}
}  // namespace

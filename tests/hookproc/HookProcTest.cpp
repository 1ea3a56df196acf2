// The hook library in a real target program: the test is the monitor
// coordinator, twhooktarget.exe loads the library and hooks its own GUI
// thread, and the bars are driven with real input.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/hookproc/HookTarget.h"
#include "tests/hookproc/TargetFixture.h"
#include "tests/hookproc/TestMonitor.h"
#include "tests/hookproc/UnixTools.h"
#include "tests/support/TestSupport.h"

namespace {

class HookProcTest : public THookTargetTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(FMonitor.Handle());
    StartTarget(L"\"" + PathFromExeDir(L"" TW_HOOK_LIBRARY) + L"\" " +
                std::to_wstring(reinterpret_cast<INT_PTR>(FMonitor.Handle())));
  }

  // A shown top-level window without a rule, for children; later windows are asked about.
  HWND ShowFrame() {
    HWND frame = NewWindow();
    FMonitor.SetAnswer(frame, -1);
    Cmd(CmdShow, frame, SW_SHOWNORMAL);
    FMonitor.SetDefaultAnswer(0);
    return frame;
  }

  TTestMonitor FMonitor;
};

TEST_F(HookProcTest, WindowWithAskingRuleGetsBarFortyPixelsAboveInsideWorkArea) {
  FMonitor.SetDefaultAnswer(0);
  const RECT work = WorkArea();
  struct TCase {
    int x, y;
    POINT bar;
  } cases[] = {
      {100, 200, {100, 160}},
      {static_cast<int>(work.right) - 100, 300, {work.right - 320, 260}},
      {static_cast<int>(work.right) - 320, 300, {work.right - 320, 260}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    HWND window = ShowNew(c.x, c.y);
    EXPECT_EQ(FMonitor.Count(QueryCode, window), 1u);
    HWND bar = ShownBar();
    EXPECT_TRUE(WaitUntil([&] { return BarAt(bar, c.bar); }, 3000))
        << "bar at " << WindowRect(bar).left << "," << WindowRect(bar).top;
    const auto exStyle = GetWindowLongPtrW(bar, GWL_EXSTYLE);
    EXPECT_TRUE(exStyle & WS_EX_NOACTIVATE);
    EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(exStyle & WS_EX_LAYERED);
    EXPECT_EQ(GetWindow(bar, GW_OWNER), nullptr);
    EXPECT_EQ(Cmd(CmdSubclassed, window), 1);
    EXPECT_EQ(Cmd(CmdDestroy, window), 1);
    EXPECT_TRUE(NoBarWithin(3000));
  }
}

// Where 40 px above the window leaves the work area the bar still shows wholly
// inside it, where the user can answer it.
TEST_F(HookProcTest, BarOfAWindowAtTheTopStaysInsideTheWorkAreaAndCanBeAnswered) {
  FMonitor.SetDefaultAnswer(0);
  const RECT work = WorkArea();
  const int width = work.right - work.left, height = work.bottom - work.top;
  struct TCase {
    const char* name;
    RECT window;  // left, top, width, height; empty: shown, then maximised
    POINT bar;
    bool inFront;
  } cases[] = {
      {"top edge", {work.left + 100, work.top, 400, 300}, {work.left + 100, work.top + 300}, false},
      {"top edge, left of the work area", {work.left - 50, work.top + 10, 400, 300}, {work.left, work.top + 310},
       false},
      {"whole height", {work.left + 100, work.top, 400, height}, {work.left + 100, work.top}, true},
      {"maximised", {}, {work.left, work.top}, true},
      {"bottom-right corner", {work.right - 200, work.bottom - 150, 200, 150}, {work.right - 320, work.bottom - 190},
       false},
  };
  ASSERT_GT(width, 400);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    HWND window = NewWindow();
    if (c.window.right) {
      Cmd(CmdPlace, window, PackRect(c.window.left, c.window.top, c.window.right, c.window.bottom));
      Cmd(CmdShow, window, SW_SHOWNORMAL);
    } else {
      Cmd(CmdShow, window, SW_SHOWNORMAL);
      Cmd(CmdShow, window, SW_MAXIMIZE);
      ASSERT_TRUE(IsZoomed(window));
    }
    HWND bar = ShownBar();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(PumpUntil([&] { return BarAt(bar, c.bar); }, 3000))
        << "bar at " << WindowRect(bar).left << "," << WindowRect(bar).top;
    RECT r = WindowRect(bar), inside{};
    EXPECT_TRUE(IntersectRect(&inside, &r, &work) && EqualRect(&inside, &r));
    // Over the window the bar stands in front of it; elsewhere behind it.
    auto barFirst = [&] {
      for (HWND w = GetWindow(bar, GW_HWNDFIRST); w; w = GetWindow(w, GW_HWNDNEXT))
        if (w == bar || w == window) return w == bar;
      return false;
    };
    EXPECT_TRUE(PumpUntil([&] { return barFirst() == c.inFront; }, 3000)) << [&] {
      std::string list;
      int n = 0;
      for (HWND w = GetWindow(bar, GW_HWNDFIRST); w && n < 12; w = GetWindow(w, GW_HWNDNEXT), ++n) {
        wchar_t cls[64] = L"";
        GetClassNameW(w, cls, 64);
        char line[200];
        RECT wr{};
        GetWindowRect(w, &wr);
        snprintf(line, sizeof line, "%p %ls vis=%d top=%d %s%s (%ld,%ld)-(%ld,%ld)\n", (void*)w, cls, IsWindowVisible(w),
                 (int)((GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0), w == bar ? "BAR" : "",
                 w == window ? "WINDOW" : "", wr.left, wr.top, wr.right, wr.bottom);
        list += line;
      }
      POINT mid{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
      char tail[100];
      snprintf(tail, sizeof tail, "from point: %p fg=%p", (void*)WindowFromPoint(mid), (void*)GetForegroundWindow());
      return list + tail;
    }();
    // On the screen: the shield's blue ground, not the window under the bar.
    const RECT shield{r.left + 2, r.top + 2, r.left + 6, r.top + 6};
    EXPECT_TRUE(PumpUntil(
        [&] {
          const auto pixels = ScreenShot(ExeDir() + L"bar-at-top.png", shield);
          return !pixels.empty() && pixels[0] == 0x08649Du;
        },
        3000));
    // Seen, it can be answered: Ignore reaches the monitor.
    ASSERT_TRUE(ClickAt(Offset(bar, IgnoreButton), Offset(bar, IgnoreButton)));
    EXPECT_TRUE(NoBarWithin(3000));
    EXPECT_EQ(FMonitor.Count(IgnoreCode, window), 1u);
    EXPECT_EQ(Cmd(CmdDestroy, window), 1);
  }
}

TEST_F(HookProcTest, BarFollowsMovesSizesHidingShowingAndDestruction) {
  FMonitor.SetDefaultAnswer(0);
  HWND window = ShowNew(100, 200);
  HWND bar = ShownBar();
  ExpectBarFollows(bar, window);

  Cmd(CmdPlace, window, PackRect(300, 350, 400, 300));
  ExpectBarFollows(bar, window);
  Cmd(CmdPlace, window, PackRect(WorkArea().right - 150, 350, 500, 200));  // size and move at the right edge
  ExpectBarFollows(bar, window);

  // From the test's own thread, as another program would do it.
  SetWindowPos(window, nullptr, 120, 420, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ExpectBarFollows(bar, window);

  Cmd(CmdShow, window, SW_HIDE);
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(bar); }, 3000));
  // Moved while hidden: the bar stays out of sight with it.
  Cmd(CmdPlace, window, PackRect(140, 400, 400, 300));
  EXPECT_FALSE(IsWindowVisible(bar));

  Cmd(CmdShow, window, SW_SHOWNORMAL);
  ExpectBarFollows(bar, window);
  EXPECT_EQ(Bars(false).size(), 1u);

  EXPECT_EQ(Cmd(CmdDestroy, window), 1);
  EXPECT_TRUE(NoBarWithin(3000));
  EXPECT_TRUE(FTarget.Running());
}

TEST_F(HookProcTest, WindowShownAgainWhileItsBarLivesIsQueriedButNotSubclassedTwice) {
  FMonitor.SetDefaultAnswer(0);
  HWND window = ShowNew(100, 200);
  HWND bar = ShownBar();
  for (int i = 0; i < 2; ++i) {
    Cmd(CmdShow, window, SW_HIDE);
    Cmd(CmdShow, window, SW_SHOWNORMAL);
  }
  EXPECT_EQ(FMonitor.Count(QueryCode, window), 3u);
  EXPECT_EQ(Bars(false), std::vector<HWND>{bar});
  // A second subclass would call itself without end at the next message.
  Cmd(CmdPlace, window, PackRect(200, 300, 300, 200));
  ExpectBarFollows(bar, window);
  EXPECT_EQ(Cmd(CmdDestroy, window), 1);
  EXPECT_TRUE(NoBarWithin(3000));
  EXPECT_TRUE(FTarget.Running());
  // Nothing of the library is left in use.
  EXPECT_TRUE(WaitUntil([&] { return Cmd(CmdDetach) == 1; }, 3000));
}

TEST_F(HookProcTest, AnswerActsOnTheLowThirtyTwoBitsOnly) {
  struct TCase {
    LRESULT answer;
    bool bar;
  } cases[] = {{-1, false}, {2, false}, {5, false}, {LRESULT(0x100000000), true}, {LRESULT(0x1FFFFFFFF), false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.answer);
    HWND window = NewWindow();
    FMonitor.SetAnswer(window, c.answer);
    Cmd(CmdPlace, window, PackRect(100, 200, 300, 200));
    Cmd(CmdShow, window, SW_SHOWNORMAL);
    EXPECT_EQ(FMonitor.Count(QueryCode, window), 1u);
    EXPECT_TRUE(IsWindowVisible(window));
    if (c.bar) {
      ShownBar();
    } else {
      Sleep(300);
      EXPECT_TRUE(Bars(false).empty());
      EXPECT_EQ(Cmd(CmdSubclassed, window), 0);
    }
    Cmd(CmdDestroy, window);
    EXPECT_TRUE(NoBarWithin(3000));
  }
}

TEST_F(HookProcTest, BlockedWindowNeverShowsAndIsClosedAfterItsShowEvenWhenItRefusesToClose) {
  for (WPARAM kind : {WPARAM{0}, WPARAM{kindRefuseClose}}) {
    SCOPED_TRACE(kind);
    HWND window = NewWindow(kind);
    FMonitor.SetAnswer(window, 1);
    // The caller of ShowWindow still has its window when the call returns.
    EXPECT_EQ(Cmd(CmdShowSurvives, window), 1);
    EXPECT_EQ(FMonitor.Count(QueryCode, window), 1u);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(window); }, 3000));
    EXPECT_TRUE(Bars(false).empty());
  }
  EXPECT_EQ(Cmd(CmdShownCount), 0) << "a blocked window was seen";
  EXPECT_TRUE(FTarget.Running());
}

TEST_F(HookProcTest, BlockedModalDialogIsCancelledAndGivesItsOwnerBack) {
  HWND owner = ShowFrame();
  FMonitor.SetDefaultAnswer(1);
  const LRESULT shownBefore = Cmd(CmdShownCount);
  // The dialog box's modal loop runs inside this command; it returns when the dialog has ended.
  EXPECT_EQ(Cmd(CmdModal, owner), IDCANCEL);
  EXPECT_EQ(FMonitor.Count(QueryCode), 2u);  // the owner, then the dialog
  EXPECT_TRUE(IsWindowEnabled(owner)) << "the owner is left disabled";
  EXPECT_EQ(Cmd(CmdShownCount), shownBefore) << "the dialog was seen";
  // The owner is usable: it still takes a command and a place.
  EXPECT_EQ(Cmd(CmdPlace, owner, PackRect(150, 250, 400, 300)), 1);
  EXPECT_EQ(WindowRect(owner).left, 150);
  EXPECT_TRUE(FTarget.Running());
}

TEST_F(HookProcTest, ChildAndMdiChildWindowsAndHidingAreNeverQueried) {
  HWND frame = ShowFrame();
  HWND child = NewWindow(kindChild, frame);
  HWND mdiChild = NewWindow(kindMdiChild, frame);
  ASSERT_TRUE(GetWindowLongPtrW(mdiChild, GWL_EXSTYLE) & WS_EX_MDICHILD);
  Cmd(CmdShow, child, SW_SHOWNORMAL);
  Cmd(CmdShow, mdiChild, SW_SHOWNORMAL);
  EXPECT_TRUE(IsWindowVisible(child));
  EXPECT_TRUE(IsWindowVisible(mdiChild));
  Cmd(CmdShow, frame, SW_HIDE);
  EXPECT_EQ(FMonitor.Count(QueryCode, child), 0u);
  EXPECT_EQ(FMonitor.Count(QueryCode, mdiChild), 0u);
  EXPECT_EQ(FMonitor.Count(QueryCode), 1u);  // the frame, once, when it was shown
  EXPECT_TRUE(Bars(false).empty());
}

TEST_F(HookProcTest, ButtonClicksTellTheMonitorAndActOnTheWindow) {
  FMonitor.SetDefaultAnswer(0);
  struct TCase {
    const char* name;
    WPARAM kind;
    POINT press, release;
    WPARAM code;  // 0: nothing is sent
    bool windowGoes, barGoes;
  } cases[] = {
      {"Intercept", 0, InterceptButton, InterceptButton, InterceptCode, true, true},
      {"Intercept, refusing WM_CLOSE", kindRefuseClose, InterceptButton, InterceptButton, InterceptCode, true, true},
      {"Ignore", 0, IgnoreButton, IgnoreButton, IgnoreCode, false, true},
      {"Close", 0, CloseButton, CloseButton, 0, false, true},
      {"Intercept pressed, released elsewhere", 0, InterceptButton, LabelPoint, 0, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    HWND window = ShowNew(200, 300, 400, 300, c.kind);
    HWND bar = ShownBar();
    ASSERT_TRUE(bar);
    ExpectBarFollows(bar, window);
    const auto calls = FMonitor.Calls().size();
    ASSERT_TRUE(ClickAt(Offset(bar, c.press), Offset(bar, c.release)));
    if (c.barGoes) {
      EXPECT_TRUE(NoBarWithin(3000));
    }
    if (c.windowGoes) {
      EXPECT_TRUE(WaitUntil([&] { return !IsWindow(window); }, 3000));
    } else {
      Sleep(300);
      EXPECT_TRUE(IsWindow(window) && IsWindowVisible(window));
    }
    const auto all = FMonitor.Calls();
    if (c.code) {
      ASSERT_EQ(all.size(), calls + 1);
      EXPECT_EQ(all.back().Code, c.code);
      EXPECT_EQ(all.back().Window, window);
    } else {
      EXPECT_EQ(all.size(), calls);
    }
    if (!c.windowGoes) {
      // A bar closed by the user leaves the window's own procedure in place.
      if (c.barGoes) {
        EXPECT_EQ(Cmd(CmdSubclassed, window), 0);
      }
      Cmd(CmdDestroy, window);
      EXPECT_TRUE(NoBarWithin(3000));
    }
  }
  EXPECT_TRUE(FTarget.Running());
}

TEST_F(HookProcTest, StopBroadcastClosesEveryBarWhateverItsWParam) {
  FMonitor.SetDefaultAnswer(0);
  for (WPARAM code : {WPARAM{0xFFFF}, WPARAM{1}}) {
    SCOPED_TRACE(code);
    HWND first = ShowNew(100, 200);
    HWND second = ShowNew(600, 300);
    ASSERT_TRUE(WaitUntil([&] { return Bars(true).size() == 2; }, 5000));
    Cmd(CmdShow, second, SW_HIDE);  // a hidden bar closes too
    ASSERT_TRUE(PostMessageW(HWND_BROADCAST, FMonitor.Message(), code, 0));
    EXPECT_TRUE(NoBarWithin(3000));
    for (HWND w : {first, second}) {
      EXPECT_TRUE(IsWindow(w));
      EXPECT_EQ(Cmd(CmdSubclassed, w), 0);
      Cmd(CmdDestroy, w);
    }
  }
}

TEST_F(HookProcTest, FullyTransparentLayeredWindowLosesItsBarButColourKeyedKeepsIt) {
  FMonitor.SetDefaultAnswer(0);
  HWND window = ShowNew(100, 200, 400, 300, kindLayered);
  HWND bar = ShownBar();
  ASSERT_TRUE(Cmd(CmdLayered, window, layeredColourKey));
  Sleep(2500);  // more than two ticks of the bar's timer
  EXPECT_TRUE(IsWindowVisible(bar));
  ASSERT_TRUE(Cmd(CmdLayered, window, layeredAlphaZero));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(bar); }, 1800));
  // Moving an invisible window does not bring its bar back.
  Cmd(CmdPlace, window, PackRect(150, 250, 400, 300));
  EXPECT_FALSE(IsWindowVisible(bar));
  Cmd(CmdLayered, window, layeredOpaque);
  Cmd(CmdPlace, window, PackRect(160, 260, 400, 300));
  ExpectBarFollows(bar, window);
}

TEST_F(HookProcTest, MonitorThatStopsAnsweringHoldsTheTargetOnlyForTheTimeOut) {
  FMonitor.SetDefaultAnswer(0);
  HWND window = NewWindow();
  // The monitor takes the query and then stays held until the test lets it go.
  FMonitor.Hold(true);
  Cmd(CmdShow, window, SW_SHOWNORMAL);
  // The target's show came back while the monitor still held the query.
  EXPECT_TRUE(FMonitor.Holding());
  EXPECT_EQ(FMonitor.Count(QueryCode, window), 1u) << "the query was not sent";
  FMonitor.Hold(false);
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_TRUE(Bars(false).empty());  // unanswered: left alone
  // Once the monitor answers again, windows are asked about as before.
  HWND next = ShowNew(100, 200);
  EXPECT_EQ(FMonitor.Count(QueryCode, next), 1u);
  ShownBar();
}

TEST_F(HookProcTest, DllDetachAnswersWhetherTheLibraryIsStillInUse) {
  FMonitor.SetDefaultAnswer(0);
  EXPECT_EQ(Cmd(CmdDetach), 1);  // no records: nothing changes
  HWND window = ShowNew(100, 200);
  ShownBar();
  EXPECT_EQ(FMonitor.Count(QueryCode, window), 1u);

  EXPECT_EQ(Cmd(CmdDetach), 0);  // the window runs through the library
  EXPECT_TRUE(NoBarWithin(3000));
  HWND later = ShowNew(300, 300);  // disarmed: no more queries
  EXPECT_EQ(FMonitor.Count(QueryCode, later), 0u);
  EXPECT_TRUE(Bars(false).empty());
  // The bar put the window's procedure back: the records can go.
  EXPECT_TRUE(WaitUntil([&] { return Cmd(CmdDetach) == 1; }, 3000));
  EXPECT_EQ(Cmd(CmdSubclassed, window), 0);
  EXPECT_TRUE(IsWindowVisible(window));
}

TEST_F(HookProcTest, DllDetachWaitsForTheBarOfADestroyedWindow) {
  FMonitor.SetDefaultAnswer(0);
  HWND window = ShowNew(100, 200);
  HWND bar = ShownBar();
  Cmd(CmdDestroy, window);
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(bar); }, 3000));
  EXPECT_EQ(Cmd(CmdDetach), 1);
}

TEST_F(HookProcTest, SubclassAddedAfterOursStaysInPlaceWhenTheBarCloses) {
  FMonitor.SetDefaultAnswer(0);
  HWND window = ShowNew(100, 200);
  HWND bar = ShownBar();
  ASSERT_EQ(Cmd(CmdSubclassOver, window), 1);
  ASSERT_TRUE(ClickAt(Offset(bar, CloseButton), Offset(bar, CloseButton)));
  EXPECT_TRUE(NoBarWithin(3000));
  // Our procedure stays in the chain, passing everything on.
  Cmd(CmdPlace, window, PackRect(200, 300, 300, 200));
  Cmd(CmdShow, window, SW_HIDE);
  Cmd(CmdShow, window, SW_SHOWNORMAL);
  EXPECT_EQ(WindowRect(window).left, 200);
  // Shown again, it gets a new bar without a second subclass of ours.
  HWND again = ShownBar();
  EXPECT_NE(again, bar);
  Cmd(CmdPlace, window, PackRect(250, 320, 300, 200));
  ExpectBarFollows(again, window);
  ASSERT_TRUE(ClickAt(Offset(again, CloseButton), Offset(again, CloseButton)));
  EXPECT_TRUE(NoBarWithin(3000));
  EXPECT_EQ(Cmd(CmdDetach), 0);
  EXPECT_EQ(Cmd(CmdDestroy, window), 1);
  EXPECT_EQ(Cmd(CmdDetach), 1);
  EXPECT_TRUE(FTarget.Running());
}

TEST_F(HookProcTest, WindowMadeAChildLosesItsBar) {
  HWND frame = ShowFrame();
  HWND window = ShowNew(100, 200);
  HWND bar = ShownBar();
  ASSERT_EQ(Cmd(CmdMakeChild, window, reinterpret_cast<LPARAM>(frame)), 1);
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(bar); }, 3000));
  EXPECT_EQ(Cmd(CmdSubclassed, window), 0);
  EXPECT_TRUE(FTarget.Running());
}

TEST_F(HookProcTest, BarLooksAsDesigned) {
  FMonitor.SetDefaultAnswer(0);
  HWND window = ShowNew(200, 300);
  HWND bar = ShownBar();
  ExpectBarFollows(bar, window);
  // Hovering Intercept shows its hot cell and its tooltip.
  ASSERT_TRUE(XDoTool(L"mousemove " + std::to_wstring(Offset(bar, InterceptButton).x) + L" " +
                      std::to_wstring(Offset(bar, InterceptButton).y)));
  EXPECT_TRUE(WaitUntil([&] { return FindTopLevelWindow(L"tooltips_class32", FTarget.Pid(), true) != nullptr; },
                        5000));
  const RECT r = WindowRect(bar);
  const RECT region{r.left, r.top, r.left + 320, r.top + 70};  // with the tooltip below
  const auto pixels = ScreenShot(ExeDir() + L"hint-bar.png", region);
  ASSERT_EQ(pixels.size(), 320u * 70u);
  auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * 320 + x]; };
  EXPECT_EQ(at(160, 0), 0x08649Du);   // frame
  EXPECT_EQ(at(160, 39), 0x08649Du);
  EXPECT_EQ(at(319, 20), 0x08649Du);
  EXPECT_EQ(at(3, 3), 0x08649Du);     // the shield's ground
  EXPECT_EQ(at(233, 20), 0xFFFFFFu);  // between the label and the buttons
  EXPECT_EQ(at(237, 7), 0xFFFFFFu);   // Ignore, normal cell
  EXPECT_EQ(at(270, 7), 0xDCEBF5u);   // Intercept, hot cell
  EXPECT_EQ(at(303, 2), 0xFFFFFFu);   // Close, normal cell
  int ink = 0;  // the label's text
  for (int y = 10; y < 30; ++y)
    for (int x = 46; x < 231; ++x) ink += at(x, y) != 0xFFFFFFu;
  EXPECT_GT(ink, 100);
}

}  // namespace

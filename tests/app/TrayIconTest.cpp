// The tray icon component through a recording stand-in for the shell's
// notify-icon call, and once with the real call.

#include <gtest/gtest.h>

#include <vector>

#include "app/TrayIcon.h"
#include "tests/support/TestSupport.h"

namespace {

// One notify-icon call as the fake saw it: the message, the flags, the tip copied out of szTip,
// and whether an icon handle came along.
struct TShellCall {
  DWORD Message;
  UINT Flags;
  std::wstring Tip;
  bool HasIcon;
};

// Records every call; the first FailAdds adds fail.
struct TFakeShell {
  std::vector<TShellCall> Calls;
  int FailAdds = 0;
  // The returned call keeps a pointer to this shell, so the shell must outlive the icon; each test
  // declares the shell first, so it is destroyed last. A failed add answers false and records the
  // call like any other.
  TNotifyIconCall Call() {
    return [this](DWORD message, NOTIFYICONDATAW& data) {
      Calls.push_back({message, data.uFlags, data.szTip, data.hIcon != nullptr});
      if (message == NIM_ADD && FailAdds > 0) {
        --FailAdds;
        return false;
      }
      return true;
    };
  }
  size_t Count(DWORD message) const {
    size_t n = 0;
    for (const auto& c : Calls) n += c.Message == message;
    return n;
  }
};

// Sends, synchronously, what the shell would: the callback message with the mouse or balloon
// message in lParam.
void SendIconMessage(TVexaTrayIcon& icon, UINT mouseMessage) {
  SendMessageW(icon.Handle(), TVexaTrayIcon::CallbackMessage, 0, mouseMessage);
}

TEST(TrayIcon, HintIsCutAt127CharactersAndTheSameHintMakesNoShellCall) {
  TFakeShell shell;
  TVexaTrayIcon icon(L"Tidewell", shell.Call());
  icon.SetVisible(true);
  ASSERT_TRUE(icon.Visible());
  ASSERT_EQ(shell.Calls.size(), 1u);
  EXPECT_EQ(shell.Calls[0].Tip, L"Tidewell");
  EXPECT_TRUE(shell.Calls[0].Flags & NIF_TIP);
  EXPECT_TRUE(shell.Calls[0].HasIcon);  // no icon given: the program's own or the stock one

  // 100 a's and 100 b's make 200 characters; the shell's tip holds 127 plus the terminator, so 100
  // a's and 27 b's remain.
  const std::wstring longHint(100, L'a');
  icon.SetHint(longHint + std::wstring(100, L'b'));
  ASSERT_EQ(shell.Calls.size(), 2u);
  EXPECT_EQ(shell.Calls[1].Message, static_cast<DWORD>(NIM_MODIFY));
  EXPECT_EQ(shell.Calls[1].Tip, longHint + std::wstring(27, L'b'));

  // Neither the same long hint again nor the hint read back may reach the shell.
  icon.SetHint(longHint + std::wstring(100, L'b'));
  icon.SetHint(icon.Hint());
  EXPECT_EQ(shell.Calls.size(), 2u);

  // An empty hint still modifies the icon, but without the tip flag.
  icon.SetHint(L"");
  ASSERT_EQ(shell.Calls.size(), 3u);
  EXPECT_FALSE(shell.Calls[2].Flags & NIF_TIP);
}

TEST(TrayIcon, TaskbarCreatedReaddsOnlyAVisibleIcon) {
  const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  TFakeShell shell;
  TVexaTrayIcon icon(L"Tidewell", shell.Call());
  // A hidden icon ignores the broadcast: there is nothing to add back.
  SendMessageW(icon.Handle(), taskbarCreated, 0, 0);
  EXPECT_TRUE(shell.Calls.empty());

  icon.SetVisible(true);
  shell.Calls.clear();
  // A visible icon is deleted and then added again, in that order, and stays visible.
  SendMessageW(icon.Handle(), taskbarCreated, 0, 0);
  ASSERT_EQ(shell.Calls.size(), 2u);
  EXPECT_EQ(shell.Calls[0].Message, static_cast<DWORD>(NIM_DELETE));
  EXPECT_EQ(shell.Calls[1].Message, static_cast<DWORD>(NIM_ADD));
  EXPECT_TRUE(icon.Visible());
  // It is a hidden top-level window, so the broadcast from Explorer reaches it.
  EXPECT_EQ(GetAncestor(icon.Handle(), GA_PARENT), GetDesktopWindow());
  EXPECT_FALSE(IsWindowVisible(icon.Handle()));
}

TEST(TrayIcon, LeftDoubleClickGivesOneClickThenDblClick) {
  TFakeShell shell;
  TVexaTrayIcon icon(L"Tidewell", shell.Call());
  std::vector<std::string> events;
  icon.OnMouseDown = [&](TVexaTrayIcon&, TMouseButton b, TShiftState s, int, int) {
    events.push_back(b == TMouseButton::mbLeft && (s & ssLeft) ? "down" : "down?");
  };
  icon.OnMouseUp = [&](TVexaTrayIcon&, TMouseButton b, TShiftState, int, int) {
    events.push_back(b == TMouseButton::mbLeft ? "up" : "up?");
  };
  icon.OnClick = [&](TVexaTrayIcon&) { events.push_back("click"); };
  icon.OnDblClick = [&](TVexaTrayIcon&) { events.push_back("dblclick"); };
  // What the shell sends for a double-click.
  for (UINT m : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}) SendIconMessage(icon, m);
  // The click comes right after the first down, before its up; the second press arrives as
  // WM_LBUTTONDBLCLK, so it fires the double-click and no second click.
  EXPECT_EQ(events, (std::vector<std::string>{"down", "click", "up", "dblclick", "up"}));

  events.clear();
  for (UINT m : {WM_RBUTTONDOWN, WM_RBUTTONUP}) SendIconMessage(icon, m);
  // Right-button messages reach the same handlers, marked with '?' because the button is not the
  // left one (and, on the down, ssLeft is missing).
  EXPECT_EQ(events, (std::vector<std::string>{"down?", "up?"}));
}

TEST(TrayIcon, FailedAddLeavesItHiddenAndTheRetryTriesUntilItIsVisible) {
  TFakeShell shell;
  // Two adds fail: the one from SetVisible and the first retry.
  shell.FailAdds = 2;
  TVexaTrayIcon icon(L"Tidewell", shell.Call());
  icon.SetVisible(true);
  EXPECT_FALSE(icon.Visible());
  EXPECT_EQ(shell.Count(NIM_ADD), 1u);

  int tries = 0;
  // The callback counts retries: two, the failing one and the one whose add succeeds, which makes
  // three adds in all.
  icon.ShowWithRetry(50, [&] { ++tries; });
  ASSERT_TRUE(PumpUntil([&] { return icon.Visible(); }, 10000));
  EXPECT_EQ(shell.Count(NIM_ADD), 3u);
  EXPECT_EQ(tries, 2);
  // Once visible the retry stops.
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(shell.Count(NIM_ADD), 3u);
  EXPECT_EQ(tries, 2);
}

TEST(TrayIcon, BalloonIsCutAndItsInfoFlagClearedWhenItHides) {
  TFakeShell shell;
  NOTIFYICONDATAW last{};
  TNotifyIconCall record = shell.Call();
  // Wraps the fake so the whole data of the last call can be checked, not just the fields the fake
  // records.
  TVexaTrayIcon balloon(L"Tidewell", [&](DWORD m, NOTIFYICONDATAW& d) {
    last = d;
    return record(m, d);
  });
  balloon.SetVisible(true);
  balloon.SetBalloonTitle(std::wstring(80, L't'));
  balloon.SetBalloonHint(std::wstring(300, L'h'));
  balloon.SetBalloonFlags(bfWarning);
  balloon.ShowBalloonHint();
  // Title 80 and text 300 are cut to fit the shell's buffers: 63 and 255 characters plus their
  // terminators.
  EXPECT_EQ(std::wstring(last.szInfoTitle), std::wstring(63, L't'));
  EXPECT_EQ(std::wstring(last.szInfo), std::wstring(255, L'h'));
  EXPECT_TRUE(last.uFlags & NIF_INFO);
  EXPECT_EQ(last.dwInfoFlags, static_cast<DWORD>(bfWarning));

  int clicks = 0;
  balloon.OnBalloonClick = [&](TVexaTrayIcon&) { ++clicks; };
  SendIconMessage(balloon, WM_USER + 5);  // NIN_BALLOONUSERCLICK
  EXPECT_EQ(clicks, 1);
  SendIconMessage(balloon, WM_USER + 4);  // NIN_BALLOONTIMEOUT
  // After the timeout a refresh must not show the balloon again, so NIF_INFO is off.
  balloon.Refresh();
  EXPECT_FALSE(last.uFlags & NIF_INFO);
}

// Checks only that the real shell takes the add, modify and delete, not how the tray looks.
TEST(TrayIcon, RealShellTakesAndRemovesTheIcon) {
  TVexaTrayIcon icon(L"Tidewell test");
  icon.SetVisible(true);
  EXPECT_TRUE(icon.Visible());
  icon.SetHint(L"Tidewell test hint");
  icon.SetVisible(false);
  EXPECT_FALSE(icon.Visible());
}

}  // namespace

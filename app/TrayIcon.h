#pragma once
// The program's notification-area icon: one icon, its tooltip and balloon, an
// optional animation over an image list, and mouse events in the style of a
// control. A hidden utility window receives the icon's messages; the icon
// comes back when Explorer restarts and goes when the session ends.

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdint>
#include <functional>
#include <string>

#include "base/Handles.h"
#include "base/Window.h"
#include "wrenui/WrenControl.h"

enum TBalloonFlags : uint8_t { bfNone, bfInfo, bfWarning, bfError };
enum class TMouseButton { mbLeft, mbRight, mbMiddle };
// The shift flags (ssShift, ssLeft...) are the controls' own.
using TShiftState = TWrenShiftState;

// The shell's notify-icon call: NIM_ADD, NIM_MODIFY or NIM_DELETE with the
// icon's record; true when the shell accepted it.
using TNotifyIconCall = std::function<bool(DWORD message, NOTIFYICONDATAW& data)>;
// The real call. It never waits: while the taskbar is not up yet (a start at
// logon) the add fails and ShowWithRetry's timer tries again.
bool ShellNotifyIcon(DWORD message, NOTIFYICONDATAW& data);

class TVexaTrayIcon : private TWindowBase {
public:
  // The icon's message that carries the mouse messages in lParam.
  static constexpr UINT CallbackMessage = WM_USER + 1;

  // title: the first tooltip (the application's title).
  explicit TVexaTrayIcon(const std::wstring& title, TNotifyIconCall shell = ShellNotifyIcon);
  ~TVexaTrayIcon() override;

  // The utility window that receives the icon's messages.
  using TWindowBase::Handle;

  bool Visible() const { return FVisible; }
  // Adds or removes the icon; Visible() follows only when the shell agreed.
  void SetVisible(bool value);
  // Tries to add the icon every intervalMs, the first time after one interval,
  // until the shell takes it; onTry runs after every try.
  void ShowWithRetry(UINT intervalMs, std::function<void()> onTry = {});

  const std::wstring& Hint() const { return FHint; }
  // The shell shows at most 127 characters.
  void SetHint(const std::wstring& value);

  void SetBalloonHint(const std::wstring& value);
  void SetBalloonTitle(const std::wstring& value);
  void SetBalloonTimeout(UINT ms);
  void SetBalloonFlags(TBalloonFlags value) { FBalloonFlags = value; }
  void ShowBalloonHint();

  // The owner's icon (copied); without one the program file's own small icon shows.
  void SetIcon(HICON icon);
  // Animation frames; the list stays the caller's and must outlive its use here
  // (SetIcons(nullptr) before freeing it).
  void SetIcons(HIMAGELIST icons) { FIconList = icons; }
  int IconIndex() const { return FIconIndex; }
  void SetIconIndex(int index);
  bool Animate() const { return FAnimate; }
  void SetAnimate(bool value);
  void SetAnimateInterval(UINT ms);

  // Pushes the current icon to the shell.
  void Refresh();
  void SetDefaultIcon();

  std::function<void(TVexaTrayIcon&)> OnClick, OnDblClick, OnBalloonClick, OnAnimate;
  std::function<void(TVexaTrayIcon&, TMouseButton, TShiftState, int x, int y)> OnMouseDown, OnMouseUp;
  std::function<void(TVexaTrayIcon&, TShiftState, int x, int y)> OnMouseMove;

protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept override;

private:
  bool CallShell(DWORD message);
  void IconMessage(UINT mouseMessage);
  void AnimationStep();
  void SetAnimationTimer(bool on);
  void RetryTick();

  bool FAnimate = false;
  std::wstring FBalloonHint;
  std::wstring FBalloonTitle;
  TBalloonFlags FBalloonFlags = bfNone;
  bool FIsClicked = false;
  TUniqueIcon FCurrentIcon;
  NOTIFYICONDATAW FData{};
  TUniqueIcon FIcon;
  HIMAGELIST FIconList = nullptr;
  UINT FAnimateInterval = 1000;
  std::wstring FHint;
  int FIconIndex = 0;
  bool FVisible = false;

  TNotifyIconCall FShell;
  UINT FTaskbarCreated = 0;
  UINT FRetryInterval = 0;  // 0: no retry wanted; kept to retry after an Explorer restart
  std::function<void()> FOnRetry;
};

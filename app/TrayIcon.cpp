#include "app/TrayIcon.h"

#include <algorithm>

#include "base/DebugLog.h"
#include "base/FileUtils.h"

namespace {

namespace NonLocalizable {
constexpr wchar_t WindowClass[] = L"TVexaTrayIconWindow";
constexpr wchar_t TaskbarCreated[] = L"TaskbarCreated";
}  // namespace NonLocalizable

constexpr UINT_PTR AnimationTimer = 1;
constexpr UINT_PTR RetryTimer = 2;
constexpr UINT BalloonHide = WM_USER + 3;         // NIN_BALLOONHIDE
constexpr UINT BalloonTimeout = WM_USER + 4;      // NIN_BALLOONTIMEOUT
constexpr UINT BalloonUserClick = WM_USER + 5;    // NIN_BALLOONUSERCLICK

#if !defined(_WIN64)
static_assert(sizeof(NOTIFYICONDATAW) == 956, "the shell expects the record in its full size");
#endif

// Copies at most maxChars characters and a terminator, never ending inside a surrogate pair.
template <size_t N>
void CopyCut(wchar_t (&target)[N], const std::wstring& text, size_t maxChars) {
  size_t n = std::min({text.size(), maxChars, N - 1});
  if (n > 0 && n < text.size() && IS_HIGH_SURROGATE(text[n - 1])) --n;
  std::copy_n(text.data(), n, target);
  target[n] = L'\0';
}

TShiftState KeyboardShift() {
  TShiftState s = 0;
  if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
  return s;
}

}  // namespace

bool ShellNotifyIcon(DWORD message, NOTIFYICONDATAW& data) {
  return Shell_NotifyIconW(message, &data) != FALSE;
}

TVexaTrayIcon::TVexaTrayIcon(const std::wstring& title, TNotifyIconCall shell) : FShell(std::move(shell)) {
  FTaskbarCreated = RegisterWindowMessageW(NonLocalizable::TaskbarCreated);
  CreateWnd(NonLocalizable::WindowClass, L"", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 0, 0, nullptr);
  FData.cbSize = sizeof(FData);
  FData.hWnd = Handle();
  FData.uID = static_cast<UINT>(reinterpret_cast<UINT_PTR>(Handle()));
  FData.uFlags = NIF_MESSAGE | NIF_ICON;
  FData.uCallbackMessage = CallbackMessage;
  FData.uTimeout = 3000;
  FHint = title;
  CopyCut(FData.szTip, FHint, 127);
  if (!FHint.empty()) FData.uFlags |= NIF_TIP;
  Refresh();
}

TVexaTrayIcon::~TVexaTrayIcon() {
  if (FVisible) CallShell(NIM_DELETE);
}

bool TVexaTrayIcon::CallShell(DWORD message) {
  if (!FShell) return false;
  try {
    return FShell(message, FData);
  } catch (...) {
    return false;
  }
}

void TVexaTrayIcon::SetVisible(bool value) {
  if (value == FVisible) return;
  if (!FAnimate || !FCurrentIcon) SetDefaultIcon();
  if (CallShell(value ? NIM_ADD : NIM_DELETE)) FVisible = value;
  if (FAnimate) SetAnimationTimer(value);
  if (!value) KillTimer(Handle(), RetryTimer);
}

void TVexaTrayIcon::ShowWithRetry(UINT intervalMs, std::function<void()> onTry) {
  FOnRetry = std::move(onTry);
  FRetryInterval = std::max<UINT>(intervalMs, USER_TIMER_MINIMUM);
  SetTimer(Handle(), RetryTimer, FRetryInterval, nullptr);
}

void TVexaTrayIcon::RetryTick() {
  SetVisible(true);
  if (FVisible) KillTimer(Handle(), RetryTimer);
  if (FOnRetry) FOnRetry();
}

void TVexaTrayIcon::SetHint(const std::wstring& value) {
  if (value == FHint) return;
  FHint = value;
  CopyCut(FData.szTip, FHint, 127);
  if (FHint.empty())
    FData.uFlags &= ~NIF_TIP;
  else
    FData.uFlags |= NIF_TIP;
  Refresh();
}

void TVexaTrayIcon::SetBalloonHint(const std::wstring& value) {
  if (value == FBalloonHint) return;
  FBalloonHint = value;
  CopyCut(FData.szInfo, FBalloonHint, 255);
  CallShell(NIM_MODIFY);
}

void TVexaTrayIcon::SetBalloonTitle(const std::wstring& value) {
  if (value == FBalloonTitle) return;
  FBalloonTitle = value;
  CopyCut(FData.szInfoTitle, FBalloonTitle, 63);
  CallShell(NIM_MODIFY);
}

void TVexaTrayIcon::SetBalloonTimeout(UINT ms) { FData.uTimeout = ms; }

void TVexaTrayIcon::ShowBalloonHint() {
  FData.uFlags |= NIF_INFO;
  FData.dwInfoFlags = FBalloonFlags;
  CallShell(NIM_MODIFY);
}

void TVexaTrayIcon::SetIcon(HICON icon) {
  FIcon.Set(icon ? CopyIcon(icon) : nullptr);
  SetDefaultIcon();
}

void TVexaTrayIcon::SetDefaultIcon() {
  if (FIcon) {
    FCurrentIcon.Set(CopyIcon(FIcon.Get()));
  } else {
    HICON large = nullptr, small = nullptr;
    ExtractIconExW(ProgramFileName().c_str(), 0, &large, &small, 1);
    TUniqueIcon discard(large);
    // The stock application icon is shared: keep a copy of our own.
    FCurrentIcon.Set(small ? small : CopyIcon(LoadIconW(nullptr, IDI_APPLICATION)));
  }
  Refresh();
}

void TVexaTrayIcon::Refresh() {
  FData.hIcon = FCurrentIcon.Get();
  if (FVisible) CallShell(NIM_MODIFY);
}

void TVexaTrayIcon::SetIconIndex(int index) {
  FIconIndex = index;
  if (FIconList && index >= 0 && index < ImageList_GetImageCount(FIconList))
    FCurrentIcon.Set(ImageList_GetIcon(FIconList, index, ILD_NORMAL));
  Refresh();
}

void TVexaTrayIcon::SetAnimate(bool value) {
  if (value == FAnimate) return;
  FAnimate = value;
  if (!value && FCurrentIcon) FIcon.Set(CopyIcon(FCurrentIcon.Get()));
  SetAnimationTimer(value && FVisible);
}

void TVexaTrayIcon::SetAnimateInterval(UINT ms) {
  FAnimateInterval = ms;
  if (FAnimate && FVisible) SetAnimationTimer(true);
}

void TVexaTrayIcon::SetAnimationTimer(bool on) {
  if (on)
    SetTimer(Handle(), AnimationTimer, std::max<UINT>(FAnimateInterval, USER_TIMER_MINIMUM), nullptr);
  else
    KillTimer(Handle(), AnimationTimer);
}

void TVexaTrayIcon::AnimationStep() {
  if (OnAnimate) OnAnimate(*this);
  const int count = FIconList ? ImageList_GetImageCount(FIconList) : 0;
  SetIconIndex(FIconIndex + 1 < count ? FIconIndex + 1 : 0);
}

void TVexaTrayIcon::IconMessage(UINT mouseMessage) {
  POINT pt{};
  GetCursorPos(&pt);
  const TShiftState shift = KeyboardShift();
  auto down = [&](TMouseButton b, TShiftState flag) {
    if (OnMouseDown) OnMouseDown(*this, b, shift | flag, pt.x, pt.y);
  };
  auto up = [&](TMouseButton b, TShiftState flag) {
    if (OnMouseUp) OnMouseUp(*this, b, shift | flag, pt.x, pt.y);
  };
  switch (mouseMessage) {
    case WM_MOUSEMOVE:
      if (OnMouseMove) OnMouseMove(*this, shift, pt.x, pt.y);
      break;
    case WM_LBUTTONDOWN:
      down(TMouseButton::mbLeft, ssLeft);
      FIsClicked = true;
      break;
    case WM_LBUTTONUP:
      if (FIsClicked) {
        FIsClicked = false;
        if (OnClick) OnClick(*this);
      }
      up(TMouseButton::mbLeft, ssLeft);
      break;
    case WM_RBUTTONDOWN:
      down(TMouseButton::mbRight, ssRight);
      break;
    case WM_RBUTTONUP:
      up(TMouseButton::mbRight, ssRight);
      break;
    case WM_MBUTTONDOWN:
      down(TMouseButton::mbMiddle, ssMiddle);
      break;
    case WM_MBUTTONUP:
      up(TMouseButton::mbMiddle, ssMiddle);
      break;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
      if (OnDblClick) OnDblClick(*this);
      break;
    case BalloonHide:
    case BalloonTimeout:
      FData.uFlags &= ~NIF_INFO;
      break;
    case BalloonUserClick:
      if (OnBalloonClick) OnBalloonClick(*this);
      break;
  }
}

LRESULT TVexaTrayIcon::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  try {
    if (msg == CallbackMessage) {
      IconMessage(LOWORD(lParam));
      return 0;
    }
    if (msg == FTaskbarCreated && FTaskbarCreated != 0) {
      // Explorer restarted and forgot every icon.
      if (FVisible) {
        CallShell(NIM_DELETE);
        if (!CallShell(NIM_ADD)) {
          // Not lost for good: keep trying as at start.
          FVisible = false;
          if (FRetryInterval) SetTimer(Handle(), RetryTimer, FRetryInterval, nullptr);
        }
      }
      return 0;
    }
    switch (msg) {
      case WM_QUERYENDSESSION:
        return 1;
      case WM_ENDSESSION:
        if (wParam && FVisible && CallShell(NIM_DELETE)) FVisible = false;
        return 0;
      case WM_TIMER:
        if (wParam == AnimationTimer) AnimationStep();
        if (wParam == RetryTimer) RetryTick();
        return 0;
    }
  } catch (...) {
    DebugLog(L"Tray icon: an event handler failed");
    return 0;
  }
  return TWindowBase::WndProc(msg, wParam, lParam);
}

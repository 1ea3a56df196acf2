/*
 * A full-screen picker that freezes a copy of the primary screen and lets the user choose either
 * the top-level window under the cursor or a dragged rectangle. On showing, the screen is copied
 * into a static bitmap shared by all pickers and into FWork, which every paint blits; Highlight
 * redraws FWork from the frozen copy with a cyan frame and a light veil. In window mode a 100 ms
 * timer tracks the window under the cursor and a left-button release picks its rectangle; in
 * region mode the drag is drawn live and the release picks the area. Pick copies the chosen pixels
 * into NewPng and ends the modal run with OK; Escape or the right button cancels.
 */
#include "app/CatchForm.h"


#include <algorithm>
#include <memory>
#include <system_error>

#include "base/Handles.h"
#include "wrenui/WrenPngFile.h"

namespace {

constexpr UINT_PTR WindowModeTimer = 1, RegionModeTimer = 2;
constexpr uint32_t LineColor = 0xFF00F8F8;  // RGB 0, 248, 248
// The veil over the highlighted area: black at alpha 26.
constexpr uint32_t Veil = 26u << 24;

// One frozen copy for the whole process: FormShow makes it and a picker's destructor frees it, so
// a second picker would share it and lose it when either one is destroyed.
std::unique_ptr<TWrenBitmap32>& Frozen() {
  static std::unique_ptr<TWrenBitmap32> frozen;
  return frozen;
}

SIZE PrimarySize() { return SIZE{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

void CopyPixels(const TWrenBitmap32& from, TWrenBitmap32& to) {
  // Resizes the target only when sizes differ; the copy treats the pixels as width x height values
  // in one run.
  if (to.Width() != from.Width() || to.Height() != from.Height()) to.SetSize(from.Width(), from.Height());
  if (!from.Empty() && !to.Empty())
    std::copy(from.Bits(), from.Bits() + static_cast<size_t>(from.Width()) * from.Height(), to.Bits());
}

struct TWindowSearch {
  POINT Point;
  DWORD Self;
  HWND Found = nullptr;
  DWORD Error = 0;
};

// Top-level windows come top of the Z order first: the first visible one
// under the point that is not ours.
BOOL CALLBACK FindWindowAt(HWND wnd, LPARAM param) {
  // EnumWindows goes on while this returns TRUE; FALSE stops it on a match or on a failed
  // GetWindowRect, whose code is kept in Error.
  auto& s = *reinterpret_cast<TWindowSearch*>(param);
  RECT r;
  if (!GetWindowRect(wnd, &r)) {
    s.Error = GetLastError();
    return FALSE;
  }
  if (!PtInRect(&r, s.Point)) return TRUE;
  if (!(GetWindowLongW(wnd, GWL_STYLE) & WS_VISIBLE)) return TRUE;
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  // Windows of this process, the picker itself included, are skipped.
  if (pid == s.Self) return TRUE;
  s.Found = wnd;
  return FALSE;
}

}  // namespace

const TWrenBitmap32& TFrmCatch::FrozenScreen() {
  static const TWrenBitmap32 none;
  return Frozen() ? *Frozen() : none;
}

TFrmCatch::TFrmCatch(HWND owner) : TWrenForm(nullptr) {
  Name = L"FrmCatch";
  ClassName = L"TFrmCatch";
  OwnerWindow = owner;
  FScaleOnLoad = false;  // it covers the screen in its own pixels
  const SIZE screen = PrimarySize();
  SetBounds(0, 0, screen.cx, screen.cy);
  SetPresenter(this);
  OnShow = [this](TWrenComponent*) { FormShow(); };
  OnKeyDown = [this](WORD key, TWrenShiftState) {
    if (key != VK_ESCAPE) return false;
    Finish(mrCancel);
    return true;
  };
}

TFrmCatch::~TFrmCatch() {
  // The timers exist only while the form has a window handle.
  if (Handle()) {
    KillTimer(Handle(), WindowModeTimer);
    KillTimer(Handle(), RegionModeTimer);
  }
  Frozen().reset();
}

void TFrmCatch::FormShow() {
  const SIZE screen = PrimarySize();
  auto& frozen = Frozen();
  if (!frozen) frozen = std::make_unique<TWrenBitmap32>();
  // Sized to the primary screen at each showing; when the bitmap stays empty the capture is
  // skipped.
  frozen->SetSize(screen.cx, screen.cy);
  if (!frozen->Empty()) {
    HDC desktop = GetDC(nullptr);
    BitBlt(frozen->DC(), 0, 0, screen.cx, screen.cy, desktop, 0, 0, SRCCOPY);
    ReleaseDC(nullptr, desktop);
    // GdiFlush makes the BitBlt finish before the pixels are read through Bits.
    GdiFlush();
    // The screen copy leaves alpha at 0: the picture is opaque.
    uint32_t* p = frozen->Bits();
    for (size_t i = 0, n = static_cast<size_t>(screen.cx) * screen.cy; i < n; ++i) p[i] |= 0xFF000000u;
  }
  CopyPixels(*frozen, FWork);
  fCurWin = nullptr;
  FDragging = false;
  // Window mode polls the cursor every 100 ms; region mode's 10 ms timer fires once to redraw the
  // clean screen and is then killed.
  SetTimer(Handle(), captWind ? WindowModeTimer : RegionModeTimer, captWind ? 100 : 10, nullptr);
  ::InvalidateRect(Handle(), nullptr, FALSE);
}

// Presenting is left to WM_PAINT, which blits FWork; the presenter hook set in the constructor
// does nothing.
void TFrmCatch::Present(const RECT&) {}

void TFrmCatch::ShowClean() {
  if (Frozen()) CopyPixels(*Frozen(), FWork);
  ::InvalidateRect(Handle(), nullptr, FALSE);
}

// Restarts from the frozen copy each time, so an earlier frame vanishes; points off the bitmap are
// skipped by put, and x2, y2 is kept as FEnd.
void TFrmCatch::Highlight(int x1, int y1, int x2, int y2) {
  if (!Frozen() || FWork.Empty()) return;
  CopyPixels(*Frozen(), FWork);
  const int w = FWork.Width(), h = FWork.Height();
  auto put = [&](int x, int y) {
    if (x >= 0 && y >= 0 && x < w && y < h) FWork.Row(y)[x] = LineColor;
  };
  for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) {
    put(x, y1);
    put(x, y2);
  }
  for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) {
    put(x1, y);
    put(x2, y);
  }
  FEnd = POINT{x2, y2};
  const int left = std::min(x1, x2), top = std::min(y1, y2);
  // The veil covers only the inside of the frame: for corners (10,20) and (50,60) it spans 11..49
  // by 21..59, as a RECT is exclusive at right and bottom, leaving the frame lines unveiled.
  const RECT inside{left + 1, top + 1, left + std::abs(x2 - x1), top + std::abs(y2 - y1)};
  WrenFillBlend(FWork, inside, RECT{0, 0, w, h}, Veil);
  ::InvalidateRect(Handle(), nullptr, FALSE);
}

HWND TFrmCatch::WindowAt(POINT p) const {
  TWindowSearch search{p, GetCurrentProcessId()};
  EnumWindows(FindWindowAt, reinterpret_cast<LPARAM>(&search));
  // A failed GetWindowRect during the walk reaches the caller as a system_error.
  if (search.Error) throw std::system_error(static_cast<int>(search.Error), std::system_category());
  return search.Found;
}

void TFrmCatch::WindowTimer() {
  POINT p;
  if (!GetCursorPos(&p)) return;
  const HWND wnd = WindowAt(p);
  // No window, or the same one as last time, needs no redraw.
  if (!wnd || wnd == fCurWin) return;
  fCurWin = wnd;
  RECT r;
  if (!GetWindowRect(wnd, &r)) throw std::system_error(static_cast<int>(GetLastError()), std::system_category());
  // Window rectangles are exclusive at right and bottom, hence the - 1 for the frame's last
  // pixels.
  Highlight(r.left, r.top, r.right - 1, r.bottom - 1);
}

void TFrmCatch::Pick(const RECT& area) {
  if (!Frozen()) return;
  const RECT screen{0, 0, Frozen()->Width(), Frozen()->Height()};
  RECT r{};
  // The area is clipped to the frozen screen; an area outside it or with no width or height picks
  // nothing and the picker stays open.
  IntersectRect(&r, &area, &screen);
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  FPicked = r;
  NewPng.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    std::copy(Frozen()->Row(r.top + y) + r.left, Frozen()->Row(r.top + y) + r.right, NewPng.Row(y));
  Finish(mrOk);
}

void TFrmCatch::Finish(int result) {
  KillTimer(Handle(), WindowModeTimer);
  KillTimer(Handle(), RegionModeTimer);
  SetModalResult(result);
}

bool TFrmCatch::FormMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // The cast through short keeps positions left of or above the client origin negative.
  const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  result = 0;
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(Handle(), &ps);
      if (!FWork.Empty())
        BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
               ps.rcPaint.bottom - ps.rcPaint.top, FWork.DC(), ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
      EndPaint(Handle(), &ps);
      return true;
    }
    // Claiming the erase keeps the background from being cleared before the blit.
    case WM_ERASEBKGND:
      result = 1;
      return true;
    case WM_SETCURSOR:
      SetCursor(LoadCursorW(nullptr, IDC_CROSS));
      result = TRUE;
      return true;
    case WM_TIMER:
      if (wParam == WindowModeTimer) {
        WindowTimer();
      } else if (wParam == RegionModeTimer) {
        KillTimer(Handle(), RegionModeTimer);
        ShowClean();
      } else {
        return false;
      }
      return true;
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
      FStart = FEnd = p;
      // Both left and middle buttons set the start point and capture the mouse, but only the left
      // one starts a drag.
      FDragging = msg == WM_LBUTTONDOWN;
      SetCapture(Handle());
      return true;
    case WM_RBUTTONDOWN:
      return true;
    case WM_MOUSEMOVE:
      // Only region mode draws the band, and only while the left button is held after a left
      // press.
      if (!captWind && (wParam & MK_LBUTTON) && FDragging) Highlight(FStart.x, FStart.y, p.x, p.y);
      return true;
    case WM_RBUTTONUP:
      Finish(mrCancel);
      return true;
    case WM_MBUTTONUP:
      if (GetCapture() == Handle()) ReleaseCapture();
      return true;
    case WM_LBUTTONUP: {
      if (GetCapture() == Handle()) ReleaseCapture();
      FDragging = false;
      // In window mode the release picks the last highlighted window's current rectangle; with no
      // tracked window nothing happens.
      if (captWind) {
        RECT r;
        if (fCurWin && GetWindowRect(fCurWin, &r)) Pick(r);
        return true;
      }
      // The clean screen is restored before picking, so after an empty area the veil is gone and a
      // new drag can start.
      ShowClean();
      const RECT area{std::min(FStart.x, p.x), std::min(FStart.y, p.y), std::max(FStart.x, p.x),
                      std::max(FStart.y, p.y)};
      Pick(area);  // an area without width or height picks nothing: picking goes on
      return true;
    }
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) {
        Finish(mrCancel);
        return true;
      }
      return false;
  }
  return false;
}

// Hides each visible window in hide, lets messages run for about 100 ms, runs the picker modally
// and shows the hidden windows again without activating them.
int RunPicker(TFrmCatch& picker, const std::vector<HWND>& hide) {
  std::vector<HWND> hidden;
  for (HWND w : hide)
    if (w && IsWindowVisible(w)) {
      ShowWindow(w, SW_HIDE);
      hidden.push_back(w);
    }
  // Pumping messages for 100 ms lets the hidden windows leave the screen before the picker's
  // showing copies it.
  const ULONGLONG until = GetTickCount64() + 100;
  while (GetTickCount64() < until) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  int result = mrCancel;
  // An exception from the modal run counts as a cancel, and the hidden windows are still shown
  // again.
  try {
    result = picker.ShowModal();
  } catch (...) {
  }
  picker.Hide();
  for (HWND w : hidden) ShowWindow(w, SW_SHOWNA);
  return result;
}


// Saves NewPng under a unique temporary name with .png added; empty on any failure.
std::wstring SavePickToTempPng(const TFrmCatch& picker) {
  wchar_t temp[MAX_PATH + 1] = L"", file[MAX_PATH + 1] = L"";
  GetTempPathW(MAX_PATH, temp);
  // The system makes the name unique by creating the file (without ".png"), and leaves it.
  if (!GetTempFileNameW(temp, L"vexa", 0, file)) return {};
  // The PNG is a second file beside the one the system created, named after it.
  const std::wstring png = std::wstring(file) + L".png";
  return SavePngFile(picker.NewPng, png) ? png : std::wstring();
}

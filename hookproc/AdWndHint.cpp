#include "hookproc/AdWndHint.h"

#include <commctrl.h>
#include <shlwapi.h>

#include <algorithm>
#include <new>
// The GDI+ headers expect min and max, which NOMINMAX keeps out of windows.h.
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

#include "hookproc/HookLog.h"

namespace {

// Once a second the bar checks that its window has not come over it and
// that the window was not made fully transparent.
constexpr UINT_PTR WatchTimer = 1;
constexpr UINT WatchPeriodMs = 1000;
// A pop-up that never takes the focus from the window it belongs to.
constexpr DWORD BarStyle = WS_POPUPWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr DWORD BarExStyle =
    WS_EX_NOACTIVATE | WS_EX_NOINHERITLAYOUT | WS_EX_TOOLWINDOW | WS_EX_NOPARENTNOTIFY | WS_EX_LAYERED;

constexpr Gdiplus::ARGB Blue = 0xFF08649D;
constexpr Gdiplus::ARGB White = 0xFFFFFFFF;
constexpr Gdiplus::ARGB TextColour = 0xFF333333;
constexpr float TextPixels = 12.0f;
constexpr wchar_t Label[] = L"Help you intercept the window?";

// PNG resources 111-114, in that order.
enum TImage { imgShield, imgClose, imgEye, imgEyeStruck, ImageCount };
constexpr int FirstImageId = 111;

struct TBarPart {
  const wchar_t* Name;  // the button's name in its "click" notification; none for the shield
  RECT Bounds;
  int Image;
  int Cell;  // width of one state cell (normal, hot, pressed); 0: one plain picture
  const wchar_t* Tooltip;
};

// The layout: a 1 px blue frame inset by 1 on every side, then in a row 5 px
// apart, centred in the 38 px inside the frame: the 40 x 40 shield on blue,
// the label taking what is left, the two 28 x 28 buttons and a 17 px column
// with the close button at its top.
constexpr RECT LabelRect{46, 1, 231, 39};
constexpr TBarPart BarParts[] = {
    {nullptr, {1, 0, 41, 40}, imgShield, 0, L"Tidewell"},
    {L"btnCancel", {236, 6, 264, 34}, imgEye, 28, L"Ignore"},
    {L"btnOk", {269, 6, 297, 34}, imgEyeStruck, 28, L"Intercept"},
    {L"btnClose", {302, 1, 319, 18}, imgClose, 17, L"Close"},
};
constexpr int PartCount = static_cast<int>(std::size(BarParts));

// The screen's device context, a memory one and a bitmap, each released with its owner.
class TScreenDC {
public:
  TScreenDC() noexcept : FDC(GetDC(nullptr)) {}
  ~TScreenDC() {
    if (FDC) ReleaseDC(nullptr, FDC);
  }
  TScreenDC(const TScreenDC&) = delete;
  TScreenDC& operator=(const TScreenDC&) = delete;
  HDC Get() const noexcept { return FDC; }

private:
  HDC FDC;
};

class TMemoryDC {
public:
  explicit TMemoryDC(HDC like) noexcept : FDC(like ? CreateCompatibleDC(like) : nullptr) {}
  ~TMemoryDC() {
    if (FDC) DeleteDC(FDC);
  }
  TMemoryDC(const TMemoryDC&) = delete;
  TMemoryDC& operator=(const TMemoryDC&) = delete;
  HDC Get() const noexcept { return FDC; }

private:
  HDC FDC;
};

class TBitmap {
public:
  explicit TBitmap(HBITMAP bitmap) noexcept : FBitmap(bitmap) {}
  ~TBitmap() {
    if (FBitmap) DeleteObject(FBitmap);
  }
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;
  HBITMAP Get() const noexcept { return FBitmap; }

private:
  HBITMAP FBitmap;
};

// A 32-bit top-down section of the bar's size; null when it cannot be made.
HBITMAP CreateBarBitmap(HDC dc, void** bits) noexcept {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = HintBarWidth;
  info.bmiHeader.biHeight = -HintBarHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  *bits = nullptr;
  HBITMAP dib = dc ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, bits, nullptr, 0) : nullptr;
  if (dib && !*bits) {
    DeleteObject(dib);
    dib = nullptr;
  }
  return dib;
}

// GDI+ is started once per process on first use (never from the loader's
// lock) and left running: the host program may use it too.
bool GdiplusReady() noexcept {
  static const bool ready = [] {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
  }();
  return ready;
}

std::unique_ptr<Gdiplus::Bitmap> LoadPng(int id) noexcept {
  HRSRC res = FindResourceW(HookInstance, MAKEINTRESOURCEW(id), L"PNG");
  HGLOBAL data = res ? LoadResource(HookInstance, res) : nullptr;
  const void* bytes = data ? LockResource(data) : nullptr;
  if (!bytes) return nullptr;
  IStream* stream = SHCreateMemStream(static_cast<const BYTE*>(bytes), SizeofResource(HookInstance, res));
  if (!stream) return nullptr;
  std::unique_ptr<Gdiplus::Bitmap> image(Gdiplus::Bitmap::FromStream(stream));
  stream->Release();
  if (image && image->GetLastStatus() != Gdiplus::Ok) image.reset();
  return image;
}

Gdiplus::Rect ToRect(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

}  // namespace

CAdWndHint* CAdWndHint::Create() noexcept {
  auto* bar = new (std::nothrow) CAdWndHint();
  if (!bar) return nullptr;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  if (!GetClassInfoExW(HookInstance, ClassName, &wc)) {
    wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = StaticWndProc;
    wc.hInstance = HookInstance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = ClassName;
    RegisterClassExW(&wc);
  }
  if (!CreateWindowExW(BarExStyle, ClassName, L"", BarStyle, 0, 0, 0, 0, nullptr, nullptr, HookInstance, bar)) {
    const DWORD error = GetLastError();
    delete bar;
    SetLastError(error);
    return nullptr;
  }
  bar->FCreated = true;
  return bar;
}

CAdWndHint::~CAdWndHint() = default;

bool CAdWndHint::IsBarWindow(HWND window) noexcept {
  for (HWND w = window; w; w = GetWindow(w, GW_OWNER)) {
    wchar_t name[32];
    if (GetClassNameW(w, name, static_cast<int>(std::size(name))) && lstrcmpW(name, ClassName) == 0 &&
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(w, GWLP_HINSTANCE)) == HookInstance)
      return true;
  }
  return false;
}

void CAdWndHint::AskClose(HWND hint) noexcept {
  if (hint && IsWindow(hint)) PostMessageW(hint, WM_CLOSE, 1, 0);
}

LRESULT CALLBACK CAdWndHint::StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<CAdWndHint*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->FHandle = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<CAdWndHint*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  if (msg != WM_NCDESTROY) return self->WndProc(msg, wParam, lParam);
  const LRESULT result = DefWindowProcW(hwnd, msg, wParam, lParam);
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  self->FHandle = nullptr;
  // A window that failed half-way through its creation is deleted by Create.
  if (self->FCreated) delete self;
  return result;
}

LRESULT CAdWndHint::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  const HWND hwnd = Handle();
  switch (msg) {
    case WM_CREATE:
      OnCreate();
      return 0;
    case WM_CLOSE:
    case WM_DESTROY:
      OnLeave(lParam);
      break;
    case WM_TIMER:
      if (wParam == WatchTimer) OnTimer();
      return 0;
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
      return 0;
    case WM_NCACTIVATE:
      if (IsIconic(hwnd)) break;
      return wParam == 0 ? 1 : 0;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_MOUSEMOVE:
    case WM_MOUSELEAVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      // May end with the bar deleted: nothing of the object is used after it.
      OnMouse(msg, wParam, lParam);
      return 0;
    case BarPlaceAgainMessage:
      if (FData && FData->target) PlaceBarAgain(hwnd, FData->target);
      return 0;
    case WM_PAINT:
      // The layered window shows what Render pushed; there is nothing to paint.
      ValidateRect(hwnd, nullptr);
      return 0;
    default:
      if (msg == MonitorMessage() && msg != 0) AskClose(hwnd);
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void CAdWndHint::OnCreate() noexcept {
  const HWND hwnd = Handle();
  SetWindowPos(hwnd, nullptr, 0, 0, HintBarWidth, HintBarHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (GdiplusReady())
    for (int i = 0; i < ImageCount; ++i) FImages[i] = LoadPng(FirstImageId + i);
  AddTooltips();
  Render();
  SetTimer(hwnd, WatchTimer, WatchPeriodMs, nullptr);
}

void CAdWndHint::AddTooltips() noexcept {
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  // Owned by the bar: it goes with it.
  FTooltip = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, TOOLTIPS_CLASSW, nullptr,
                             WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, Handle(), nullptr, HookInstance, nullptr);
  if (!FTooltip) return;
  for (int i = 0; i < PartCount; ++i) {
    TOOLINFOW tool{};
    // The smallest record every version of the common controls takes.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = Handle();
    tool.uId = static_cast<UINT_PTR>(i) + 1;
    tool.rect = BarParts[i].Bounds;
    tool.lpszText = const_cast<wchar_t*>(BarParts[i].Tooltip);
    SendMessageW(FTooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

void CAdWndHint::OnLeave(LPARAM lParam) noexcept {
  HookLog(L"CBTHook WM_DESTROY %d %x", static_cast<int>(reinterpret_cast<INT_PTR>(Handle())),
          static_cast<unsigned>(reinterpret_cast<UINT_PTR>(FData)), static_cast<unsigned>(lParam));
  if (FData) {
    ReleaseTarget(FData);
    FData = nullptr;
  }
  KillTimer(Handle(), WatchTimer);
}

void CAdWndHint::OnTimer() noexcept {
  if (FData && FData->target) KeepBarInFront(Handle(), FData->target);
  // A window made fully transparent is gone for the user; its bar goes out of sight with it.
  if (FData && (GetWindowLongPtrW(FData->target, GWL_EXSTYLE) & WS_EX_LAYERED)) {
    COLORREF key = 0;
    BYTE alpha = 255;
    DWORD flags = 0;
    if (GetLayeredWindowAttributes(FData->target, &key, &alpha, &flags) && flags == LWA_ALPHA && alpha == 0)
      ShowWindow(Handle(), SW_HIDE);
  }
}

int CAdWndHint::PartAt(LPARAM lParam) const noexcept {
  const POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  for (int i = 0; i < PartCount; ++i)
    if (BarParts[i].Name && PtInRect(&BarParts[i].Bounds, pt)) return i;
  return -1;
}

void CAdWndHint::OnMouse(UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  const HWND hwnd = Handle();
  if (FTooltip && msg != WM_MOUSELEAVE && msg != WM_CAPTURECHANGED) {
    MSG relay{hwnd, msg, wParam, lParam, static_cast<DWORD>(GetMessageTime()), {}};
    GetCursorPos(&relay.pt);
    SendMessageW(FTooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relay));
  }
  const int hot = FHot;
  const int pressed = FPressed;
  int clicked = -1;
  switch (msg) {
    case WM_MOUSEMOVE:
      FHot = PartAt(lParam);
      if (!FTracking) {
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, hwnd, 0};
        FTracking = TrackMouseEvent(&track) != FALSE;
      }
      break;
    case WM_MOUSELEAVE:
      FTracking = false;
      FHot = -1;
      break;
    case WM_LBUTTONDOWN:
      FPressed = PartAt(lParam);
      if (FPressed >= 0) SetCapture(hwnd);
      break;
    case WM_LBUTTONUP:
      // A click is a release over the button that took the press.
      if (FPressed >= 0 && PartAt(lParam) == FPressed) clicked = FPressed;
      FPressed = -1;
      if (GetCapture() == hwnd) ReleaseCapture();
      break;
    case WM_CAPTURECHANGED:
      FPressed = -1;
      break;
  }
  if (FHot != hot || FPressed != pressed) Render();
  if (clicked >= 0) Notify(L"click", BarParts[clicked].Name);
}

void CAdWndHint::Notify(const wchar_t* type, const wchar_t* name) noexcept {
  if (lstrcmpW(type, L"click") != 0) return;
  const HWND hwnd = Handle();
  LRESULT answer = 0;
  if (lstrcmpW(name, L"btnOk") == 0) {
    if (!FData) return;
    const HWND target = FData->target;
    const auto tag = static_cast<unsigned>(reinterpret_cast<UINT_PTR>(FData));
    HookLog(L"CBTHook SetCBTHook 1 %x", tag);
    SendToMonitor(PopWndWire::CodeIntercept, target, answer);
    HookLog(L"CBTHook SetCBTHook 2 %x", tag);
    if (IsWindow(target)) SendMessageW(target, WM_CLOSE, 0, 0);
    HookLog(L"CBTHook SetCBTHook 3 %x", tag);
    // Also a window that refuses to close goes: the user chose to block it.
    // The bar closes when the window's WM_DESTROY reaches it.
    if (IsWindow(target)) DestroyWindow(target);
  } else if (lstrcmpW(name, L"btnCancel") == 0) {
    if (FData) SendToMonitor(PopWndWire::CodeIgnore, FData->target, answer);
    AskClose(hwnd);
  } else if (lstrcmpW(name, L"btnClose") == 0) {
    AskClose(hwnd);
  }
}

void CAdWndHint::Render() noexcept {
  const HWND hwnd = Handle();
  TScreenDC screen;
  if (!screen.Get()) return;
  TMemoryDC dc(screen.Get());
  void* bits = nullptr;
  TBitmap dib(CreateBarBitmap(dc.Get(), &bits));
  if (dib.Get() && bits && GdiplusReady()) {
    const HGDIOBJ old = SelectObject(dc.Get(), dib.Get());
    {
      Gdiplus::Bitmap canvas(HintBarWidth, HintBarHeight, HintBarWidth * 4, PixelFormat32bppPARGB,
                             static_cast<BYTE*>(bits));
      Gdiplus::Graphics g(&canvas);
      g.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
      g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
      g.Clear(Gdiplus::Color(White));
      Gdiplus::SolidBrush blue{Gdiplus::Color(Blue)};
      g.FillRectangle(&blue, 0, 0, HintBarWidth, 1);
      g.FillRectangle(&blue, 0, HintBarHeight - 1, HintBarWidth, 1);
      g.FillRectangle(&blue, 0, 0, 1, HintBarHeight);
      g.FillRectangle(&blue, HintBarWidth - 1, 0, 1, HintBarHeight);
      g.FillRectangle(&blue, ToRect(BarParts[0].Bounds));
      for (int i = 0; i < PartCount; ++i) {
        const TBarPart& part = BarParts[i];
        Gdiplus::Bitmap* image = FImages[part.Image].get();
        if (!image) continue;
        const Gdiplus::Rect dest = ToRect(part.Bounds);
        const int cell = i == FPressed && i == FHot ? 2 : (i == FHot && FPressed < 0 ? 1 : 0);
        g.DrawImage(image, dest, part.Cell * cell, 0, dest.Width, dest.Height, Gdiplus::UnitPixel);
      }
      NONCLIENTMETRICSW metrics{};
      metrics.cbSize = sizeof(metrics);
      const wchar_t* face = L"Tahoma";
      if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0) &&
          metrics.lfMessageFont.lfFaceName[0])
        face = metrics.lfMessageFont.lfFaceName;
      Gdiplus::FontFamily family(face);
      Gdiplus::Font font(family.IsAvailable() ? &family : Gdiplus::FontFamily::GenericSansSerif(), TextPixels,
                         Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
      Gdiplus::StringFormat format;
      format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
      g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
      Gdiplus::SolidBrush ink{Gdiplus::Color(TextColour)};
      const Gdiplus::RectF box(static_cast<float>(LabelRect.left), static_cast<float>(LabelRect.top),
                               static_cast<float>(LabelRect.right - LabelRect.left),
                               static_cast<float>(LabelRect.bottom - LabelRect.top));
      g.DrawString(Label, -1, &font, box, &format, &ink);
    }
    POINT origin{0, 0};
    SIZE size{HintBarWidth, HintBarHeight};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    UpdateLayeredWindow(hwnd, screen.Get(), nullptr, &size, dc.Get(), &origin, 0, &blend, ULW_ALPHA);
    SelectObject(dc.Get(), old);
  }
}

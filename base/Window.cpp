/*
 * Registers a window class on first use and creates windows that carry their owning object as the
 * creation parameter. The static procedure stores that pointer in GWLP_USERDATA at WM_NCCREATE and
 * forwards each later message to the virtual WndProc. At WM_NCDESTROY it clears the pointer and
 * the handle before calling Destroyed, so later messages and the destructor no longer reach the
 * object through the window. THandlerWindow sends every message to a std::function and turns an
 * exception into an answer of 0.
 */
#include "base/Window.h"

#include "base/DebugLog.h"

TWindowBase::~TWindowBase() {
  if (FHandle) {
    // Clearing the pointer first sends the messages DestroyWindow produces to DefWindowProcW
    // instead of an object whose derived part is already gone; Destroyed is not called on this
    // path.
    SetWindowLongPtrW(FHandle, GWLP_USERDATA, 0);
    DestroyWindow(FHandle);
  }
}

bool TWindowBase::CreateWnd(const wchar_t* className, const wchar_t* title, DWORD style, DWORD exStyle,
                            int x, int y, int width, int height, HWND parent, HICON icon) {
  TClassInfo cls;
  cls.Icon = icon;
  return CreateWnd(cls, className, title, style, exStyle, x, y, width, height, parent);
}

bool TWindowBase::CreateWnd(const TClassInfo& cls, const wchar_t* className, const wchar_t* title,
                            DWORD style, DWORD exStyle, int x, int y, int width, int height, HWND parent) {
  HINSTANCE instance = cls.Instance ? cls.Instance : GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  // Success means the class already exists in that module, so the first registration's style,
  // brush and icon stay for every later window of the class.
  if (!GetClassInfoExW(instance, className, &wc)) {
    wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = cls.Style;
    wc.lpfnWndProc = StaticWndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = cls.Background;
    wc.lpszClassName = className;
    wc.hIcon = cls.Icon;
    wc.hIconSm = cls.Icon;
    if (!RegisterClassExW(&wc)) return false;
  }
  // Passing this as the creation parameter is how StaticWndProc finds the object at WM_NCCREATE.
  return CreateWindowExW(exStyle, className, title, style, x, y, width, height, parent, nullptr,
                         instance, this) != nullptr;
}

LRESULT TWindowBase::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  return DefWindowProcW(FHandle, msg, wParam, lParam);
}

LRESULT CALLBACK TWindowBase::StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Messages sent before WM_NCCREATE find no pointer and go to DefWindowProcW; setting FHandle
  // here lets handlers use Handle() from WM_NCCREATE on.
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<TWindowBase*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->FHandle = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<TWindowBase*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  // The member handles WM_NCDESTROY while the handle is still set; only then is the link removed.
  if (msg == WM_NCDESTROY) {
    LRESULT r = self->WndProc(msg, wParam, lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->FHandle = nullptr;
    self->Destroyed();
    return r;
  }
  return self->WndProc(msg, wParam, lParam);
}

bool THandlerWindow::Create(const wchar_t* className, DWORD style, DWORD exStyle, HWND parent) {
  FClassName = className;
  return CreateWnd(className, L"", style, exStyle, 0, 0, 0, 0, parent);
}

// WndProc is noexcept, so catching here keeps an exception from reaching the system's callback.
LRESULT THandlerWindow::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  try {
    return FHandler(Handle(), msg, wParam, lParam);
  } catch (...) {
    DebugLog(L"%ls: message %u failed", FClassName, msg);
    return 0;
  }
}

#pragma once
// Base of our windows: the class is registered once, the static procedure
// finds the object through GWLP_USERDATA and forwards to a member.

#include <windows.h>

#include <functional>
#include <string>

class TWindowBase {
public:
  TWindowBase() = default;
  TWindowBase(const TWindowBase&) = delete;
  TWindowBase& operator=(const TWindowBase&) = delete;
  virtual ~TWindowBase();

  HWND Handle() const noexcept { return FHandle; }

protected:
  // How the class is registered: a library registers under its own module,
  // so the class goes with it; a window that paints every pixel itself needs no brush.
  struct TClassInfo {
    HINSTANCE Instance = nullptr;  // the program's module when none
    UINT Style = 0;
    HBRUSH Background = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    HICON Icon = nullptr;
  };

  // Registers the class (once per process) and creates the window.
  bool CreateWnd(const wchar_t* className, const wchar_t* title, DWORD style, DWORD exStyle,
                 int x, int y, int width, int height, HWND parent, HICON icon = nullptr);
  bool CreateWnd(const TClassInfo& cls, const wchar_t* className, const wchar_t* title, DWORD style,
                 DWORD exStyle, int x, int y, int width, int height, HWND parent);
  virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept;
  // Called from WM_NCDESTROY: the handle is no longer valid afterwards.
  virtual void Destroyed() noexcept {}

private:
  static LRESULT CALLBACK StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  HWND FHandle = nullptr;
};

// A hidden window that hands every message to its owner's handler; the
// handler passes what it does not take to DefWindowProcW. A handler that
// raises answers 0 (the failure goes to the debug output under the class name).
class THandlerWindow : public TWindowBase {
public:
  using THandler = std::function<LRESULT(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)>;
  explicit THandlerWindow(THandler handler) : FHandler(std::move(handler)) {}
  bool Create(const wchar_t* className, DWORD style, DWORD exStyle, HWND parent);

protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept override;

private:
  THandler FHandler;
  const wchar_t* FClassName = L"";
};

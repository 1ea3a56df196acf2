#pragma once
// Base of our windows: the class is registered once, the static procedure
// finds the object through GWLP_USERDATA and forwards to a member.

#include <windows.h>
#include <string>

class TWindowBase {
public:
  TWindowBase() = default;
  TWindowBase(const TWindowBase&) = delete;
  TWindowBase& operator=(const TWindowBase&) = delete;
  virtual ~TWindowBase();

  HWND Handle() const noexcept { return FHandle; }

protected:
  // Registers the class (once per process) and creates the window.
  bool CreateWnd(const wchar_t* className, const wchar_t* title, DWORD style, DWORD exStyle,
                 int x, int y, int width, int height, HWND parent, HICON icon = nullptr,
                 UINT classStyle = 0);
  virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept;
  // Called from WM_NCDESTROY: the handle is no longer valid afterwards.
  virtual void Destroyed() noexcept {}

private:
  static LRESULT CALLBACK StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  HWND FHandle = nullptr;
};

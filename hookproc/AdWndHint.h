#pragma once
// The hint bar: a 320 x 40 strip shown above an unknown pop-up window that
// offers to intercept it (block it now and in future) or to ignore it.
// It lives on the thread of its window and deletes itself when its own window
// is gone.

#include <windows.h>

#include <memory>

#include "hookproc/HookRecords.h"
#include "wire/PopWndWire.h"

namespace Gdiplus {
class Bitmap;
}

class CAdWndHint {
public:
  static constexpr const wchar_t* ClassName = PopWndWire::HintBarClass;
  CAdWndHint(const CAdWndHint&) = delete;
  CAdWndHint& operator=(const CAdWndHint&) = delete;

  // Makes the bar's window (hidden); null when it cannot be made.
  static CAdWndHint* Create() noexcept;
  // Whether the window is a bar of this library or belongs to one (its tooltips).
  static bool IsBarWindow(HWND window) noexcept;
  // Posts WM_CLOSE (wParam 1) to the bar's window, when it exists.
  static void AskClose(HWND hint) noexcept;

  void SetRecord(HookData* record) noexcept { FData = record; }
  HWND Handle() const noexcept { return FHandle; }

private:
  CAdWndHint() = default;
  ~CAdWndHint();

  static LRESULT CALLBACK StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept;

  void OnCreate() noexcept;
  void OnLeave(LPARAM lParam) noexcept;
  void OnTimer() noexcept;
  void OnMouse(UINT msg, WPARAM wParam, LPARAM lParam) noexcept;
  void Notify(const wchar_t* type, const wchar_t* name) noexcept;
  int PartAt(LPARAM lParam) const noexcept;
  void Render() noexcept;
  void AddTooltips() noexcept;

  HWND FHandle = nullptr;
  HookData* FData = nullptr;
  bool FCreated = false;
  HWND FTooltip = nullptr;
  int FHot = -1;
  int FPressed = -1;
  bool FTracking = false;
  std::unique_ptr<Gdiplus::Bitmap> FImages[4];
};

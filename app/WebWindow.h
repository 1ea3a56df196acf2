#pragma once
// What the two windows that show the maker's web pages share: an ordinary
// window whose caption and border the older controls' painter draws, a white
// panel filling the client area and the hosted browser filling the panel.

#include <windows.h>

#include <string>

#include "online/WebBrowserWithUI.h"
#include "vexa/VexaControls.h"
#include "vexa/VexaNcPaintor.h"

class TWebWindow {
public:
  TWebWindow();
  virtual ~TWebWindow();
  TWebWindow(const TWebWindow&) = delete;
  TWebWindow& operator=(const TWebWindow&) = delete;

  HWND Handle() const { return FHwnd; }
  double DFactor() const { return wsncpntr1.DFactor(); }
  int Scaled(int v) const { return wsncpntr1.Scaled(v); }

  TVexaNcResource wsncrsrc1;
  TVexaNcPaintor wsncpntr1;
  TVexaPanel pnlwork;
  TWebBrowserWithUI wb1;

protected:
  // Makes the window (hidden) with a client area of clientW x clientH at 96
  // dpi, the painter attached with the caption and border set in wsncrsrc1
  // and the panel filling the client area; false when the window cannot be made.
  bool CreateWebWindow(const std::wstring& caption, int clientW, int clientH, HWND owner, DWORD exStyle);
  // Makes the browser filling the panel, once: the browser control and its
  // libraries cost several megabytes, which a window that may never be shown
  // need not hold. One that cannot be made leaves the panel empty.
  void CreateBrowser();
  // Sets the client area's size (pixels), keeping the window's top-left corner.
  void SetClientSize(int width, int height);
  // Centres the window on another window, or on the work area when there is none or it is hidden.
  void CentreOn(HWND other);
  virtual LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp);

private:
  static LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  HWND FHwnd = nullptr;
};

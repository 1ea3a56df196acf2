/*
 * Builds, shows and runs the news window. ShowNewsletter makes a Tfrmupdate on its own stack,
 * records it in frmupdate, disables the main window and runs its own message loop until WM_CLOSE
 * sets FDone. Create styles the frame and wires the browser's new-window event. LoadNews sets the
 * language font and navigates to Link.
 */
#include "app/NewsForm.h"

#include <cmath>

#include "app/Language.h"
#include "base/ProcessUtils.h"

Tfrmupdate* frmupdate = nullptr;

bool Tfrmupdate::Create(HWND mainWindow) {
  wsncrsrc1.FormCaption.Height = 30;
  wsncrsrc1.FormCaption.Font.Bold = true;
  wsncrsrc1.FormCaption.Font.Color = RGB(255, 255, 255);
  wsncrsrc1.FormCaption.TextLeftFix = 6;
  wsncrsrc1.FormLogo.Left = 8;
  wsncrsrc1.BtnRightFix = 1;
  wsncrsrc1.BtnTopFix = 0;
  wsncrsrc1.FormBorder = TVexaFormBorder{1, 1, 1, 1, DefaultColor, true};
  wsncpntr1.ShowBtns = TVexaShowNcBtns{wnbCaption, wnbLogo, wnbClose};
  wsncpntr1.Resizeable = false;
  SetColour(DefaultColor);
  wb1.UISettings() = TEnhancedWebBrowserUI{false, false, false, false};
  if (!CreateWebWindow(L"", 490, 242, mainWindow, WS_EX_TOPMOST)) return false;
  CreateBrowser();  // shown at once
  SetColour(DefaultColor);
  // A page's request for a new window is cancelled in the hosted browser. Its address goes to
  // OpenURL, and the posted WM_CLOSE ends ShowNewsletter's loop through WndProc.
  wb1.OnNewWindow3 = [this](const std::wstring& url, bool& cancel) {
    cancel = true;
    if (!url.empty()) OpenURL(url);
    PostMessageW(Handle(), WM_CLOSE, 0, 0);
  };
  CentreOn(mainWindow);
  return true;
}

void Tfrmupdate::SetColour(COLORREF color) {
  wsncrsrc1.FormCaption.ColorBkgr = color;
  wsncrsrc1.FormClient.ColorBkgr = color;
  wsncrsrc1.FormBorder.ColorBkgr = color;
  pnlwork.SetColor(color);
  if (Handle()) wsncpntr1.Update();
}

void Tfrmupdate::LoadNews() {
  // When called again, the previous font is freed before a new one is made.
  if (FFont) DeleteObject(FFont);
  const TLangFont font = Language.LangFont();
  // Converts the point size to pixels at the screen's scale; the negative value asks for the
  // character height. For example, 9 points at a factor of 1.5 give -lround(18) = -18.
  const int height = -static_cast<int>(std::lround(font.Size * 96.0 * DFactor() / 72.0));
  FFont = CreateFontW(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, font.Charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                      CLEARTYPE_QUALITY, DEFAULT_PITCH, font.Name.c_str());
  SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
  SetBrowserEmulation();
  if (!Link.empty()) wb1.Navigate(Link);
}

LRESULT Tfrmupdate::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  // Closing only marks the loop in ShowNewsletter as done; the window lives on until that function
  // ends.
  if (msg == WM_CLOSE) {
    FDone = true;
    return 0;
  }
  return TWebWindow::WndProc(msg, wp, lp);
}

void Tfrmupdate::ShowNewsletter(const std::wstring& Title, const std::wstring& NewsURL, int, int FormWidth,
                                int FormHeight, COLORREF CaptionColor, HWND mainWindow) {
  if (frmupdate) {  // one at a time: the open one comes forward
    SetForegroundWindow(frmupdate->Handle());
    return;
  }
  Tfrmupdate form;
  // If the window cannot be made, nothing is shown and frmupdate stays null.
  if (!form.Create(mainWindow)) return;
  frmupdate = &form;
  form.Title = Title;
  SetWindowTextW(form.Handle(), Title.c_str());
  // The window is centred again because its size has just changed.
  if (FormWidth != 0 && FormHeight != 0) {
    form.SetClientSize(form.Scaled(FormWidth), form.Scaled(FormHeight));
    form.CentreOn(mainWindow);
  }
  // The cast keeps 0 and any value with the top bit set, such as CLR_INVALID, on the default
  // colour.
  if (static_cast<int>(CaptionColor) > 0) form.SetColour(CaptionColor);
  form.Link = NewsURL;
  // Modal: the main window waits until the news window is closed.
  const bool ownerEnabled = mainWindow && IsWindowEnabled(mainWindow);
  // A main window that was already disabled is left alone and is not enabled again afterwards.
  if (ownerEnabled) EnableWindow(mainWindow, FALSE);
  SetBrowserEmulation();
  ShowWindow(form.Handle(), SW_SHOW);
  SetForegroundWindow(form.Handle());
  form.LoadNews();
  MSG m;
  // The loop also ends if the window has been destroyed some other way.
  while (!form.FDone && IsWindow(form.Handle())) {
    const BOOL got = GetMessageW(&m, nullptr, 0, 0);
    if (got <= 0) {
      // A return of 0 means a WM_QUIT was removed; it is posted again so the application's own
      // loop ends too, while -1 only stops the wait.
      if (got == 0) PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  if (ownerEnabled) EnableWindow(mainWindow, TRUE);
  if (mainWindow) SetActiveWindow(mainWindow);
  // Cleared before the stack form goes away, so a later call does not bring a destroyed window
  // forward.
  frmupdate = nullptr;
  if (form.FFont) DeleteObject(form.FFont);
}

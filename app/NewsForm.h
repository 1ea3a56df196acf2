#pragma once
// The news window (class Tfrmupdate): one news message of the maker as a web
// page in the hosted browser, shown modally and always on top. A page that
// asks for a new window has its address opened in the default browser, and
// the news window closes.

#include <string>

#include "app/WebWindow.h"

class Tfrmupdate : public TWebWindow {
public:
  // Shows the news window modally (one at a time, held in frmupdate) and
  // returns when it has been closed and destroyed. FormWidth and FormHeight
  // (both non-zero) set the client size at 96 dpi; CaptionColor above 0 the
  // colour of caption, client and border. MsgID is the caller's to mark.
  static void ShowNewsletter(const std::wstring& Title, const std::wstring& NewsURL, int MsgID, int FormWidth,
                             int FormHeight, COLORREF CaptionColor, HWND mainWindow);
  // Takes the language file's font and navigates to Link.
  void LoadNews();

  std::wstring Link;
  std::wstring Title;
  static constexpr COLORREF DefaultColor = RGB(0x2B, 0x82, 0xD5);  // $00D5822B

protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

private:
  Tfrmupdate() = default;
  bool Create(HWND mainWindow);
  void SetColour(COLORREF color);
  HFONT FFont = nullptr;
  bool FDone = false;
};

// The news window while ShowNewsletter runs, else null.
extern Tfrmupdate* frmupdate;

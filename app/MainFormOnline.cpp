// The main window's side of the online services: the update check, the
// update offer, and the support and news buttons with their badges.

#include "app/MainForm.h"

#include <shellapi.h>

#include <algorithm>
#include <cmath>

#include "app/Config.h"
#include "app/LangTexts.h"
#include "app/SupportForm.h"
#include "online/GetNews.h"
#include "base/DebugLog.h"
#include "base/ProcessUtils.h"
#include "base/TextUtils.h"

namespace {

constexpr wchar_t UpdaterFile[] = L"RivuDudevo.exe";  // never translated

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// The download address comes from the service's reply: only a web address
// goes to the browser, never a file or program the shell would start.
bool IsWebAddress(const std::wstring& address) {
  const std::wstring lower = LowerCase(Trim(address));
  return lower.rfind(L"http://", 0) == 0 || lower.rfind(L"https://", 0) == 0;
}

}  // namespace

void TFrmTidewellMain::FirstShowOnline() {
  if (fShownOnce) return;
  fShownOnce = true;
  if (Config.CheckUpdate) Config.DoCheckNewVer(false);
}

bool TFrmTidewellMain::OnlineMessage(UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
  switch (msg) {
    case WM_TW_UPDATERESULT:
      UpdateOffer(wParam);
      break;
    case WM_TW_NEWSCOUNT:
      if (btnNews) btnNews->Invalidate();
      break;
    case WM_TW_SUPPORTCOUNT:
      if (btnfeedback) btnfeedback->Invalidate();
      break;
    default:
      return false;
  }
  result = 0;
  return true;
}

namespace {

// A speech bubble (feedback) or an envelope (news), white, centred in r.
void DrawButtonGlyph(TWrenCanvas& canvas, const RECT& r, bool news) {
  const double f = canvas.DFactor();
  auto sc = [f](double v) { return static_cast<int>(std::lround(v * f)); };
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  const int w = sc(9), h = sc(news ? 6 : 6.5), line = std::max(1, sc(1.5));
  const TWrenColor white = WrenRGB(255, 255, 255);
  const RECT body{cx - w, cy - h - (news ? 0 : sc(1)), cx + w, cy + h - (news ? 0 : sc(1))};
  if (news) {
    canvas.FrameRoundRect(body, sc(1.5), white, 255, line);
    canvas.Line(body.left + line, body.top + line, cx, cy + sc(1), white, 255, line);
    canvas.Line(cx, cy + sc(1), body.right - line, body.top + line, white, 255, line);
  } else {
    canvas.FrameRoundRect(body, sc(4), white, 255, line);
    canvas.Line(cx - sc(4), body.bottom - line, cx - sc(6), body.bottom + sc(3.5), white, 255, line);
    canvas.Line(cx - sc(6), body.bottom + sc(3.5), cx + sc(1), body.bottom - line, white, 255, line);
    // A line of text on its left: the badge sits on the bubble's right corner.
    canvas.Line(body.left + sc(4), cy - sc(1), cx + sc(1), cy - sc(1), white, 255, line);
  }
}

}  // namespace

void TFrmTidewellMain::CreateSupportButtons() {
  // Zero-sized here: placed beside the caption buttons once the frame is laid out.
  auto make = [this](const wchar_t* name, const TLangTextDef& hint, bool news) {
    auto* button = new TWrenButton(this, this);
    button->Name = name;
    button->Caption.clear();
    button->Hint = hint.Default;
    button->SetBounds(0, 0, 0, 0);
    const TWrenColor caption = dfrm1->ColorSet.Caption;
    button->ColorSet = TWrenBtnColorSet{caption, WrenRGB(66, 156, 236), WrenRGB(21, 101, 192), caption, caption};
    button->BorderColor = WrenColorNone;
    button->OnAfterDraw = [this, news](TWrenComponent*, TWrenCanvas& c, const RECT& r) {
      DrawButtonGlyph(c, r, news);
      if (news ? Config.HaveNews() : Config.HaveMesssages()) DrawBadge(c, r);
    };
    return button;
  };
  btnfeedback = make(L"btnfeedback", LangText::FeedbackHint, false);
  btnfeedback->OnClick = [this](TWrenComponent*) { btnfeedbackClick(); };
  btnNews = make(L"btnNews", LangText::NewsHint, true);
  btnNews->OnClick = [this](TWrenComponent*) { btnNewsClick(); };
}

void TFrmTidewellMain::PlaceSupportButtons() {
  if (!btnfeedback) return;
  btnfeedback->Hint = Tr(LangText::FeedbackHint);
  btnNews->Hint = Tr(LangText::NewsHint);
  if (!Handle()) return;
  // Left of the leftmost caption button, in the same band.
  const TWrenCaptionBtn* first = nullptr;
  for (TWrenUIFormBtn kind : {WbiMenu, WbiSkin, WbiMinimize, WbiMaximize, WbiClose}) {
    const TWrenCaptionBtn* b = dfrm1->CaptionButton(kind);
    if (b && b->Visible() && (!first || b->BoundsRect().left < first->BoundsRect().left)) first = b;
  }
  if (!first) return;
  const RECT anchor = first->BoundsRect();
  const int w = anchor.right - anchor.left, h = anchor.bottom - anchor.top;
  btnNews->SetBounds(anchor.left - w, anchor.top, w, h);
  btnfeedback->SetBounds(anchor.left - 2 * w, anchor.top, w, h);
}

void TFrmTidewellMain::DrawBadge(TWrenCanvas& canvas, const RECT& rect) {
  const TWrenImage32& badge = Picture(TAppPicture::Badge);
  if (!badge) return;
  const int x = rect.right - Scaled(17), y = rect.top + Scaled(5);
  canvas.DrawImage(*badge, RECT{x, y, x + badge->Width(), y + badge->Height()});
}

void TFrmTidewellMain::btnfeedbackClick() {
  Config.ShowSupportForm();
  btnfeedback->Invalidate();
}

void TFrmTidewellMain::btnNewsClick() {
  if (Config.HaveNews())
    Config.ShowNewsForm();
  else
    wmsg1->MsgDlg(Tr(LangText::Information), Tr(LangText::NoNews), mtInformation, TWrenMsgDlgButtons{mbOK});
  btnNews->Invalidate();
}

void TFrmTidewellMain::UpdateOffer(WPARAM newBuild) {
  if (newBuild == 0) {
    wmsg1->MsgDlg(Tr(LangText::Information), Tr(LangText::NoNewVer), mtInformation, TWrenMsgDlgButtons{mbOK});
    return;
  }
  // Only the build our own check found is offered (anyone can post a message).
  if (Config.Update_Build == 0 || static_cast<WPARAM>(Config.Update_Build) != newBuild) return;
  if (wmsg1->MsgDlg(Tr(LangText::Information), Tr(LangText::NewVer), mtInformation,
                    TWrenMsgDlgButtons{mbYes, mbNo}) != IDYES)
    return;
  const std::wstring updater = Config.path + UpdaterFile;
  if (FileExistsEx(updater)) {
    const std::wstring params = Quoted(Config.Update_InfoFile) + L" " + Quoted(Language.CurrentFile());
    const auto started = reinterpret_cast<INT_PTR>(
        ShellExecuteW(Handle(), L"open", updater.c_str(), params.c_str(), Config.path.c_str(), SW_SHOWNORMAL));
    if (started <= 32) DebugLog(L"The updater could not be started: %lld", static_cast<long long>(started));
    // With protection on, closing only hides the window: the program goes on in the tray.
    PostMessageW(Handle(), WM_CLOSE, 0, 0);
  } else if (IsWebAddress(Config.Update_DownLink)) {
    OpenURL(Config.Update_DownLink);
  }
}

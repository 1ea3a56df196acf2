// The main window's report button and its share buttons.

#include "app/Config.h"
#include "app/DialogForms.h"
#include "app/LangTexts.h"
#include "app/Language.h"
#include "app/MainForm.h"
#include "app/MakerLinks.h"
#include "app/SubmitQusForm.h"
#include "base/ProcessUtils.h"
#include "base/RegUtils.h"
#include "base/TextUtils.h"
#include "wrenui/WrenCanvas.h"

namespace NonLocalizable {
namespace {
constexpr wchar_t ChineseSet[] = L"0804|1004";
constexpr wchar_t OverrideKey[] = L"SOFTWARE\\Norvane\\Tidewell";
constexpr wchar_t FacebookValue[] = L" Facebook";  // the leading blank is part of the name
constexpr wchar_t TwitterValue[] = L" twitter";
constexpr wchar_t MailSubject[] = L"Tidewell: free removal of advertising programs";
constexpr wchar_t MailBody[] =
    L"<p>I use <b>Tidewell</b> to remove advertising programs and their leftovers and to block pop-up "
    L"windows. It is free: <a href=\"%s\">%s</a></p>";
}  // namespace
}  // namespace NonLocalizable

namespace {

constexpr int ShareSize = 20, ShareGap = 8, ShareRight = 16, SubmitGap = 6;
constexpr TWrenColor SubmitHot = WrenRGB(0x42, 0x9C, 0xEC);

// The address under the installation's key when it is a web or mail address
// the shell may be given, else the configured one.
std::wstring OverrideOr(const wchar_t* value, TMakerLink fallback) {
  const std::wstring def = MakerLink(fallback);
  const std::wstring url = Trim(GetRegUrl(NonLocalizable::OverrideKey, value, def));
  // Only an address that starts as one: text around an address could name a program.
  return IsAllowedLink(url) ? url : def;
}

}  // namespace

bool TFrmTidewellMain::IsChineseSet() {
  return ReadLangText(L"Translation", L"LangCode", L"") == NonLocalizable::ChineseSet;
}

void TFrmTidewellMain::CreateShareButtons() {
  // Share pictures 0, 1, 2 normally; 5, 4, 3 for the Chinese set (taken at Localize).
  using TClick = void (TFrmTidewellMain::*)();
  const auto share = [this](const wchar_t* name, TAppPicture normal, TAppPicture chinese, TClick click) {
    auto* b = new TWrenButton(this, pnlbottom);
    b->Name = name;
    b->ShowHint = true;
    b->ColorSet = TWrenBtnColorSet::All(WrenColorNone);
    b->Cursor = LoadCursorW(nullptr, IDC_HAND);
    b->OnClick = [this, click](TWrenComponent*) { (this->*click)(); };
    b->OnAfterDraw = [this, normal, chinese](TWrenComponent*, TWrenCanvas& canvas, const RECT& r) {
      const TWrenImage32& img = Picture(fChineseSet ? chinese : normal);
      if (!img) return;
      const int x = r.left + (r.right - r.left - img->Width()) / 2;
      const int y = r.top + (r.bottom - r.top - img->Height()) / 2;
      canvas.DrawImage(*img, RECT{x, y, x + img->Width(), y + img->Height()});
    };
    return b;
  };
  btnemail = share(L"btnemail", TAppPicture::Share0, TAppPicture::Share5, &TFrmTidewellMain::btnemailClick);
  btnfacebook = share(L"btnfacebook", TAppPicture::Share2, TAppPicture::Share3, &TFrmTidewellMain::btnfacebookClick);
  btntwitter = share(L"btntwitter", TAppPicture::Share1, TAppPicture::Share4, &TFrmTidewellMain::btntwitterClick);
  // Left to right at the bottom right: mail, social network, micro-blog.
  int left = pnlbottom->Width() - ShareRight - 3 * ShareSize - 2 * ShareGap;
  for (TWrenButton* b : {btnemail, btnfacebook, btntwitter}) {
    b->SetBounds(left, (pnlbottom->Height() - ShareSize) / 2, ShareSize, ShareSize);
    b->SetAnchors(TWrenAnchors{akRight, akTop});
    left += ShareSize + ShareGap;
  }

  // In the caption, left of its buttons: placed by PlaceSubmitButton once they are.
  btnsubmit = new TWrenButton(this, this);
  btnsubmit->Name = L"btnsubmit";
  btnsubmit->ShowHint = true;
  btnsubmit->RoundValue = 3;
  btnsubmit->OnClick = [this](TWrenComponent*) { btnsubmitClick(); };
  btnsubmit->Cursor = LoadCursorW(nullptr, IDC_HAND);
}

void TFrmTidewellMain::LocalizeShareButtons() {
  fChineseSet = IsChineseSet();
  btnemail->Hint = Tr(LangText::EmailHint);
  btntwitter->Hint = Tr(LangText::TwitterHint);
  btnfacebook->Hint = Tr(LangText::FacebookHint);
  for (TWrenButton* b : {btnemail, btnfacebook, btntwitter}) b->Invalidate();

  btnsubmit->Caption = Tr(LangText::SubmitHint);
  btnsubmit->Hint = btnsubmit->Caption;
  btnsubmit->FontSet.Font = LangWrenFont(TWrenFont{L"Microsoft YaHei", 9.0, false, false, false, 0xFFFFFF});
  btnsubmit->FontSet.Normal = btnsubmit->FontSet.Over = btnsubmit->FontSet.Down = 0xFFFFFF;
  const TWrenColor caption = dfrm1->ColorSet.Caption;
  btnsubmit->ColorSet = TWrenBtnColorSet{caption, SubmitHot, SubmitHot, caption, caption};
  PlaceSubmitButton();
}

void TFrmTidewellMain::PlaceSubmitButton() {
  const TWrenCaptionBtn* menu = dfrm1->CaptionButton(WbiMenu);
  if (!Handle() || !menu) return;
  const double f = DFactor();
  const SIZE text = WrenMeasureText(btnsubmit->Caption, btnsubmit->FontSet.Font, f);
  const int w = text.cx + static_cast<int>(16 * f + 0.5);
  // On the caption buttons' line, so its text sits with their glyphs; left of
  // the support buttons when they are there.
  const int right = btnfeedback ? btnfeedback->Left() : menu->Left();
  btnsubmit->SetAnchors(TWrenAnchors{akLeft, akTop});
  btnsubmit->SetBounds(right - static_cast<int>(SubmitGap * f + 0.5) - w, menu->Top(), w, menu->Height());
  btnsubmit->SetAnchors(TWrenAnchors{akRight, akTop});
}

void TFrmTidewellMain::btnsubmitClick() {
  TfrmSubmitQus form(nullptr, Config.Services);
  form.OwnerWindow = Handle();
  form.ShowModal();
}

void TFrmTidewellMain::btnemailClick() {
  if (IsChineseSet()) {
    OpenURL(MakerLink(TMakerLink::ShareForumCn));
    return;
  }
  const std::wstring home = MakerLink(TMakerLink::HomePage);
  std::wstring body = NonLocalizable::MailBody;
  for (size_t at; (at = body.find(L"%s")) != std::wstring::npos;) body.replace(at, 2, home);
  OpenMailTo(MailFields(NonLocalizable::MailSubject, body).c_str());
}

void TFrmTidewellMain::btnfacebookClick() {
  OpenURL(IsChineseSet() ? MakerLink(TMakerLink::ShareSocialCn)
                         : OverrideOr(NonLocalizable::FacebookValue, TMakerLink::SocialPage));
}

void TFrmTidewellMain::btntwitterClick() {
  OpenURL(IsChineseSet() ? MakerLink(TMakerLink::ShareMicroBlogCn)
                         : OverrideOr(NonLocalizable::TwitterValue, TMakerLink::MicroBlogShare));
}

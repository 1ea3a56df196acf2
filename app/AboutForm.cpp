/*
 * Builds the about box in code: a dialog frame whose work area holds the product picture, a title,
 * three caption and value label pairs (two of them clickable links) and a rights notice in a pale
 * bottom band. The constructor lays out every control with default texts, then FormCreate
 * localises them, fills in the support address, home page and running version, and fits the links
 * to their text. A click on either link opens the mail client or the browser with the same
 * constant its caption shows.
 */
#include "app/AboutForm.h"

#include "app/AppPictures.h"
#include "app/Config.h"
#include "app/DialogForms.h"
#include "app/LangTexts.h"
#include "app/MakerLinks.h"
#include "app/Startup.h"
#include "base/ProcessUtils.h"

namespace {

// The product picture, drawn for the window's display factor: loaded again
// when the factor changes, so it is never stretched from another size.
class TProductPicture : public TWrenImage {
public:
  using TWrenImage::TWrenImage;

protected:
  // Reloads only when nothing is loaded yet or the display factor differs from the one last loaded
  // for; FFactor starting at 0 forces a load on the first draw. E.g. moving to a 1.5 screen loads
  // the 150 % drawing sized 128 x 1.5 = 192 pixels square.
  void DrawControl(TWrenCanvas& canvas) override {
    if (!Picture || FFactor != DFactor()) {
      FFactor = DFactor();
      Picture = LoadAppPicture(TAppPicture::Product, FFactor);
    }
    TWrenImage::DrawControl(canvas);
  }

private:
  double FFactor = 0;
};

}  // namespace

TfrmAbout::TfrmAbout(TWrenComponent* owner) : TWrenForm(owner) {
  Name = L"frmAbout";
  ClassName = L"TfrmAbout";
  Position = poOwnerFormCenter;
  Color = 0xFFFFFF;
  SetBounds(0, 0, 448, 285);

  DDForm = CreateDialogFrame(*this);
  TWrenControl* work = DDForm->WorkFrame;

  img1 = new TProductPicture(this, work);
  img1->Name = L"img1";
  img1->Stretch = true;
  img1->Hint = NonLocalizable::ApplicationTitle;
  img1->SetBounds(30, 40, 128, 128);

  // Each label is owned by the form, parented to the dialog's work frame and given dark grey text;
  // callers change the font after the call, so style lines must follow it.
  auto label = [&](TWrenLabel*& field, const wchar_t* name, const std::wstring& caption, int x, int y, int w, int h) {
    field = new TWrenLabel(this, work);
    field->Name = name;
    field->SetCaption(caption);
    field->SetBounds(x, y, w, h);
    field->Font.Color = 0x333333;
  };
  label(lbltitle, L"lbltitle", LangText::AboutTitle.Default, 184, 42, 240, 40);
  lbltitle->Font.Bold = true;
  lbltitle->Font.Size = 18;
  lbltitle->Font.Color = DialogBlueDark;
  label(lblver, L"lblver", LangText::AboutVersion.Default, 186, 96, 96, 22);
  label(lblverinfo, L"lblverinfo", L"", 284, 96, 140, 22);
  label(lblemail, L"lblemail", LangText::AboutEmail.Default, 186, 120, 96, 22);
  label(lblemailinfo, L"lblemailinfo", L"", 284, 120, 140, 22);
  label(lblhome, L"lblhome", LangText::AboutHome.Default, 186, 144, 96, 22);
  label(lblhomeinfo, L"lblhomeinfo", L"", 284, 144, 140, 22);
  // Only the two value labels look and act as links: blue, underlined, hand cursor.
  for (TWrenLabel* link : {lblemailinfo, lblhomeinfo}) {
    link->Font.Color = DialogBlue;
    link->Font.Underline = true;
    link->Cursor = LoadCursorW(nullptr, IDC_HAND);
  }
  lblemailinfo->OnClick = [this](TWrenComponent* sender) { lblemailinfoClick(sender); };
  lblhomeinfo->OnClick = [this](TWrenComponent* sender) { lblhomeinfoClick(sender); };

  // The rights notice sits in a pale band along the bottom.
  auto* band = new TWrenPanel(this, work);
  band->Name = L"pnlbottom";
  band->Color = WrenRGB(0xF3, 0xF7, 0xFB);
  band->BorderColor = WrenRGB(0xE1, 0xE8, 0xF0);
  band->Borders = TWrenUIBorders{FbTop};
  band->SetBounds(0, 204, 446, 49);
  // Made on the work frame like the others and then moved into the band, so its bounds 12, 0 count
  // from the band's corner.
  label(lblcopyright, L"lblcopyright", LangText::AboutCopyright.Default, 12, 0, 422, 48);
  lblcopyright->SetParent(band);
  lblcopyright->Alignment = waCenter;
  lblcopyright->WordBreak = true;
  lblcopyright->Font.Color = 0x808080;

  // Runs last because localize and the caption settings touch every label created above.
  FormCreate();
}

void TfrmAbout::FormCreate() {
  // The three value captions are set after localize, so whatever it does to captions, the fixed
  // address, home page and version are what show.
  localize();
  lblemailinfo->SetCaption(NonLocalizable::MakerSupportEmail);
  lblhomeinfo->SetCaption(NonLocalizable::MakerHomePage);
  lblverinfo->SetCaption(Config.RunningVersion());
  FitLinks();
}

void TfrmAbout::localize() {
  const TFormTexts texts(Name);
  // lbltitle is not in this list, so its font is never passed through LangWrenFont.
  for (TWrenLabel* l : {lblver, lblverinfo, lblemail, lblemailinfo, lblhome, lblhomeinfo, lblcopyright})
    l->Font = LangWrenFont(l->Font);
  DDForm->CaptionSet.Font.Name = LangFontName();
  DDForm->BtnHint.Close = Tr(LangText::ButtonClose);
  SetCaption(texts.FrameCaption(L""));
  LocalizeLabels(*this, texts, false);
}

void TfrmAbout::FitLinks() {
  // Each link may reach from its left edge to 8 pixels short of the form's right edge; at the
  // design width of 448 with links at 284, that is 156 pixels.
  for (TWrenLabel* link : {lblemailinfo, lblhomeinfo}) FitLinkLabel(*link, Width() - link->Left() - 8, false);
}

void TfrmAbout::lblemailinfoClick(TWrenComponent*) { OpenMailTo(NonLocalizable::MakerSupportEmail); }

void TfrmAbout::lblhomeinfoClick(TWrenComponent*) { OpenURL(NonLocalizable::MakerHomePage); }

#include "app/FailListForm.h"

#include "app/DialogForms.h"
#include "app/LangTexts.h"
#include "app/MakerLinks.h"
#include "base/ProcessUtils.h"

namespace {
constexpr int LinkRight = 481;  // the right edge of the download link, in 96-dpi units of the work frame
}  // namespace

TFrmFailList::TFrmFailList(TWrenComponent* owner) : TWrenForm(owner) {
  Name = L"FrmFailList";
  ClassName = L"TFrmFailList";
  Position = poOwnerFormCenter;
  TopMost = true;
  Color = 0xFFFFFF;
  SetCaption(LangText::FailCaption.Default);
  SetBounds(0, 0, 499, 291);

  DDForm = CreateDialogFrame(*this);
  TWrenControl* work = DDForm->WorkFrame;

  lbltip = new TWrenLabel(this, work);
  lbltip->Name = L"lbltip";
  lbltip->WordBreak = true;
  lbltip->Layout = wvTop;
  lbltip->Font.Color = 0x333333;
  lbltip->SetBounds(16, 12, 465, 34);

  mmo1 = new TWrenMemo(this, work);
  mmo1->Name = L"mmo1";
  mmo1->SetOnlyRead(true);
  mmo1->BorderColor = WrenRGB(0xC9, 0xD6, 0xE3);
  mmo1->Color = WrenRGB(0xFA, 0xFC, 0xFE);
  mmo1->SetBounds(16, 50, 465, 168);

  lbldownload = new TWrenLabel(this, work);
  lbldownload->Name = L"lbldownload";
  lbldownload->SetCaption(LangText::FailDownload.Default);
  lbldownload->Font.Color = DialogBlue;
  lbldownload->Font.Underline = true;
  lbldownload->Cursor = LoadCursorW(nullptr, IDC_HAND);
  lbldownload->SetBounds(LinkRight - 120, 226, 120, 22);
  lbldownload->OnClick = [this](TWrenComponent* sender) { lbldownloadclick(sender); };

  OnShow = [this](TWrenComponent*) { FormShow(); };
  // Texts right away too, so a caller that reads them before the first showing sees the translations.
  localize();
}

void TFrmFailList::AppendLine(const std::wstring& path) { FPending.push_back(path); }

std::wstring TFrmFailList::AllText() const { return JoinedText(); }

int TFrmFailList::ShowModal() {
  FlushLines();
  return TWrenForm::ShowModal();
}

std::wstring TFrmFailList::JoinedText() const {
  std::wstring text = mmo1->Text();
  // Counted, not taken from the text: an empty first path is a line too.
  size_t lines = FLineCount;
  for (const std::wstring& line : FPending) {
    if (lines++ > 0) text += L"\r\n";
    text += line;
  }
  return text;
}

void TFrmFailList::FlushLines() {
  if (FPending.empty()) return;
  const std::wstring text = JoinedText();
  FLineCount += FPending.size();
  FPending.clear();
  mmo1->SetText(text);
  // The newest failures are the ones to see.
  mmo1->Select(mmo1->Model().Length(), 0);
}

void TFrmFailList::FormShow() {
  localize();
  // The box lays its lines out in the font localize chose.
  FlushLines();
}

void TFrmFailList::localize() {
  const TFormTexts texts(Name);
  for (TWrenLabel* l : {lbltip, lbldownload}) l->Font = LangWrenFont(l->Font);
  mmo1->Font = LangWrenFont(mmo1->Font);
  DDForm->CaptionSet.Font.Name = LangFontName();
  DDForm->BtnHint.Close = Tr(LangText::ButtonClose);
  SetCaption(Tr(LangText::FailCaption));
  LocalizeLabels(*this, texts, true);
  FitLink();
  RePaintDirectForm();
}

void TFrmFailList::FitLink() { FitLinkLabel(*lbldownload, lbldownload->Left() + lbldownload->Width(), true); }

void TFrmFailList::lbldownloadclick(TWrenComponent*) { OpenURL(NonLocalizable::MakerDownloadPage); }

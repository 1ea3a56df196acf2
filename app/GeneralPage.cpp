/*
 * Builds the settings dialog's general page in code and moves its values between the controls and
 * the global Config. The constructor lays out the controls and wires each click to a member
 * handler. It then fills the language combo (InitCombobox) and the controls (LoadConfig) from
 * Config. Localize later swaps in translated captions and fonts. New exclusions go through
 * AddExclusion, which refuses any path an existing row already covers; Remove edits Config.ExList
 * at once; ApplyToConfig writes the check boxes, the chosen language and the list rows back to
 * Config.
 */
#include "app/GeneralPage.h"

#include <commdlg.h>

#include "app/Config.h"
#include "app/DialogForms.h"
#include "app/LangTexts.h"
#include "app/MakerLinks.h"
#include "app/Startup.h"
#include "base/SysUtils.h"

namespace {

// The page's layout at 96 dpi; it fills the dialog's page area.
constexpr int PageWidth = SettingsPageWidth, PageHeight = SettingsPageHeight;
// Text colour of the page's check boxes, labels, list and buttons; 0x333333 reads the same in any
// byte order.
constexpr TWrenColor TextColor = 0x333333;

}  // namespace

// A prefix test after trimming and lowering both sides. The entry "C:\Tools\" covers
// "c:\tools\a.exe" but not "C:\ToolsX\b.exe", which is why folders are stored with a trailing
// backslash. A file entry "C:\a.exe" also covers "C:\a.exe.bak".
bool ExclusionCovered(const std::vector<std::wstring>& entries, const std::wstring& path) {
  const std::wstring p = LowerCase(Trim(path));
  for (const std::wstring& entry : entries) {
    const std::wstring e = LowerCase(Trim(entry));
    if (p.rfind(e, 0) == 0) return true;
  }
  return false;
}

TFrmGeneral::TFrmGeneral(TWrenComponent* owner) : TWrenUIFrameControl(owner) {
  Name = L"FrmGeneral";
  Page->SetBounds(0, 0, PageWidth, PageHeight);
  Page->Color = 0xFFFFFF;
  TWrenControl* page = Page;

  // Builders for the page's check boxes, labels and buttons that share size, colour and tab-stop
  // settings; x and y are 96-dpi page coordinates.
  auto check = [&](const wchar_t* name, const wchar_t* caption, int y) {
    auto* c = new TWrenCheckBox(this, page);
    c->Name = name;
    c->Caption = caption;
    c->SetBounds(24, y, 400, 24);
    c->Font.Color = TextColor;
    c->TabStop = true;
    return c;
  };
  chkreal = check(L"chkreal", L"Enable real-proection", 14);
  chknew = check(L"chknew", L"Auto check for updaten", 42);

  auto label = [&](const wchar_t* name, const wchar_t* caption, int x, int y, int w) {
    auto* l = new TWrenLabel(this, page);
    l->Name = name;
    l->SetCaption(caption);
    l->SetBounds(x, y, w, 24);
    l->Font.Color = TextColor;
    return l;
  };
  lbllang = label(L"lbllang", L"Default Language:", 24, 79, 140);
  cbblang = new TWrenComboBox(this, page);
  cbblang->Name = L"cbblang";
  cbblang->Style = CbsDropDownList;
  cbblang->DropDownCount = 8;
  cbblang->SetBounds(168, 78, 220, 26);
  cbblang->TabStop = true;
  lbltran = label(L"lbltran", L"Translate to...", 404, 79, 180);
  lbltran->Font.Underline = true;
  lbltran->Font.Color = LinkColor;
  lbltran->Cursor = LoadCursorW(nullptr, IDC_HAND);
  lbltran->OnClick = [this](TWrenComponent*) { lbltranClick(); };
  // Hover swaps between LinkColor and LinkHotColor, and Invalidate repaints the label so the
  // change shows at once.
  lbltran->OnMouseEnter = [this](TWrenComponent*) {
    lbltran->Font.Color = LinkHotColor;
    lbltran->Invalidate();
  };
  lbltran->OnMouseLeave = [this](TWrenComponent*) {
    lbltran->Font.Color = LinkColor;
    lbltran->Invalidate();
  };

  lblexclude = label(L"lblexclude", L"Exclude list", 24, 114, 300);
  lstexclsion = new TWrenListBox(this, page);
  lstexclsion->Name = L"lstexclsion";
  lstexclsion->MultiSelect = true;
  lstexclsion->ItemHeight = 21;
  lstexclsion->SetBounds(24, 140, 460, 144);
  lstexclsion->BorderColor = WrenRGB(0xD0, 0xD7, 0xDF);
  lstexclsion->Color = 0xFFFFFF;
  lstexclsion->Font.Color = TextColor;
  lstexclsion->TabStop = true;

  auto button = [&](const wchar_t* name, const wchar_t* caption, TWrenControl* parent, int x, int y, int w) {
    auto* b = new TWrenButton(this, parent);
    b->Name = name;
    b->Caption = caption;
    b->SetBounds(x, y, w, 28);
    b->ColorSet = TWrenBtnColorSet{WrenRGB(0xF3, 0xF6, 0xF9), WrenRGB(0xE3, 0xEE, 0xFA), WrenRGB(0xCF, 0xE2, 0xF6),
                                   WrenRGB(0xF4, 0xF4, 0xF4), WrenRGB(0xCF, 0xE2, 0xF6)};
    b->BorderColor = WrenRGB(0xC8, 0xD1, 0xDB);
    b->FontSet.Font.Color = TextColor;
    b->FontSet.Normal = b->FontSet.Over = b->FontSet.Down = b->FontSet.Select = TextColor;
    b->TabStop = true;
    return b;
  };
  btnAddFile = button(L"btnAddFile", L"Add files", page, 496, 140, 106);
  btnAddFolder = button(L"btnAddFolder", L"Add folder", page, 496, 174, 106);
  btnRemove = button(L"btnRemove", L"Remove", page, 496, 208, 106);
  btnAddFile->OnClick = [this](TWrenComponent*) { btnAddFileClick(); };
  btnAddFolder->OnClick = [this](TWrenComponent*) { btnAddFolderClick(); };
  btnRemove->OnClick = [this](TWrenComponent*) { btnRemoveClick(); };

  pnlbottom = CreateSettingsPageBar(this, page);
  // With 96-wide buttons and a 24 right margin, Cancel spans PageWidth-120 to PageWidth-24 and OK
  // ends at PageWidth-130, which leaves a 10 gap. The built-in captions stay until Localize sets
  // them through Tr.
  btnok = button(L"btnok", LangText::SettingsOk.Default, pnlbottom, PageWidth - 2 * 96 - 24 - 10, 10, 96);
  btncancel = button(L"btncancel", LangText::SettingsCancel.Default, pnlbottom, PageWidth - 96 - 24, 10, 96);
  btnok->ColorSet = TWrenBtnColorSet{DialogBlue, WrenRGB(66, 156, 236), DialogBlueDark, WrenRGB(178, 200, 222),
                                     DialogBlue};
  btnok->BorderColor = WrenColorNone;
  btnok->FontSet.Normal = btnok->FontSet.Over = btnok->FontSet.Down = btnok->FontSet.Select = 0xFFFFFF;
  // OK and Cancel only fire OnOk and OnCancel with this frame as sender.
  btnok->OnClick = [this](TWrenComponent*) { WrenFire(OnOk, this); };
  btncancel->OnClick = [this](TWrenComponent*) { WrenFire(OnCancel, this); };

  wmsg = new TWrenMsgBox(this);
  wmsg->Name = L"wmsg";

  // FormCreate
  InitCombobox();
  // Runs last, because both calls fill controls that must already have been created above.
  LoadConfig();
}

// Each named component gets the language font. Buttons and check boxes also take their caption and
// hint from [Translation] under "FrmGeneral.<name>.caption" and ".hint", and keep their current
// text when the file has none.
void TFrmGeneral::Localize() {
  const TFormTexts texts(Name);
  for (int i = 0; i < ComponentCount(); ++i) {
    TWrenComponent* c = Components(i);
    if (c->Name.empty()) continue;
    if (auto* b = dynamic_cast<TWrenButton*>(c)) {
      b->FontSet.Font = LangWrenFont(b->FontSet.Font);
      b->Caption = texts.Caption(b->Name, b->Caption);
      b->Hint = texts.Hint(b->Name, b->Hint);
    } else if (auto* k = dynamic_cast<TWrenCheckBox*>(c)) {
      k->Font = LangWrenFont(k->Font);
      k->Caption = texts.Caption(k->Name, k->Caption);
      k->Hint = texts.Hint(k->Name, k->Hint);
      // A hint shows only when the language provides one.
      if (!k->Hint.empty()) k->ShowHint = true;
    } else if (auto* l = dynamic_cast<TWrenLabel*>(c)) {
      l->Font = LangWrenFont(l->Font);
    }
  }
  LocalizeLabels(*this, texts, true);
  cbblang->Font = LangWrenFont(cbblang->Font);
  lstexclsion->Font = LangWrenFont(lstexclsion->Font);
  // Set after the loop so that the dialog's shared keys FrmSettings.btnok and
  // FrmSettings.btncancel win over any FrmGeneral.btnok entry the loop applied.
  btnok->Caption = Tr(LangText::SettingsOk);
  btncancel->Caption = Tr(LangText::SettingsCancel);
  wmsg->BtnCaptionSet.BtnOk = Tr(LangText::ButtonOK);
  Page->Invalidate();
}

// Rebuilds the combo rows and FLangNames in step, so row i's language name is FLangNames[i]. A
// configured language missing from Config.Langs selects row 0; an empty list selects nothing (-1).
void TFrmGeneral::InitCombobox() {
  cbblang->Clear();
  FLangNames.clear();
  int selected = 0;
  for (const TLangFileEntry& entry : Config.Langs) {
    cbblang->AddItem(entry.NativeName);
    FLangNames.push_back(entry.Name);
    // The last row of the configured language wins.
    if (entry.Name == Config.Lang) selected = static_cast<int>(FLangNames.size()) - 1;
  }
  cbblang->SetItemIndex(FLangNames.empty() ? -1 : selected);
}

// Only reads Config. The rows become Config.ExList in order and replace any rows already shown.
void TFrmGeneral::LoadConfig() {
  chknew->SetChecked(Config.CheckUpdate);
  chkreal->SetChecked(Config.monitor);
  lstexclsion->Clear();
  for (const std::wstring& entry : Config.ExList) lstexclsion->AddItem(entry);
}

// -1 (no selection) or a row past FLangNames gives an empty name, which ApplyToConfig turns into
// English.
std::wstring TFrmGeneral::LangOfRow(int row) const {
  return row >= 0 && row < static_cast<int>(FLangNames.size()) ? FLangNames[row] : std::wstring();
}

bool TFrmGeneral::AddExclusion(const std::wstring& path) {
  std::vector<std::wstring> entries;
  // Checks against the list's rows rather than Config.ExList, so paths added since the last apply
  // also count.
  for (int i = 0; i < lstexclsion->Count(); ++i) entries.push_back(lstexclsion->Items(i)->Caption);
  if (ExclusionCovered(entries, path)) {
    // The path goes in at "%s"; no other code of the translated text is read.
    std::wstring text = Tr(LangText::AlreadExist);
    if (const size_t at = text.find(L"%s"); at != std::wstring::npos) text.replace(at, 2, path);
    // The message box is owned by the dialog's window when the page sits on a form, and by no
    // window otherwise.
    wmsg->OwnerWindow = Page->Form() ? Page->Form()->Handle() : nullptr;
    wmsg->MsgDlg(NonLocalizable::ApplicationTitle, text, mtError, TWrenMsgDlgButtons{mbOK});
    return false;
  }
  lstexclsion->AddItem(path);
  // Scrolls to the new last row so the added path is in view.
  lstexclsion->MakeVisible(lstexclsion->Count() - 1);
  return true;
}

void TFrmGeneral::ApplyToConfig() {
  Config.CheckUpdate = chknew->Checked();
  Config.monitor = chkreal->Checked();
  const std::wstring lang = LangOfRow(cbblang->ItemIndex());
  // Example: no row selected gives ItemIndex -1, an empty name, and then "English".
  Config.Lang = lang.empty() ? L"English" : lang;
  // The rows replace Config.ExList wholesale, in list order.
  Config.ExList.clear();
  for (int i = 0; i < lstexclsion->Count(); ++i) Config.ExList.push_back(lstexclsion->Items(i)->Caption);
}

void TFrmGeneral::btnAddFileClick() {
  const std::wstring file = AskFileName(Page->Form() ? Page->Form()->Handle() : nullptr, L"All files\0*.*\0",
                                         nullptr, OFN_HIDEREADONLY);
  // An empty name adds nothing.
  if (file.empty()) return;
  AddExclusion(file);
}

void TFrmGeneral::btnAddFolderClick() {
  std::wstring folder;
  if (!BrowseForFolder(Page->Form() ? Page->Form()->Handle() : nullptr, L"", L"", folder) || folder.empty()) return;
  // The trailing backslash limits the prefix test in ExclusionCovered to the folder's contents.
  AddExclusion(IncludeTrailingBackslash(folder));
}

void TFrmGeneral::btnRemoveClick() {
  // Removals reach the configuration at once, whatever the dialog's end.
  for (int i = lstexclsion->Count() - 1; i >= 0; --i) {
    if (!lstexclsion->IsSelected(i)) continue;
    const std::wstring text = lstexclsion->Items(i)->Caption;
    for (auto it = Config.ExList.begin(); it != Config.ExList.end(); ++it)
      if (SameText(*it, text)) {
        Config.ExList.erase(it);
        break;
      }
  }
  lstexclsion->DeleteSelected();
}

// Runs when the underlined "Translate to..." label is clicked.
void TFrmGeneral::lbltranClick() { OpenURL(MakerLink(TMakerLink::Translate)); }

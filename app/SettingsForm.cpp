/*
 * Builds the settings dialog: a strip of five tab buttons over one page panel, and a factory that
 * makes a tab's page on demand. Choosing a tab calls ShowPage, which asks PageNeeded for the page,
 * hides the other pages and puts the chosen one into pnlpage. PageNeeded makes each page once
 * through FFactory and keeps it in FPages. Pages are placed only after Loaded has set
 * FLoadedScale; an earlier ShowPage just records FShown, and Loaded shows that page again. The
 * general page's OK and Cancel lead to btnokClick and btncancelClick, and FCurrent tracks the
 * living dialog for Current().
 */
#include "app/SettingsForm.h"

#include "app/CaptureLogPage.h"
#include "app/Config.h"
#include "app/DialogForms.h"
#include "app/LangTexts.h"
#include "app/QuarantinePage.h"
#include "app/SettingWnd.h"

namespace {

constexpr int FormWidth = 628, FormHeight = 421, TabsHeight = 44;
constexpr int TabWidth = 112, TabHeight = 34, TabGap = 4, TabsLeft = 16;
constexpr TWrenColor TabText = 0x333333;

// An empty list page, for a dialog shown without protection's rules.
class TPlaceholderPage : public TWrenUIFrameControl {
public:
  explicit TPlaceholderPage(TWrenComponent* owner) : TWrenUIFrameControl(owner) {
    Name = L"FrmPlaceholder";
    // Worked size: width 628 - 2 = 626, height 421 - 34 - 44 = 343.
    Page->SetBounds(0, 0, FormWidth - 2, FormHeight - 34 - TabsHeight);
    Page->Color = 0xFFFFFF;
  }
};

}  // namespace

TWrenUIFrameControl* CreateSettingsPage(TSettingsPage page, TWrenComponent* owner, TAdMonitor* monitor) {
  switch (page) {
    case spGeneral:
      return new TFrmGeneral(owner);
    case spBlack:
    case spWhite: {
      // TfrmSettingWnd needs a monitor reference, so without one an empty page is returned and
      // PageNeeded still gets a page to show.
      if (!monitor) return new TPlaceholderPage(owner);
      auto* list = new TfrmSettingWnd(*monitor, owner);
      // spBlack gives op 1 (black list) and spWhite gives op 2 (white list).
      list->op = page == spBlack ? OptionBlock : OptionAllow;
      return list;
    }
    case spLog:
      return new TfrmCaptureLog(owner);
    case spQuarantine:
      return new TfrmQuarantine(owner);
  }
  // Reached only for a value outside the enum; PageNeeded then leaves the slot empty.
  return nullptr;
}

TFrmSettings::TPageFactory TFrmSettings::DefaultFactory(TAdMonitor* monitor) {
  // The lambda keeps the monitor pointer, and list pages made later take a reference to it, so the
  // monitor must outlive the dialog's pages.
  return [monitor](TSettingsPage page, TWrenComponent* owner) { return CreateSettingsPage(page, owner, monitor); };
}

TFrmSettings* TFrmSettings::FCurrent = nullptr;

TFrmSettings::TFrmSettings(TWrenComponent* owner, TPageFactory factory)
    : TWrenForm(owner), FFactory(std::move(factory)) {
  Name = L"FrmSettings";
  ClassName = L"TFrmSettings";
  Position = poOwnerFormCenter;
  Color = 0xFFFFFF;
  SetBounds(0, 0, FormWidth, FormHeight);
  SetCaption(LangText::SettingsCaption.Default);

  DDForm = CreateDialogFrame(*this);
  TWrenControl* work = DDForm->WorkFrame;
  const int workWidth = FormWidth - 2, workHeight = FormHeight - DDForm->CaptionSet.Height - 2;

  pnltabs = new TWrenPanel(this, work);
  pnltabs->Name = L"pnltabs";
  pnltabs->SetBounds(0, 0, workWidth, TabsHeight);
  pnltabs->Color = WrenRGB(0xF3, 0xF7, 0xFB);
  pnltabs->BorderColor = WrenRGB(0xE1, 0xE8, 0xF0);
  pnltabs->Borders = TWrenUIBorders{FbBottom};

  auto tab = [&](const wchar_t* name, const TLangTextDef& caption, TSettingsPage page) {
    auto* b = new TWrenButton(this, pnltabs);
    b->Name = name;
    b->Caption = caption.Default;
    // Tabs are laid out left to right by enum value, for example spWhite (2) at x = 16 + 2 * (112
    // + 4) = 248. Each tab's top is 44 - 34 = 10, so its bottom meets the strip's bottom border.
    b->SetBounds(TabsLeft + page * (TabWidth + TabGap), TabsHeight - TabHeight, TabWidth, TabHeight);
    b->GroupIndex = 1;
    b->ButtonTab = true;
    b->ColorSet = TWrenBtnColorSet{WrenRGB(0xF3, 0xF7, 0xFB), WrenRGB(0xE3, 0xEE, 0xFA), WrenRGB(0xCF, 0xE2, 0xF6),
                                   WrenRGB(0xF3, 0xF7, 0xFB), 0xFFFFFF};
    b->BorderColor = WrenColorNone;
    b->FontSet.Normal = b->FontSet.Over = b->FontSet.Down = b->FontSet.Disable = TabText;
    b->FontSet.Select = DialogBlue;
    b->OnSelect = [this, page](TWrenComponent*) { ShowPage(page); };
    return b;
  };
  tsGeneral = tab(L"tsGeneral", LangText::SettingsGeneral, spGeneral);
  tsBlack = tab(L"tsBlack", LangText::SettingsBlack, spBlack);
  tsWhite = tab(L"tsWhite", LangText::SettingsWhite, spWhite);
  tsLog = tab(L"tsLog", LangText::SettingsLog, spLog);
  tsQuarantine = tab(L"tsQuarantine", LangText::SettingsQuarantine, spQuarantine);

  pnlpage = new TWrenPanel(this, work);
  pnlpage->Name = L"pnlpage";
  pnlpage->SetBounds(0, TabsHeight, workWidth, workHeight - TabsHeight);
  pnlpage->Color = 0xFFFFFF;
  pnlpage->Borders = TWrenUIBorders{};

  // The frame's close button and Escape close the form, which answers Cancel.
  OnShow = [this](TWrenComponent*) { Localize(); };

  // FormCreate: the General tab is chosen; its page is made now and put
  // into the page area once the form has its window and scale (Loaded).
  FCurrent = this;
  // FLoadedScale is still false here, so this only creates the General page and records it in
  // FShown; Loaded places it later.
  tsGeneral->SetChecked(true);
  PageNeeded(spGeneral);
}

void TFrmSettings::Loaded() {
  TWrenForm::Loaded();
  FLoadedScale = true;
  // Shows whichever page was last asked for before the window existed, now at the form's scale.
  ShowPage(FShown);
}

TFrmSettings::~TFrmSettings() {
  // FormDestroy: the pages go with the form that owns them.
  if (FCurrent == this) FCurrent = nullptr;
}

TWrenButton* TFrmSettings::TabOf(TSettingsPage page) const {
  switch (page) {
    case spGeneral: return tsGeneral;
    case spBlack: return tsBlack;
    case spWhite: return tsWhite;
    case spLog: return tsLog;
    case spQuarantine: return tsQuarantine;
  }
  return nullptr;
}

void TFrmSettings::Localize() {
  const TFormTexts texts(Name);
  SetCaption(Tr(LangText::SettingsCaption));
  DDForm->CaptionSet.Font.Name = LangFontName();
  DDForm->BtnHint.Close = Tr(LangText::ButtonClose);
  // Each tab's caption is looked up under its Name in the form's texts; the current caption is
  // passed in as well.
  for (TWrenButton* b : {tsGeneral, tsBlack, tsWhite, tsLog, tsQuarantine}) {
    b->Caption = texts.Caption(b->Name, b->Caption);
    b->FontSet.Font = LangWrenFont(b->FontSet.Font);
    b->FontSet.Font.Size = b->FontSet.Font.Size + 1;
  }
  if (TFrmGeneral* general = General()) general->Localize();
  Invalidate();
}

TWrenUIFrameControl* TFrmSettings::PageNeeded(TSettingsPage page) {
  // A page that already exists is returned as is, so its unsaved edits survive a tab switch.
  if (FPages[page]) return FPages[page];
  TWrenUIFrameControl* made = FFactory ? FFactory(page, this) : nullptr;
  // A missing factory, or one that returns nullptr, leaves the slot empty, and the next call tries
  // again.
  if (!made) return nullptr;
  FPages[page] = made;
  if (page == spBlack) frmSettingBlack = made;
  if (page == spWhite) frmSettingWhite = made;
  if (auto* general = dynamic_cast<TFrmGeneral*>(made)) {
    general->OnOk = [this](TWrenComponent*) { btnokClick(); };
    general->OnCancel = [this](TWrenComponent*) { btncancelClick(); };
    // A page made after the window exists has missed the OnShow Localize, so it is localized here;
    // before that, OnShow covers it.
    if (Handle()) general->Localize();
  }
  return made;
}

void TFrmSettings::ShowPage(TSettingsPage page) {
  // If the page cannot be made, both the shown page and FShown stay as they were.
  if (!PageNeeded(page)) return;
  FShown = page;
  // A page goes into the page area only once the form is at the screen's
  // scale: the page takes that scale when it is put there.
  if (!FLoadedScale) return;
  // Everything below changes the one composed buffer, which is drawn only
  // after this returns: the switch shows in one piece.
  for (int i = 0; i < SettingsPageCount; ++i)
    if (FPages[i] && i != page) FPages[i]->HideContent();
  // The tab is checked only when it is not already checked, which matters when ShowPage is called
  // from code (Loaded or PageNeeded callers) rather than from a tab's own select.
  if (TWrenButton* tab = TabOf(page); tab && !tab->Checked()) tab->SetChecked(true);
  // The list and log pages read their rules and files again at each showing.
  if (auto* list = dynamic_cast<TfrmSettingWnd*>(FPages[page])) {
    // The windows to hide are rebuilt at each showing: this dialog and, when set, its owner
    // window.
    list->WindowsToHide = {Handle()};
    if (OwnerWindow) list->WindowsToHide.push_back(OwnerWindow);
    list->ShowIn(DDForm, pnlpage);
  } else if (auto* log = dynamic_cast<TfrmCaptureLog*>(FPages[page])) {
    log->ShowIn(DDForm, pnlpage);
  } else if (auto* quarantine = dynamic_cast<TfrmQuarantine*>(FPages[page])) {
    quarantine->ShowIn(DDForm, pnlpage);
  } else {
    FPages[page]->ShowContent(DDForm, pnlpage);
  }
  if (TFrmGeneral* general = General(); general && page == spGeneral) general->lstexclsion->Invalidate();
  Invalidate();
}

void TFrmSettings::btnokClick() {
  // The general page is applied only if it was ever made, but the configuration is saved in either
  // case.
  if (TFrmGeneral* general = General()) general->ApplyToConfig();
  Config.SaveConfig();
  SetModalResult(mrOk);
}

void TFrmSettings::btncancelClick() { SetModalResult(mrCancel); }

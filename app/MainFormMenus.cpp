// The main window's system menu and tray menu, the settings dialog they
// open, and the message box caption they share the look of.

#include "app/AppPictures.h"
#include "app/Config.h"
#include "app/LangTexts.h"
#include "app/MainForm.h"
#include "app/MakerLinks.h"
#include "app/SettingsForm.h"
#include "base/SysUtils.h"

namespace {

// Adds a captioned, named item under parent. A null run leaves OnClick unset, which is how the "-"
// separators and the language submenu header are made. The returned pointer lets callers add
// children under it.
TWrenMenuItem* AddNamed(TWrenMenuItem& parent, const wchar_t* name, const std::wstring& caption,
                        std::function<void()> run) {
  TWrenMenuItem* item = parent.AddItem(caption);
  item->Name = name;
  if (run) item->OnClick = [run](TWrenMenuItem*) { run(); };
  return item;
}

}  // namespace

// Reads [Lang] NativeLanguage from Languages\<name>.ini in the program's folder, falling back to
// name when the file is missing or the value is empty. For example, C:\App\Tidewell.exe with
// "German" reads C:\App\Languages\German.ini.
std::wstring TFrmTidewellMain::GetLangName(const std::wstring& name) {
  const std::wstring self = ProgramFileName();
  // With no backslash, find_last_of gives npos and npos + 1 wraps to 0, so the folder part is
  // empty.
  const std::wstring file = self.substr(0, self.find_last_of(L'\\') + 1) + L"Languages\\" + name + L".ini";
  if (!FileExistsEx(file)) return name;
  wchar_t buf[256] = {};
  GetPrivateProfileStringW(L"Lang", L"NativeLanguage", L"", buf, static_cast<DWORD>(std::size(buf)), file.c_str());
  return buf[0] ? std::wstring(buf) : name;
}

// Clears and refills the whole menu, so it can be rebuilt with fresh captions. pmsysPopup finds
// the language submenu by the name "pmLang", so that name must stay.
void TFrmTidewellMain::BuildSystemMenu() {
  pmsys->Clear();
  TWrenMenuItem& root = pmsys->Root();
  AddNamed(root, L"pmforum", Tr(LangText::MenuForum), [] { OpenURL(MakerLink(TMakerLink::Forum)); });
  AddNamed(root, L"pmHome", Tr(LangText::MenuHome), [] { OpenURL(MakerLink(TMakerLink::HomePage)); });
  AddNamed(root, L"pmContact", Tr(LangText::MenuContact), [this] { OpenContactPage(); });
  AddNamed(root, L"N1", L"-", nullptr);
  // The update check itself belongs to the online services; until they are
  // here the item is shown and does nothing.
  AddNamed(root, L"pmCheckNew", Tr(LangText::MenuCheckNew), [] { Config.DoCheckNewVer(true); });
  AddNamed(root, L"N2", L"-", nullptr);
  AddNamed(root, L"pmLogs", Tr(LangText::MenuLogs), [this] { OpenLogFolder(); });
  AddNamed(root, L"pmSettings", Tr(LangText::MenuSettings), [this] { OnSettingsClick(); });
  TWrenMenuItem* langs = AddNamed(root, L"pmLang", Tr(LangText::MenuLang), nullptr);
  // Each item's caption shows the native name, while Hint keeps the raw file name that pmsysPopup
  // and LanguageItemClick compare with Config.Lang.
  for (const TLangFileEntry& entry : Config.Langs) {
    TWrenMenuItem* item = langs->AddItem(GetLangName(entry.Name));
    item->Hint = entry.Name;
    item->RadioItem = true;
    item->AutoCheck = true;
    item->GroupIndex = 1;
    item->Checked = SameText(entry.Name, Config.Lang);
    item->OnClick = [this](TWrenMenuItem* sender) { LanguageItemClick(sender); };
  }
  AddNamed(root, L"N3", L"-", nullptr);
  AddNamed(root, L"pmAbout", Tr(LangText::MenuAbout), [this] { ShowAbout(); });
  // Before each popup the language checks are set again from Config.Lang.
  pmsys->OnBeforPopup = [this](TWrenComponent*, bool&) { pmsysPopup(); };
}

// Searches only the top level of pmsys. If the language submenu is not there, the method returns
// without change.
void TFrmTidewellMain::pmsysPopup() {
  TWrenMenuItem* langs = nullptr;
  for (int i = 0; i < pmsys->Count() && !langs; ++i)
    if (pmsys->Items(i)->Name == L"pmLang") langs = pmsys->Items(i);
  if (!langs) return;
  for (int i = 0; i < langs->Count(); ++i) langs->Items(i)->Checked = SameText(langs->Items(i)->Hint, Config.Lang);
}

void TFrmTidewellMain::LanguageItemClick(TWrenMenuItem* item) {
  TAdFixHelper* helper = Helper();
  if (helper && helper->Busy()) {
    // The click changed nothing: the check goes back to the current language.
    pmsysPopup();
    return;
  }
  std::wstring name = item->Hint;
  // AutoCheck has already toggled the item, so an item left unchecked is ignored.
  if (!item->Checked) return;
  // Only the first '&' is dropped, so "Eng&lish" compares as "English".
  if (const size_t amp = name.find(L'&'); amp != std::wstring::npos) name.erase(amp, 1);
  // The change rebuilds the menus, this item with them: it runs once the click is over.
  if (name != Config.Lang) ChangeLanguageLater(name);
  else item->Checked = true;
}

void TFrmTidewellMain::OpenContactPage() {
  // Any language whose name contains "chinese" in any case, such as "SimplifiedChinese", gets the
  // Chinese feedback page.
  const bool chinese = LowerCase(Config.Lang).find(L"chinese") != std::wstring::npos;
  OpenURL(MakerLink(chinese ? TMakerLink::FeedbackCn : TMakerLink::FeedbackIntl));
}

void TFrmTidewellMain::BuildTrayMenu() {
  pmtray->Clear();
  TWrenMenuItem& root = pmtray->Root();
  AddNamed(root, L"pmSettings", Tr(LangText::TraySettings), [this] { OnSettingsClick(); });
  AddNamed(root, L"pmCapture", Tr(LangText::TrayCapture), [this] { PickWindows(); });
  AddNamed(root, L"pmCapture", Tr(LangText::TrayCaptureApp), [this] { PickProgram(); });
  AddNamed(root, L"pm1", L"-", nullptr);
  AddNamed(root, L"pmExit", Tr(LangText::TrayExit), [this] {
    // The flag is set before WM_CLOSE is posted, so it is already true when the close message is
    // handled.
    fcanExit = true;
    PostMessageW(Handle(), WM_CLOSE, 0, 0);
  });
}

void TFrmTidewellMain::OnSettingsClick() {
  // The language is kept so that a change made in the dialog can be detected. The dialog's scope
  // ends before ChangeLanguage runs.
  const std::wstring lang = Config.Lang;
  {
    TFrmSettings settings(nullptr, TFrmSettings::DefaultFactory(FMonitor.get()));
    settings.OwnerWindow = Handle();
    settings.ShowModal();
  }
  if (Config.Lang != lang) ChangeLanguage(Config.Lang);
  // The switch is touched only when the saved setting differs from it.
  if (Config.monitor != sw1->IsOn()) {
    sw1->SetIsOn(Config.monitor);
    sw1StateChange();
  }
  UpdateScanButton();
}

// Draws the message box caption: the icon 8 px below the top, then the caption text vertically
// centred and cut with an ellipsis.
void TFrmTidewellMain::wmsg1CaptionOwnerDraw(TWrenComponent* sender, TWrenCanvas& canvas, const RECT& rect) {
  auto* frame = dynamic_cast<TWrenDDForm*>(sender);
  if (!frame || !frame->Form()) return;
  const double f = frame->Form()->DFactor();
  const TWrenImage32 mark = LoadAppPicture(TAppPicture::MsgCaptionIcon, f);
  if (mark) {
    const int top = rect.top + 8;
    canvas.DrawImage(*mark, RECT{rect.left, top, rect.left + mark->Width(), top + mark->Height()});
  }
  TWrenTextFormat fmt;
  fmt.Ellipsis = true;
  fmt.VAlign = wvCenter;
  // The offset scales with the form's factor: at 1.5, 26 * 1.5 + 0.5 truncates to 39.
  const int textLeft = rect.left + static_cast<int>(26 * f + 0.5);
  canvas.DrawText(frame->Form()->Caption(), RECT{textLeft, rect.top, rect.right, rect.bottom}, frame->CaptionSet.Font,
                  fmt);
}

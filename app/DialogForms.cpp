/*
 * Small builders shared by the dialogs. They make a blue caption frame, apply the language file's
 * font and label texts, fit link labels to their text, ask for a file name with the system dialog
 * and make the settings pages' bottom bar.
 */
#include "app/DialogForms.h"

#include <commdlg.h>

#include <algorithm>
#include <cmath>

#include "app/LangTexts.h"

TWrenDDForm* CreateDialogFrame(TWrenForm& form) {
  auto* frame = new TWrenDDForm(&form);
  frame->FormBtns = TWrenUIFormBtns{WbiClose};
  frame->ColorSet.Caption = frame->ColorSet.CaptionActive = DialogBlue;
  frame->ColorSet.Border = DialogBlueDark;
  frame->CaptionSet.Height = 32;
  // Replaces any earlier OnKeyDown handler. Keys other than Escape return false, so they pass on.
  form.OnKeyDown = [&form](WORD key, TWrenShiftState) {
    if (key != VK_ESCAPE) return false;
    form.Close();
    return true;
  };
  return frame;
}

TWrenFont LangWrenFont(const TWrenFont& base, const TLanguage& language) {
  // Only the face and size change; every other font setting comes from base.
  TWrenFont font = base;
  font.Name = language.LangFontName();
  font.Size = language.LangFontSize();
  return font;
}

void LocalizeLabels(TWrenForm& form, const TFormTexts& texts, bool hints) {
  for (int i = 0; i < form.ComponentCount(); ++i) {
    auto* label = dynamic_cast<TWrenLabel*>(form.Components(i));
    // Unnamed labels are skipped because their text keys are built from the name.
    if (!label || label->Name.empty()) continue;
    label->SetCaption(texts.Caption(label->Name, label->Caption()));
    if (!hints) continue;
    label->Hint = texts.Hint(label->Name, label->Hint);
    if (!label->Hint.empty()) label->ShowHint = true;
  }
}

void FitLinkLabel(TWrenLabel& link, int maxWidth, bool alignRight) {
  // Before its window exists a form's layout is still in 96-dpi units.
  TWrenForm* form = link.Form();
  // Scaling applies only once the window exists; before that the layout is still in 96-dpi units.
  const double f = form && form->Handle() ? link.DFactor() : 1.0;
  const SIZE text = WrenMeasureText(link.Caption(), link.Font, f);
  // Example: text 80 wide at f = 1.5 gives 80 + 3 = 83, which is then limited to between 1 and
  // maxWidth; a maxWidth of 0 or less counts as 1.
  const int w = std::clamp<int>(text.cx + static_cast<int>(std::lround(2 * f)), 1, std::max(maxWidth, 1));
  // Right alignment keeps the right edge: left 300 and width 120 end at 420, so a width of 83
  // moves left to 337.
  const int left = alignRight ? link.Left() + link.Width() - w : link.Left();
  link.SetBounds(left, link.Top(), w, link.Height());
}

std::wstring AskFileName(HWND owner, const wchar_t* filter, const wchar_t* defExt, DWORD flags, bool save) {
  // The buffer is 32768 characters, which is also passed as nMaxFile.
  std::wstring file(32768, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrDefExt = defExt;
  // OFN_EXPLORER is always added to the caller's flags.
  dialog.Flags = flags | OFN_EXPLORER;
  if (!(save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog))) return {};
  // Only the text up to the first NUL is kept.
  file.resize(wcslen(file.c_str()));
  return file;
}

TWrenPanel* CreateSettingsPageBar(TWrenComponent* owner, TWrenControl* page) {
  auto* bar = new TWrenPanel(owner, page);
  bar->Name = L"pnlbottom";
  bar->SetBounds(0, SettingsPageHeight - SettingsPageBarHeight, SettingsPageWidth, SettingsPageBarHeight);
  bar->Color = WrenRGB(0xF3, 0xF7, 0xFB);
  bar->BorderColor = WrenRGB(0xE1, 0xE8, 0xF0);
  bar->Borders = TWrenUIBorders{FbTop};
  return bar;
}

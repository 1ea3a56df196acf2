#pragma once
// What the program's small WrenUI windows (about box, delete-failure list)
// share: their frame and how they localise themselves.

#include "app/Language.h"
#include "wrenui/WrenButton.h"
#include "wrenui/WrenDDForm.h"

constexpr TWrenColor DialogBlue = WrenRGB(0x1E, 0x88, 0xE5);
constexpr TWrenColor DialogBlueDark = WrenRGB(0x15, 0x65, 0xC0);

// The settings dialog's pages at 96 dpi: each fills the dialog's page area
// and keeps its buttons in a bar along the bottom.
constexpr int SettingsPageWidth = 626, SettingsPageHeight = 343, SettingsPageBarHeight = 48;
// That bar, named "pnlbottom", made on page and owned by owner.
TWrenPanel* CreateSettingsPageBar(TWrenComponent* owner, TWrenControl* page);

// Makes the form a frameless window with a blue caption and only a close
// button; Escape closes it too. The frame belongs to the form.
TWrenDDForm* CreateDialogFrame(TWrenForm& form);

// The font of localised windows: face and size from the language file, the
// rest (bold, colour...) as in base.
TWrenFont LangWrenFont(const TWrenFont& base, const TLanguage& language = Language);

// Every label of the form, in component order: caption from
// "<form>.<label>.Caption", and with hints also the hint from
// "<form>.<label>.hint" (hint display on when it is not empty). The current
// texts are the defaults.
void LocalizeLabels(TWrenForm& form, const TFormTexts& texts, bool hints);

// Narrows a link label to its text so that only the text answers clicks,
// keeping its left edge, or its right edge when alignRight; never wider than
// maxWidth (in the label's parent's pixels).
void FitLinkLabel(TWrenLabel& link, int maxWidth, bool alignRight);

// The system's dialog for one file name, opening (save false) or saving:
// filter is a list of "name\0pattern\0" pairs; defExt is added to a name typed
// without one (none when null). Empty when the user cancels.
std::wstring AskFileName(HWND owner, const wchar_t* filter, const wchar_t* defExt, DWORD flags, bool save = false);

#pragma once
// The settings dialog's general page: protection and update check, the
// interface language, the exclusion list, OK and Cancel.
//
// Removing exclusions takes effect in the configuration at once (even if the
// dialog is then cancelled); everything else only when OK applies the page.

#include <string>
#include <vector>

#include "wrenui/WrenButton.h"
#include "wrenui/WrenComboBox.h"
#include "wrenui/WrenFrameControl.h"
#include "wrenui/WrenListBox.h"
#include "wrenui/WrenMsgBox.h"
#include "wrenui/WrenToggle.h"

// Whether path is already covered by an entry of the list: trimmed and
// without case, it begins with the text of an entry.
bool ExclusionCovered(const std::vector<std::wstring>& entries, const std::wstring& path);

class TFrmGeneral : public TWrenUIFrameControl {
public:
  explicit TFrmGeneral(TWrenComponent* owner = nullptr);

  TWrenCheckBox* chkreal;
  TWrenCheckBox* chknew;
  TWrenLabel* lbllang;
  TWrenComboBox* cbblang;
  TWrenLabel* lbltran;
  TWrenLabel* lblexclude;
  TWrenListBox* lstexclsion;
  TWrenButton* btnAddFile;
  TWrenButton* btnAddFolder;
  TWrenButton* btnRemove;
  TWrenPanel* pnlbottom;
  TWrenButton* btnok;
  TWrenButton* btncancel;
  TWrenMsgBox* wmsg;

  // The dialog's OK and Cancel handlers (the page's buttons run them).
  TWrenNotifyEvent OnOk, OnCancel;

  void Localize();
  void InitCombobox();
  void LoadConfig();
  // The language file base name of a row of cbblang.
  std::wstring LangOfRow(int row) const;
  // Adds a path to the list unless an entry covers it, which the error box
  // says; true when added.
  bool AddExclusion(const std::wstring& path);
  // What OK applies: the options, the language (English when no row is
  // selected) and the list's entries, in order.
  void ApplyToConfig();

  void btnAddFileClick();
  void btnAddFolderClick();
  void btnRemoveClick();
  void lbltranClick();

  static constexpr TWrenColor LinkColor = WrenRGB(47, 93, 168);
  static constexpr TWrenColor LinkHotColor = WrenRGB(16, 143, 222);

private:
  // The user string of each row of cbblang: the language file's base name.
  std::vector<std::wstring> FLangNames;
};

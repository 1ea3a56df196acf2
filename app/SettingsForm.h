#pragma once
// The settings dialog: five tab buttons (one radio group) over one page area.
// Each page is made the first time its tab is chosen and kept while the
// dialog exists, so unsaved edits survive a tab switch.

#include <array>
#include <functional>
#include <memory>

#include "app/GeneralPage.h"
#include "wrenui/WrenButton.h"
#include "wrenui/WrenDDForm.h"
#include "wrenui/WrenFrameControl.h"

enum TSettingsPage { spGeneral = 0, spBlack = 1, spWhite = 2, spLog = 3, spQuarantine = 4 };
constexpr int SettingsPageCount = 5;

class TAdMonitor;

// Makes the page of a tab, owned by owner: the general page, the black-list
// (op 1) and white-list (op 2) pages of the monitor's rules, the block-log
// page and the quarantine page. Without a monitor the two list pages are empty.
TWrenUIFrameControl* CreateSettingsPage(TSettingsPage page, TWrenComponent* owner, TAdMonitor* monitor = nullptr);

class TFrmSettings : public TWrenForm {
public:
  using TPageFactory = std::function<TWrenUIFrameControl*(TSettingsPage page, TWrenComponent* owner)>;

  explicit TFrmSettings(TWrenComponent* owner = nullptr, TPageFactory factory = DefaultFactory(nullptr));
  // The pages of CreateSettingsPage for the monitor's rules.
  static TPageFactory DefaultFactory(TAdMonitor* monitor = nullptr);
  ~TFrmSettings() override;

  // The dialog while it exists (one at a time).
  static TFrmSettings* Current() { return FCurrent; }

  TWrenDDForm* DDForm;
  TWrenPanel* pnltabs;
  TWrenButton* tsGeneral;
  TWrenButton* tsBlack;
  TWrenButton* tsWhite;
  TWrenButton* tsLog;
  TWrenButton* tsQuarantine;
  TWrenPanel* pnlpage;  // the page area
  TWrenUIFrameControl* frmSettingBlack = nullptr;
  TWrenUIFrameControl* frmSettingWhite = nullptr;

  // The page of a tab, or nullptr before its first selection.
  TWrenUIFrameControl* PageOf(TSettingsPage page) const { return FPages[page]; }
  TFrmGeneral* General() const { return dynamic_cast<TFrmGeneral*>(FPages[spGeneral]); }
  TSettingsPage ShownPage() const { return FShown; }

  void Localize();
  void ShowPage(TSettingsPage page);
  // OK: applies the general page (when it exists), saves the configuration, closes with 1.
  void btnokClick();
  // Cancel: closes with 2; nothing is applied.
  void btncancelClick();

protected:
  void Loaded() override;

private:
  TWrenButton* TabOf(TSettingsPage page) const;
  // The page of a tab, made on its first selection.
  TWrenUIFrameControl* PageNeeded(TSettingsPage page);

  static TFrmSettings* FCurrent;
  TPageFactory FFactory;
  std::array<TWrenUIFrameControl*, SettingsPageCount> FPages{};
  TSettingsPage FShown = spGeneral;
  bool FLoadedScale = false;
};

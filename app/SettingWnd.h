#pragma once
// The black list and white list pages (pages of the settings dialog): the
// program rules of the page's option from the rule database and the user's
// own window rules of that option, with Add Program, Add Window (through the
// picker), a remove icon on the row under the mouse, and export and import of
// both kinds as an INI file.

#include <memory>
#include <string>
#include <vector>

#include "engine/Items.h"
#include "wrenui/WrenButton.h"
#include "wrenui/WrenFrameControl.h"
#include "wrenui/WrenListView.h"

class TAdMonitor;

class TfrmSettingWnd : public TWrenUIFrameControl {
public:
  // windowsToHide: hidden around a pick (the settings dialog, the main window).
  explicit TfrmSettingWnd(TAdMonitor& monitor, TWrenComponent* owner = nullptr);
  ~TfrmSettingWnd() override;

  int32_t op = OptionBlock;  // 1 black list, 2 white list
  std::vector<HWND> WindowsToHide;

  // Puts the page into the host's container and runs its showing.
  void ShowIn(TWrenDDForm* host, TWrenControl* container);
  void FormShow();
  void LoadList();

  void btnappClick();
  void btnwinClick();
  void btnexportClick();
  void btnImportClick();
  // The two file operations without their dialogs.
  bool ExportTo(const std::wstring& fileName);
  void ImportFrom(const std::wstring& fileName);

  // The remove icon of a row (list coordinates, empty for a hidden row).
  RECT RemoveIconRect(const TWrenLvItem* row) const;

  TWrenListView* lvApp;
  TWrenPanel* fxpnl1;
  TWrenButton* btnwin;
  TWrenButton* btnapp;
  TWrenButton* btnexport;
  TWrenButton* btnImport;
  TWrenLvItem* FMouseItem = nullptr;

private:
  struct TRow;
  TWrenLvItem* AddWindowRow(std::unique_ptr<TPopWinInfo> info);
  TWrenLvItem* AddProgramRow(const std::wstring& params, const std::wstring& folder, const std::wstring& file,
                             std::unique_ptr<TAdAppInfo> info);
  void RowMouseMove(TWrenLvItem* row, int x, int y);
  void RowMouseUp(TWrenLvItem* row, int x, int y);
  void DrawRemoveIcon(TWrenCanvas& canvas, TWrenLvItem* row, const RECT& rect);
  HWND DialogOwner() const;

  TAdMonitor& FMonitor;
  std::vector<std::unique_ptr<TRow>> FRows;
  bool FIconHot = false;
};

// The number in an exported program section's name: a 32-bit rolling hash of
// the file name's bytes in the system code page (rotate left 5, XOR the byte
// with A-Z taken as a-z; one more rotation at the end), as a signed number.
int32_t ExportNameHash(const std::wstring& exeName);
// The section names of an export: "<class><width><height>" for a window rule,
// "<file name part><hash>" for a program rule.
std::wstring WindowSectionName(const TPopWinInfo& info);
std::wstring ProgramSectionName(const std::wstring& exeName);

// One section of an import file: a window rule when it has the key "op",
// otherwise a program rule. Missing numbers read 0.
struct TImportedRule {
  bool Window = false;
  TPopWinInfo Wnd;
  std::wstring FileName, Params;
  int32_t Block = 0;
};
// keyValues: the section's lines "key=value" as the system gives them.
TImportedRule RuleFromSection(const std::vector<std::wstring>& keyValues);

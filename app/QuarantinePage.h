#pragma once
// The quarantine page (a page of the settings dialog): every fix run that
// kept what it removed, one group row per run (when, how many items, how
// much) with its items under it (what, kind, category, where from, state).
// Restore puts back the selected run or item; Delete deletes the selected
// run with everything it keeps, after asking.

#include <string>
#include <vector>

#include "engine/Quarantine.h"
#include "wrenui/WrenButton.h"
#include "wrenui/WrenFrameControl.h"
#include "wrenui/WrenListView.h"
#include "wrenui/WrenMsgBox.h"

class TfrmQuarantine : public TWrenUIFrameControl {
public:
  // root: the quarantine shown (the machine's unless told).
  explicit TfrmQuarantine(TWrenComponent* owner = nullptr, std::wstring root = {});
  ~TfrmQuarantine() override;

  // Puts the page into the host's container, localises it and lists the runs.
  void ShowIn(TWrenDDForm* host, TWrenControl* container);
  void Localize();
  // Finishes the runs of a fix that was killed, then lists every run, newest first.
  void LoadRuns();
  void btnRestoreClick();
  void btnDeleteClick();

  TWrenLabel* lblHint;
  TWrenListView* lvRuns;
  TWrenPanel* pnlbottom;
  TWrenButton* btnRestore;
  TWrenButton* btnDelete;
  TWrenMsgBox* wmsg;

private:
  // The selected run, and the selected item's id (0 for a run's row); null when nothing is selected.
  const TQuarantineRunInfo* SelectedRun(int32_t& item) const;
  void UpdateButtons();
  void Tell(const std::wstring& text, TWrenMsgDlgType type);
  HWND DialogOwner() const;

  TQuarantine FQuarantine;
  std::vector<TQuarantineRunInfo> FRuns;  // the rows point at these
};

// The list's texts of a run and an item.
std::wstring QuarantineRunCaption(const TQuarantineRunInfo& run);
std::wstring QuarantineKindText(TQuarantineKind kind);
std::wstring QuarantineStateText(TQuarantineState state);
// "2026-12-14T16:50:12Z" as local time "2026-12-14 17:50:12"; the text itself when it is not such a time.
std::wstring LocalTimeText(const std::wstring& isoUtc);
// Bytes as "512 B", "12.5 KB", "3.4 MB", "1.2 GB".
std::wstring ByteSizeText(uint64_t bytes);

/*
 * Shows the quarantine as a settings page and formats its records for display. LoadRuns copies the
 * runs from FQuarantine into FRuns, reversed, and shows each run as a list group with one row per
 * item. The Data of each group and row points into FRuns, so the list is cleared before FRuns is
 * replaced or destroyed. SelectedRun turns the selection into a run and an item id, with 0 meaning
 * the whole run; UpdateButtons, btnRestoreClick and btnDeleteClick all start from it. After a
 * restore or purge the page reloads, then reports in a message box only what did not simply go
 * back in place.
 */
#include "app/QuarantinePage.h"

#include <algorithm>
#include <cstdio>

#include "app/DialogForms.h"
#include "app/LangTexts.h"
#include "app/ScanResultTexts.h"

namespace {

constexpr int PageWidth = SettingsPageWidth, PageHeight = SettingsPageHeight, BarHeight = SettingsPageBarHeight;
constexpr int Side = 16;
// The hint sits 8 pixels down and is 40 high; the list starts 4 pixels below it, at 52.
constexpr int HintTop = 8, HintHeight = 40, ListTop = HintTop + HintHeight + 4;
constexpr TWrenColor TextColor = 0x333333, HintColor = 0x707070;

// Items already put back are drawn grey.
constexpr TWrenColor RestoredColor = WrenRGB(0x99, 0x99, 0x99);

}  // namespace

// Text not in the form year-month-dayThh:mm:ssZ, or a time the system cannot convert, comes back
// unchanged.
std::wstring LocalTimeText(const std::wstring& isoUtc) {
  SYSTEMTIME utc{};
  unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (swscanf(isoUtc.c_str(), L"%4u-%2u-%2uT%2u:%2u:%2uZ", &y, &mo, &d, &h, &mi, &s) != 6) return isoUtc;
  utc.wYear = static_cast<WORD>(y);
  utc.wMonth = static_cast<WORD>(mo);
  utc.wDay = static_cast<WORD>(d);
  utc.wHour = static_cast<WORD>(h);
  utc.wMinute = static_cast<WORD>(mi);
  utc.wSecond = static_cast<WORD>(s);
  SYSTEMTIME local{};
  // A null zone means the system's current time zone.
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return isoUtc;
  wchar_t buf[32];
  swprintf(buf, 32, L"%04u-%02u-%02u %02u:%02u:%02u", local.wYear, local.wMonth, local.wDay, local.wHour,
           local.wMinute, local.wSecond);
  return buf;
}

std::wstring ByteSizeText(uint64_t bytes) {
  if (bytes < 1024) return std::to_wstring(bytes) + L" B";
  static const wchar_t* const units[] = {L"KB", L"MB", L"GB", L"TB"};
  double value = static_cast<double>(bytes) / 1024;
  int unit = 0;
  // Divides until the value is below 1024 or the unit is TB. For example, 1536 bytes give 1.5 KB.
  // 150000 bytes give 146.5 KB, shown without a decimal from 100 up as "146 KB". Anything from
  // 1024 TB upward stays in TB.
  for (; value >= 1024 && unit < 3; ++unit) value /= 1024;
  wchar_t buf[32];
  swprintf(buf, 32, value < 100 ? L"%.1f %ls" : L"%.0f %ls", value, units[unit]);
  return buf;
}

std::wstring QuarantineRunCaption(const TQuarantineRunInfo& run) {
  const int items = static_cast<int>(run.Items.size());
  // One item has its own text. Any other count, zero included, goes through FormatCount, which is
  // also given the built-in default.
  const std::wstring count = items == 1 ? Tr(LangText::QuarantineRunOneItem)
                                        : FormatCount(Tr(LangText::QuarantineRunItems),
                                                      LangText::QuarantineRunItems.Default, items);
  // Four spaces separate the local start time from the count and size. A run not marked Finished
  // gets the unfinished note.
  std::wstring text = LocalTimeText(run.Started) + L"    " + count + L", " + ByteSizeText(run.Size);
  if (!run.Finished) text += L" " + Tr(LangText::QuarantineUnfinished);
  return text;
}

std::wstring QuarantineKindText(TQuarantineKind kind) {
  switch (kind) {
    case TQuarantineKind::qkFile: return Tr(LangText::KindFile);
    case TQuarantineKind::qkFolder: return Tr(LangText::KindFolder);
    case TQuarantineKind::qkRegKey: return Tr(LangText::KindRegKey);
    case TQuarantineKind::qkRegValue: return Tr(LangText::KindRegValue);
    case TQuarantineKind::qkService: return Tr(LangText::KindService);
  }
  // A value outside the five kinds gives an empty cell.
  return {};
}

// A run keeps the category's name as the engine gives it; the known ones are
// shown in the user's language.
std::wstring QuarantineCategoryText(const std::wstring& stored) {
  static const std::pair<const wchar_t*, const TLangTextDef*> known[] = {
      {L"program files", &LangText::CategoryPrograms},
      {L"shortcuts", &LangText::CategoryShortcuts},
      {L"desktop icons", &LangText::CategoryDesktopIcons},
      {L"Computer icons", &LangText::CategoryComputerIcons},
      {L"browser start page", &LangText::CategoryStartPage},
      {L"services", &LangText::CategoryServices},
      {L"icon overlay handlers", &LangText::CategoryOverlays},
  };
  // Matching is exact and case-sensitive, so a stored name must be spelled as listed, capital C
  // included; any other name is shown as stored.
  for (const auto& [name, text] : known)
    if (stored == name) return Tr(*text);
  return stored;
}

std::wstring QuarantineStateText(TQuarantineState state) {
  switch (state) {
    case TQuarantineState::qsSaved: return Tr(LangText::StateSaved);
    case TQuarantineState::qsRemoved: return Tr(LangText::StateRemoved);
    case TQuarantineState::qsKept: return Tr(LangText::StateKept);
    case TQuarantineState::qsRestored: return Tr(LangText::StateRestored);
    case TQuarantineState::qsDamaged: return Tr(LangText::StateDamaged);
  }
  return {};
}

TfrmQuarantine::TfrmQuarantine(TWrenComponent* owner, std::wstring root)
    : TWrenUIFrameControl(owner), FQuarantine(root.empty() ? TQuarantine::DefaultRoot() : std::move(root)) {
  Name = L"frmQuarantine";
  ClassName = L"TfrmQuarantine";
  SetBounds(0, 0, PageWidth, PageHeight);
  Page->SetBounds(0, 0, PageWidth, PageHeight);
  Page->Color = 0xFFFFFF;
  TWrenControl* page = Page;

  lblHint = new TWrenLabel(this, page);
  lblHint->Name = L"lblHint";
  lblHint->SetCaption(LangText::QuarantineHint.Default);
  lblHint->WordBreak = true;
  lblHint->Font.Color = HintColor;
  lblHint->SetBounds(Side, HintTop, PageWidth - 2 * Side, HintHeight);

  lvRuns = new TWrenListView(this, page);
  lvRuns->Name = L"lvRuns";
  lvRuns->Color = 0xFFFFFF;
  lvRuns->BorderColor = WrenRGB(0xD0, 0xD7, 0xDF);
  lvRuns->ItemHeight = 26;
  lvRuns->GroupSetting.Height = 28;
  lvRuns->HeadSetting.AutoSize = false;
  lvRuns->Font.Color = TextColor;
  lvRuns->SetBounds(Side, ListTop, PageWidth - 2 * Side, PageHeight - BarHeight - ListTop - 10);
  lvRuns->TabStop = true;
  // The five widths add up to 588 pixels. The captions start as the built-in defaults, and
  // Localize replaces them.
  const std::pair<const TLangTextDef*, int> columns[] = {{&LangText::QuarantineTitle, 150},
                                                         {&LangText::QuarantineKind, 86},
                                                         {&LangText::QuarantineCategory, 110},
                                                         {&LangText::QuarantinePath, 150},
                                                         {&LangText::QuarantineState, 92}};
  for (const auto& [caption, width] : columns) lvRuns->AddHeadItem(caption->Default, width);
  lvRuns->OnItemClick = [this](TWrenComponent*, TWrenLvItem*) { UpdateButtons(); };
  lvRuns->OnGroupClick = [this](TWrenComponent*, TWrenGroupItem*) { UpdateButtons(); };
  // A row's Data is the item itself, so its state picks the colour without a lookup.
  lvRuns->OnItemFont = [](TWrenComponent*, TWrenLvItem* row, int, TWrenFont& font) {
    const auto* item = row ? static_cast<const TQuarantineItem*>(row->Data) : nullptr;
    if (item && item->State == TQuarantineState::qsRestored) font.Color = RestoredColor;
  };
  lvRuns->OnAfterDrawBack = [this](TWrenComponent*, TWrenCanvas& canvas, const RECT& rect) {
    // The empty-list text appears, centred over the list, only when there are no runs at all.
    if (!FRuns.empty()) return;
    TWrenTextFormat fmt;
    fmt.Align = waCenter;
    TWrenFont font = lvRuns->Font;
    font.Color = HintColor;
    canvas.DrawText(Tr(LangText::QuarantineEmpty), rect, font, fmt);
  };

  pnlbottom = CreateSettingsPageBar(this, page);
  auto button = [&](const wchar_t* name, const TLangTextDef& caption, int x) {
    auto* b = new TWrenButton(this, pnlbottom);
    b->Name = name;
    b->Caption = caption.Default;
    b->SetBounds(x, 10, 96, 28);
    b->ColorSet = TWrenBtnColorSet{WrenRGB(0xF3, 0xF6, 0xF9), WrenRGB(0xE3, 0xEE, 0xFA), WrenRGB(0xCF, 0xE2, 0xF6),
                                   WrenRGB(0xF4, 0xF4, 0xF4), WrenRGB(0xCF, 0xE2, 0xF6)};
    b->BorderColor = WrenRGB(0xC8, 0xD1, 0xDB);
    b->FontSet.Normal = b->FontSet.Over = b->FontSet.Down = b->FontSet.Select = TextColor;
    b->FontSet.Disable = WrenRGB(0xA8, 0xA8, 0xA8);
    b->TabStop = true;
    return b;
  };
  // With 96-pixel buttons, Restore ends 10 pixels left of Delete, and Delete ends 24 pixels from
  // the page's right edge.
  btnRestore = button(L"btnRestore", LangText::QuarantineRestore, PageWidth - 2 * 96 - 24 - 10);
  btnDelete = button(L"btnDelete", LangText::QuarantineDelete, PageWidth - 96 - 24);
  // Restore is drawn in the dialogs' blue as the main action, with white text even when hovered or
  // pressed.
  btnRestore->ColorSet = TWrenBtnColorSet{DialogBlue, WrenRGB(66, 156, 236), DialogBlueDark, WrenRGB(178, 200, 222),
                                          DialogBlue};
  btnRestore->BorderColor = WrenColorNone;
  btnRestore->FontSet.Normal = btnRestore->FontSet.Over = btnRestore->FontSet.Down = btnRestore->FontSet.Select =
      0xFFFFFF;
  btnRestore->FontSet.Disable = 0xF4F4F4;
  btnRestore->OnClick = [this](TWrenComponent*) { btnRestoreClick(); };
  btnDelete->OnClick = [this](TWrenComponent*) { btnDeleteClick(); };

  wmsg = new TWrenMsgBox(this);
  wmsg->Name = L"wmsg";
  // Nothing is selected yet, so both buttons start disabled.
  UpdateButtons();
}

TfrmQuarantine::~TfrmQuarantine() {
  // The rows point at the runs: the list goes first.
  lvRuns->Clear();
  lvRuns->ClearGroups();
}

void TfrmQuarantine::ShowIn(TWrenDDForm* host, TWrenControl* container) {
  // Texts are translated before LoadRuns, because LoadRuns builds the group captions through Tr.
  ShowContent(host, container);
  Localize();
  LoadRuns();
}

void TfrmQuarantine::Localize() {
  lblHint->SetCaption(Tr(LangText::QuarantineHint));
  lblHint->Font = LangWrenFont(lblHint->Font);
  lvRuns->Font = LangWrenFont(lvRuns->Font);
  lvRuns->HeadSetting.Font = LangWrenFont(lvRuns->HeadSetting.Font);
  lvRuns->GroupSetting.Font = LangWrenFont(lvRuns->GroupSetting.Font);
  const TLangTextDef* heads[] = {&LangText::QuarantineTitle, &LangText::QuarantineKind, &LangText::QuarantineCategory,
                                 &LangText::QuarantinePath, &LangText::QuarantineState};
  // The bound of 5 matches the size of heads, whatever the head count.
  for (int i = 0; i < lvRuns->HeadCount() && i < 5; ++i) lvRuns->HeadItems(i)->Caption = Tr(*heads[i]);
  btnRestore->Caption = Tr(LangText::QuarantineRestore);
  btnDelete->Caption = Tr(LangText::QuarantineDelete);
  for (TWrenButton* b : {btnRestore, btnDelete}) b->FontSet.Font = LangWrenFont(b->FontSet.Font);
  wmsg->BtnCaptionSet.BtnOk = Tr(LangText::ButtonOK);
  wmsg->BtnCaptionSet.BtnYes = Tr(LangText::ButtonYes);
  wmsg->BtnCaptionSet.BtnNo = Tr(LangText::ButtonNo);
  Page->Invalidate();
}

void TfrmQuarantine::LoadRuns() {
  // The item that was selected stays selected.
  int32_t selectedItem = 0;
  const TQuarantineRunInfo* was = SelectedRun(selectedItem);
  const std::wstring selectedRun = was ? was->Id : std::wstring();
  lvRuns->Clear();
  lvRuns->ClearGroups();
  // Unfinished runs are completed before the runs are read.
  FQuarantine.CompleteUnfinished();
  FRuns = FQuarantine.Runs();
  // Runs are listed in the reverse of the order that Runs returns.
  std::reverse(FRuns.begin(), FRuns.end());
  TWrenLvItem* reselectItem = nullptr;
  for (TQuarantineRunInfo& run : FRuns) {
    TWrenGroupItem* group = lvRuns->AddGroup(QuarantineRunCaption(run));
    // These pointers into FRuns stay valid only until FRuns is next assigned; LoadRuns and the
    // destructor clear the list before that.
    group->Data = &run;
    for (TQuarantineItem& item : run.Items) {
      // A row is titled by its rule, or by its path when it has none. The path column adds an
      // arrow and the place the item was restored to.
      TWrenLvItem* row = lvRuns->AddItem(item.Rule.empty() ? item.Path : item.Rule, group);
      row->Data = &item;
      row->AddSubitem(QuarantineKindText(item.Kind));
      row->AddSubitem(QuarantineCategoryText(item.Category));
      row->AddSubitem(item.RestoredTo.empty() ? item.Path : item.Path + L" \u2192 " + item.RestoredTo);
      row->AddSubitem(QuarantineStateText(item.State));
      // Both the run id and the item id must match for the old selection to come back.
      if (run.Id == selectedRun && item.Id == selectedItem) reselectItem = row;
    }
  }
  lvRuns->ItemsChanged();
  if (reselectItem) lvRuns->SetSelected(reselectItem);
  UpdateButtons();
  lvRuns->Invalidate();
}

const TQuarantineRunInfo* TfrmQuarantine::SelectedRun(int32_t& item) const {
  item = 0;
  // A selected row takes precedence over a selected group.
  if (const TWrenLvItem* row = lvRuns->SelectedItem()) {
    const auto* it = static_cast<const TQuarantineItem*>(row->Data);
    // A row without an item or without a group gives no run.
    if (!it || !row->Group()) return nullptr;
    item = it->Id;
    return static_cast<const TQuarantineRunInfo*>(row->Group()->Data);
  }
  // A selected group means the whole run, reported as item 0.
  if (const TWrenGroupItem* group = lvRuns->SelectedGroup()) return static_cast<const TQuarantineRunInfo*>(group->Data);
  return nullptr;
}

void TfrmQuarantine::UpdateButtons() {
  int32_t itemId = 0;
  const TQuarantineRunInfo* run = SelectedRun(itemId);
  bool canRestore = false;
  // Restore is possible when any item in scope is still saved or removed; scope is the one item,
  // or the whole run for item 0. Restored, kept and damaged items cannot be put back.
  if (run)
    for (const TQuarantineItem& item : run->Items)
      if ((itemId == 0 || item.Id == itemId) &&
          (item.State == TQuarantineState::qsRemoved || item.State == TQuarantineState::qsSaved))
        canRestore = true;
  btnRestore->SetEnabled(canRestore);
  // Delete works only on a whole run, never on a single row.
  btnDelete->SetEnabled(run != nullptr && itemId == 0);
}

// Null when the page is not on a form, so dialogs then have no owner.
HWND TfrmQuarantine::DialogOwner() const { return Page->Form() ? Page->Form()->Handle() : nullptr; }

void TfrmQuarantine::Tell(const std::wstring& text, TWrenMsgDlgType type) {
  wmsg->OwnerWindow = DialogOwner();
  wmsg->MsgDlg(Tr(LangText::Information), text, type, TWrenMsgDlgButtons{mbOK});
}

void TfrmQuarantine::btnRestoreClick() {
  int32_t itemId = 0;
  const TQuarantineRunInfo* run = SelectedRun(itemId);
  // A call while Restore is disabled does nothing.
  if (!run || !btnRestore->Enabled()) return;
  // The id is copied because LoadRuns below replaces FRuns, which run points into.
  const std::wstring id = run->Id;
  std::vector<TRestoreResult> results;
  // If Restore does not know the run, the run's id is reported as a failure.
  const bool known = FQuarantine.Restore(id, itemId, results);
  // The list is reloaded before any message, so the new states show behind the message box.
  LoadRuns();
  std::wstring beside, failed;
  for (const TRestoreResult& r : results) {
    if (r.Outcome == TRestoreResult::roRestoredBeside) beside += L"\n" + r.Path;
    // A failure carries its note in brackets when there is one.
    if (r.Outcome == TRestoreResult::roFailed) failed += L"\n" + r.Path + (r.Note.empty() ? L"" : L" (" + r.Note + L")");
  }
  if (!known) failed += L"\n" + id;
  // What was put back where it came from needs no word; anything else does.
  if (!beside.empty()) Tell(Tr(LangText::RestoredBeside) + beside, mtInformation);
  if (!failed.empty()) Tell(Tr(LangText::RestoreFailed) + failed, mtWarning);
}

void TfrmQuarantine::btnDeleteClick() {
  int32_t itemId = 0;
  const TQuarantineRunInfo* run = SelectedRun(itemId);
  // A single selected row cannot be deleted.
  if (!run || itemId != 0) return;
  const std::wstring id = run->Id;
  wmsg->OwnerWindow = DialogOwner();
  if (wmsg->MsgDlg(Tr(LangText::Confirm), Tr(LangText::QuarantineDeleteAsk) + L"\n" + QuarantineRunCaption(*run),
                   mtConfirmation, TWrenMsgDlgButtons{mbYes, mbNo}) != mrYes)
    return;
  // The page is reloaded either way, and a failed purge is reported afterwards.
  const bool purged = FQuarantine.Purge(id);
  LoadRuns();
  if (!purged) Tell(Tr(LangText::QuarantineDeleteFailed), mtWarning);
}

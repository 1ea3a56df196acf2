/*
 * Builds every text the main window shows about scanning, fixing and undoing, as plain values: the
 * strip's title and text lines as coloured runs, a row's title, description and treatment, and
 * where Open location and Ignore lead. Translations come from the given language and fall back to
 * each text's built-in default. Counts enter only through the single %d substitution in
 * FormatCount.
 */
#include "app/ScanResultTexts.h"

#include "app/LangTexts.h"
#include "engine/VexaRegistry.h"

namespace {

// Item texts name a key in the Message section, and the item's own text is the fallback.
std::wstring Message(TLanguage& language, const std::wstring& key, const std::wstring& def) {
  return language.ReadLangText(L"Message", key, def);
}

// "label:" regular and the number bold orange, for each counter above 0.
TTextLine CounterRuns(const TBlockCounters& c, TLanguage& language) {
  // With file 2, window 0 and program 5, the line is the lead, then the icon label with a bold "2
  // ", then the program label with "5 ". A zero counter adds no runs.
  TTextLine line{{TotalBlockLead(language)}};
  const std::pair<int, const TLangTextDef*> counters[] = {
      {c.fileBlockTimes, &LangText::AdIcon}, {c.wndBlockTimes, &LangText::PopWin}, {c.appBlockTimes, &LangText::AdApp}};
  for (const auto& [count, label] : counters) {
    if (count <= 0) continue;
    line.push_back({Tr(*label, language) + L":"});
    line.push_back({std::to_wstring(count) + L" ", true, ResultColors::Number});
  }
  return line;
}

}  // namespace

std::wstring FormatCount(const std::wstring& translated, const std::wstring& builtIn, int n) {
  // "Found %d" with 3 gives "Found 3". A translation lacking %d is replaced by the built-in text,
  // and only the first %d is filled.
  std::wstring text = translated.find(L"%d") == std::wstring::npos ? builtIn : translated;
  const size_t at = text.find(L"%d");
  if (at != std::wstring::npos) text.replace(at, 2, std::to_wstring(n));
  return text;
}

TInfoStripContent InfoStripContent(TBtnStatus status, int rowCount, int adCount, const TBlockCounters& counters,
                                   const std::wstring& current, TLanguage& language) {
  using namespace ResultColors;
  TInfoStripContent c;
  switch (status) {
    case bsNone:
      c.Title = {{Tr(LangText::Welcome, language), true}};
      // Before any scan, the strip shows the block counters when any of them is above zero, and
      // the feature sentence otherwise.
      if (counters.fileBlockTimes > 0 || counters.wndBlockTimes > 0 || counters.appBlockTimes > 0)
        c.Text = CounterRuns(counters, language);
      else
        c.Text = {{Tr(LangText::Feature, language)}};
      break;
    case bsScanning:
      c.Title = {{Tr(LangText::Scanning, language), true}};
      c.Text = {{current}};
      break;
    case BsScanned:
      if (rowCount > 0) {
        const std::wstring result =
            FormatCount(Tr(LangText::ScanResult, language), LangText::ScanResult.Default, rowCount);
        c.Title = {{Tr(LangText::Scanned, language) + L" " + result, true, Found}};
        c.Text = {{Tr(LangText::ResultTip, language), false, Found}};
      } else {
        c.Title = {{Tr(LangText::Scanned, language) + L" " + Tr(LangText::NoResult, language), true, Clean}};
        c.Text = {{Tr(LangText::NoResultTip, language), false, Clean}};
      }
      break;
    case Bsfixing:
      c.Title = {{Tr(LangText::Fixing, language), true}};
      c.Text = {{current}};
      break;
    case BsFixed:
      c.Title = {{Tr(LangText::FixCompleted, language), true, Clean}};
      // The rows gone since the fix began are the ones fixed: 10 rows at the start and 3 left
      // report 7. When none were fixed, the text line stays empty.
      if (adCount - rowCount > 0)
        c.Text = {{FormatCount(Tr(LangText::FixResult, language), LangText::FixResult.Default, adCount - rowCount)}};
      break;
  }
  return c;
}

TUndoState UndoOutcome(const std::vector<TRestoreResult>& results) {
  TUndoState undo;
  undo.Phase = TUndoState::Done;
  for (const TRestoreResult& r : results) {
    // Each comparison adds 1 or 0. A result put beside counts both as restored and as beside.
    undo.Restored += r.Outcome == TRestoreResult::roRestored || r.Outcome == TRestoreResult::roRestoredBeside;
    undo.Beside += r.Outcome == TRestoreResult::roRestoredBeside;
    undo.Failed += r.Outcome == TRestoreResult::roFailed;
  }
  return undo;
}

TInfoStripContent UndoStripContent(const TUndoState& undo, TLanguage& language) {
  using namespace ResultColors;
  TInfoStripContent c;
  if (undo.Phase == TUndoState::Running) {
    c.Title = {{Tr(LangText::Undoing, language), true}};
    return c;
  }
  const auto count = [&](const TLangTextDef& text, int n) { return FormatCount(Tr(text, language), text.Default, n); };
  // The title takes the warning colour as soon as one item failed.
  c.Title = {{Tr(LangText::UndoDone, language), true, undo.Failed > 0 ? Found : Clean}};
  c.Text = {{count(LangText::UndoResult, undo.Restored)}};
  if (undo.Beside > 0) c.Text.push_back({L" " + count(LangText::UndoBeside, undo.Beside), false, Treatment});
  if (undo.Failed > 0) c.Text.push_back({L" " + count(LangText::UndoFailed, undo.Failed), false, Found});
  return c;
}

std::wstring RowTitle(const TLnkItem& item, TLanguage& language) {
  return item.TitleTran.empty() ? item.DisplayName : Message(language, item.TitleTran, item.DisplayName);
}

std::wstring RowDescription(const TLnkItem& item, TLanguage& language) {
  std::wstring text = item.TipTran.empty() ? item.Tip : Message(language, item.TipTran, item.Tip);
  if (item.AdType == adHomepage) {
    // The casts guard against an object that is not of the derived type; in that case the plain
    // text is returned.
    if (const auto* page = dynamic_cast<const TAdHomePage*>(&item)) text += L" - " + page->url;
  } else if (item.AdType == adLnk && item.IsBrowser) {
    if (const auto* link = dynamic_cast<const TAdLnkItem*>(&item)) text += L" - " + link->Params;
  }
  return text;
}

std::wstring TreatmentText(const TLnkItem& item, TLanguage& language) {
  // Kinds without a case keep the plain delete suggestion.
  const TLangTextDef* how = &LangText::SugDel;
  switch (item.AdType) {
    case adApp: {
      const auto* app = dynamic_cast<const TAdAppItem*>(&item);
      // A program row whose object is not a program item also gets the file suggestion.
      how = app && app->RemoveFolder ? &LangText::SugDelFolder : &LangText::SugDelFile;
      break;
    }
    case adLnk:
      if (item.IsBrowser) how = &LangText::SugFix;
      break;
    case adHomepage:
      how = &LangText::SugFix;
      break;
    case adService:
      how = &LangText::SugDelService;
      break;
    default:
      break;
  }
  return Tr(LangText::FixMode, language) + L" " + Tr(*how, language);
}

std::optional<std::wstring> IgnoreEntry(const TLnkItem& item) {
  if (item.AdType == adIconHandler) return std::nullopt;
  return item.ExclusionKey();
}

// A file C:\a b.exe gives /n,/select,"C:\a b.exe".
std::wstring ExplorerSelectParameters(const std::wstring& path) { return L"/n,/select,\"" + path + L"\""; }

bool CanOpenLocation(const TLnkItem& item) {
  return item.AdType != adDesktopNameSpace && item.AdType != adComptureNameSpace;
}

TOpenLocation OpenLocationOf(const TLnkItem& item) {
  TOpenLocation where;
  switch (item.AdType) {
    case adApp:
    case adLnk:
      where.Kind = TOpenLocation::Explorer;
      where.Parameters = ExplorerSelectParameters(item.FileName);
      break;
    case adHomepage:
      if (const auto* page = dynamic_cast<const TAdHomePage*>(&item)) {
        const std::wstring root = RootKeyName(page->RootKey);
        // A root key with no name leaves the kind at None, so nothing is opened.
        if (root.empty()) break;
        where.Kind = TOpenLocation::Registry;
        where.RegKey = root + L"\\" + page->Key;
        where.RegValue = page->Value;
      }
      break;
    default:
      break;
  }
  return where;
}

// Factors below 1.25 give 32, below 1.75 give 48, and higher ones give 64; for example, 1.5 gives
// 48.
int RowIconSize(double dfactor) { return dfactor < 1.25 ? 32 : dfactor < 1.75 ? 48 : 64; }

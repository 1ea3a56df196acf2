#pragma once
// What the main window says about a scan and its result: the information
// strip's lines, the texts of a result row, what ignoring an item excludes
// and how its location is opened. Pure functions of the state and the
// language, so the window only draws them.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/Language.h"
#include "engine/Items.h"
#include "engine/Quarantine.h"

// The scan-and-clean workflow of the main window.
enum TBtnStatus : uint8_t { bsNone, bsScanning, BsScanned, Bsfixing, BsFixed };

// Colours of the window's texts (COLORREF).
namespace ResultColors {
inline constexpr COLORREF Text = RGB(56, 56, 56);
inline constexpr COLORREF Number = RGB(228, 113, 0);
inline constexpr COLORREF Found = RGB(177, 21, 6);
inline constexpr COLORREF Clean = RGB(49, 109, 30);
inline constexpr COLORREF Description = RGB(139, 139, 139);
inline constexpr COLORREF Treatment = RGB(228, 113, 0);
inline constexpr COLORREF LinkHot = RGB(13, 162, 231);
inline constexpr COLORREF Link = RGB(26, 102, 162);
}  // namespace ResultColors

// A piece of one line in one weight and colour.
struct TTextRun {
  std::wstring Text;
  bool Bold = false;
  COLORREF Color = ResultColors::Text;
  bool operator==(const TTextRun&) const = default;
};
using TTextLine = std::vector<TTextRun>;

struct TBlockCounters {
  int fileBlockTimes = 0, wndBlockTimes = 0, appBlockTimes = 0;
};

struct TInfoStripContent {
  TTextLine Title;  // drawn bold
  TTextLine Text;
};

// The strip's two lines. rowCount: rows listed now; adCount: rows when the
// last fix began; current: what is being scanned or fixed.
TInfoStripContent InfoStripContent(TBtnStatus status, int rowCount, int adCount, const TBlockCounters& counters,
                                   const std::wstring& current, TLanguage& language = Language);

// The undo of the last fix: offered in the strip once a fix has kept what
// it removed, running, or done with its counts.
struct TUndoState {
  enum TPhase : uint8_t { None, Offered, Running, Done } Phase = None;
  int Restored = 0;  // put back, in their places or beside them
  int Beside = 0;    // of those, put beside what now takes their place
  int Failed = 0;
};
// The counts of a restore's results (an item already back or never removed counts in none).
TUndoState UndoOutcome(const std::vector<TRestoreResult>& results);
// The strip while the undo runs and after it (phases Running and Done).
TInfoStripContent UndoStripContent(const TUndoState& undo, TLanguage& language = Language);

// A translated sentence with one "%d" filled with n; a translation without
// "%d" gives way to the built-in sentence. Only "%d" is replaced: the
// translation is never used as a format string.
std::wstring FormatCount(const std::wstring& translated, const std::wstring& builtIn, int n);

// The row's two lines and its treatment.
std::wstring RowTitle(const TLnkItem& item, TLanguage& language = Language);
std::wstring RowDescription(const TLnkItem& item, TLanguage& language = Language);
std::wstring TreatmentText(const TLnkItem& item, TLanguage& language = Language);

// The entry that ignoring the item adds to the exclusion list; none for
// icon-overlay handlers, which only leave the list until the next scan.
std::optional<std::wstring> IgnoreEntry(const TLnkItem& item);

// How "Open location" shows the item: explorer's parameters selecting the
// file, or the registry editor at the item's value; nothing for the others.
struct TOpenLocation {
  enum TKind { None, Explorer, Registry } Kind = None;
  std::wstring Parameters;  // explorer.exe's command line
  std::wstring RegKey;      // root name + "\" + key
  std::wstring RegValue;
};
TOpenLocation OpenLocationOf(const TLnkItem& item);
// Explorer's parameters that open a window with the file selected; the path
// is quoted so that spaces and commas stay part of it.
std::wstring ExplorerSelectParameters(const std::wstring& path);
// "Open location" applies to rows of every kind but the two namespace kinds.
bool CanOpenLocation(const TLnkItem& item);

// Square size of extracted row icons for a display scale factor.
int RowIconSize(double dfactor);

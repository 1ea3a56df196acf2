/*
 * Implements the editing model on a buffer whose line breaks are always a single L'\n'; Text and
 * SelText put the CR back. Caret moves go through Snap, PrevPos and NextPos so they land on code
 * point boundaries, and word moves step over runs of one character class. FLineStarts is rebuilt
 * after every buffer change, and LineOf binary-searches it. Edits made by the editing calls go
 * through Replace, which records or extends an undo step and bumps the revision; Undo and Redo
 * swap Removed and Inserted back. Pixel positions come from the caller's measure applied to
 * DisplayText, so masked text is measured as mask characters.
 */
#include "wrenui/TextModel.h"

#include <algorithm>

namespace {

bool IsHigh(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// CR LF and lone CR become L'\n'.
std::wstring NormaliseBreaks(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r') {
      out += L'\n';
      // Skips the LF of a CR LF pair so the pair yields one break: "a\r\r\nb" becomes "a\n\nb".
      if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Puts a CR before every L'\n': "a\nb" becomes "a\r\nb".
std::wstring WithCrLf(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size() + text.size() / 16);
  for (wchar_t c : text) {
    if (c == L'\n') out += L'\r';
    out += c;
  }
  return out;
}

// A word move crosses one run of a single class; ccBreak stops such a run, and ccSpace is skipped
// after it.
enum TCharClass { ccSpace, ccBreak, ccWord, ccIdeograph, ccSymbol };

bool IsIdeograph(unsigned cp) {
  return (cp >= 0x3400 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
         (cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0xAC00 && cp <= 0xD7AF) ||
         (cp >= 0x20000 && cp <= 0x3FFFF);
}

// Ideographs are tested before the ASCII and symbol ranges. Letters of other scripts, such as
// 0xE9, fall through to ccWord. Code points above 0xFFFF outside 0x20000 to 0x3FFFF count as
// symbols.
int ClassOf(unsigned cp) {
  if (cp == L'\n') return ccBreak;
  if (cp == L' ' || cp == L'\t' || cp == 0x3000 || cp == 0xA0) return ccSpace;
  if (IsIdeograph(cp)) return ccIdeograph;
  if (cp == L'_' || (cp >= L'0' && cp <= L'9') || (cp >= L'a' && cp <= L'z') || (cp >= L'A' && cp <= L'Z'))
    return ccWord;
  if (cp < 0x80 || (cp >= 0x2000 && cp <= 0x2BFF) || (cp >= 0x3000 && cp <= 0x303F) ||
      (cp >= 0xFF00 && cp <= 0xFF0F) || cp > 0xFFFF)
    return ccSymbol;
  return ccWord;  // letters of other scripts
}

}  // namespace

void TWrenTextModel::SetText(const std::wstring& text) {
  FText = NormaliseBreaks(text);
  // A single-line model keeps only the text before the first break.
  if (!FMultiLine) {
    size_t br = FText.find(L'\n');
    if (br != std::wstring::npos) FText.resize(br);
  }
  RebuildLines();
  FCaret = FAnchor = FText.size();
  FWantX = -1;
  ClearUndo();
  ++FRevision;
}

std::wstring TWrenTextModel::Text() const { return WithCrLf(FText); }

std::wstring TWrenTextModel::SelText() const { return WithCrLf(FText.substr(SelStart(), SelEnd() - SelStart())); }

// Clamps to the length, then steps back when pos sits between a high and a low half: with "a"
// followed by a pair at 1 and 2, Snap(2) answers 1.
size_t TWrenTextModel::Snap(size_t pos) const {
  pos = std::min(pos, FText.size());
  if (pos > 0 && pos < FText.size() && IsLow(FText[pos]) && IsHigh(FText[pos - 1])) --pos;
  return pos;
}

size_t TWrenTextModel::PrevPos(size_t pos) const {
  if (pos == 0) return 0;
  --pos;
  // Steps back over both halves of a pair.
  if (pos > 0 && IsLow(FText[pos]) && IsHigh(FText[pos - 1])) --pos;
  return pos;
}

size_t TWrenTextModel::NextPos(size_t pos) const {
  if (pos >= FText.size()) return FText.size();
  // A high half without a following low half is passed as one unit.
  if (IsHigh(FText[pos]) && pos + 1 < FText.size() && IsLow(FText[pos + 1])) return pos + 2;
  return pos + 1;
}

int TWrenTextModel::ClassAt(size_t pos) const {
  unsigned cp = FText[pos];
  if (IsHigh(FText[pos]) && pos + 1 < FText.size() && IsLow(FText[pos + 1]))
    cp = 0x10000 + ((cp - 0xD800) << 10) + (FText[pos + 1] - 0xDC00);
  return ClassOf(cp);
}

// Skips the rest of the run at pos, or a single line break, then any spaces: in "ab  cd" from 0
// this answers 4.
size_t TWrenTextModel::WordRightOf(size_t pos) const {
  const size_t n = FText.size();
  if (pos >= n) return n;
  const int cls = ClassAt(pos);
  if (cls == ccBreak) {
    pos = NextPos(pos);
  } else if (cls != ccSpace) {
    while (pos < n && ClassAt(pos) == cls) pos = NextPos(pos);
  }
  while (pos < n && ClassAt(pos) == ccSpace) pos = NextPos(pos);
  return pos;
}

// Skips back over spaces and breaks, then over the run before them: in "ab  cd" from 4 this
// answers 0.
size_t TWrenTextModel::WordLeftOf(size_t pos) const {
  while (pos > 0) {
    const int cls = ClassAt(PrevPos(pos));
    if (cls != ccSpace && cls != ccBreak) break;
    pos = PrevPos(pos);
  }
  if (pos == 0) return 0;
  const int cls = ClassAt(PrevPos(pos));
  while (pos > 0 && ClassAt(PrevPos(pos)) == cls) pos = PrevPos(pos);
  return pos;
}

void TWrenTextModel::SetCaret(size_t pos, bool extend) {
  FCaret = Snap(pos);
  if (!extend) FAnchor = FCaret;
  // An explicit caret move forgets the kept column and stops typing merges, so the next typed text
  // becomes a new undo step.
  FWantX = -1;
  FTyping = false;
  ++FRevision;
}

void TWrenTextModel::Select(size_t anchor, size_t caret) {
  // The anchor is set first; SetCaret with extend then leaves it in place.
  FAnchor = Snap(anchor);
  SetCaret(caret, true);
}

void TWrenTextModel::SelectWordAt(size_t pos) {
  pos = Snap(pos);
  if (FText.empty()) return SetCaret(0);
  // At the end of the text or on a break, the code point to the left is used, so a double click
  // after the last word of a line selects that word. A break at position 0 just places the caret.
  if (pos == FText.size() || (ClassAt(pos) == ccBreak && pos > 0)) pos = PrevPos(pos);
  const int cls = ClassAt(pos);
  if (cls == ccBreak) return SetCaret(pos);
  size_t start = pos, end = NextPos(pos);
  while (start > 0 && ClassAt(PrevPos(start)) == cls) start = PrevPos(start);
  while (end < FText.size() && ClassAt(end) == cls) end = NextPos(end);
  Select(start, end);
}

void TWrenTextModel::Move(TMove move, bool extend) {
  size_t to = FCaret;
  switch (move) {
    case TMove::Left:
      // Without extend, Left and Right collapse a selection to its edge instead of moving.
      to = (HasSelection() && !extend) ? SelStart() : PrevPos(FCaret);
      break;
    case TMove::Right:
      to = (HasSelection() && !extend) ? SelEnd() : NextPos(FCaret);
      break;
    case TMove::WordLeft: to = WordLeftOf(FCaret); break;
    case TMove::WordRight: to = WordRightOf(FCaret); break;
    case TMove::Home: to = LineStart(LineOf(FCaret)); break;
    case TMove::End: to = LineEnd(LineOf(FCaret)); break;
    case TMove::DocHome: to = 0; break;
    case TMove::DocEnd: to = FText.size(); break;
  }
  SetCaret(to, extend);
}

void TWrenTextModel::MoveLines(int lines, bool extend, const TMeasure& measure) {
  const int wantX = FWantX >= 0 ? FWantX : XOfPos(FCaret, measure);
  // Computed in 64 bits so that a negative count moving above the first line can be tested.
  const long long line = static_cast<long long>(LineOf(FCaret)) + lines;
  size_t to;
  if (line < 0) to = 0;
  else if (line >= static_cast<long long>(LineCount())) to = FText.size();
  else to = PosFromX(static_cast<size_t>(line), wantX, measure);
  SetCaret(to, extend);
  FWantX = wantX;  // SetCaret forgets it; a run of Up/Down keeps the column
}

size_t TWrenTextModel::LineOf(size_t pos) const {
  auto it = std::upper_bound(FLineStarts.begin(), FLineStarts.end(), pos);
  return static_cast<size_t>(it - FLineStarts.begin()) - 1;
}

size_t TWrenTextModel::LineEnd(size_t line) const {
  // The next line's start less one is this line's L'\n'.
  return line + 1 < FLineStarts.size() ? FLineStarts[line + 1] - 1 : FText.size();
}

void TWrenTextModel::RebuildLines() {
  FLineStarts.assign(1, 0);
  for (size_t i = 0; i < FText.size(); ++i)
    if (FText[i] == L'\n') FLineStarts.push_back(i + 1);
}

std::wstring TWrenTextModel::DisplayText() const {
  if (!PassWordChar) return FText;
  std::wstring out;
  out.reserve(FText.size());
  // One mask character per code point; breaks stay, so lines match the buffer's.
  for (size_t i = 0; i < FText.size(); i = NextPos(i)) out += FText[i] == L'\n' ? L'\n' : PassWordChar;
  return out;
}

size_t TWrenTextModel::ToDisplay(size_t pos) const {
  if (!PassWordChar) return pos;
  size_t d = 0;
  // Counts code points before pos, walking from the start of the buffer.
  for (size_t i = 0; i < pos && i < FText.size(); i = NextPos(i)) ++d;
  return d;
}

size_t TWrenTextModel::FromDisplay(size_t displayPos) const {
  // Without a mask, display and buffer positions coincide and are only snapped.
  if (!PassWordChar) return Snap(displayPos);
  size_t i = 0;
  for (size_t d = 0; d < displayPos && i < FText.size(); ++d) i = NextPos(i);
  return i;
}

int TWrenTextModel::XOfPos(size_t pos, const TMeasure& measure) const {
  pos = Snap(pos);
  const std::wstring shown = DisplayText();
  const size_t from = ToDisplay(LineStart(LineOf(pos)));
  return measure(shown.c_str() + from, ToDisplay(pos) - from);
}

size_t TWrenTextModel::PosFromX(size_t line, int x, const TMeasure& measure) const {
  if (line >= LineCount()) return FText.size();
  // Widths grow with the prefix, so a binary search over the code point
  // boundaries keeps a click on a long line to a few measurements.
  std::vector<size_t> bounds;
  // Collects every code point boundary from the line start up to and including its end.
  for (size_t i = LineStart(line), end = LineEnd(line);; i = NextPos(i)) {
    bounds.push_back(i);
    if (i >= end) break;
  }
  const std::wstring shown = DisplayText();
  const size_t from = ToDisplay(bounds.front());
  auto widthAt = [&](size_t k) { return measure(shown.c_str() + from, ToDisplay(bounds[k]) - from); };
  size_t lo = 0, hi = bounds.size() - 1;
  if (x <= 0) return bounds.front();
  if (widthAt(hi) <= x) return bounds.back();
  while (lo + 1 < hi) {  // widthAt(lo) <= x < widthAt(hi)
    size_t mid = (lo + hi) / 2;
    if (widthAt(mid) <= x) lo = mid; else hi = mid;
  }
  // Picks the nearer boundary, and hi on a tie: with widths 10 and 20 and x 15, this answers
  // bounds[hi].
  return (x - widthAt(lo) < widthAt(hi) - x) ? bounds[lo] : bounds[hi];
}

std::wstring TWrenTextModel::Filter(const std::wstring& text) const {
  // A read-only model accepts nothing, so Insert answers false.
  if (OnlyRead) return {};
  std::wstring in = NormaliseBreaks(text);
  if (!FMultiLine) {
    size_t br = in.find(L'\n');
    if (br != std::wstring::npos) in.resize(br);
  }
  std::wstring out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    wchar_t c = in[i];
    // A high half goes in only together with its low half; a lone low half is dropped below.
    if (IsHigh(c)) {
      if (i + 1 < in.size() && IsLow(in[i + 1])) { out += c; out += in[++i]; }
      continue;  // a half pair is dropped
    }
    if (IsLow(c)) continue;
    // Keeps breaks, tabs in multi-line mode and printable characters; other control characters are
    // dropped.
    if (c == L'\n' || (c == L'\t' && FMultiLine) || (c >= 0x20 && c != 0x7F)) out += c;
  }
  // One non-digit rejects the whole text: "12a" inserts nothing.
  if (OnlyNumber && !std::all_of(out.begin(), out.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
    return {};
  if (MaxLength > 0) {
    // Room counts what survives replacing the selection: with MaxLength 10, 8 units and 3
    // selected, kept is 5 and room is 5.
    const size_t kept = FText.size() - (SelEnd() - SelStart());
    const size_t room = kept < MaxLength ? MaxLength - kept : 0;
    if (out.size() > room) {
      size_t cut = room;
      if (cut > 0 && IsHigh(out[cut - 1])) --cut;  // never keep half a pair
      out.resize(cut);
    }
  }
  return out;
}

bool TWrenTextModel::Insert(const std::wstring& text, bool typing) {
  const std::wstring in = Filter(text);
  if (in.empty()) return false;
  Replace(SelStart(), SelEnd() - SelStart(), in, typing);
  return true;
}

bool TWrenTextModel::DeleteSelection() {
  if (OnlyRead || !HasSelection()) return false;
  Replace(SelStart(), SelEnd() - SelStart(), {}, false);
  return true;
}

bool TWrenTextModel::DeleteBack(bool word) {
  if (OnlyRead) return false;
  if (HasSelection()) return DeleteSelection();
  const size_t from = word ? WordLeftOf(FCaret) : PrevPos(FCaret);
  if (from == FCaret) return false;
  Replace(from, FCaret - from, {}, false);
  return true;
}

bool TWrenTextModel::DeleteForward(bool word) {
  if (OnlyRead) return false;
  if (HasSelection()) return DeleteSelection();
  const size_t to = word ? WordRightOf(FCaret) : NextPos(FCaret);
  if (to == FCaret) return false;
  Replace(FCaret, to - FCaret, {}, false);
  return true;
}

void TWrenTextModel::Replace(size_t pos, size_t len, const std::wstring& with, bool typing) {
  // Merges only typed text placed right at the end of the previous typed insertion, when no redo
  // steps exist; Removed and the before-caret of that step stay.
  const bool merge = typing && FTyping && len == 0 && FUndoPos == FUndo.size() && !FUndo.empty() &&
                     FUndo.back().Pos + FUndo.back().Inserted.size() == pos;
  if (merge) {
    FUndo.back().Inserted += with;
  } else {
    // A new step drops every redoable step.
    FUndo.resize(FUndoPos);
    FUndo.push_back({pos, FText.substr(pos, len), with, FCaret, FAnchor, 0, 0});
  }
  FText.replace(pos, len, with);
  RebuildLines();
  FCaret = FAnchor = pos + with.size();
  // Also updates a merged step, so Redo lands after all of its typed text.
  FUndo.back().CaretAfter = FUndo.back().AnchorAfter = FCaret;
  FUndoPos = FUndo.size();
  FTyping = typing;
  FWantX = -1;
  ++FRevision;
}

bool TWrenTextModel::Undo() {
  if (OnlyRead || !CanUndo()) return false;
  // Puts Removed back over Inserted and restores the caret and anchor from before the step.
  const TUndoStep& s = FUndo[--FUndoPos];
  FText.replace(s.Pos, s.Inserted.size(), s.Removed);
  RebuildLines();
  FCaret = s.CaretBefore;
  FAnchor = s.AnchorBefore;
  FTyping = false;
  FWantX = -1;
  ++FRevision;
  return true;
}

bool TWrenTextModel::Redo() {
  if (OnlyRead || !CanRedo()) return false;
  const TUndoStep& s = FUndo[FUndoPos++];
  // Reapplies the step and places the caret and anchor as they were after it.
  FText.replace(s.Pos, s.Removed.size(), s.Inserted);
  RebuildLines();
  FCaret = s.CaretAfter;
  FAnchor = s.AnchorAfter;
  FTyping = false;
  FWantX = -1;
  ++FRevision;
  return true;
}

#pragma once
// The editing model behind TWrenEdit and TWrenMemo: a UTF-16 buffer with a
// caret, a selection, the input filters and an undo list. It knows nothing of
// windows or fonts; where a move needs pixel positions (Up/Down in a memo,
// a mouse click) the caller hands in a measuring function.
//
// Positions are indexes of UTF-16 code units, always kept on code point
// boundaries: the caret never lands between the two halves of a surrogate pair.
// Lines are separated by a single L'\n' inside the buffer; Text() hands them
// out as CR LF as the system's own edit does.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class TWrenTextModel {
public:
  // Width in pixels of text[0, len) on one line; used for Up/Down and hit tests.
  using TMeasure = std::function<int(const wchar_t* text, size_t len)>;

  explicit TWrenTextModel(bool multiLine = false) : FMultiLine(multiLine) {}

  // --- settings -------------------------------------------------------------
  bool MultiLine() const { return FMultiLine; }
  size_t MaxLength = 0;       // 0: no limit; counted in UTF-16 units
  bool OnlyRead = false;
  bool OnlyNumber = false;    // only the digits 0-9 can be typed or pasted
  wchar_t PassWordChar = 0;   // 0: the text is shown as it is

  // --- content --------------------------------------------------------------
  // Replaces everything; no undo step, caret at the end. Filters do not apply:
  // the program may set what it likes.
  void SetText(const std::wstring& text);
  std::wstring Text() const;                 // lines joined by CR LF
  const std::wstring& Buffer() const { return FText; }
  size_t Length() const { return FText.size(); }

  // --- caret and selection --------------------------------------------------
  size_t Caret() const { return FCaret; }
  size_t Anchor() const { return FAnchor; }
  size_t SelStart() const { return FCaret < FAnchor ? FCaret : FAnchor; }
  size_t SelEnd() const { return FCaret < FAnchor ? FAnchor : FCaret; }
  bool HasSelection() const { return FCaret != FAnchor; }
  std::wstring SelText() const;              // CR LF line breaks
  // Moves the caret (snapped to a code point boundary); with extend the anchor stays.
  void SetCaret(size_t pos, bool extend = false);
  void Select(size_t anchor, size_t caret);
  void SelectAll() { Select(0, FText.size()); }
  void SelectWordAt(size_t pos);             // double click

  enum class TMove { Left, Right, WordLeft, WordRight, Home, End, DocHome, DocEnd };
  void Move(TMove move, bool extend);
  // Up/Down by `lines` (negative = up), keeping the pixel column the caret had
  // when vertical moving started.
  void MoveLines(int lines, bool extend, const TMeasure& measure);

  // --- lines ----------------------------------------------------------------
  size_t LineCount() const { return FLineStarts.size(); }
  size_t LineOf(size_t pos) const;
  size_t LineStart(size_t line) const { return FLineStarts[line]; }
  size_t LineEnd(size_t line) const;         // before its L'\n'
  // Position on a line nearest to pixel x (measure gives the widths).
  size_t PosFromX(size_t line, int x, const TMeasure& measure) const;
  int XOfPos(size_t pos, const TMeasure& measure) const;

  // --- what is drawn --------------------------------------------------------
  // The buffer as shown: with PassWordChar every code point becomes one mask
  // character, so display positions differ from buffer positions.
  std::wstring DisplayText() const;
  size_t ToDisplay(size_t pos) const;
  size_t FromDisplay(size_t displayPos) const;

  // --- editing (each answers whether anything changed) ----------------------
  // Typing and pasting: replaces the selection with text after the filters.
  // A rejected or empty insertion leaves everything as it was. Typed text
  // joins the previous typed text into one undo step.
  bool Insert(const std::wstring& text, bool typing = false);
  bool DeleteBack(bool word = false);        // Backspace / Ctrl+Backspace
  bool DeleteForward(bool word = false);     // Del / Ctrl+Del
  bool DeleteSelection();
  // Copy and Cut are refused for a masked (password) text.
  bool CanCopy() const { return HasSelection() && PassWordChar == 0; }
  bool CanCut() const { return CanCopy() && !OnlyRead; }

  // --- undo -----------------------------------------------------------------
  bool CanUndo() const { return FUndoPos > 0; }
  bool CanRedo() const { return FUndoPos < FUndo.size(); }
  bool Undo();
  bool Redo();
  void ClearUndo() { FUndo.clear(); FUndoPos = 0; FTyping = false; }

  // Counts changes: a view redraws / re-lays out when it differs from last time.
  unsigned Revision() const { return FRevision; }

private:
  struct TUndoStep {
    size_t Pos;                 // where the change happened
    std::wstring Removed;       // text that was there
    std::wstring Inserted;      // text put in its place
    size_t CaretBefore, AnchorBefore;
    size_t CaretAfter, AnchorAfter;
  };

  // Filters text for insertion; empty when nothing may go in.
  std::wstring Filter(const std::wstring& text) const;
  // The one place that changes the buffer; records undo unless told not to.
  void Replace(size_t pos, size_t len, const std::wstring& with, bool typing);
  void RebuildLines();
  size_t Snap(size_t pos) const;
  size_t PrevPos(size_t pos) const;
  size_t NextPos(size_t pos) const;
  size_t WordLeftOf(size_t pos) const;
  size_t WordRightOf(size_t pos) const;
  int ClassAt(size_t pos) const;

  bool FMultiLine;
  std::wstring FText;
  std::vector<size_t> FLineStarts{0};
  size_t FCaret = 0, FAnchor = 0;
  int FWantX = -1;              // pixel column kept across Up/Down
  std::vector<TUndoStep> FUndo;
  size_t FUndoPos = 0;          // steps below this index are done
  bool FTyping = false;         // the last step may absorb the next typed text
  unsigned FRevision = 0;
};

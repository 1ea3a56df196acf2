/*
 * Exercises TWrenTextModel, the editing model behind a text box, across caret and selection moves
 * over UTF-16 text with surrogate pairs, word and line moves, mapping between positions and pixel
 * columns through a caller-supplied width function, input filters, password masking and undo
 * grouping. Each test builds a fresh model, single-line by default or multi-line when constructed
 * with true. Positions are UTF-16 units of the stored buffer, where a line break is one unit.
 */
#include "wrenui/TextModel.h"

#include <gtest/gtest.h>

namespace {

using TMove = TWrenTextModel::TMove;

// Every code point 10 pixels wide, so pixel columns are easy to reason about.
int Fixed10(const wchar_t* text, size_t len) {
  int w = 0;
  // A low surrogate adds nothing, so a pair counts once: "a" plus kGrin measures 20, not 30.
  for (size_t i = 0; i < len; ++i)
    if (!(text[i] >= 0xDC00 && text[i] <= 0xDFFF)) w += 10;
  return w;
}

const std::wstring kGrin = L"\U0001F600";  // outside the BMP: two UTF-16 units

TEST(TextModel, CaretNeverSplitsASurrogatePair) {
  TWrenTextModel m;
  m.SetText(L"a" + kGrin + L"b");  // units: a D83D DE00 b
  m.SetCaret(2);
  EXPECT_EQ(m.Caret(), 1u) << "a position inside the pair snaps to its start";
  // Right from 1 steps over both units of the pair to 3, and Left steps back over both.
  m.Move(TMove::Right, false);
  EXPECT_EQ(m.Caret(), 3u);
  m.Move(TMove::Left, false);
  EXPECT_EQ(m.Caret(), 1u);
  m.Move(TMove::Right, true);
  EXPECT_EQ(m.SelText(), kGrin);

  m.SetCaret(3);
  // Deleting backwards from 3, or forwards from 1, removes both units of the pair, never just one.
  EXPECT_TRUE(m.DeleteBack());
  EXPECT_EQ(m.Buffer(), L"ab");
  m.SetText(L"a" + kGrin + L"b");
  m.SetCaret(1);
  EXPECT_TRUE(m.DeleteForward());
  EXPECT_EQ(m.Buffer(), L"ab");
}

TEST(TextModel, TypingTextOutsideTheBmpAndChinese) {
  TWrenTextModel m;
  EXPECT_TRUE(m.Insert(L"中", true));
  EXPECT_TRUE(m.Insert(kGrin, true));
  EXPECT_TRUE(m.Insert(L"文", true));
  EXPECT_EQ(m.Text(), L"中" + kGrin + L"文");
  // 中 and 文 are one unit each and kGrin is two, so the caret ends at 1 + 2 + 1 = 4.
  EXPECT_EQ(m.Caret(), 4u);
}

TEST(TextModel, WordMovesStopAtWordStarts) {
  TWrenTextModel m(true);
  m.SetText(L"hello world, 中文 x\nnext");
  // Stops of Ctrl+Right from the start, then of Ctrl+Left from the end.
  const std::vector<size_t> right = {6, 11, 13, 16, 17, 18, 22};
  // Punctuation is its own stop (11) and 中文 moves as one word (13 to 16). The line break at 17 is
  // a stop going right but not going left, and WordLeft at 0 stays at 0.
  m.SetCaret(0);
  for (size_t want : right) {
    m.Move(TMove::WordRight, false);
    EXPECT_EQ(m.Caret(), want);
  }
  const std::vector<size_t> left = {18, 16, 13, 11, 6, 0, 0};
  for (size_t want : left) {
    m.Move(TMove::WordLeft, false);
    EXPECT_EQ(m.Caret(), want);
  }
}

TEST(TextModel, ShiftMovesSelectAndPlainMovesCollapse) {
  TWrenTextModel m;
  m.SetText(L"one two three");
  m.SetCaret(4);
  // WordRight from 4 selects "two " up to 8 and End extends it to 13, while the anchor stays at 4.
  m.Move(TMove::WordRight, true);
  m.Move(TMove::End, true);
  EXPECT_EQ(m.SelText(), L"two three");
  EXPECT_EQ(m.Anchor(), 4u);
  m.Move(TMove::Left, false);
  EXPECT_EQ(m.Caret(), 4u) << "Left with a selection goes to its start";
  EXPECT_FALSE(m.HasSelection());
  // Home with Shift selects 0..4 with the caret at 0, so the plain Right lands on 4, the
  // selection's end.
  m.Move(TMove::Home, true);
  m.Move(TMove::Right, false);
  EXPECT_EQ(m.Caret(), 4u) << "Right with a selection goes to its end";
  m.SelectWordAt(9);
  EXPECT_EQ(m.SelText(), L"three");
  m.SelectAll();
  EXPECT_EQ(m.SelText(), L"one two three");
}

TEST(TextModel, MemoLinesHomeEndAndDocumentEnds) {
  TWrenTextModel m(true);
  // A lone CR and CRLF both become one line break. Text() gives every break back as CRLF.
  m.SetText(L"first\r\nsecond line\rthird");
  EXPECT_EQ(m.LineCount(), 3u);
  EXPECT_EQ(m.Text(), L"first\r\nsecond line\r\nthird");
  m.SetCaret(10);  // inside "second line"
  EXPECT_EQ(m.LineOf(m.Caret()), 1u);
  m.Move(TMove::Home, false);
  EXPECT_EQ(m.Caret(), 6u);
  m.Move(TMove::End, true);
  EXPECT_EQ(m.SelText(), L"second line");
  m.Move(TMove::DocHome, true);
  EXPECT_EQ(m.SelText(), L"first\r\n");
  m.Move(TMove::DocEnd, false);
  EXPECT_EQ(m.Caret(), m.Length());
}

TEST(TextModel, UpDownKeepThePixelColumn) {
  TWrenTextModel m(true);
  m.SetText(L"abcdefgh\nab\nabcdefgh");
  m.SetCaret(6);  // column 6 on line 0
  m.MoveLines(1, false, Fixed10);
  EXPECT_EQ(m.Caret(), 11u) << "a short line takes its end";
  m.MoveLines(1, false, Fixed10);
  EXPECT_EQ(m.Caret(), 18u) << "the next long line gets the old column back";
  m.MoveLines(5, true, Fixed10);
  EXPECT_EQ(m.Caret(), m.Length()) << "past the last line: the end";
  m.SetCaret(3);
  m.MoveLines(-1, false, Fixed10);
  EXPECT_EQ(m.Caret(), 0u) << "above the first line: the start";
}

TEST(TextModel, PosFromXPicksTheNearestBoundary) {
  TWrenTextModel m(true);
  // Units: a0 b1 pair 2..3 c4 \n5 x6 y7, length 8. A pixel goes to the nearer boundary: x 4 goes
  // to 0 and 6 goes to 1. Inside the 20..30 pair, 24 goes to 2 and 26 goes to 4, never 3. An x
  // past the end takes the line end, and a line past the last one gives Length().
  m.SetText(L"ab" + kGrin + L"c\nxy");
  struct { size_t line; int x; size_t want; } cases[] = {
      {0, -5, 0}, {0, 4, 0}, {0, 6, 1}, {0, 24, 2}, {0, 26, 4}, {0, 36, 5}, {0, 400, 5},
      {1, 14, 7}, {1, 99, 8}, {7, 0, m.Length()},
  };
  for (auto& c : cases) EXPECT_EQ(m.PosFromX(c.line, c.x, Fixed10), c.want) << c.line << "," << c.x;
  // XOfPos counts pixels from the start of the position's own line: 4 gives a, b and the pair =
  // 30, and 8 gives x and y = 20.
  EXPECT_EQ(m.XOfPos(4, Fixed10), 30);
  EXPECT_EQ(m.XOfPos(8, Fixed10), 20);
}

TEST(TextModel, InputFilters) {
  // MaxLength counts UTF-16 units, so with "abc" and a limit of 4 the two-unit pair cannot fit and
  // nothing is added. Under OnlyNumber one non-digit rejects the whole input, but control
  // characters and a lone surrogate are dropped one by one and the rest is kept.
  struct {
    const char* what;
    bool multiLine;
    size_t maxLength;
    bool onlyNumber, onlyRead;
    std::wstring before, input, after;
  } cases[] = {
      {"max length cuts the rest", false, 5, false, false, L"abc", L"defg", L"abcde"},
      {"max length keeps no half pair", false, 4, false, false, L"abc", kGrin, L"abc"},
      {"max length full", false, 3, false, false, L"abc", L"d", L"abc"},
      {"only digits pass", false, 0, true, false, L"1", L"23", L"123"},
      {"a non-digit rejects the input", false, 0, true, false, L"1", L"2a3", L"1"},
      {"read-only takes nothing", false, 0, false, true, L"x", L"y", L"x"},
      {"single line keeps the first line", false, 0, false, false, L"", L"one\r\ntwo", L"one"},
      {"memo keeps lines and tabs", true, 0, false, false, L"", L"a\tb\r\nc", L"a\tb\nc"},
      {"control characters are dropped", false, 0, false, false, L"", L"a\x01\x1b\tb", L"ab"},
      {"a lone surrogate is dropped", false, 0, false, false, L"", std::wstring(L"a\xD83D") + L"b", L"ab"},
  };
  for (auto& c : cases) {
    TWrenTextModel m(c.multiLine);
    m.SetText(c.before);
    // The filters are set after SetText because program text is not filtered (see the last test).
    m.MaxLength = c.maxLength;
    m.OnlyNumber = c.onlyNumber;
    m.OnlyRead = c.onlyRead;
    m.Insert(c.input);
    EXPECT_EQ(m.Buffer(), c.after) << c.what;
  }
}

TEST(TextModel, MaxLengthCountsTheReplacedSelection) {
  TWrenTextModel m;
  m.MaxLength = 4;
  m.SetText(L"abcd");
  // Replacing "bc" frees its two units, so 4 - 4 + 2 = 2 units are left and "XYZ" is cut to "XY".
  // Insert still reports true.
  m.Select(1, 3);
  EXPECT_TRUE(m.Insert(L"XYZ"));
  EXPECT_EQ(m.Buffer(), L"aXYd");
}

TEST(TextModel, PasswordCharMasksEachCodePoint) {
  TWrenTextModel m;
  m.PassWordChar = L'*';
  m.SetText(L"a" + kGrin + L"中");
  // One mask character per code point: the pair gives one '*'. Buffer position 3 (after the pair)
  // is display position 2, and XOfPos measures the masked text, giving 20.
  EXPECT_EQ(m.DisplayText(), L"***");
  EXPECT_EQ(m.ToDisplay(3), 2u);
  EXPECT_EQ(m.FromDisplay(2), 3u);
  EXPECT_EQ(m.XOfPos(3, Fixed10), 20);
  m.SelectAll();
  EXPECT_FALSE(m.CanCopy());
  EXPECT_FALSE(m.CanCut());
  m.PassWordChar = 0;
  EXPECT_TRUE(m.CanCopy());
}

TEST(TextModel, UndoStepsTypingPasteAndDelete) {
  TWrenTextModel m;
  // Insert with true is typing, and consecutive typed characters merge into one undo step. Insert
  // without true starts a step of its own.
  for (wchar_t c : std::wstring(L"hello")) m.Insert(std::wstring(1, c), true);
  m.Insert(L" world");  // a paste is a step of its own
  m.SetCaret(0);
  // WordRight selects the word and the space after it: "hello ".
  m.Move(TMove::WordRight, true);
  EXPECT_TRUE(m.DeleteSelection());
  EXPECT_EQ(m.Buffer(), L"world");

  EXPECT_TRUE(m.Undo());
  EXPECT_EQ(m.Buffer(), L"hello world");
  EXPECT_EQ(m.SelText(), L"hello ") << "undo brings the selection back";
  EXPECT_TRUE(m.Undo());
  EXPECT_EQ(m.Buffer(), L"hello");
  EXPECT_TRUE(m.Undo());
  EXPECT_EQ(m.Buffer(), L"") << "typed characters undo as one step";
  EXPECT_FALSE(m.Undo());

  EXPECT_TRUE(m.Redo());
  EXPECT_EQ(m.Buffer(), L"hello");
  m.Insert(L"!");
  EXPECT_FALSE(m.CanRedo()) << "a new edit drops what could be redone";
  EXPECT_EQ(m.Buffer(), L"hello!");
}

TEST(TextModel, TypingAfterACaretMoveStartsANewUndoStep) {
  TWrenTextModel m;
  m.Insert(L"a", true);
  m.Insert(L"b", true);
  m.SetCaret(0);
  // After the caret moves, typing opens a new step. Undoing it also puts the caret back at 0.
  m.Insert(L"c", true);
  EXPECT_EQ(m.Buffer(), L"cab");
  m.Undo();
  EXPECT_EQ(m.Buffer(), L"ab");
  EXPECT_EQ(m.Caret(), 0u);
}

TEST(TextModel, CtrlBackspaceAndCtrlDeleteRemoveWords) {
  TWrenTextModel m;
  m.SetText(L"alpha beta gamma");
  m.SetCaret(10);
  // From 10 (the end of "beta") only "beta" goes, so both spaces around it remain.
  EXPECT_TRUE(m.DeleteBack(true));
  EXPECT_EQ(m.Buffer(), L"alpha  gamma");
  m.SetCaret(0);
  EXPECT_TRUE(m.DeleteForward(true));
  EXPECT_EQ(m.Buffer(), L"gamma") << "the word and the spaces after it";
  m.SetCaret(0);
  EXPECT_FALSE(m.DeleteBack());
}

TEST(TextModel, ProgramTextIgnoresFiltersAndClearsUndo) {
  TWrenTextModel m;
  m.OnlyNumber = true;
  m.MaxLength = 2;
  m.Insert(L"1");
  // SetText ignores OnlyNumber and the 2-unit limit, keeps only the first line in a single-line
  // model, empties the undo history and leaves the caret at the end (3).
  m.SetText(L"abc\r\ndef");
  EXPECT_EQ(m.Text(), L"abc") << "a single-line edit keeps the first line";
  EXPECT_FALSE(m.CanUndo());
  EXPECT_EQ(m.Caret(), 3u);
}

}  // namespace

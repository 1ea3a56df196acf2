/*
 * Draws and edits text itself on the form's buffer, leaving text, caret, selection and undo to
 * FModel and doing geometry, scrolling, input and painting here. Every change of text, caret or
 * selection ends in AfterEdit, which lays out the scroll bar again when the text changed, scrolls
 * the caret into view, places the caret through the form, repaints and fires OnChange. The model
 * converts between positions and pixel x through the Measure callback, which measures runs with
 * the box's font and scale. FScrollX and FScrollY are pixel offsets that drawing subtracts and hit
 * testing adds back. TWrenEdit narrows TextRect by its extra button through ExtraWidth, and
 * TWrenMemo gets a vertical scroll bar from the shared constructor.
 */
#include "wrenui/WrenEdit.h"

#include <algorithm>

#include "wrenui/WrenClipboard.h"
#include "wrenui/WrenForm.h"
#include "wrenui/WrenPopupMenu.h"

namespace {
// LayoutScrollBar scales this width with Px, so it is 18 pixels at factor 1.5.
constexpr int kScrollWidth = 12;  // at 96 dpi
}  // namespace

// Only a multi-line box gets a scroll bar, and it stays hidden until LayoutScrollBar finds the
// content taller than the view.
TWrenCustomEdit::TWrenCustomEdit(TWrenComponent* owner, TWrenControl* parent, bool multiLine)
    : TWrenUIParentControl(owner, parent), FModel(multiLine) {
  TabStop = true;
  Color = 0xFFFFFF;
  BorderColor = 0xCCCCCC;
  // The I-beam applies over the whole box, so the scroll bar sets its own arrow cursor below.
  Cursor = LoadCursorW(nullptr, IDC_IBEAM);
  if (multiLine) {
    FScrollBar = new TWrenScrollBar(this, this, skVertical);
    FScrollBar->SetVisible(false);
    FScrollBar->Cursor = LoadCursorW(nullptr, IDC_ARROW);
    // The bar reports pixel positions, which become FScrollY as they are; LineTop reads that
    // offset, so the caret is placed again and the box repainted.
    FScrollBar->OnScroll = [this](TWrenComponent*, int pos) {
      FScrollY = pos;
      UpdateCaret();
      Invalidate();
    };
  }
}

TWrenCustomEdit::~TWrenCustomEdit() = default;

// ---- text and measuring ----

int TWrenCustomEdit::MeasureRun(const wchar_t* text, size_t len) const {
  // An empty run costs nothing; any other run is copied into a string and measured with the box's
  // font at the current factor.
  return len == 0 ? 0 : WrenMeasureTextRun(std::wstring(text, len), Font, DFactor());
}

// The model calls this callback to map positions to x and back. It captures this, so it is valid
// only while the box exists.
TWrenTextModel::TMeasure TWrenCustomEdit::Measure() const {
  return [this](const wchar_t* text, size_t len) { return MeasureRun(text, len); };
}

// The result is at least 1 because PosFromPoint, LayoutScrollBar, KeyDown and DrawControl divide
// by the line height.
int TWrenCustomEdit::LineHeight() const {
  // The tallest of Latin and Chinese, so mixed lines do not jump.
  return std::max(1, static_cast<int>(WrenMeasureText(L"Ag\u4E2D", Font, DFactor()).cy));
}

RECT TWrenCustomEdit::TextRect() const {
  // Example at factor 1 with margins 6 and a 24-pixel extra button in a 100-pixel box: right = 100
  // - 6 - 24 = 70.
  RECT r{Px(MarginSet.Left), Px(MarginSet.Top), Width() - Px(MarginSet.Right) - ExtraWidth(),
         Height() - Px(MarginSet.Bottom)};
  if (FScrollBar && FScrollBar->Visible()) r.right -= FScrollBar->Width();
  // In a box smaller than its margins the rectangle collapses to empty and never turns negative.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

int TWrenCustomEdit::LineTop(size_t line) const {
  const RECT tr = TextRect();
  // A single line is centred vertically: with a text area from 3 to 27 and a line height of 18,
  // top = 3 + (24 - 18) / 2 = 6.
  if (!FModel.MultiLine()) return tr.top + (tr.bottom - tr.top - LineHeight()) / 2;
  return tr.top + static_cast<int>(line) * LineHeight() - FScrollY;
}

size_t TWrenCustomEdit::PosFromPoint(int x, int y) const {
  const RECT tr = TextRect();
  size_t line = 0;
  if (FModel.MultiLine()) {
    const int rel = y - tr.top + FScrollY;
    line = rel < 0 ? 0 : std::min(FModel.LineCount() - 1, static_cast<size_t>(rel / LineHeight()));
  }
  // x becomes a content x by adding the horizontal scroll, and the model picks the nearest
  // position on that line.
  return FModel.PosFromX(line, x - tr.left + FScrollX, Measure());
}

// Setting text from code does not fire OnChange, because AfterEdit is not used. FScrollY is kept
// and only clamped to the new content by LayoutScrollBar.
void TWrenCustomEdit::SetText(const std::wstring& text) {
  FModel.SetText(text);
  FScrollX = 0;
  LayoutScrollBar();
  ScrollToCaret();
  UpdateCaret();
  Invalidate();
}

void TWrenCustomEdit::Select(size_t start, size_t length) {
  // The caller passes a start and a length; the model takes a start and an end.
  FModel.Select(start, start + length);
  AfterEdit(false);
}

void TWrenCustomEdit::DoSelectAll() {
  FModel.SelectAll();
  AfterEdit(false);
}

// After every change of text, caret or selection: keep the caret in view,
// move the system caret (and with it the IME window), repaint, tell the owner.
void TWrenCustomEdit::AfterEdit(bool changed) {
  // Only a change of text can change the line count, so the scroll bar is laid out again only
  // then.
  if (changed) LayoutScrollBar();
  ScrollToCaret();
  UpdateCaret();
  Invalidate();
  if (changed) WrenFire(OnChange, this);
}

void TWrenCustomEdit::LayoutScrollBar() {
  if (!FScrollBar) return;
  const int lh = LineHeight();
  const int content = static_cast<int>(FModel.LineCount()) * lh;
  // The bar is hidden before the test and shown again only when the content overflows, so text
  // that shrinks hides it.
  FScrollBar->SetVisible(false);
  const int view = TextRect().bottom - TextRect().top;
  const bool need = content > view;
  if (need) {
    const int w = Px(kScrollWidth);
    FScrollBar->SetBounds(Width() - w - 1, 1, w, std::max(0, Height() - 2));
    // LineStep is the line height divided by the factor, at least 1; a line height of 27 at factor
    // 1.5 gives 18.
    FScrollBar->LineStep = std::max(1, static_cast<int>(lh / DFactor()));
    FScrollBar->SetVisible(true);
  }
  // Example: 10 lines of 18 pixels in a 100-pixel view give a range of 80, and FScrollY is clamped
  // to 0..80.
  FScrollBar->SetRange(std::max(0, content - view), view);
  FScrollY = std::clamp(FScrollY, 0, std::max(0, content - view));
  FScrollBar->SetPosition(FScrollY);
}

void TWrenCustomEdit::ScrollToCaret() {
  const RECT tr = TextRect();
  const int w = tr.right - tr.left;
  const int x = FModel.XOfPos(FModel.Caret(), Measure());
  const int caretW = Px(1);
  // Past the right edge, the view scrolls so the caret sits at the edge, and a single line jumps a
  // quarter width further. With w = 200, x = 250 and FScrollX = 0, the new FScrollX is 250 - 200 +
  // 1 + 50 = 101.
  if (x - FScrollX > w - caretW) FScrollX = x - w + caretW + (FModel.MultiLine() ? 0 : w / 4);
  if (x - FScrollX < 0) FScrollX = std::max(0, x - w / 4);
  // A caret that fits in the unscrolled width brings the view back to the left edge; together with
  // the next line this gives 0.
  if (x <= w - caretW) FScrollX = std::min(FScrollX, 0);
  FScrollX = std::max(0, FScrollX);
  if (FModel.MultiLine()) {
    const int lh = LineHeight();
    const int top = static_cast<int>(FModel.LineOf(FModel.Caret())) * lh;
    const int view = tr.bottom - tr.top;
    // The view moves vertically only as far as needed to show the caret's whole line.
    if (top < FScrollY) FScrollY = top;
    else if (top + lh > FScrollY + view) FScrollY = top + lh - view;
    FScrollY = std::max(0, FScrollY);
    if (FScrollBar) FScrollBar->SetPosition(FScrollY);
  }
}

void TWrenCustomEdit::UpdateCaret() {
  // Only the focused box places the caret, because the form accepts a caret only from its focused
  // control.
  if (!Focused()) return;
  const RECT tr = TextRect();
  const int x = tr.left - FScrollX + FModel.XOfPos(FModel.Caret(), Measure());
  const int y = LineTop(FModel.LineOf(FModel.Caret()));
  // The caret is at least 1 pixel wide and widens with the scale factor.
  RECT caret{x, y, x + std::max(1, Px(1)), y + LineHeight()};
  // A caret scrolled out of the box is not drawn over the border.
  RECT shown;
  if (!IntersectRect(&shown, &caret, &tr)) {
    HideCaret();
    return;
  }
  SetCaret(shown, CaretColor());
}

// ---- clipboard and commands ----

bool TWrenCustomEdit::CopyToClipboard() {
  if (!FModel.CanCopy()) return false;
  TWrenForm* form = Form();
  // The form's window, when there is one, is passed as the clipboard owner.
  return WrenSetClipboardText(form ? form->Handle() : nullptr, FModel.SelText());
}

bool TWrenCustomEdit::CutToClipboard() {
  // The text is deleted only after the copy succeeded, so a clipboard failure leaves the text
  // intact.
  if (!FModel.CanCut() || !CopyToClipboard()) return false;
  AfterEdit(FModel.DeleteSelection());
  return true;
}

bool TWrenCustomEdit::PasteFromClipboard() {
  TWrenForm* form = Form();
  std::wstring text;
  // When the clipboard holds no text, nothing changes. Insert may also refuse the text, and then
  // OnChange does not fire.
  if (!WrenGetClipboardText(form ? form->Handle() : nullptr, text)) return false;
  const bool changed = FModel.Insert(text);
  AfterEdit(changed);
  return changed;
}

bool TWrenCustomEdit::Undo() {
  const bool changed = FModel.Undo();
  AfterEdit(changed);
  return changed;
}

void TWrenCustomEdit::BuildMenu() {
  // The menu is built once, on its first showing. Items get only their actions here;
  // ShowContextMenu relies on this order of eight items (Undo, separator, Cut, Copy, Paste,
  // Delete, separator, Select All) for captions and enabling.
  if (FMenu) return;
  FMenu = new TWrenPopupMenu(this);
  auto add = [this](std::function<void()> action) {
    FMenu->AddItem(std::wstring())->OnClick = [action](TWrenMenuItem*) { action(); };
  };
  add([this] { Undo(); });
  FMenu->AddItem(L"-");
  add([this] { CutToClipboard(); });
  add([this] { CopyToClipboard(); });
  add([this] { PasteFromClipboard(); });
  add([this] { AfterEdit(FModel.DeleteSelection()); });
  FMenu->AddItem(L"-");
  add([this] { DoSelectAll(); });
}

void TWrenCustomEdit::ShowContextMenu(POINT screen) {
  if (!MenuSet.Visible) return;
  BuildMenu();
  const bool editable = !FModel.OnlyRead;
  // Each entry lines up with one menu item by index. Paste needs an editable box and Unicode text
  // on the clipboard; Cut and Copy are left to the model.
  const bool enabled[] = {FModel.CanUndo() && editable, true, FModel.CanCut(), FModel.CanCopy(),
                          editable && IsClipboardFormatAvailable(CF_UNICODETEXT),
                          FModel.HasSelection() && editable, true, FModel.Length() > 0};
  // Captions are set at each showing: the language may have changed them.
  const std::wstring captions[] = {MenuSet.Undo, L"-", MenuSet.Cut, MenuSet.Copy, MenuSet.Paste,
                                   MenuSet.Del, L"-", MenuSet.SelectAll};
  // The bound of 8 keeps the loop inside both arrays.
  for (int i = 0; i < FMenu->Count() && i < 8; ++i) {
    FMenu->Items(i)->Caption = captions[i];
    FMenu->Items(i)->Enabled = enabled[i];
  }
  TWrenForm* form = Form();
  // The owner window and font are set again at each showing, so they follow the form and any
  // change of the box's font.
  FMenu->OwnerWindow = form ? form->Handle() : nullptr;
  FMenu->Font = Font;
  FMenu->Popup(screen.x, screen.y);
}

// ---- input ----

void TWrenCustomEdit::MouseDown(const TWrenMouseEvent& e) {
  // The base handler runs first, then the box takes the focus. A left double press selects a word;
  // a single press places the caret, extends the selection when Shift is held, and starts a drag
  // selection.
  TWrenUIParentControl::MouseDown(e);
  SetFocus();
  if (e.Button == mbLeft) {
    if (e.Shift & ssDouble) {
      FModel.SelectWordAt(PosFromPoint(e.X, e.Y));
    } else {
      FModel.SetCaret(PosFromPoint(e.X, e.Y), (e.Shift & ssShift) != 0);
      FSelecting = true;
    }
    AfterEdit(false);
  } else if (e.Button == mbRight) {
    // A right press outside the selection moves the caret there first.
    const size_t pos = PosFromPoint(e.X, e.Y);
    // A press at the selection's end still counts as inside, so the menu acts on the existing
    // selection.
    if (pos < FModel.SelStart() || pos > FModel.SelEnd() || !FModel.HasSelection()) {
      FModel.SetCaret(pos);
      AfterEdit(false);
    }
  }
}

// For a left double click the form sets ssDouble in Shift, so this selects the word under the
// pointer.
void TWrenCustomEdit::DblClick(const TWrenMouseEvent& e) { MouseDown(e); }

void TWrenCustomEdit::MouseMove(const TWrenMouseEvent& e) {
  TWrenUIParentControl::MouseMove(e);
  // A drag selects only when the press started a selection in this box and the button is still
  // down. An unchanged caret skips the repaint.
  if (!FSelecting || !MouseIsDown()) return;
  const size_t pos = PosFromPoint(e.X, e.Y);
  if (pos == FModel.Caret()) return;
  FModel.SetCaret(pos, true);
  AfterEdit(false);
}

void TWrenCustomEdit::MouseUp(const TWrenMouseEvent& e) {
  TWrenUIParentControl::MouseUp(e);
  FSelecting = false;
  // The context menu opens on the right release, at the pointer in screen coordinates.
  if (e.Button == mbRight) ShowContextMenu(ClientToScreen(POINT{e.X, e.Y}));
}

bool TWrenCustomEdit::MouseWheel(int delta, TWrenShiftState shift, int x, int y) {
  // Without a shown scroll bar, false lets the form offer the wheel to the parent controls.
  if (!FScrollBar || !FScrollBar->Visible()) return false;
  return FScrollBar->MouseWheel(delta, shift, x, y);
}

bool TWrenCustomEdit::KeyDown(WORD key, TWrenShiftState shift) {
  using TMove = TWrenTextModel::TMove;
  // Movement keys fall through to the AfterEdit(false) at the end. Editing keys return at once
  // with their own change flag, and false hands the key back to the form.
  const bool ctrl = (shift & ssCtrl) != 0, extend = (shift & ssShift) != 0;
  if (shift & ssAlt) return false;
  switch (key) {
    case VK_LEFT: FModel.Move(ctrl ? TMove::WordLeft : TMove::Left, extend); break;
    case VK_RIGHT: FModel.Move(ctrl ? TMove::WordRight : TMove::Right, extend); break;
    case VK_HOME: FModel.Move(ctrl ? TMove::DocHome : TMove::Home, extend); break;
    case VK_END: FModel.Move(ctrl ? TMove::DocEnd : TMove::End, extend); break;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: {
      // A single-line box leaves vertical keys unhandled, so the form can use them.
      if (!FModel.MultiLine()) return false;
      const RECT tr = TextRect();
      // A page is the number of whole lines in view, at least 1: a 100-pixel view with 18-pixel
      // lines gives 5.
      const int page = std::max(1, static_cast<int>((tr.bottom - tr.top) / LineHeight()));
      const int lines = key == VK_UP ? -1 : key == VK_DOWN ? 1 : key == VK_PRIOR ? -page : page;
      FModel.MoveLines(lines, extend, Measure());
      break;
    }
    case VK_BACK: AfterEdit(FModel.DeleteBack(ctrl)); return true;
    case VK_DELETE:
      // Shift+Delete cuts, Ctrl+Insert copies and Shift+Insert pastes, alongside the Ctrl letter
      // keys below.
      if (extend) CutToClipboard();
      else AfterEdit(FModel.DeleteForward(ctrl));
      return true;
    case VK_INSERT:
      if (ctrl) CopyToClipboard();
      else if (extend) PasteFromClipboard();
      else return false;
      return true;
    case VK_APPS: {
      const RECT tr = TextRect();
      // The Apps key opens the menu just below the caret, converted to screen coordinates.
      ShowContextMenu(ClientToScreen(POINT{tr.left - FScrollX + FModel.XOfPos(FModel.Caret(), Measure()),
                                           LineTop(FModel.LineOf(FModel.Caret())) + LineHeight()}));
      return true;
    }
    default:
      // Keys without Ctrl go back to the form, and from there to its OnKeyDown.
      if (!ctrl) return false;
      switch (key) {
        case 'A': DoSelectAll(); return true;
        case 'C': CopyToClipboard(); return true;
        case 'X': CutToClipboard(); return true;
        case 'V': PasteFromClipboard(); return true;
        case 'Z': Undo(); return true;
        case 'Y': AfterEdit(FModel.Redo()); return true;
        default: return false;
      }
  }
  AfterEdit(false);
  return true;
}

bool TWrenCustomEdit::KeyChar(wchar_t ch) {
  // A high surrogate waits in FPendingHigh until its low half arrives in the next character
  // message.
  if (ch >= 0xD800 && ch <= 0xDBFF) {
    FPendingHigh = ch;
    return true;
  }
  std::wstring text;
  if (ch >= 0xDC00 && ch <= 0xDFFF) {
    // A low surrogate without a high one before it is swallowed.
    if (!FPendingHigh) return true;
    text = {FPendingHigh, ch};
  } else if (ch == L'\r' && FModel.MultiLine()) {
    text = L"\n";
  } else if (ch >= 0x20 && ch != 0x7F) {
    text = std::wstring(1, ch);
  }
  // Any other character clears the pending high half, so an unpaired one is dropped.
  FPendingHigh = 0;
  // Characters below 0x20 and DEL are not inserted; Enter in a memo becomes a line break above.
  if (text.empty()) return false;  // control characters come with their keys
  AfterEdit(FModel.Insert(text, true));
  return true;
}

void TWrenCustomEdit::FocusChanged(bool focused) {
  TWrenUIParentControl::FocusChanged(focused);
  // A focus change ends any drag selection and drops a half surrogate pair. The repaint is needed
  // because the fill, border and selection depend on the focus.
  FSelecting = false;
  FPendingHigh = 0;
  if (focused) UpdateCaret();
  else HideCaret();
  Invalidate();
}

void TWrenCustomEdit::StateChanged() { Invalidate(); }

void TWrenCustomEdit::SetBounds(int left, int top, int width, int height) {
  TWrenUIParentControl::SetBounds(left, top, width, height);
  LayoutScrollBar();
}

void TWrenCustomEdit::ChangeScale(int m, int d) {
  TWrenUIParentControl::ChangeScale(m, d);
  // The scroll offsets scale like the control's size: FScrollY 40 going from 96 to 144 becomes 60.
  // A zero divisor is skipped.
  if (d != 0) {
    FScrollX = MulDiv(FScrollX, m, d);
    FScrollY = MulDiv(FScrollY, m, d);
  }
  LayoutScrollBar();
  UpdateCaret();
}

TWrenColor TWrenCustomEdit::CurrentBorderColor() const {
  // BorderActiveColor is used only when it is set; otherwise the plain border colour stays.
  return Focused() && BorderActiveColor != WrenColorNone ? BorderActiveColor : BorderColor;
}

// ---- drawing ----

void TWrenCustomEdit::DrawControl(TWrenCanvas& canvas) {
  const TWrenColor fill = Focused() ? FocusFill() : Color;
  DrawBackground(canvas, ClientRect(), TWrenBtnColorSet::All(fill));
  DrawExtra(canvas);
  const RECT tr = TextRect();
  // The text is clipped to TextRect, and every return below must Pop this push.
  canvas.Push(POINT{0, 0}, tr);
  TWrenTextFormat fmt;
  fmt.VAlign = wvTop;
  const int lh = LineHeight();
  TWrenFont font = Font;
  if (!EnabledInForm()) font.Color = WrenDisabledText;
  if (FModel.Length() == 0) {
    if (!TxtHint.empty()) {
      TWrenFont hint = Font;
      hint.Color = HintColor;
      // While the box is empty, the hint takes the first line's place.
      canvas.DrawText(TxtHint, RECT{tr.left, LineTop(0), tr.right, LineTop(0) + lh}, hint, fmt, Alpha);
    }
    canvas.Pop();
    return;
  }
  // Display text can differ from Text (for example a password character), so model positions go
  // through ToDisplay before slicing.
  const std::wstring shown = FModel.DisplayText();
  const RECT clip = canvas.ClipRect();
  size_t first = 0, last = FModel.LineCount() - 1;
  if (FModel.MultiLine()) {
    // Lines outside the repainted part are skipped.
    const int top = std::max(clip.top, tr.top) - tr.top + FScrollY;
    const int bottom = std::min(clip.bottom, tr.bottom) - tr.top + FScrollY;
    first = static_cast<size_t>(std::max(0, top / lh));
    last = std::min(last, static_cast<size_t>(std::max(0, (bottom - 1) / lh)));
  }
  const bool showSel = FModel.HasSelection() && Focused();
  for (size_t line = first; line <= last && line < FModel.LineCount(); ++line) {
    const size_t start = FModel.LineStart(line), end = FModel.LineEnd(line);
    const size_t ds = FModel.ToDisplay(start), de = FModel.ToDisplay(end);
    const std::wstring text = shown.substr(ds, de - ds);
    const int y = LineTop(line);
    const int x = tr.left - FScrollX;
    // The line rectangle reaches far right, so long lines are limited only by the canvas clip.
    const RECT lineRect{x, y, std::max<int>(tr.right, x + 100000), y + lh};
    canvas.DrawText(text, lineRect, font, fmt, Alpha);
    // Lines that do not touch the selection skip the selection drawing.
    if (!showSel || FModel.SelEnd() < start || FModel.SelStart() > end) continue;
    // The selected part: its own background and text colour, clipped to it.
    const size_t s = std::max(FModel.SelStart(), start), e = std::min(FModel.SelEnd(), end);
    // The selection's x range is measured from the start of the displayed line up to the
    // selection's bounds on that line.
    const int x1 = x + MeasureRun(text.c_str(), FModel.ToDisplay(s) - ds);
    int x2 = x + MeasureRun(text.c_str(), FModel.ToDisplay(e) - ds);
    // When the selection goes past this line, a scaled 4-pixel stub marks the selected line break.
    if (FModel.SelEnd() > end) x2 += Px(4);  // the line break is selected too
    if (x2 <= x1) continue;
    const RECT sel{x1, y, x2, y + lh};
    // The line is drawn again in the selection colour, clipped to the filled rectangle, so a glyph
    // split by the selection edge takes both colours exactly.
    canvas.FillRect(sel, SelBack(), Alpha);
    canvas.Push(POINT{0, 0}, sel);
    TWrenFont selFont = font;
    selFont.Color = SelFore();
    canvas.DrawText(text, lineRect, selFont, fmt, Alpha);
    canvas.Pop();
  }
  canvas.Pop();
}

// ---- TWrenEdit ----

TWrenEdit::TWrenEdit(TWrenComponent* owner, TWrenControl* parent) : TWrenCustomEdit(owner, parent, false) {
  BorderActiveColor = ColorSet.Select;
}

TWrenColor TWrenEdit::CurrentBorderColor() const {
  // The edit overrides the border choice: focus gives ColorSet.Select, the pointer over the box
  // gives ColorSet.Pass, and otherwise the plain border colour is used.
  if (Focused()) return ColorSet.Select;
  if (MouseInControl()) return ColorSet.Pass;
  return BorderColor;
}

// A hidden button has width 0, which also makes InExtra false.
int TWrenEdit::ExtraWidth() const { return ExtraSet.Visible ? WrenScaled(ExtraSet.Width, DFactor()) : 0; }

void TWrenEdit::DrawExtra(TWrenCanvas& canvas) {
  const int w = ExtraWidth();
  if (w == 0) return;
  // The button sits inside the 1-pixel border at the right end.
  const RECT r{Width() - w, 1, Width() - 1, Height() - 1};
  const TWrenUIBtnStatus state = !EnabledInForm() ? bsDisable : FExtraDown ? bsDown : bsNormal;
  // The image strip is used when it draws; otherwise an ellipsis is drawn, on a filled background
  // while pressed.
  if (!ExtraSet.Img.Empty() && WrenDrawStateImage(canvas, r, ExtraSet.Img, state, Alpha)) return;
  if (state == bsDown) canvas.FillRect(r, 0xF0E2CC, Alpha);
  TWrenTextFormat fmt;
  fmt.Align = waCenter;
  canvas.DrawText(L"\u2026", r, Font, fmt, Alpha);
}

void TWrenEdit::MouseDown(const TWrenMouseEvent& e) {
  // A left press on the button only marks it pressed; the caret and the selection stay where they
  // are.
  if (e.Button == mbLeft && InExtra(e.X)) {
    TWrenUIParentControl::MouseDown(e);
    FExtraDown = true;
    Invalidate();
    return;
  }
  TWrenCustomEdit::MouseDown(e);
}

void TWrenEdit::MouseUp(const TWrenMouseEvent& e) {
  if (FExtraDown) {
    TWrenUIParentControl::MouseUp(e);
    FExtraDown = false;
    Invalidate();
    // OnExtraClick fires only when the release is still over the button, so dragging off cancels
    // the click.
    if (InExtra(e.X) && e.Y >= 0 && e.Y < Height()) WrenFire(OnExtraClick, this);
    return;
  }
  TWrenCustomEdit::MouseUp(e);
}

// ---- TWrenMemo ----

TWrenMemo::TWrenMemo(TWrenComponent* owner, TWrenControl* parent) : TWrenCustomEdit(owner, parent, true) {
  BorderActiveColor = 0xD08A2B;
  // The memo uses larger top and bottom margins than the edit.
  MarginSet.Top = MarginSet.Bottom = 5;
}

void TWrenMemo::AddTxt(const std::wstring& line) {
  // The text is rebuilt and set through SetText, so each call costs the whole text's length and
  // fires no OnChange; lines are joined with CR LF.
  std::wstring text = FModel.Text();
  if (!text.empty()) text += L"\r\n";
  SetText(text + line);
}

#pragma once
// The text boxes: TWrenEdit (one line) and TWrenMemo (many lines, with a
// scroll bar). Both are drawn by WrenUI into the form's buffer — a layered
// window shows no child edit — and edit through TWrenTextModel: any Unicode
// text including characters outside the BMP, caret, selection by mouse and
// Shift+keys, word moves, clipboard, undo, their own context menu.

#include <memory>

#include "wrenui/TextModel.h"
#include "wrenui/WrenScrollBar.h"

class TWrenPopupMenu;

struct TWrenEditColorSet {
  TWrenColor Pass = 0xE0C49C;         // border while the pointer is over the box
  TWrenColor Select = 0xD08A2B;       // border while the box has the focus
  TWrenColor Input = 0xFFFFFF;        // fill while the box has the focus
  TWrenColor InputSelect = 0xF5D9B5;  // selection background
  TWrenColor FontSelect = 0x000000;   // selected text
};

struct TWrenEditMarginSet {
  int Left = 6, Top = 3, Right = 6, Bottom = 3;  // at 96 dpi
};

// The captions of the box's own context menu (language files replace them).
struct TWrenEditMenuSet {
  bool Visible = true;
  std::wstring Undo = L"Undo", Cut = L"Cut", Copy = L"Copy", Paste = L"Paste", Del = L"Del",
               SelectAll = L"Select All";
};

// An extra button inside the box, at its right end.
struct TWrenEditExtraSet {
  bool Visible = false;
  int Width = 24;  // at 96 dpi
  TWrenImgSet Img;  // state strip; a drawn "..." when empty
  std::wstring Hint;
};

// What TWrenEdit and TWrenMemo share.
class TWrenCustomEdit : public TWrenUIParentControl {
public:
  TWrenCustomEdit(TWrenComponent* owner, TWrenControl* parent, bool multiLine);
  ~TWrenCustomEdit() override;

  TWrenFont Font{L"Microsoft YaHei", 9.0, false, false, false, 0x333333};
  TWrenEditMarginSet MarginSet;
  TWrenEditMenuSet MenuSet;
  std::wstring TxtHint;           // shown in grey while the box is empty
  TWrenColor HintColor = 0xA0A0A0;

  std::wstring Text() const { return FModel.Text(); }
  void SetText(const std::wstring& text);
  size_t MaxLength() const { return FModel.MaxLength; }
  void SetMaxLength(size_t n) { FModel.MaxLength = n; }
  bool OnlyRead() const { return FModel.OnlyRead; }
  void SetOnlyRead(bool v) { FModel.OnlyRead = v; Invalidate(); }
  bool OnlyNumber() const { return FModel.OnlyNumber; }
  void SetOnlyNumber(bool v) { FModel.OnlyNumber = v; }

  // Selection, in UTF-16 units of Text() with CR LF line breaks counted as one.
  size_t SelStart() const { return FModel.SelStart(); }
  size_t SelLength() const { return FModel.SelEnd() - FModel.SelStart(); }
  std::wstring SelText() const { return FModel.SelText(); }
  void Select(size_t start, size_t length);
  void DoSelectAll();
  bool CopyToClipboard();
  bool CutToClipboard();
  bool PasteFromClipboard();
  bool Undo();
  const TWrenTextModel& Model() const { return FModel; }
  TWrenPopupMenu* ContextMenu() const { return FMenu; }

  // The user changed the text (typing, paste, cut, delete, undo).
  TWrenNotifyEvent OnChange;

  void MouseDown(const TWrenMouseEvent& e) override;
  void MouseMove(const TWrenMouseEvent& e) override;
  void MouseUp(const TWrenMouseEvent& e) override;
  void DblClick(const TWrenMouseEvent& e) override;
  bool MouseWheel(int delta, TWrenShiftState shift, int x, int y) override;
  bool KeyDown(WORD key, TWrenShiftState shift) override;
  bool KeyChar(wchar_t ch) override;
  void FocusChanged(bool focused) override;
  void SetBounds(int left, int top, int width, int height) override;
  void ChangeScale(int m, int d) override;

protected:
  void DrawControl(TWrenCanvas& canvas) override;
  const TWrenImgSet* KindImgSet(const TWrenImgStyle& style) const override { return &style.Edit; }
  const TWrenSkinSet* KindSkinSet(const TWrenSkinStyle& style) const override { return &style.Edit; }
  TWrenColor CurrentBorderColor() const override;
  void StateChanged() override;

  // Colours the two kinds name differently.
  virtual TWrenColor CaretColor() const = 0;
  virtual TWrenColor SelBack() const = 0;
  virtual TWrenColor SelFore() const = 0;
  virtual TWrenColor FocusFill() const { return Color; }
  // The part of the box right of the text kept for an extra button.
  virtual int ExtraWidth() const { return 0; }
  virtual void DrawExtra(TWrenCanvas&) {}
  // Where the text goes, in the control's coordinates.
  RECT TextRect() const;
  int LineHeight() const;
  void AfterEdit(bool changed);
  void LayoutScrollBar();

  TWrenTextModel FModel;
  TWrenScrollBar* FScrollBar = nullptr;  // memo only

private:
  int Px(int v) const { return WrenScaled(v, DFactor()); }
  int MeasureRun(const wchar_t* text, size_t len) const;
  TWrenTextModel::TMeasure Measure() const;
  size_t PosFromPoint(int x, int y) const;
  int LineTop(size_t line) const;
  void ScrollToCaret();
  void UpdateCaret();
  void ShowContextMenu(POINT screen);
  void BuildMenu();

  int FScrollX = 0, FScrollY = 0;
  bool FSelecting = false;
  wchar_t FPendingHigh = 0;  // first half of a surrogate pair typed as two characters
  TWrenPopupMenu* FMenu = nullptr;
};

class TWrenEdit : public TWrenCustomEdit {
public:
  TWrenEdit(TWrenComponent* owner, TWrenControl* parent);

  TWrenEditColorSet ColorSet;
  TWrenEditExtraSet ExtraSet;
  wchar_t PassWordChar() const { return FModel.PassWordChar; }
  void SetPassWordChar(wchar_t c) { FModel.PassWordChar = c; Invalidate(); }
  TWrenNotifyEvent OnExtraClick;

  void MouseDown(const TWrenMouseEvent& e) override;
  void MouseUp(const TWrenMouseEvent& e) override;

protected:
  TWrenColor CaretColor() const override { return Font.Color; }
  TWrenColor SelBack() const override { return ColorSet.InputSelect; }
  TWrenColor SelFore() const override { return ColorSet.FontSelect; }
  TWrenColor FocusFill() const override { return ColorSet.Input; }
  TWrenColor CurrentBorderColor() const override;
  int ExtraWidth() const override;
  void DrawExtra(TWrenCanvas& canvas) override;

private:
  bool InExtra(int x) const { return ExtraWidth() > 0 && x >= Width() - ExtraWidth(); }
  bool FExtraDown = false;
};

class TWrenMemo : public TWrenCustomEdit {
public:
  TWrenMemo(TWrenComponent* owner, TWrenControl* parent);

  TWrenColor CartColor = 0x333333;
  TWrenColor SelColor = 0x000000;
  TWrenColor SelBackColor = 0xF5D9B5;

  // Appends a line of text at the end (the caret follows).
  void AddTxt(const std::wstring& line);
  void Clear() { SetText(std::wstring()); }
  bool WantsKey(WORD key) const override { return key == VK_RETURN; }

protected:
  TWrenColor CaretColor() const override { return CartColor; }
  TWrenColor SelBack() const override { return SelBackColor; }
  TWrenColor SelFore() const override { return SelColor; }
};

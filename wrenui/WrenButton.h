#pragma once
// Buttons and labels: the image/colour button, the standard push button,
// the label, the panel.

#include "wrenui/WrenUIControl.h"

class TWrenUIBMP32List;

// An image or colour button with caption and optional glyph.
class TWrenButton : public TWrenUIGraphicControl {
public:
  TWrenButton(TWrenComponent* owner, TWrenControl* parent);

  std::wstring Caption;
  TWrenBtnColorSet ColorSet;
  TWrenBtnFontSet FontSet;
  bool AutoHint = false;  // the caption becomes the hint when it does not fit
  bool AutoFit = false;   // the height follows the chosen image
  TWrenUILayout Layout = wlGlphyLeft;
  int Margin = -1;  // glyph distance from the edge; -1 centres glyph and text together
  int Spacing = 4;  // between glyph and text
  int GroupIndex = 0;
  bool ButtonTab = false;    // a tab: selecting it unselects the others of its group
  bool ButtonCheck = false;  // toggles Checked on each click
  bool Reflect = false;
  bool TxtEffect = false;  // a soft glow behind the text
  TWrenUIBMP32List* ImageList = nullptr;
  int ImageIndex = -1;

  bool Checked() const { return FChecked; }
  void SetChecked(bool checked);
  TWrenUIBtnStatus BtnStatus() const { return State(); }

  TWrenNotifyEvent OnSelect;
  std::function<void(TWrenComponent* sender, TWrenUIBtnStatus status)> OnStatusChange;

  void LoadStyle() override;
  void Click() override;

protected:
  void DrawControl(TWrenCanvas& canvas) override;
  const TWrenImgSet* KindImgSet(const TWrenImgStyle& style) const override { return &style.Btn; }
  const TWrenSkinSet* KindSkinSet(const TWrenSkinStyle& style) const override { return &style.Btn; }
  bool Selected() const override { return FChecked && (ButtonCheck || ButtonTab || GroupIndex != 0); }
  void StateChanged() override;
  // Caption and glyph inside r in the given text colour.
  void DrawContent(TWrenCanvas& canvas, const RECT& r, TWrenColor textColor);

private:
  bool FChecked = false;
  TWrenUIBtnStatus FLastStatus = bsNormal;
};

// A push button with focus: Enter and Space press it.
class TWrenStdButton : public TWrenUIParentControl {
public:
  TWrenStdButton(TWrenComponent* owner, TWrenControl* parent);
  std::wstring Caption;
  TWrenBtnColorSet ColorSet{0xF0F0F0, 0xFBF1E5, 0xF7E4CC, 0xF4F4F4, 0xF0F0F0};
  TWrenBtnFontSet FontSet;
  // The standard-button state, with focus as its fifth state.
  TWrenUIStdBtnStatus StdStatus() const;
  bool KeyDown(WORD key, TWrenShiftState shift) override;

protected:
  void DrawControl(TWrenCanvas& canvas) override;
  const TWrenImgSet* KindImgSet(const TWrenImgStyle& style) const override { return &style.GetStdBtn(); }
  const TWrenSkinSet* KindSkinSet(const TWrenSkinStyle& style) const override { return &style.GetStdBtn(); }
};

class TWrenLabel : public TWrenUIGraphicControl {
public:
  TWrenLabel(TWrenComponent* owner, TWrenControl* parent);
  const std::wstring& Caption() const { return FCaption; }
  void SetCaption(const std::wstring& caption);
  TWrenFont Font;
  TWrenAlign Alignment = waLeft;
  TWrenVAlign Layout = wvCenter;
  int Margin = 0;
  bool WordBreak = false;
  bool ShowAccelChar = false;
  TWrenImage32 Graph;  // drawn left of the text

protected:
  void DrawControl(TWrenCanvas& canvas) override;

private:
  std::wstring FCaption;
};

class TWrenPanel : public TWrenUIGraphicControl {
public:
  TWrenPanel(TWrenComponent* owner, TWrenControl* parent);
  TWrenUIBorders Borders{FbLeft, FbTop, FbRight, FbBottom};
  std::wstring Caption;
  TWrenFont Font;

protected:
  void DrawControl(TWrenCanvas& canvas) override;
};

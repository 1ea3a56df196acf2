#pragma once
// The sets a control takes its look from (colour, font, image, skin), the
// window-level style resources and the style manager.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "wrenui/WrenBitmap.h"
#include "wrenui/WrenCanvas.h"
#include "wrenui/WrenControl.h"
#include "wrenui/WrenTypes.h"

// One colour per button state.
struct TWrenBtnColorSet {
  TWrenColor Normal = 0xE1E1E1, Over = 0xFBF1E5, Down = 0xF7E4CC, Disable = 0xCCCCCC, Select = 0xF7E4CC;
  TWrenColor ForState(TWrenUIBtnStatus s) const {
    const TWrenColor c[] = {Normal, Over, Down, Disable, Select};
    return c[s];
  }
  static TWrenBtnColorSet All(TWrenColor c) { return TWrenBtnColorSet{c, c, c, c, c}; }
};

// A font and one text colour per state.
struct TWrenBtnFontSet {
  TWrenFont Font;
  TWrenColor Normal = 0x000000, Over = 0x000000, Down = 0x000000, Disable = 0x808080, Select = 0x000000;
  TWrenColor ForState(TWrenUIBtnStatus s) const {
    const TWrenColor c[] = {Normal, Over, Down, Disable, Select};
    return c[s];
  }
};

// A state-strip image: StateCount cells side by side, stretched by Split.
struct TWrenImgSet : TWrenUISet {
  TWrenImage32 Img;
  int StateCount = 1;
  TWrenUIPadding Split;
  bool Empty() const { return !Img || Img->Empty(); }
};
using TWrenBtnImgSet = TWrenImgSet;

// The same strip as a rectangle of the window's skin bitmap.
struct TWrenSkinSet {
  TWrenUIRect Rect;
  int ImgIndex = 0;
  int StateCount = 1;
  TWrenUIPadding Split;
  bool Empty() const { return Rect.Empty(); }
};
using TWrenBtnSkinSet = TWrenSkinSet;

// The frameless window's images: back image with split, caption buttons,
// their state count and the outer alpha box (the shadow margin).
struct TWrenFormImgSet {
  TWrenImgSet Form;
  TWrenImgSet BtnMin, BtnMax, BtnRestore, BtnClose, BtnMenu, BtnSkin;
  int BtnStateCount = 3;
  TWrenUIPadding AlphaBox;
};
struct TWrenCRBoxImgSet : TWrenUISet {
  TWrenImgSet Check, Radio;
  int StateCount = 4;
};
struct TWrenMenuImgSet {
  TWrenImgSet Form, Item, Line, SubArrow, Check, Radio, ScrollArrow;
};
struct TWrenMsgDlgImgSet {
  TWrenImgSet Icons;  // warning, error, information, confirmation, custom...
};

// Window-level resources: components without a window of their own.
class TStyleComponent : public TWrenComponent {
public:
  explicit TStyleComponent(TWrenComponent* owner);
  double Dfactor;  // the screen's pixels per inch / 96 at creation
  virtual double GetDPI() const { return Dfactor; }
};

class TWrenImgStyle : public TStyleComponent {
public:
  using TStyleComponent::TStyleComponent;
  TWrenFormImgSet Form;
  TWrenImgSet Edit, Btn, StdBtn, ComboBox, Progress, UpDown, MenuBtn, TrackBar, Splitter, VerScroll, HorScroll;
  TWrenMenuImgSet Menu;
  TWrenCRBoxImgSet CRBox;
  TWrenMsgDlgImgSet MsgDlg;
  virtual const TWrenImgSet& GetStdBtn() const { return StdBtn; }
  virtual const TWrenCRBoxImgSet& GetCrBox() const { return CRBox; }
};

class TWrenSkinStyle : public TStyleComponent {
public:
  using TStyleComponent::TStyleComponent;
  TWrenImage32 SkinBmp;
  TWrenSkinSet Form, Edit, Btn, StdBtn, ComboBox, Progress, UpDown, MenuBtn, TrackBar, Splitter, VerScroll,
      HorScroll, Menu, CRBox, MsgDlg;
  virtual const TWrenSkinSet& GetStdBtn() const { return StdBtn; }
  virtual const TWrenSkinSet& GetCrBox() const { return CRBox; }
};

// The kinds of the style manager's collections, in their order.
enum TWrenStyleKind {
  skForm, skBtn, skStdBtn, skPnl, skCRBox, skEdit, skScroll, skSplit, skProgress, skMenu, skMainMenu,
  skMenuBtn, skTrack, skUpDown, skComboBox, skImages, skKindCount
};

// A named style: the look values and the four sets of one control kind.
class TWrenStyleItem {
public:
  std::wstring Name;
  TWrenBtnColorSet ColorSet;
  TWrenBtnFontSet FontSet;
  TWrenImgSet ImgSet;
  TWrenSkinSet SkinSet;
  TWrenImage32 Bmp;  // the named bitmap of the Images collection

  uint8_t Alpha() const { return FAlpha; }
  bool GlowEffect() const { return FGlow; }
  int RoundValue() const { return FRound; }
  TWrenColor BorderColor() const { return FBorder; }
  TWrenColor BorderActiveColor() const { return FBorderActive; }
  TWrenDrawStyle DrawStyle() const { return FDrawStyle; }
  void SetAlpha(uint8_t v) { FAlpha = v; Changed(); }
  void SetGlowEffect(bool v) { FGlow = v; Changed(); }
  void SetRoundValue(int v) { FRound = v; Changed(); }
  void SetBorderColor(TWrenColor v) { FBorder = v; Changed(); }
  void SetBorderActiveColor(TWrenColor v) { FBorderActive = v; Changed(); }
  void SetDrawStyle(TWrenDrawStyle v) { FDrawStyle = v; Changed(); }
  // Call after changing a set in place.
  void Changed() { if (FOnChange) FOnChange(); }

private:
  friend class TWrenStyleManager;
  uint8_t FAlpha = 255;
  bool FGlow = false;
  int FRound = 0;
  TWrenColor FBorder = WrenColorNone, FBorderActive = WrenColorNone;
  TWrenDrawStyle FDrawStyle = DsColor;
  std::function<void()> FOnChange;
};

class TWrenStyleManager : public TWrenComponent {
public:
  using TWrenComponent::TWrenComponent;
  class TCollection {
  public:
    TWrenStyleItem& Add(const std::wstring& name = {});
    int Count() const { return static_cast<int>(FItems.size()); }
    TWrenStyleItem& Items(int i) { return *FItems.at(i); }
    int IndexOf(const std::wstring& name) const;

  private:
    friend class TWrenStyleManager;
    TWrenStyleManager* FManager = nullptr;
    TWrenStyleKind FKind = skForm;
    std::vector<std::unique_ptr<TWrenStyleItem>> FItems;
  };
  TCollection& Styles(TWrenStyleKind kind);
  TCollection& FormStyles() { return Styles(skForm); }
  TCollection& BtnStyles() { return Styles(skBtn); }
  TCollection& StdBtnStyles() { return Styles(skStdBtn); }
  TCollection& PnlStyles() { return Styles(skPnl); }
  TCollection& CRBoxStyles() { return Styles(skCRBox); }
  TCollection& EditStyles() { return Styles(skEdit); }
  TCollection& ScrollStyles() { return Styles(skScroll); }
  TCollection& SplitStyles() { return Styles(skSplit); }
  TCollection& ProgressStyles() { return Styles(skProgress); }
  TCollection& MenuStyles() { return Styles(skMenu); }
  TCollection& MainMenuStyles() { return Styles(skMainMenu); }
  TCollection& MenuBtnStyles() { return Styles(skMenuBtn); }
  TCollection& TrackStyles() { return Styles(skTrack); }
  TCollection& UpDownStyles() { return Styles(skUpDown); }
  TCollection& ComboBoxStyles() { return Styles(skComboBox); }
  TCollection& Images() { return Styles(skImages); }

  // Raised when a style item of a kind changes, with the item's index.
  std::function<void(TWrenStyleKind kind, int index)> OnStyleChange;

private:
  std::array<TCollection, skKindCount> FLists;
};

// Base of the window-level components (frameless window, message box).
class TDDBaseComponent : public TWrenComponent {
public:
  using TWrenComponent::TWrenComponent;
  TWrenStyleManager* StyleManager = nullptr;
  TWrenImgStyle* ImgStyle = nullptr;
  TWrenSkinStyle* SkinStyle = nullptr;
};

// Where a control's background came from (precedence: skin, image set, own image, colours).
enum TWrenBackSource { bkSkin, bkImgSet, bkImgRes, bkColors };
TWrenBackSource WrenChooseBackground(bool skinRectSet, bool imgSetHasImage, bool imgResHasImage);

// Draws one state of a look into rect by the background rules; answers which source it used.
struct TWrenLook {
  const TWrenSkinSet* Skin = nullptr;
  const TWrenBitmap32* SkinBmp = nullptr;
  const TWrenImgSet* ImgSet = nullptr;
  const TWrenImgSet* ImgRes = nullptr;
  TWrenBtnColorSet Colors = TWrenBtnColorSet::All(WrenColorNone);
  TWrenColor BorderColor = WrenColorNone;
  int RoundValue = 0;
  bool Transparent = false;
  uint8_t Alpha = 255;
};
TWrenBackSource WrenDrawBackground(TWrenCanvas& canvas, const RECT& rect, TWrenUIBtnStatus state, const TWrenLook& look);
// A state cell of an image strip stretched into rect; false when nothing was drawn.
bool WrenDrawStateImage(TWrenCanvas& canvas, const RECT& rect, const TWrenImgSet& set, TWrenUIBtnStatus state,
                        uint8_t alpha);

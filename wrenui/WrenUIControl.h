#pragma once
// The two bases of WrenUI controls. Both carry the look of the skin model
// (DrawStyle, Alpha, Transparent, colours, border, corner radius, own image,
// owner events); TWrenUIParentControl also takes keyboard focus.
// See WrenControl.h for how a control is written.

#include "wrenui/WrenControl.h"
#include "wrenui/WrenStyle.h"

using TWrenDrawEvent = std::function<void(TWrenComponent* sender, TWrenCanvas& canvas, const RECT& rect)>;

class TWrenUIControl : public TWrenControl {
public:
  TWrenUIControl(TWrenComponent* owner, TWrenControl* parent);

  TDDBaseComponent* DDForm = nullptr;  // set by the frameless window when it loads
  TWrenDrawStyle DrawStyle = DsColor;
  uint8_t Alpha = 255;
  bool Transparent = false;
  TWrenColor Color = WrenColorNone;
  TWrenColor BorderColor = WrenColorNone;
  int RoundValue = 0;
  TWrenColor DesignColor = WrenColorNone;  // only shown while designing; never drawn here
  TWrenImgStyle* ImgStyle = nullptr;
  TWrenSkinStyle* SkinStyle = nullptr;
  TWrenImgSet ImgRes;  // the control's own image
  TWrenDrawEvent OnBeforeDraw;
  TWrenDrawEvent OnAfterDraw;
  std::function<const TWrenImgSet*(TWrenComponent* sender)> OnOwnerImgSet;
  std::function<const TWrenSkinSet*(TWrenComponent* sender, const TWrenBitmap32& skinBmp)> OnOwnerSkinSet;

  // Resolves the sets of the control's kind from its window's style
  // resources (DsStyle); DsOwner asks the owner events at each drawing.
  virtual void LoadStyle();
  // Paints the control alone into its own buffer (the size of the control).
  void PaintTo(TWrenBitmap32& target);

  void Paint(TWrenCanvas& canvas) final;

protected:
  // Draws the control in its own coordinates.
  virtual void DrawControl(TWrenCanvas& canvas) = 0;
  // The kind's sets in the style resources (none by default).
  virtual const TWrenImgSet* KindImgSet(const TWrenImgStyle& style) const { (void)style; return nullptr; }
  virtual const TWrenSkinSet* KindSkinSet(const TWrenSkinStyle& style) const { (void)style; return nullptr; }
  // The state by the state rules; Selected() marks a toggled-on control.
  virtual bool Selected() const { return false; }
  TWrenUIBtnStatus State() const;
  // The look for the current drawing: resolved or owner sets, own image, colours.
  TWrenLook Look(const TWrenBtnColorSet& colors) const;
  TWrenBackSource DrawBackground(TWrenCanvas& canvas, const RECT& rect, const TWrenBtnColorSet& colors);
  TWrenBackSource DrawBackground(TWrenCanvas& canvas) { return DrawBackground(canvas, ClientRect(), TWrenBtnColorSet::All(Color)); }
  // The border colour now (the focused one on controls that have it).
  virtual TWrenColor CurrentBorderColor() const { return BorderColor; }

  const TWrenImgSet* FStyleImg = nullptr;
  const TWrenSkinSet* FStyleSkin = nullptr;
  const TWrenBitmap32* FSkinBmp = nullptr;
};

class TWrenUIGraphicControl : public TWrenUIControl {
public:
  using TWrenUIControl::TWrenUIControl;
};

class TWrenUIParentControl : public TWrenUIControl {
public:
  TWrenUIParentControl(TWrenComponent* owner, TWrenControl* parent);
  TWrenColor BorderActiveColor = WrenColorNone;

protected:
  TWrenColor CurrentBorderColor() const override;
};

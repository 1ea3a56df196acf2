/*
 * Shared drawing for the skinned controls. LoadStyle caches a skin set or image set from the
 * control's own style components, or else the form's. Look builds a TWrenLook according to
 * DrawStyle, and DrawBackground passes it to WrenDrawBackground. Paint wraps DrawControl in the
 * before and after events. PaintTo renders into a bitmap sized to the control.
 */
#include "wrenui/WrenUIControl.h"

TWrenUIControl::TWrenUIControl(TWrenComponent* owner, TWrenControl* parent) : TWrenControl(owner, parent) {}

void TWrenUIControl::LoadStyle() {
  // Cleared first, so leaving DsStyle drops the cached sets.
  FStyleImg = nullptr;
  FStyleSkin = nullptr;
  FSkinBmp = nullptr;
  if (DrawStyle != DsStyle) return;
  // The control's own style component beats the form's.
  TWrenSkinStyle* skin = SkinStyle ? SkinStyle : (DDForm ? DDForm->SkinStyle : nullptr);
  TWrenImgStyle* img = ImgStyle ? ImgStyle : (DDForm ? DDForm->ImgStyle : nullptr);
  // A skin style wins; the image style is used only when no skin is found.
  if (skin) {
    FStyleSkin = KindSkinSet(*skin);
    FSkinBmp = skin->SkinBmp.get();
  } else if (img) {
    FStyleImg = KindImgSet(*img);
  }
  Invalidate();
}

TWrenUIBtnStatus TWrenUIControl::State() const {
  return WrenControlState(EnabledInForm(), Selected(), MouseIsDown() && MouseInControl(), MouseInControl());
}

TWrenLook TWrenUIControl::Look(const TWrenBtnColorSet& colors) const {
  TWrenLook look;
  // Under DsOwner the skin handler is asked only when a skin bitmap exists; otherwise the image
  // handler is asked.
  if (DrawStyle == DsOwner) {
    TWrenSkinStyle* skin = SkinStyle ? SkinStyle : (DDForm ? DDForm->SkinStyle : nullptr);
    auto* self = const_cast<TWrenUIControl*>(this);
    if (OnOwnerSkinSet && skin && skin->SkinBmp) {
      look.Skin = OnOwnerSkinSet(self, *skin->SkinBmp);
      look.SkinBmp = skin->SkinBmp.get();
    } else if (OnOwnerImgSet) {
      look.ImgSet = OnOwnerImgSet(self);
    }
  } else if (DrawStyle == DsStyle) {
    look.Skin = FStyleSkin;
    look.SkinBmp = FSkinBmp;
    look.ImgSet = FStyleImg;
  }
  // The control's own image is always offered, and it is used when no skin or image set applies.
  look.ImgRes = &ImgRes;
  look.Colors = colors;
  look.BorderColor = CurrentBorderColor();
  look.RoundValue = RoundValue;
  look.Transparent = Transparent;
  look.Alpha = Alpha;
  return look;
}

TWrenBackSource TWrenUIControl::DrawBackground(TWrenCanvas& canvas, const RECT& rect, const TWrenBtnColorSet& colors) {
  TWrenLook look;
  try {
    look = Look(colors);
  } catch (...) {
    look = TWrenLook{};
  }
  return WrenDrawBackground(canvas, rect, State(), look);
}

void TWrenUIControl::Paint(TWrenCanvas& canvas) {
  const RECT r = ClientRect();
  WrenFire(OnBeforeDraw, this, canvas, r);
  DrawControl(canvas);
  WrenFire(OnAfterDraw, this, canvas, r);
}

void TWrenUIControl::PaintTo(TWrenBitmap32& target) {
  // The bitmap is resized only on a mismatch, then cleared.
  if (target.Width() != Width() || target.Height() != Height()) target.SetSize(Width(), Height());
  target.Clear();
  // A zero-size control paints nothing.
  if (target.Empty()) return;
  TWrenCanvas canvas(target, POINT{0, 0}, ClientRect(), DFactor());
  Paint(canvas);
}

TWrenUIParentControl::TWrenUIParentControl(TWrenComponent* owner, TWrenControl* parent) : TWrenUIControl(owner, parent) {
  // Parent controls take keyboard focus by Tab.
  TabStop = true;
}

TWrenColor TWrenUIParentControl::CurrentBorderColor() const {
  // The active border applies only while focused and set; otherwise BorderColor is used.
  return Focused() && BorderActiveColor != WrenColorNone ? BorderActiveColor : BorderColor;
}

/*
 * Implements a check box that can act as a radio item, and an animated on/off switch. SetChecked
 * unchecks radio siblings that share the parent and GroupIndex, then redraws and fires OnChange;
 * Click and Space go through it. The check box draws its own images first, then the form's image
 * style, else built-in shapes. A left-button release on the switch starts a 50 ms TWrenTimer. Each
 * tick moves the knob by growing steps; on arrival FIsOn flips and OnStateChange fires. SetIsOn
 * stops the animation and jumps silently.
 */
#include "wrenui/WrenToggle.h"
#include "wrenui/WrenPictures.h"

#include <algorithm>
#include <cmath>

TWrenCheckBox::TWrenCheckBox(TWrenComponent* owner, TWrenControl* parent) : TWrenUIParentControl(owner, parent) {
  Transparent = true;
  BorderColor = 0x8A8A8A;
  BorderActiveColor = 0xD77800;
}

void TWrenCheckBox::SetChecked(bool checked) {
  // Unchanged values return early: no repaint, no OnChange, and unchecking an already unchecked
  // sibling ends there.
  if (checked == FChecked) return;
  FChecked = checked;
  // Only checking a radio item touches siblings; unchecking one never checks another.
  if (checked && RadioItem && Parent()) {
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
      auto* other = dynamic_cast<TWrenCheckBox*>(Parent()->Controls(i));
      // Each sibling's OnChange fires before this control's own.
      if (other && other != this && other->RadioItem && other->GroupIndex == GroupIndex) other->SetChecked(false);
    }
  }
  Invalidate();
  WrenFire(OnChange, this);
}

void TWrenCheckBox::Click() {
  // A clicked radio item stays checked, while a check box toggles. The value is set before the
  // base Click so its handlers see it.
  SetChecked(RadioItem ? true : !FChecked);
  TWrenUIParentControl::Click();
}

bool TWrenCheckBox::KeyDown(WORD key, TWrenShiftState shift) {
  // Space with Ctrl or Alt is left unhandled; Shift is allowed.
  if (key == VK_SPACE && !(shift & (ssCtrl | ssAlt))) {
    Click();
    return true;
  }
  return false;
}

void TWrenCheckBox::DrawControl(TWrenCanvas& canvas) {
  const double f = DFactor();
  // The box is 14 px at factor 1.0; at 1.5 it is 21.
  const int box = static_cast<int>(std::lround(14 * f));
  // Centres the box vertically: height 30 and box 21 give y 4.
  const int y = (Height() - box) / 2;
  const RECT b{0, y, box, y + box};
  // The selected state is drawn as normal.
  const TWrenUIBtnStatus state = State() == bsSelect ? bsNormal : State();
  const TWrenImgSet* set = nullptr;
  const TWrenImgSet& own = RadioItem ? ImgRadio : ImgCheck;
  // Own images win whatever DrawStyle is; the form's check/radio images are used only under
  // DsStyle.
  if (!own.Empty()) set = &own;
  else if (DDForm && DDForm->ImgStyle && DrawStyle == DsStyle) {
    const TWrenCRBoxImgSet& cr = DDForm->ImgStyle->GetCrBox();
    set = RadioItem ? &cr.Radio : &cr.Check;
    if (set->Empty()) set = nullptr;
  }
  if (set) {
    // Unchecked cells first, then the checked ones.
    const int n = std::max(1, set->StateCount);
    const RECT strip{0, 0, set->Img->Width(), set->Img->Height()};
    // The strip holds 2n cells, and checked adds n: with n 4 and checked, the state's cell is
    // taken from cells 4 to 7 of 8.
    const RECT cell = WrenStripCell(strip, n * 2, (FChecked ? n : 0) + WrenStateCell(state, n));
    if (!IsRectEmpty(&cell)) canvas.DrawImage(*set->Img, cell, b, Alpha);
  } else {
    const TWrenColor border = state == bsDisable ? WrenDisabledBorder
                              : (state == bsOver || Focused()) ? BorderActiveColor : BorderColor;
    const TWrenColor fill = state == bsDisable ? 0xEEEEEE : state == bsDown ? 0xF7E4CC : 0xFFFFFF;
    if (RadioItem) {
      canvas.FillEllipse(b, border, Alpha);
      RECT in = b;
      // Inset by the whole-pixel factor, at least 1: factor 1.5 gives 1.
      InflateRect(&in, -std::max(1, static_cast<int>(f)), -std::max(1, static_cast<int>(f)));
      canvas.FillEllipse(in, fill, Alpha);
      if (FChecked) {
        // The dot is a further box/5 in: box 21 gives 4 px per side.
        InflateRect(&in, -box / 5, -box / 5);
        canvas.FillEllipse(in, state == bsDisable ? 0x808080 : CheckColor, Alpha);
      }
    } else {
      // A checked, enabled box is filled with CheckColor and left unframed. Unchecked or disabled
      // boxes get the frame.
      canvas.FillRoundRect(b, static_cast<int>(2 * f), FChecked && state != bsDisable ? CheckColor : fill, Alpha);
      if (!FChecked || state == bsDisable) canvas.FrameRoundRect(b, static_cast<int>(2 * f), border, Alpha);
      if (FChecked) {
        WrenDrawPicture(canvas, wpCheck, b, state == bsDisable ? 0x808080 : 0xFFFFFF, Alpha);
      }
    }
  }
  TWrenFont font = Font;
  // A copy of Font, so greying disabled text leaves the field unchanged.
  if (!EnabledInForm()) font.Color = 0x808080;
  TWrenTextFormat fmt;
  fmt.Ellipsis = true;
  fmt.ShowAccelChar = true;
  // The caption starts 6 px, scaled, right of the box.
  canvas.DrawText(Caption, RECT{box + static_cast<int>(std::lround(6 * f)), 0, Width(), Height()}, font, fmt, Alpha);
}

TWrenSwitch::TWrenSwitch(TWrenComponent* owner, TWrenControl* parent)
    : TWrenUIGraphicControl(owner, parent), OnColor(GetSysColor(COLOR_HOTLIGHT)) {
  // The switch owns the timer, which stays disabled until a click starts the animation.
  FTimer = new TWrenTimer(this);
  FTimer->SetInterval(50);
  FTimer->OnTimer = [this](TWrenComponent*) { Tick(); };
  Cursor = LoadCursorW(nullptr, IDC_HAND);
}

int TWrenSwitch::KnobSize() const {
  if (ImgBtn && !ImgBtn->Empty() && KnobStateCount > 0)
    return static_cast<int>(std::lround(ImgBtn->Width() / KnobStateCount * DFactor()));
  // With no knob image the knob is a square of the control's height.
  return Height();
}

void TWrenSwitch::SetIsOn(bool on) {
  // The timer is stopped first so a queued tick cannot move the knob after the jump.
  FTimer->SetEnabled(false);
  FAnimating = false;
  FIsOn = on;
  FKnobPos = on ? Travel() : 0;
  Invalidate();
}

void TWrenSwitch::MouseUp(const TWrenMouseEvent& e) {
  TWrenUIGraphicControl::MouseUp(e);
  // Releases while animating, with other buttons, or outside the control are ignored.
  if (e.Button != mbLeft || FAnimating || !HitTest(e.X, e.Y)) return;
  FAnimating = true;
  FStep = 1;
  FKnobPos = FIsOn ? Travel() : 0;
  FTimer->SetEnabled(true);
}

void TWrenSwitch::Tick() {
  if (!FAnimating) return;
  const int travel = Travel();
  if (FIsOn) FKnobPos = std::max(0, FKnobPos - FStep);
  else FKnobPos = std::min(travel, FKnobPos + FStep);
  // With travel 40 from 0, positions run 1, 3, 7, 14, 25, then 40 (clamped from 42): six ticks.
  FStep = NextStep(FStep);
  const bool arrived = FIsOn ? FKnobPos <= 0 : FKnobPos >= travel;
  if (arrived) {
    FTimer->SetEnabled(false);
    FAnimating = false;
    // FIsOn stays the old value during travel and flips only on arrival, after the repaint.
    FIsOn = !FIsOn;
    UpdateControlCanvas();
    WrenFire(OnStateChange, this);
    return;
  }
  UpdateControlCanvas();
}

void TWrenSwitch::DrawControl(TWrenCanvas& canvas) {
  const RECT r = ClientRect();
  const int travel = Travel();
  // At rest the position comes from FIsOn, so a stale FKnobPos, for example after a resize, is
  // ignored.
  const int pos = FAnimating ? FKnobPos : (FIsOn ? travel : 0);
  const int knob = KnobSize();
  // Left of the knob shows "on", right of it "off" while it travels.
  const bool onSide = pos * 2 >= travel;
  if (ImgSwitch && !ImgSwitch->Empty()) {
    const RECT strip{0, 0, ImgSwitch->Width(), ImgSwitch->Height()};
    // Cell 1 is on, cell 0 off.
    canvas.DrawImage(*ImgSwitch, WrenStripCell(strip, 2, onSide ? 1 : 0), r, Alpha);
  } else {
    const int radius = Height() / 2;
    canvas.FillRoundRect(r, radius, onSide ? OnColor : OffColor, Alpha);
    canvas.FrameRoundRect(r, radius, FrameColor, Alpha);
  }
  const std::wstring& text = onSide ? CaptionOn : CaptionOff;
  if (!text.empty()) {
    TWrenTextFormat fmt;
    fmt.Align = waCenter;
    // The on caption fills the space left of the knob; the off caption fills the space right of
    // it.
    const RECT tr = onSide ? RECT{0, 0, pos, Height()} : RECT{pos + knob, 0, Width(), Height()};
    canvas.DrawText(text, tr, Font, fmt, Alpha);
  }
  const RECT k{pos, 0, pos + knob, Height()};
  if (ImgBtn && !ImgBtn->Empty()) {
    const RECT strip{0, 0, ImgBtn->Width(), ImgBtn->Height()};
    const TWrenUIBtnStatus s = State();
    canvas.DrawImage(*ImgBtn, WrenStripCell(strip, KnobStateCount, WrenStateCell(s, KnobStateCount)), k, Alpha);
  } else {
    // The built-in knob strip: drawn as it is when it fits, else stretched.
    const TWrenImage32 img = WrenPictureImage(wpKnob, DFactor());
    // A disabled knob uses the normal cell; the disabled look comes from the overlay below.
    const TWrenUIBtnStatus s = State() == bsDisable ? bsNormal : State();
    if (img) {
      const RECT cell = WrenStripCell(RECT{0, 0, img->Width(), img->Height()}, 3, WrenStateCell(s, 3));
      const int cw = cell.right - cell.left, ch = cell.bottom - cell.top;
      RECT at = k;
      // A cell within 2 px of the knob's size is drawn unscaled and centred; otherwise it is
      // stretched to the knob.
      if (std::abs(cw - knob) <= 2 && std::abs(ch - Height()) <= 2) {
        at.left = pos + (knob - cw) / 2;
        at.top = (Height() - ch) / 2;
        at.right = at.left + cw;
        at.bottom = at.top + ch;
      }
      canvas.DrawImage(*img, cell, at, Alpha);
    }
    RECT in = k;
    // Inset by max(2, height/8) + 2 per side: height 24 gives 5.
    InflateRect(&in, -std::max(2, Height() / 8) - 2, -std::max(2, Height() / 8) - 2);
    // The overlay is drawn at a quarter of the control's alpha.
    canvas.FillEllipse(in, State() == bsDisable ? 0xC0C0C0 : (onSide ? 0xFFFFFF : KnobColor), static_cast<uint8_t>(Alpha / 4));
  }
}

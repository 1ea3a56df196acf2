#pragma once
// Controls with an on/off value: the check box (or radio item) and the switch.

#include "wrenui/WrenTimer.h"
#include "wrenui/WrenUIControl.h"

class TWrenCheckBox : public TWrenUIParentControl {
public:
  TWrenCheckBox(TWrenComponent* owner, TWrenControl* parent);
  std::wstring Caption;
  TWrenFont Font;
  bool RadioItem = false;  // radio items of one parent and GroupIndex exclude each other
  int GroupIndex = 0;
  // Own images: StateCount cells unchecked then StateCount cells checked.
  TWrenImgSet ImgCheck, ImgRadio;
  TWrenColor CheckColor = 0xD77800;
  bool Checked() const { return FChecked; }
  void SetChecked(bool checked);
  TWrenNotifyEvent OnChange;

  void Click() override;
  bool KeyDown(WORD key, TWrenShiftState shift) override;

protected:
  void DrawControl(TWrenCanvas& canvas) override;

private:
  bool FChecked = false;
};

class TWrenSwitch : public TWrenUIGraphicControl {
public:
  TWrenSwitch(TWrenComponent* owner, TWrenControl* parent);
  TWrenColor OffColor = 0x808080;
  TWrenColor OnColor;
  TWrenColor KnobColor = 0x808000;
  TWrenColor FrameColor = 0xC0C0C0;
  int KnobStateCount = 3;
  TWrenImage32 ImgSwitch;  // two cells: off, on
  TWrenImage32 ImgBtn;     // the knob strip
  std::wstring CaptionOn, CaptionOff;
  TWrenFont Font{L"Microsoft YaHei", 8.0, false, false, false, 0xFFFFFF};

  bool IsOn() const { return FIsOn; }
  // Only redraws: a change made by the program is not reported.
  void SetIsOn(bool on);
  bool Animating() const { return FAnimating; }
  int KnobPos() const { return FKnobPos; }
  int KnobTravel() const { return Travel(); }
  TWrenNotifyEvent OnStateChange;

  void MouseUp(const TWrenMouseEvent& e) override;
  // The steps of the knob's travel: 1, 2, 4, 7, 11, ... (previous + previous / 2 + 1).
  static int NextStep(int step) { return step + step / 2 + 1; }

protected:
  void DrawControl(TWrenCanvas& canvas) override;

private:
  int KnobSize() const;
  int Travel() const { return Width() - KnobSize(); }
  void Tick();

  bool FIsOn = false;
  bool FAnimating = false;
  int FKnobPos = 0;  // 0 = off end, Travel() = on end
  int FStep = 0;
  TWrenTimer* FTimer;
};

#pragma once
// Pictures: a still image (windows draw status pictures over it in
// OnAfterDraw) and a frame animation over an image list.

#include "wrenui/WrenImageList.h"
#include "wrenui/WrenTimer.h"
#include "wrenui/WrenUIControl.h"

class TWrenImage : public TWrenUIGraphicControl {
public:
  TWrenImage(TWrenComponent* owner, TWrenControl* parent);
  TWrenImage32 Picture;
  bool Stretch = false;  // else centred at its own size (scaled by the DPI factor)

protected:
  void DrawControl(TWrenCanvas& canvas) override;
};

class TWrenImgAni : public TWrenUIGraphicControl {
public:
  TWrenImgAni(TWrenComponent* owner, TWrenControl* parent);
  TWrenUIBMP32List* ImageList = nullptr;
  bool Active() const { return FTimer->Enabled(); }
  void SetActive(bool active);
  void SetInterval(DWORD ms) { FTimer->SetInterval(ms); }
  int FrameIndex() const { return FFrame; }

protected:
  void DrawControl(TWrenCanvas& canvas) override;

private:
  TWrenTimer* FTimer;
  int FFrame = 0;
};

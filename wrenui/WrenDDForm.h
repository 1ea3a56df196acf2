#pragma once
// The frameless window: turns its form into a per-pixel-alpha layered window
// with a transparent shadow margin, a border, a caption with logo, text and
// caption buttons, and a work frame that holds the window's controls.

#include <array>

#include "wrenui/WrenForm.h"
#include "wrenui/WrenUIControl.h"

class TWrenPopupMenu;

// The work area of a frameless window: its colour, alpha and optional mask image.
class TWrenDDFrame : public TWrenUIGraphicControl {
public:
  TWrenDDFrame(TWrenComponent* owner, TWrenControl* parent);
  TWrenImage32 MaskImg;
  bool IsFormSurface() const override { return true; }

protected:
  void DrawControl(TWrenCanvas& canvas) override;
};

class TWrenDDClientFrame : public TWrenDDFrame {
public:
  using TWrenDDFrame::TWrenDDFrame;
};

// A caption button: an image strip of BtnStateCount cells (or the built-in
// glyph in GlyphColor when there is no image).
class TWrenCaptionBtn : public TWrenUIGraphicControl {
public:
  TWrenCaptionBtn(TWrenComponent* owner, TWrenControl* parent, TWrenUIFormBtn kind);
  TWrenImgSet BtnImg;
  int BtnWidth = 0;  // 0: the image cell's width
  int BtnStateCount = 3;
  TWrenColor GlyphColor = 0xFFFFFF;
  TWrenBtnColorSet ColorSet{WrenColorNone, 0x000000, 0x000000, WrenColorNone, 0x000000};
  TWrenUIFormBtn Kind() const { return FKind; }
  bool Restore = false;  // the maximise button shows "restore"

protected:
  void DrawControl(TWrenCanvas& canvas) override;

private:
  TWrenUIFormBtn FKind;
};

struct TWrenDDFormColorSet {
  TWrenColor FormColor = 0xFFFFFF;
  TWrenColor Caption = 0xD08A2B;
  TWrenColor CaptionActive = 0xD08A2B;
  TWrenColor Border = 0xA56E1F;
  TWrenColor Shadow = WrenColorNone;
};
struct TWrenCaptionSet {
  TWrenFont Font{L"Microsoft YaHei", 9.0, false, false, false, 0xFFFFFF};
  int Height = 30;  // at 96 dpi
  int OffSetX = 8;
  int OffSetY = 0;
};
struct TWrenLogoSet {
  TWrenImage32 Logo;
  int OffSetX = 8;
  int OffSetY = 0;
};
struct TWrenMargins {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};
struct TWrenBtnConfig {
  int StateCount = 3;
  int Margin = 4;
  int TopOffset = 0;
  int RightOffset = 2;
};
struct TWrenBtnHint {
  std::wstring Minimize = L"Minimize", Maximize = L"Maximize", Theme = L"Theme", Restore = L"Restore",
               Close = L"Close", Menu = L"Menu";
};
struct TWrenFixSize {
  int MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;  // 0: no limit
};

class TWrenDDForm : public TDDBaseComponent, public TWrenFormPresenter {
public:
  // Must be owned by a form; otherwise raises "A parent control must TForm".
  explicit TWrenDDForm(TWrenComponent* owner);
  ~TWrenDDForm() override;
  TWrenForm* Form() const { return FForm; }

  TWrenDDClientFrame* WorkFrame = nullptr;
  uint8_t Alpha = 255;
  bool CanMove = true;
  bool CanMoveAny = false;
  bool Sizeable = false;
  bool CanManualChangeSize = true;
  TWrenDrawStyle DrawStyle = DsOwner;
  TWrenUIFormBtns FormBtns{WbiClose};
  TWrenDDFormColorSet ColorSet;
  TWrenCaptionSet CaptionSet;
  TWrenLogoSet LogoSet;
  TWrenMargins Shadow;  // the transparent margin, at 96 dpi
  TWrenMargins Border{1, 1, 1, 1};
  TWrenImgSet ImgBack;
  TWrenBtnConfig BtnConfig;
  TWrenBtnHint BtnHint;
  TWrenPopupMenu* BtnPopupMenu = nullptr;
  TWrenFixSize FixSize;
  DWORD ExtraExStyle = 0;  // pop-ups add tool-window, topmost, no-activate
  TWrenNotifyEvent OnSkinClick;
  TWrenNotifyEvent OnMenuClick;
  // Draws the caption text in place of the built-in drawing (sender, canvas, caption rectangle).
  TWrenDrawEvent OnCaptionOwnerDraw;
  double DFactor() const { return FForm->DFactor(); }

  // Redraws the whole window; re-lays the frame after the program changed the size.
  void RePaintDirectForm();
  void UserChangeWindowSize();
  void UpdateControlCanvas(TWrenControl* control);
  // Lays out caption buttons and the work frame by the current factor.
  void LayoutFrame();
  RECT CaptionRect() const;
  TWrenCaptionBtn* CaptionButton(TWrenUIFormBtn kind) const { return FButtons[kind]; }
  int Scaled(int v) const;

  // TWrenFormPresenter
  bool FormMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  DWORD FormStyle() const override;
  DWORD FormExStyle() const override;
  void PaintFrame(TWrenCanvas& canvas) override;
  void Present(const RECT& dirty) override;
  void FormLoaded() override;
  bool SurfaceMouseDown(POINT formPoint) override;
  void FormResized() override;

private:
  void LinkControls(TWrenControl* parent);
  void CaptionClick(TWrenUIFormBtn kind);
  void DpiChanged(int dpi, const RECT* suggested);

  TWrenForm* FForm;
  std::array<TWrenCaptionBtn*, 5> FButtons{};
  bool FActive = true;
};

#pragma once
// The scroll bar used inside the lists and the memo: a track with a thumb,
// dragged, paged by a press on the track, moved by the wheel. The owner sets
// the range and reacts to OnScroll; setting the position from code is silent.

#include "wrenui/ScrollModel.h"
#include "wrenui/WrenUIControl.h"

// Sizes given at 96 dpi, in pixels at the control's factor.
inline int WrenScaled(int v, double dfactor) { return static_cast<int>(v * dfactor + (v < 0 ? -0.5 : 0.5)); }

enum TWrenScrollKind { skVertical, skHorizontal };

class TWrenScrollBar : public TWrenUIGraphicControl {
public:
  TWrenScrollBar(TWrenComponent* owner, TWrenControl* parent, TWrenScrollKind kind = skVertical);

  TWrenScrollKind Kind;
  TWrenColor BackColor = 0xF4F4F4;
  TWrenBtnColorSet ThumbColor{0xC8C8C8, 0xA8A8A8, 0x8C8C8C, 0xE0E0E0, 0x8C8C8C};
  int MinThumb = 24;   // at 96 dpi
  int LineStep = 20;   // what one wheel notch moves is three of these

  // max: the largest position (content less page); page: the shown part.
  void SetRange(int max, int page);
  int Max() const { return FModel.Max; }
  int PageSize() const { return FModel.PageSize; }
  int Position() const { return FModel.Position; }
  // From the program: redraws, does not fire OnScroll.
  void SetPosition(int pos);
  bool Scrollable() const { return FModel.Scrollable(); }

  // The user moved the thumb (drag, track press, wheel).
  std::function<void(TWrenComponent* sender, int position)> OnScroll;

  void MouseDown(const TWrenMouseEvent& e) override;
  void MouseMove(const TWrenMouseEvent& e) override;
  void MouseUp(const TWrenMouseEvent& e) override;
  bool MouseWheel(int delta, TWrenShiftState shift, int x, int y) override;
  // Moves by an amount as the user would: fires OnScroll when it moved.
  void ScrollBy(int delta);

protected:
  void DrawControl(TWrenCanvas& canvas) override;
  const TWrenImgSet* KindImgSet(const TWrenImgStyle& style) const override {
    return Kind == skVertical ? &style.VerScroll : &style.HorScroll;
  }
  const TWrenSkinSet* KindSkinSet(const TWrenSkinStyle& style) const override {
    return Kind == skVertical ? &style.VerScroll : &style.HorScroll;
  }

private:
  int Track() const { return Kind == skVertical ? Height() : Width(); }
  int Along(const TWrenMouseEvent& e) const { return Kind == skVertical ? e.Y : e.X; }
  RECT ThumbRect() const;
  void UserMove(int pos);

  TWrenScrollModel FModel;
  bool FDragging = false;
  int FDragGrip = 0;  // where in the thumb it was taken
};

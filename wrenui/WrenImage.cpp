/*
 * Two picture controls that both start transparent. TWrenImage draws its picture either stretched
 * over the client rectangle or centred at its size times the form's factor. TWrenImgAni steps
 * through an image list's frames on a 100 ms timer and draws the current frame centred in the same
 * way.
 */
#include "wrenui/WrenImage.h"

#include <cmath>

TWrenImage::TWrenImage(TWrenComponent* owner, TWrenControl* parent) : TWrenUIGraphicControl(owner, parent) {
  Transparent = true;
}

void TWrenImage::DrawControl(TWrenCanvas& canvas) {
  if (!Transparent) DrawBackground(canvas);
  if (!Picture || Picture->Empty()) return;
  if (Stretch) {
    canvas.DrawImage(*Picture, ClientRect(), Alpha);
    return;
  }
  const double f = DFactor();
  const int w = static_cast<int>(std::lround(Picture->Width() * f)), h = static_cast<int>(std::lround(Picture->Height() * f));
  // A picture larger than the control overhangs equally on both sides. For example, a 32-pixel
  // picture at factor 1.5 becomes 48 pixels, and in a 40-wide control x is (40 - 48) / 2 = -4.
  const int x = (Width() - w) / 2, y = (Height() - h) / 2;
  canvas.DrawImage(*Picture, RECT{x, y, x + w, y + h}, Alpha);
}

TWrenImgAni::TWrenImgAni(TWrenComponent* owner, TWrenControl* parent) : TWrenUIGraphicControl(owner, parent) {
  Transparent = true;
  FTimer = new TWrenTimer(this);
  FTimer->SetInterval(100);
  FTimer->OnTimer = [this](TWrenComponent*) {
    // The list is checked on every tick, so an empty or missing list leaves the frame unchanged.
    if (!ImageList || ImageList->Count() == 0) return;
    FFrame = (FFrame + 1) % ImageList->Count();
    Invalidate();
  };
}

void TWrenImgAni::SetActive(bool active) {
  FTimer->SetEnabled(active);
  // Stopping rewinds to frame 0 and repaints it; starting again resumes from the current frame.
  if (!active) {
    FFrame = 0;
    Invalidate();
  }
}

void TWrenImgAni::DrawControl(TWrenCanvas& canvas) {
  if (!ImageList || ImageList->Count() == 0) return;
  const double f = DFactor();
  const int w = static_cast<int>(std::lround(ImageList->ImgWidth * f)), h = static_cast<int>(std::lround(ImageList->ImgHeight * f));
  const int x = (Width() - w) / 2, y = (Height() - h) / 2;
  ImageList->Draw(canvas, FFrame, RECT{x, y, x + w, y + h}, EnabledInForm(), Alpha);
}

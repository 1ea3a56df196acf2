#pragma once
// WrenUI's built-in pictures: caption button glyphs, check mark, arrows, the
// switch knob and the message box icons. They are PNGs drawn for 100, 150 and
// 200 % (resources/wrenui/make-images.sh) and compiled into the program
// (resources/wrenui/images.rc); each control draws the one for its factor at
// its own size, centred, so they stay sharp.

#include <windows.h>

#include "wrenui/WrenBitmap.h"
#include "wrenui/WrenTypes.h"

class TWrenCanvas;

enum TWrenPicture {
  wpCaptionClose, wpCaptionMinimize, wpCaptionMaximize, wpCaptionRestore, wpCaptionMenu, wpCaptionSkin,
  wpCheck, wpArrowDown, wpArrowUp, wpArrowRight,
  wpKnob,  // three cells: normal, over, down
  wpIconWarning, wpIconError, wpIconInformation, wpIconConfirmation
};

// Which drawn scale (100, 150 or 200) serves a DPI factor: the one that
// equals it, else the nearest (the larger one between two).
int WrenPictureScale(double dfactor);
// The picture for the factor in its own colours; nullptr when the program
// carries no such resource.
TWrenImage32 WrenPictureImage(TWrenPicture picture, double dfactor);
// A mask picture (white on clear) in the given colour.
TWrenImage32 WrenPictureImage(TWrenPicture picture, double dfactor, TWrenColor tint);
// Draws the picture (one cell of it: cellCount cells side by side) at its
// own size, centred in r; tint colours a mask, WrenColorNone keeps its own
// colours.
void WrenDrawPicture(TWrenCanvas& canvas, TWrenPicture picture, const RECT& r, TWrenColor tint, uint8_t alpha = 255,
                     int cell = 0, int cellCount = 1);

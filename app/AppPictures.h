#pragma once
// The main window's and the about box's own pictures, compiled into the
// program as PNG resources at 100 %, 150 % and 200 % (resources/app/).

#include "wrenui/WrenBitmap.h"

enum class TAppPicture {
  Feature1, Feature2, Feature3,           // picture store 0-2: the empty list's three features, 84 x 84 at 100 %
  StatusStart, StatusFound, StatusClean,  // picture store 3-5: status image, 48 x 48 at 100 %
  Badge,                                  // picture store 6: the unread badge, 10 x 10 at 100 %
  MsgCaptionIcon,                         // picture store 7: the message box caption's mark, 16 x 16 at 100 %
  Product,                                // the about box's product picture, 128 x 128 at 100 %
  // Share pictures 0-5, 20 x 20 at 100 %: 0 mail, 1 micro-blog, 2 social
  // network; the Chinese set's 3 social network, 4 micro-blog, 5 web forum.
  Share0, Share1, Share2, Share3, Share4, Share5
};

// The picture's size at 100 %.
SIZE AppPictureSize(TAppPicture which);

// The picture for a display factor: the drawing made for 1.0, 1.5 or 2.0 as
// it is, else the nearest drawing at or above the factor (2.0 beyond it)
// filtered once to round(size x factor). nullptr only when the resource is
// missing from the program.
TWrenImage32 LoadAppPicture(TAppPicture which, double dfactor);

// Row images 0-4 of the result list: 0 a program whose icon could not be
// read, 1 a shell namespace icon, 2 a browser or web page (start page,
// shortcut), 3 a service, 4 an icon-overlay handler. Drawn at 32, 48 and 64
// pixels; other sizes are filtered from the next larger drawing (64 beyond
// it). nullptr for an index outside 0-4 or a size below 1.
TWrenImage32 LoadRowImage(int index, int sizePx);
constexpr int AppRowImageCount = 5;

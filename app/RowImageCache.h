#pragma once
// The result list's row images at the pixel size of the display scale: the
// five built-in pictures, then the icons extracted from the items' files,
// each file's icon extracted once.

#include <map>
#include <string>
#include <vector>

#include "engine/Items.h"
#include "wrenui/WrenBitmap.h"

class TRowImageCache {
public:
  // Drops the images and loads the built-in ones for the display factor.
  void Reset(double dfactor);
  // The image index for an item's row: a built-in picture by the item's kind,
  // else its file's icon (extracted at the first call for that file), -1 none.
  int IndexFor(const TLnkItem& item);
  // The image at index, null when there is none.
  const TWrenBitmap32* Image(int index) const;

private:
  double FFactor = 1.0;
  // Source path (lower case) -> index into FImages.
  std::map<std::wstring, int> FIconList;
  std::vector<TWrenImage32> FImages;
};

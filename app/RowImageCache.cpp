/*
 * Keeps the row pictures as premultiplied bitmaps. Indices 0 to 4 are the built-in pictures that
 * Reset loads. IndexFor appends each extracted file icon after them and remembers its index by
 * lower-cased path, so paths differing only in case share one entry. Image turns an index back
 * into a bitmap, giving null for -1, for an index out of range and for an empty entry.
 */
#include "app/RowImageCache.h"

#include "app/AppPictures.h"
#include "app/ScanResultTexts.h"
#include "base/FileUtils.h"
#include "base/IconBitmap.h"
#include "base/TextUtils.h"

void TRowImageCache::Reset(double dfactor) {
  // Pictures at the pixel size of the display scale: drawn 1:1, never scaled.
  FFactor = dfactor;
  const int iconSize = RowIconSize(dfactor);
  FImages.clear();
  for (int i = 0; i < 5; ++i) FImages.push_back(LoadRowImage(i, iconSize));
}

const TWrenBitmap32* TRowImageCache::Image(int index) const {
  if (index < 0 || index >= static_cast<int>(FImages.size())) return nullptr;
  const TWrenImage32& image = FImages[index];
  return image && !image->Empty() ? image.get() : nullptr;
}

int TRowImageCache::IndexFor(const TLnkItem& item) {
  switch (item.AdType) {
    case adHomepage:
      return 2;
    case adService:
      return 3;
    case adIconHandler:
      return 4;
    default:
      break;
  }
  // Programs show their executable's icon and other kinds the file named as their icon. A missing
  // file falls back to a built-in picture or to no image.
  const std::wstring source = item.AdType == adApp ? item.FileName : item.IconFile;
  if (!FileExistsEx(source)) {
    if (item.AdType == adDesktopNameSpace || item.AdType == adComptureNameSpace) return 1;
    return item.AdType == adLnk ? 2 : -1;
  }
  const std::wstring key = LowerCase(source);
  if (const auto cached = FIconList.find(key); cached != FIconList.end()) return cached->second;
  TBitmap32 icon;
  // A file whose icon cannot be extracted maps to picture 0 and is cached that way, so extraction
  // is not tried again.
  int index = 0;
  TWrenImage32 picture = std::make_shared<TWrenBitmap32>();
  if (ExtractIconBitmap(source, item.IconIndex, RowIconSize(FFactor), icon) &&
      picture->SetSize(icon.Width, icon.Height)) {
    for (int y = 0; y < icon.Height; ++y)
      for (int x = 0; x < icon.Width; ++x) {
        const uint32_t p = icon.Pixel(x, y);  // straight 0xAARRGGBB
        auto byte = [p](int shift) { return static_cast<uint8_t>(p >> shift); };
        // Converts each straight-alpha pixel to the premultiplied form that the bitmap holds.
        picture->Row(y)[x] = WrenPremultiply(WrenRGB(byte(16), byte(8), byte(0)), byte(24));
      }
    index = static_cast<int>(FImages.size());
    FImages.push_back(std::move(picture));
  }
  FIconList[key] = index;
  return index;
}

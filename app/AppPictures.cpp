/*
 * Maps each picture value to a resource base name and a size at 100 %, picks among the pre-drawn
 * scale variants, and resamples the loaded image only when its size differs from the wanted pixel
 * size. Both loaders build the resource name as base name, underscore, variant suffix.
 */
#include "app/AppPictures.h"

#include <cmath>
#include <string>

namespace {

struct TPictureDef {
  const wchar_t* Resource;  // resource name without the size suffix
  int Size;                 // square, at 100 %
};

// Indexed by the TAppPicture value, so this order must follow the enum's declaration.
constexpr TPictureDef Pictures[] = {
    {L"APP_FEATURE1", 84},     {L"APP_FEATURE2", 84},     {L"APP_FEATURE3", 84},
    {L"APP_STATUS_START", 48}, {L"APP_STATUS_FOUND", 48}, {L"APP_STATUS_CLEAN", 48},
    {L"APP_BADGE", 10},        {L"APP_CAPTION_MARK", 16}, {L"APP_PRODUCT", 128},
    {L"APP_SHARE0", 20},       {L"APP_SHARE1", 20},       {L"APP_SHARE2", 20},
    {L"APP_SHARE3", 20},       {L"APP_SHARE4", 20},       {L"APP_SHARE5", 20},
};

// The drawn variants of a picture: the suffix of its resource and the scale it was drawn for.
struct TVariant {
  int Suffix;
  double Scale;
};

// The first variant drawn at or above the wanted scale, else the largest.
template <size_t N>
const TVariant& PickVariant(const TVariant (&variants)[N], double scale) {
  // Variants must be listed in rising scale; the 1e-6 slack lets a factor such as 1.4999999 still
  // take the 1.5 drawing.
  for (const TVariant& v : variants)
    if (v.Scale >= scale - 1e-6) return v;
  return variants[N - 1];
}

TWrenImage32 LoadScaled(const std::wstring& resource, int width, int height) {
  TWrenImage32 img = WrenLoadImageResource(nullptr, resource.c_str());
  if (!img || (img->Width() == width && img->Height() == height)) return img;
  return WrenResample(*img, width, height);
}

}  // namespace

SIZE AppPictureSize(TAppPicture which) {
  const int s = Pictures[static_cast<int>(which)].Size;
  return SIZE{s, s};
}

TWrenImage32 LoadAppPicture(TAppPicture which, double dfactor) {
  const auto index = static_cast<size_t>(which);
  if (index >= std::size(Pictures)) return nullptr;
  // A NaN, infinite, zero or negative factor falls back to 1.0.
  if (!std::isfinite(dfactor) || dfactor <= 0) dfactor = 1.0;
  static constexpr TVariant Variants[] = {{100, 1.0}, {150, 1.5}, {200, 2.0}};
  const TPictureDef& def = Pictures[index];
  const TVariant& v = PickVariant(Variants, dfactor);
  // E.g. a feature picture (84) at factor 1.25 takes the 150 variant and is filtered to round(84 x
  // 1.25) = 105 pixels; the max keeps tiny results at least 1 pixel.
  const int px = std::max(1, static_cast<int>(std::lround(def.Size * dfactor)));
  return LoadScaled(std::wstring(def.Resource) + L"_" + std::to_wstring(v.Suffix), px, px);
}

TWrenImage32 LoadRowImage(int index, int sizePx) {
  if (index < 0 || index >= AppRowImageCount || sizePx < 1) return nullptr;
  // Suffix and scale are both pixel sizes here, so a request of 40 takes the 48 drawing and 100
  // takes the 64 one, each resampled to the requested size.
  static constexpr TVariant Variants[] = {{32, 32}, {48, 48}, {64, 64}};
  const TVariant& v = PickVariant(Variants, sizePx);
  return LoadScaled(L"APP_ROW" + std::to_wstring(index) + L"_" + std::to_wstring(v.Suffix), sizePx, sizePx);
}

/*
 * Builds per-DPI image size tables and looks sizes up in them. Add starts at 16 x 16 for factor
 * 1.0 and steps the factor by 0.25, scaling the first item's size. GetDPIWidth and GetDPIHeight
 * share SizeItemFor, which picks a single item whatever the factor, else an exact factor match
 * with a nonzero width, else the last item.
 */
#include "wrenui/WrenTypes.h"

#include <cmath>

TWrenUISizeItem& TWrenUISizes::Add() {
  TWrenUISizeItem item;
  if (FItems.empty()) {
    item.Width = 16;
    item.Height = 16;
    item.DFactor = 1.0;
  } else {
    // Scaled from the first item: with it at 16 x 16, the third item is factor 1.5 and 24 x 24.
    item.DFactor = FItems.back().DFactor + 0.25;
    item.Width = static_cast<int>(std::lround(FItems.front().Width * item.DFactor));
    item.Height = static_cast<int>(std::lround(FItems.front().Height * item.DFactor));
  }
  // Names follow position: dpi0, dpi1 and so on.
  item.Name = L"dpi" + std::to_wstring(FItems.size());
  FItems.push_back(item);
  return FItems.back();
}

namespace {
// The item that stands for a DPI factor, by the rule of GetDPIWidth.
const TWrenUISizeItem* SizeItemFor(const TWrenUISizes& sizes, double dfactor) {
  const int n = sizes.Count();
  if (n == 0) return nullptr;
  // A lone item answers for every factor, even when its width is 0.
  if (n == 1) return &sizes.Items(0);
  for (int i = 0; i < n; ++i) {
    const TWrenUISizeItem& item = sizes.Items(i);
    // The comparison is exact: factors built from 0.25 steps match, but 1.3 never does.
    if (item.DFactor == dfactor && item.Width != 0) return &item;
  }
  return &sizes.Items(n - 1);
}
}  // namespace

int TWrenUISet::GetDPIWidth(double dfactor) const {
  const TWrenUISizeItem* item = SizeItemFor(Sizes, dfactor);
  // Gives 0 when the table has no items.
  return item ? item->Width : 0;
}

int TWrenUISet::GetDPIHeight(double dfactor) const {
  const TWrenUISizeItem* item = SizeItemFor(Sizes, dfactor);
  return item ? item->Height : 0;
}

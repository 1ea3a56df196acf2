#pragma once
// Scroll bar arithmetic shared by the scroll bar, the lists and the memo: a
// position within [Min, Max], the visible page, and the thumb on a track of
// pixels. Products are taken in 64 bits: a list of 100,000 rows of 24 pixels
// times a track of a few hundred pixels does not fit in an int.

#include <algorithm>

struct TWrenScrollModel {
  int Min = 0;
  int Max = 0;       // largest position: content size less the page
  int PageSize = 0;  // the part that is shown, in the same units
  int Position = 0;

  bool Scrollable() const { return Max > Min; }
  // Clamps to the range; answers whether the position changed.
  bool SetPosition(int pos) {
    pos = std::clamp(pos, Min, std::max(Min, Max));
    if (pos == Position) return false;
    Position = pos;
    return true;
  }
  // Thumb length: the page's share of the track, at least minThumb (and never
  // longer than the track).
  int ThumbLength(int track, int minThumb) const {
    if (track <= 0) return 0;
    if (!Scrollable()) return track;
    const long long total = static_cast<long long>(Max - Min) + std::max(PageSize, 0);
    long long len = total > 0 ? static_cast<long long>(track) * std::max(PageSize, 0) / total : track;
    return static_cast<int>(std::clamp<long long>(len, std::min(minThumb, track), track));
  }
  int ThumbOffset(int track, int minThumb) const {
    const int free = track - ThumbLength(track, minThumb);
    if (!Scrollable() || free <= 0) return 0;
    return static_cast<int>((static_cast<long long>(free) * (Position - Min) + (Max - Min) / 2) / (Max - Min));
  }
  // The position that puts the thumb's start at offset (rounded to nearest).
  int PositionFromThumb(int offset, int track, int minThumb) const {
    const int free = track - ThumbLength(track, minThumb);
    if (!Scrollable() || free <= 0) return Min;
    offset = std::clamp(offset, 0, free);
    return Min + static_cast<int>((static_cast<long long>(offset) * (Max - Min) + free / 2) / free);
  }
};

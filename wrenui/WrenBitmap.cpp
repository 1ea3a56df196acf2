/*
 * Implements the 32-bit premultiplied bitmap and the pixel routines that work on it. A
 * TWrenBitmap32 owns a top-down DIB section whose pixel memory is written directly through Bits
 * and Row; a memory DC is made only when DC is asked for. Loading goes through the Windows Imaging
 * Component, which decodes the first frame and converts it to premultiplied BGRA straight into
 * that memory. For drawing, WrenStateCell and WrenStripCell pick a cell in an image strip,
 * WrenStretchParts splits it into corner, edge and centre parts, and WrenDrawCell sends each part
 * to WrenBlendStretch. That blends nearest-neighbour samples source-over through Over and
 * ScaleArgb, while WrenResample makes filtered copies for images scaled once.
 */
#include "wrenui/WrenBitmap.h"

#include <wincodec.h>

#include <algorithm>
#include <cmath>

#include "base/IconBitmap.h"

// Releases everything first, so every failure below leaves the bitmap empty with zero size. The DC
// goes before the DIB because the DIB is selected into it, and GDI does not delete a bitmap that
// is still selected into a DC.
bool TWrenBitmap32::SetSize(int width, int height) {
  FDC.Close();
  FDib.Close();
  FBits = nullptr;
  FWidth = FHeight = 0;
  // Non-positive sizes are how callers empty a bitmap, as the SetSize(0, 0) calls in the loaders
  // show.
  if (width <= 0 || height <= 0) return false;
  void* bits = nullptr;
  HBITMAP dib = CreateTopDownDib32(nullptr, width, height, &bits);
  if (!dib) return false;
  FDib.Set(dib);
  // FBits points into the DIB section's memory and is valid only while FDib holds that DIB.
  FBits = static_cast<uint32_t*>(bits);
  FWidth = width;
  FHeight = height;
  // Clears to 0, which is fully transparent in premultiplied form, whatever the new DIB held.
  Clear();
  return true;
}

void TWrenBitmap32::Clear(uint32_t argb) {
  // Width times height is computed in size_t so large bitmaps do not overflow int.
  if (FBits) std::fill(FBits, FBits + static_cast<size_t>(FWidth) * FHeight, argb);
}

void TWrenBitmap32::ClearRect(const RECT& r, uint32_t argb) {
  // Clamps r to the bitmap. Rows outside it are skipped by the loop bounds, and the max(l, rr) end
  // keeps each row's range non-negative when r lies wholly beside the bitmap. Example: r = {-5, 2,
  // 3, 4} on a 10-wide bitmap fills columns 0..2 of rows 2 and 3.
  const int l = std::max<int>(r.left, 0), t = std::max<int>(r.top, 0);
  const int rr = std::min<int>(r.right, FWidth), b = std::min<int>(r.bottom, FHeight);
  for (int y = t; y < b; ++y) std::fill(Row(y) + l, Row(y) + std::max(l, rr), argb);
}

HDC TWrenBitmap32::DC() {
  // Made lazily and kept until SetSize or destruction; an empty bitmap gets no DC. If
  // CreateCompatibleDC fails, nothing is selected and null is returned, so the next call tries
  // again.
  if (!FDC && FDib) {
    FDC.Set(CreateCompatibleDC(nullptr));
    if (FDC) SelectObject(FDC.Get(), FDib.Get());
  }
  return FDC.Get();
}

namespace {
// Decodes the first frame of a stream into premultiplied BGRA.
bool DecodeFrame(IWICImagingFactory* factory, IWICBitmapDecoder* decoder, TWrenBitmap32& out) {
  // Only frame 0 is read, so a multi-frame file gives its first image.
  TComPtr<IWICBitmapFrameDecode> frame;
  if (FAILED(decoder->GetFrame(0, frame.Put()))) return false;
  TComPtr<IWICFormatConverter> converter;
  if (FAILED(factory->CreateFormatConverter(converter.Put()))) return false;
  // The converter premultiplies while converting, so the stored pixels are in the premultiplied
  // form the blending code expects.
  if (FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone,
                                   nullptr, 0.0, WICBitmapPaletteTypeCustom)))
    return false;
  UINT w = 0, h = 0;
  // Either side above 16384 is refused; at that limit w * h * 4 is 2^30, which still fits the UINT
  // buffer size passed to CopyPixels.
  if (FAILED(converter->GetSize(&w, &h)) || w == 0 || h == 0 || w > 16384 || h > 16384) return false;
  if (!out.SetSize(static_cast<int>(w), static_cast<int>(h))) return false;
  // Copies straight into the DIB memory: a stride of w * 4 matches Row, which has no padding for
  // 32-bit rows, and the top-down DIB matches WIC's top-to-bottom row order. A failed copy empties
  // the bitmap again.
  if (FAILED(converter->CopyPixels(nullptr, w * 4, w * h * 4, reinterpret_cast<BYTE*>(out.Bits())))) {
    out.SetSize(0, 0);
    return false;
  }
  return true;
}

// Shared path of the loaders. It makes an imaging factory for each load and lets open create a
// decoder from its own source, then decodes; open returns false to stop without a decoder.
template <typename TOpen>
bool LoadWith(TWrenBitmap32& out, TOpen open) {
  TComInit com;  // harmless when the thread already has COM
  TComPtr<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              factory.PutVoid())))
    return false;
  TComPtr<IWICBitmapDecoder> decoder;
  if (!open(factory.Get(), decoder)) return false;
  return DecodeFrame(factory.Get(), decoder.Get(), out);
}
}  // namespace

bool TWrenBitmap32::LoadFromFile(const std::wstring& path) {
  // Emptied first so that any failure below leaves the bitmap empty.
  SetSize(0, 0);
  return LoadWith(*this, [&](IWICImagingFactory* f, TComPtr<IWICBitmapDecoder>& d) {
    return SUCCEEDED(f->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                   WICDecodeMetadataCacheOnDemand, d.Put()));
  });
}

bool TWrenBitmap32::LoadFromMemory(const void* data, size_t size) {
  SetSize(0, 0);
  // Refuses null, empty and over-64 MiB input; the cap also keeps size within the DWORD taken by
  // InitializeFromMemory.
  if (!data || size == 0 || size > 64u * 1024 * 1024) return false;
  return LoadWith(*this, [&](IWICImagingFactory* f, TComPtr<IWICBitmapDecoder>& d) {
    TComPtr<IWICStream> stream;
    if (FAILED(f->CreateStream(stream.Put()))) return false;
    // The const_cast only satisfies the API's non-const parameter; data must stay valid until this
    // call returns, since decoding finishes inside LoadWith.
    if (FAILED(stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(data)), static_cast<DWORD>(size))))
      return false;
    return SUCCEEDED(f->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, d.Put()));
  });
}

bool TWrenBitmap32::LoadFromResource(HMODULE module, const wchar_t* name) {
  // A null module means the program's own executable.
  if (!module) module = GetModuleHandleW(nullptr);
  HRSRC res = FindResourceW(module, name, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  if (!res) return false;
  HGLOBAL mem = LoadResource(module, res);
  const void* data = mem ? LockResource(mem) : nullptr;
  // The resource bytes go through LoadFromMemory, which applies its own size checks; a failed load
  // or lock gives false.
  return data && LoadFromMemory(data, SizeofResource(module, res));
}

TWrenImage32 WrenLoadImage(const std::wstring& path) {
  // Returns the new image only when loading succeeded, so callers test for nullptr rather than
  // Empty.
  auto img = std::make_shared<TWrenBitmap32>();
  return img->LoadFromFile(path) ? img : nullptr;
}

TWrenImage32 WrenLoadImageResource(HMODULE module, const wchar_t* name) {
  auto img = std::make_shared<TWrenBitmap32>();
  return img->LoadFromResource(module, name) ? img : nullptr;
}

uint32_t WrenPremultiply(TWrenColor color, uint8_t alpha) {
  // Scales each channel by alpha / 255, rounded to nearest: red 200 at alpha 128 gives (25600 +
  // 127) / 255 = 100.
  auto mul = [alpha](uint32_t c) { return (c * alpha + 127) / 255; };
  return (static_cast<uint32_t>(alpha) << 24) | (mul(WrenRed(color)) << 16) | (mul(WrenGreen(color)) << 8) |
         mul(WrenBlue(color));
}

int WrenStateCell(TWrenUIBtnStatus state, int stateCount) {
  // Zero or fewer cells gives 0. Otherwise the state's ordinal is the cell, with two fallbacks for
  // short strips, and a cell still past the end falls back to 0.
  if (stateCount <= 0) return 0;
  int cell = static_cast<int>(state);
  if (state == bsDisable && stateCount <= 3) cell = 0;
  if (state == bsSelect && stateCount <= 4) cell = bsDown;
  // A strip shorter than the chosen cell shows its first one.
  return cell < stateCount ? cell : 0;
}

TWrenUIBtnStatus WrenControlState(bool enabled, bool selected, bool down, bool over) {
  // Checked in priority order: a disabled control shows disabled even when selected or pressed,
  // and a selected one ignores down and over.
  if (!enabled) return bsDisable;
  if (selected) return bsSelect;
  if (down) return bsDown;
  if (over) return bsOver;
  return bsNormal;
}

RECT WrenStripCell(const RECT& strip, int stateCount, int index) {
  if (stateCount <= 0) return RECT{0, 0, 0, 0};
  // Integer division leaves the strip's rightmost leftover pixels in no cell. Example: a 100-wide
  // strip of 3 cells gives 33-wide cells, cell 2 spans 66..99, and column 99 is unused.
  const int cellW = (strip.right - strip.left) / stateCount;
  if (cellW <= 0 || index < 0 || index >= stateCount) return RECT{0, 0, 0, 0};
  const LONG left = strip.left + index * cellW;
  return RECT{left, strip.top, left + cellW, strip.bottom};
}

std::vector<TWrenPart> WrenStretchParts(int cellW, int cellH, const TWrenUIPadding& split, const RECT& target) {
  // split.Left/Right/Top/Bottom are coordinates inside the cell, not margins: corners keep their
  // size and the middle band stretches. Example: cellW 30, Left 10, Right 20 into target 0..100
  // maps source columns 0..10, 10..20, 20..30 onto 0..10, 10..90, 90..100.
  std::vector<TWrenPart> parts;
  auto add = [&](int sl, int st, int sr, int sb, LONG dl, LONG dt, LONG dr, LONG db) {
    // Drops parts with no area in source or target; when the target is narrower than the two
    // corners, dx runs backwards and those inverted parts are dropped too.
    if (sr > sl && sb > st && dr > dl && db > dt) parts.push_back({RECT{sl, st, sr, sb}, RECT{dl, dt, dr, db}});
  };
  const RECT& t = target;
  // The split is used only when it fits inside the cell; otherwise the code falls to a simpler
  // layout.
  if (split.Valid() && split.Right <= cellW && split.Bottom <= cellH) {
    const int sx[4] = {0, split.Left, split.Right, cellW};
    const int sy[4] = {0, split.Top, split.Bottom, cellH};
    const LONG dx[4] = {t.left, t.left + split.Left, t.right - (cellW - split.Right), t.right};
    const LONG dy[4] = {t.top, t.top + split.Top, t.bottom - (cellH - split.Bottom), t.bottom};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) add(sx[c], sy[r], sx[c + 1], sy[r + 1], dx[c], dy[r], dx[c + 1], dy[r + 1]);
  } else if (split.HorValid() && split.Right <= cellW) {
    const int sx[4] = {0, split.Left, split.Right, cellW};
    const LONG dx[4] = {t.left, t.left + split.Left, t.right - (cellW - split.Right), t.right};
    for (int c = 0; c < 3; ++c) add(sx[c], 0, sx[c + 1], cellH, dx[c], t.top, dx[c + 1], t.bottom);
  } else {
    add(0, 0, cellW, cellH, t.left, t.top, t.right, t.bottom);
  }
  return parts;
}

namespace {
inline uint32_t ScaleArgb(uint32_t p, uint32_t a) {
  // (p * a / 255) per channel, two channels at a time.
  uint32_t rb = (p & 0x00FF00FF) * a + 0x00800080;
  // Adding rb >> 8 before the final shift turns the shift by 8 into a close division by 255, and
  // the 0x80 bias makes it round. Example: channel 128 at a = 128 gives 16384 + 128 = 16512, plus
  // 64 = 16576, then >> 8 = 64.
  rb = ((rb + ((rb >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
  uint32_t ag = ((p >> 8) & 0x00FF00FF) * a + 0x00800080;
  // Alpha and green were shifted down a byte before scaling, so masking with 0xFF00FF00 puts them
  // back in place without a shift.
  ag = (ag + ((ag >> 8) & 0x00FF00FF)) & 0xFF00FF00;
  return rb | ag;
}
inline uint32_t Over(uint32_t dst, uint32_t src) {
  // Source-over for premultiplied pixels: src plus dst scaled by 255 - source alpha. With src
  // channels no larger than its alpha, each channel sum stays within 255, so the 32-bit addition
  // does not carry between channels.
  const uint32_t sa = src >> 24;
  // Opaque and fully transparent sources skip the arithmetic.
  if (sa == 255) return src;
  if (sa == 0) return dst;
  return src + ScaleArgb(dst, 255 - sa);
}
// IntersectRect reports no overlap as FALSE and leaves out empty, so callers stop on false.
bool Intersect(RECT& out, const RECT& a, const RECT& b) { return IntersectRect(&out, &a, &b) != FALSE; }
}  // namespace

void WrenBlendStretch(TWrenBitmap32& dst, const RECT& dstRect, const RECT& clip, const TWrenBitmap32& src,
                      const RECT& srcRect, uint8_t alpha) {
  if (dst.Empty() || src.Empty() || alpha == 0) return;
  const int sw = srcRect.right - srcRect.left, sh = srcRect.bottom - srcRect.top;
  const int dw = dstRect.right - dstRect.left, dh = dstRect.bottom - dstRect.top;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  // A source rectangle reaching outside src is refused, not clamped.
  if (srcRect.left < 0 || srcRect.top < 0 || srcRect.right > src.Width() || srcRect.bottom > src.Height()) return;
  RECT area;
  const RECT bounds{0, 0, dst.Width(), dst.Height()};
  // Only pixels inside dstRect, clip and the destination bitmap are written, but sampling still
  // maps from dstRect's origin, so clipping cuts the image instead of shifting it.
  if (!Intersect(area, dstRect, clip) || !Intersect(area, area, bounds)) return;
  // Source columns are the same for every row, so they are computed once. Each target pixel takes
  // source offset (offset * sw) / dw in 64-bit arithmetic: dw 20, sw 10 and offset 7 give source
  // column 3.
  std::vector<int> xs(area.right - area.left);
  for (int x = area.left; x < area.right; ++x)
    xs[x - area.left] = srcRect.left + static_cast<int>((static_cast<int64_t>(x - dstRect.left) * sw) / dw);
  for (int y = area.top; y < area.bottom; ++y) {
    const int sy = srcRect.top + static_cast<int>((static_cast<int64_t>(y - dstRect.top) * sh) / dh);
    const uint32_t* srow = src.Row(sy);
    uint32_t* drow = dst.Row(y);
    // Below 255 the master alpha scales all four channels of each source pixel before blending,
    // which keeps it premultiplied.
    if (alpha == 255) {
      for (int x = area.left; x < area.right; ++x) drow[x] = Over(drow[x], srow[xs[x - area.left]]);
    } else {
      for (int x = area.left; x < area.right; ++x)
        drow[x] = Over(drow[x], ScaleArgb(srow[xs[x - area.left]], alpha));
    }
  }
}

void WrenDrawCell(TWrenBitmap32& dst, const RECT& target, const RECT& clip, const TWrenBitmap32& src,
                  const RECT& cell, const TWrenUIPadding& split, uint8_t alpha) {
  // Parts come in cell-local coordinates and are moved by the cell's position in src before each
  // is blended.
  const int cw = cell.right - cell.left, ch = cell.bottom - cell.top;
  for (const TWrenPart& p : WrenStretchParts(cw, ch, split, target)) {
    RECT s = p.Src;
    OffsetRect(&s, cell.left, cell.top);
    WrenBlendStretch(dst, p.Dst, clip, src, s, alpha);
  }
}

void WrenFillBlend(TWrenBitmap32& dst, const RECT& r, const RECT& clip, uint32_t argb) {
  RECT area;
  const RECT bounds{0, 0, dst.Width(), dst.Height()};
  // Same clipping as WrenBlendStretch; argb must already be premultiplied, as WrenPremultiply
  // returns it.
  if (dst.Empty() || !Intersect(area, r, clip) || !Intersect(area, area, bounds)) return;
  for (int y = area.top; y < area.bottom; ++y) {
    uint32_t* row = dst.Row(y);
    for (int x = area.left; x < area.right; ++x) row[x] = Over(row[x], argb);
  }
}

namespace {
// The source pixels that make one target pixel along one axis, with weights summing to 1.
struct TTap {
  int First = 0;
  std::vector<float> Weights;
};

// For each target pixel: its centre in source coordinates and the source pixels within radius of
// it, weighted by a tent and normalised. Example: 100 to 50 gives scale 0.5 and radius 2; target 0
// has centre 0.5 and taps -1..2 weighted 0.25, 0.75, 0.75, 0.25, normalised to 0.125, 0.375,
// 0.375, 0.125. Taps may fall outside the source; WrenResample clamps them to the edge.
std::vector<TTap> ResampleTaps(int srcLen, int dstLen) {
  const double scale = static_cast<double>(dstLen) / srcLen;
  // Reducing: the tent spans every source pixel a target pixel covers.
  const double radius = scale < 1.0 ? 1.0 / scale : 1.0;
  std::vector<TTap> taps(dstLen);
  for (int i = 0; i < dstLen; ++i) {
    // Centres are matched, not edges: enlarging 1 to 2 (scale 2), target pixels 0 and 1 get
    // centres -0.25 and 0.25.
    const double centre = (i + 0.5) / scale - 0.5;
    // The + 1 and - 1 leave out source pixels lying exactly at radius, whose weight would be 0.
    const int first = static_cast<int>(std::floor(centre - radius)) + 1;
    const int last = static_cast<int>(std::ceil(centre + radius)) - 1;
    TTap& t = taps[i];
    t.First = first;
    double sum = 0;
    for (int j = first; j <= last; ++j) {
      const double w = std::max(0.0, 1.0 - std::abs(j - centre) / radius);
      t.Weights.push_back(static_cast<float>(w));
      sum += w;
    }
    if (sum <= 0) {  // cannot happen for positive sizes; keep a valid tap anyway
      t.First = std::clamp(static_cast<int>(std::lround(centre)), 0, srcLen - 1);
      t.Weights.assign(1, 1.0f);
      continue;
    }
    // Normalising makes the weights sum to 1, so a flat area keeps its value apart from float
    // rounding.
    for (float& w : t.Weights) w = static_cast<float>(w / sum);
  }
  return taps;
}
}  // namespace

// Separable filter: each source row is filtered across into a float buffer of width x source
// height, then each column of that buffer is filtered down. An output pixel costs its horizontal
// taps plus its vertical taps, not their product.
TWrenImage32 WrenResample(const TWrenBitmap32& src, int width, int height) {
  if (src.Empty() || width <= 0 || height <= 0) return nullptr;
  auto out = std::make_shared<TWrenBitmap32>();
  if (!out->SetSize(width, height)) return nullptr;
  const int sw = src.Width(), sh = src.Height();
  const std::vector<TTap> xs = ResampleTaps(sw, width), ys = ResampleTaps(sh, height);
  // Across first, into floats (4 channels), then down.
  std::vector<float> mid(static_cast<size_t>(width) * sh * 4);
  for (int y = 0; y < sh; ++y) {
    const uint32_t* row = src.Row(y);
    float* m = &mid[static_cast<size_t>(y) * width * 4];
    for (int x = 0; x < width; ++x) {
      float acc[4] = {0, 0, 0, 0};
      const TTap& t = xs[x];
      for (size_t k = 0; k < t.Weights.size(); ++k) {
        // Taps outside the row reuse the edge pixel.
        const uint32_t p = row[std::clamp(t.First + static_cast<int>(k), 0, sw - 1)];
        const float w = t.Weights[k];
        // Channel c is byte c of the pixel: blue, green, red, alpha for c = 0..3.
        for (int c = 0; c < 4; ++c) acc[c] += w * static_cast<float>((p >> (8 * c)) & 0xFF);
      }
      for (int c = 0; c < 4; ++c) m[x * 4 + c] = acc[c];
    }
  }
  for (int y = 0; y < height; ++y) {
    uint32_t* row = out->Row(y);
    const TTap& t = ys[y];
    for (int x = 0; x < width; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (size_t k = 0; k < t.Weights.size(); ++k) {
        const int sy = std::clamp(t.First + static_cast<int>(k), 0, sh - 1);
        const float* m = &mid[(static_cast<size_t>(sy) * width + x) * 4];
        for (int c = 0; c < 4; ++c) acc[c] += t.Weights[k] * m[c];
      }
      // Rounded and clamped to 0..255, since float sums can stray slightly outside that range.
      const uint32_t a = static_cast<uint32_t>(std::clamp(std::lround(acc[3]), 0L, 255L));
      uint32_t p = a << 24;
      // Premultiplied colour never exceeds its alpha, rounding included.
      for (int c = 0; c < 3; ++c) p |= std::min<uint32_t>(static_cast<uint32_t>(std::clamp(std::lround(acc[c]), 0L, 255L)), a) << (8 * c);
      row[x] = p;
    }
  }
  return out;
}

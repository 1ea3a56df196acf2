// Turning a file's icon into a 32-bit picture: the icon is written out as an
// icon file in memory and its first image decoded by the icon and bitmap rules.

#include "base/IconBitmap.h"

#include <shlwapi.h>
#include <wincodec.h>

#include <cstring>

#include "base/Handles.h"

namespace {

#pragma pack(push, 1)
// The directory header at the start of an icon file, packed to 6 bytes so it can be copied
// straight to or from the byte stream. DecodeIconImage accepts only Reserved 0, Type 1 and a
// nonzero Count.
struct TIconDir {
  uint16_t Reserved, Type, Count;
};
// One 16-byte directory entry. Only the first entry is ever read or written, and ImageOffset
// counts from the start of the file.
struct TIconDirEntry {
  uint8_t Width, Height, ColorCount, Reserved;
  uint16_t Planes, BitCount;
  uint32_t BytesInRes, ImageOffset;
};
#pragma pack(pop)

// Compared with the first bytes of an image to send it to the PNG decoder instead of the DIB one.
constexpr uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Packs the channels into the 0xAARRGGBB layout that TBitmap32 stores.
uint32_t Argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}

// Decodes the first frame through WIC, converted to 32-bit BGRA. Read as little-endian uint32
// values, BGRA bytes give the same 0xAARRGGBB layout. On any failed step, or a side of zero or
// above 4096, it returns false and leaves picture untouched.
bool DecodePng(const uint8_t* data, size_t size, TBitmap32& picture) {
  // COM stays initialised for the whole function. The smart pointers below are declared after it,
  // so they are released before it is undone.
  TComInit com(COINIT_MULTITHREADED);
  TComPtr<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              factory.PutVoid())))
    return false;
  TComPtr<IStream> stream;
  *stream.Put() = SHCreateMemStream(data, static_cast<UINT>(size));
  if (!stream) return false;
  TComPtr<IWICBitmapDecoder> decoder;
  if (FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.Put())))
    return false;
  TComPtr<IWICBitmapFrameDecode> frame;
  if (FAILED(decoder->GetFrame(0, frame.Put()))) return false;
  TComPtr<IWICFormatConverter> converter;
  if (FAILED(factory->CreateFormatConverter(converter.Put()))) return false;
  if (FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                   WICBitmapPaletteTypeCustom)))
    return false;
  UINT w = 0, h = 0;
  if (FAILED(converter->GetSize(&w, &h)) || w == 0 || h == 0 || w > 4096 || h > 4096) return false;
  std::vector<uint32_t> pixels(size_t(w) * h);
  // The stride is w*4 bytes and the buffer holds exactly w*h pixels. Capping both sides at 4096
  // keeps w*h*4 within a UINT.
  if (FAILED(converter->CopyPixels(nullptr, w * 4, static_cast<UINT>(pixels.size() * 4),
                                   reinterpret_cast<BYTE*>(pixels.data()))))
    return false;
  picture.Width = static_cast<int>(w);
  picture.Height = static_cast<int>(h);
  picture.Pixels = std::move(pixels);
  return true;
}

// Decodes a BMP-style icon image laid out as header, a palette for 1 to 8 bits, the XOR picture,
// then the 1-bit AND mask. Rows are padded to 4 bytes.
bool DecodeDib(const uint8_t* data, size_t size, TBitmap32& picture) {
  if (size < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER bih;
  std::memcpy(&bih, data, sizeof(bih));
  // biSize may be larger than the basic header. The palette starts biSize bytes in, so the header
  // must lie inside the data.
  if (bih.biSize < sizeof(BITMAPINFOHEADER) || bih.biSize > size) return false;
  if (bih.biCompression != BI_RGB) return false;  // icon images are never compressed
  const int bpp = bih.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
  const int64_t w = bih.biWidth;
  const int64_t h = bih.biHeight / 2;  // the picture sits above the AND mask
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return false;

  size_t paletteCount = 0;
  // With biClrUsed 0 the palette is full at 2^bpp entries, e.g. 16 for 4 bits. 24 and 32 bits have
  // no palette.
  if (bpp <= 8) paletteCount = bih.biClrUsed ? bih.biClrUsed : (size_t(1) << bpp);
  if (paletteCount > 256) return false;
  const size_t paletteOffset = bih.biSize;
  // Rows pad to whole 32-bit words. For w=16 at 4 bits this gives (64+31)/32*4 = 8 bytes, and the
  // mask row is (16+31)/32*4 = 4 bytes.
  const size_t xorStride = ((w * bpp + 31) / 32) * 4;
  const size_t andStride = ((w + 31) / 32) * 4;
  const size_t xorOffset = paletteOffset + paletteCount * 4;
  const size_t andOffset = xorOffset + xorStride * h;
  // A missing or short AND mask is allowed. Below 32 bits the picture is then fully opaque.
  const bool hasMask = andOffset + andStride * h <= size;
  if (andOffset > size) return false;  // the picture itself is cut short

  picture.Width = static_cast<int>(w);
  picture.Height = static_cast<int>(h);
  picture.Pixels.assign(size_t(w) * h, 0);
  const uint8_t* palette = data + paletteOffset;
  for (int64_t y = 0; y < h; ++y) {
    const uint8_t* row = data + xorOffset + xorStride * (h - 1 - y);  // rows are stored bottom-up
    const uint8_t* maskRow = data + andOffset + andStride * (h - 1 - y);
    for (int64_t x = 0; x < w; ++x) {
      uint32_t px;
      if (bpp == 32) {
        const uint8_t* p = row + x * 4;
        px = Argb(p[3], p[2], p[1], p[0]);
      } else if (bpp == 24) {
        const uint8_t* p = row + x * 3;
        px = Argb(255, p[2], p[1], p[0]);
      } else {
        const int perByte = 8 / bpp;
        // Pixels pack from the high bits. At 4 bits, x=2 gets shift 4 (the high nibble of row[1])
        // and x=3 gets shift 0 (its low nibble).
        const int shift = (perByte - 1 - int(x % perByte)) * bpp;
        const size_t index = (row[x / perByte] >> shift) & ((1 << bpp) - 1);
        // An index past a short palette becomes opaque black instead of being read from beyond the
        // palette.
        if (index >= paletteCount) {
          px = Argb(255, 0, 0, 0);
        } else {
          const uint8_t* c = palette + index * 4;
          px = Argb(255, c[2], c[1], c[0]);
        }
      }
      // A set mask bit clears alpha, so the pixel becomes transparent. 32-bit images keep their
      // own alpha and ignore the mask.
      if (bpp < 32 && hasMask && (maskRow[x / 8] & (0x80 >> (x % 8)))) px &= 0x00FFFFFF;
      picture.Pixels[size_t(y) * w + x] = px;
    }
  }
  return true;
}

// Appends n raw bytes to the end of out.
void Put(std::vector<uint8_t>& out, const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  out.insert(out.end(), b, b + n);
}

// Writes an icon handle as a one-image icon file.
bool WriteIconFile(HICON icon, std::vector<uint8_t>& out) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return false;
  // GetIconInfo hands over both bitmaps, and the wrappers delete them on every return. hbmColor is
  // null for a monochrome icon.
  TUniqueGdiObject color(info.hbmColor), mask(info.hbmMask);
  BITMAP bm{};
  // The size is measured from the mask, which every icon has. A monochrome mask stacks two images,
  // so its height is halved to get the icon's.
  if (!GetObjectW(mask.Get(), sizeof(bm), &bm)) return false;
  const int w = bm.bmWidth;
  const int h = color ? bm.bmHeight : bm.bmHeight / 2;
  if (w <= 0 || h <= 0) return false;

  const TWindowDC screen(nullptr);
  const HDC dc = screen.Get();
  // Leaves room for the two colour entries that GetDIBits writes for a 1-bit request.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colors[2];
  } bi{};
  bi.h.biSize = sizeof(BITMAPINFOHEADER);
  bi.h.biWidth = w;
  bi.h.biPlanes = 1;

  // AND mask (and, for monochrome icons, the XOR picture below it), 1 bit per pixel, bottom-up.
  const size_t andStride = ((w + 31) / 32) * 4;
  bi.h.biHeight = color ? h : 2 * h;
  bi.h.biBitCount = 1;
  std::vector<uint8_t> maskBits(andStride * bi.h.biHeight);
  // For a monochrome icon this reads both halves of the mask bitmap, 2*h rows.
  bool ok = GetDIBits(dc, static_cast<HBITMAP>(mask.Get()), 0, bi.h.biHeight, maskBits.data(),
                      reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS) != 0;

  std::vector<uint8_t> colorBits;
  int bpp = 1;
  // Colour icons are read at 32 bits whatever depth they are stored at.
  if (ok && color) {
    bi.h.biHeight = h;
    bi.h.biBitCount = 32;
    bi.h.biCompression = BI_RGB;
    std::vector<uint8_t> bgra(size_t(w) * h * 4);
    ok = GetDIBits(dc, static_cast<HBITMAP>(color.Get()), 0, h, bgra.data(), reinterpret_cast<BITMAPINFO*>(&bi),
                   DIB_RGB_COLORS) != 0;
    bool anyAlpha = false;
    // If every alpha byte is zero the icon has no alpha channel. Kept at 32 bits it would decode
    // fully transparent, because DecodeDib ignores the mask at that depth.
    for (size_t i = 3; i < bgra.size(); i += 4) anyAlpha |= bgra[i] != 0;
    if (anyAlpha) {
      bpp = 32;
      colorBits = std::move(bgra);
    } else {
      // No alpha channel: keep the colours and let the AND mask decide transparency.
      bpp = 24;
      // 24-bit rows still pad to 4 bytes: w=15 needs 45 bytes and gets 48.
      const size_t stride = ((size_t(w) * 24 + 31) / 32) * 4;
      colorBits.assign(stride * h, 0);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) std::memcpy(&colorBits[stride * y + x * 3], &bgra[(size_t(y) * w + x) * 4], 3);
    }
  }
  if (!ok) return false;

  std::vector<uint8_t> image;
  BITMAPINFOHEADER hdr{};
  hdr.biSize = sizeof(hdr);
  hdr.biWidth = w;
  // An icon image's header counts the picture rows and the AND mask rows together, and DecodeDib
  // halves the value back.
  hdr.biHeight = 2 * h;
  hdr.biPlanes = 1;
  hdr.biBitCount = static_cast<WORD>(bpp);
  Put(image, &hdr, sizeof(hdr));
  if (color) {
    Put(image, colorBits.data(), colorBits.size());
    // Only h rows are written, which is exactly the mask bitmap's height for a colour icon.
    Put(image, maskBits.data(), andStride * h);
  } else {
    // A monochrome icon's mask bitmap holds the AND mask in its upper half and
    // the XOR picture in its lower half; bottom-up, the lower half comes first.
    const RGBQUAD palette[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    Put(image, palette, sizeof(palette));
    Put(image, maskBits.data(), andStride * h);
    Put(image, maskBits.data() + andStride * h, andStride * h);
  }

  TIconDir dir{0, 1, 1};
  TIconDirEntry entry{};
  // The icon format writes 0 for a side of 256 or more pixels. DecodeDib takes the real size from
  // the image header instead.
  entry.Width = static_cast<uint8_t>(w >= 256 ? 0 : w);
  entry.Height = static_cast<uint8_t>(h >= 256 ? 0 : h);
  entry.Planes = 1;
  entry.BitCount = static_cast<uint16_t>(bpp);
  entry.BytesInRes = static_cast<uint32_t>(image.size());
  // The image follows the 6-byte header and the single 16-byte entry, so it starts at offset 22.
  entry.ImageOffset = sizeof(dir) + sizeof(entry);
  out.clear();
  Put(out, &dir, sizeof(dir));
  Put(out, &entry, sizeof(entry));
  Put(out, image.data(), image.size());
  return true;
}

}  // namespace

// Checks the directory, then decodes only the first entry's image. The bounds check subtracts
// ImageOffset from size instead of adding it to BytesInRes, so the sum is never computed.
bool DecodeIconImage(const void* data, size_t size, TBitmap32& picture) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (!bytes || size < sizeof(TIconDir) + sizeof(TIconDirEntry)) return false;
  TIconDir dir;
  std::memcpy(&dir, bytes, sizeof(dir));
  if (dir.Reserved != 0 || dir.Type != 1 || dir.Count == 0) return false;
  TIconDirEntry entry;
  std::memcpy(&entry, bytes + sizeof(dir), sizeof(entry));
  if (entry.ImageOffset > size || entry.BytesInRes > size - entry.ImageOffset) return false;
  const uint8_t* image = bytes + entry.ImageOffset;
  if (entry.BytesInRes >= sizeof(PngSignature) && std::memcmp(image, PngSignature, sizeof(PngSignature)) == 0)
    return DecodePng(image, entry.BytesInRes, picture);
  return DecodeDib(image, entry.BytesInRes, picture);
}

// Returns the bitmap with *bits pointing at its pixel memory, or null with *bits null. A bitmap
// that comes back without pixel memory is deleted and treated as a failure.
HBITMAP CreateTopDownDib32(HDC dc, int width, int height, void** bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  *bits = nullptr;
  HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, bits, nullptr, 0);
  if (dib && !*bits) {
    DeleteObject(dib);
    dib = nullptr;
  }
  if (!dib) *bits = nullptr;
  return dib;
}

// Extracts one icon of the given square size, writes it as an in-memory icon file and decodes
// that. Extracted icons and icons held in files therefore share the DecodeIconImage path.
bool ExtractIconBitmap(const std::wstring& file, int iconIndex, int size, TBitmap32& picture) {
  HICON raw = nullptr;
  UINT id = 0;
  UINT count = PrivateExtractIconsW(file.c_str(), iconIndex, size, size, &raw, &id, 1, 16);
  // Wrapped before the checks so the handle is destroyed on every return.
  TUniqueIcon icon(raw);
  // A count of zero or of all ones is treated as no icon extracted.
  if (count == 0 || count == 0xFFFFFFFF || !icon) return false;
  std::vector<uint8_t> iconFile;
  if (!WriteIconFile(icon.Get(), iconFile)) return false;
  return DecodeIconImage(iconFile.data(), iconFile.size(), picture);
}

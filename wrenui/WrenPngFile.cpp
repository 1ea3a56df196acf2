/*
 * Encodes a premultiplied 32-bit bitmap as a single-frame PNG file through WIC. It creates the
 * factory, file stream, encoder and frame in turn and returns false at the first step that fails.
 */
#include "wrenui/WrenPngFile.h"

#include <wincodec.h>

#include "base/Handles.h"

bool SavePngFile(const TWrenBitmap32& bmp, const std::wstring& path) {
  if (bmp.Empty()) return false;
  // Declared before the COM pointers, so those are destroyed first when the function returns.
  TComInit com;
  TComPtr<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              factory.PutVoid())))
    return false;
  TComPtr<IWICStream> stream;
  TComPtr<IWICBitmapEncoder> encoder;
  TComPtr<IWICBitmapFrameEncode> frame;
  if (FAILED(factory->CreateStream(stream.Put())) ||
      FAILED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) ||
      FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Put())) ||
      FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) ||
      FAILED(encoder->CreateNewFrame(frame.Put(), nullptr)) || FAILED(frame->Initialize(nullptr)))
    return false;
  WICPixelFormatGUID fmt = GUID_WICPixelFormat32bppPBGRA;
  // The stride is four bytes per pixel with no row padding. The frame is committed before the
  // encoder.
  return SUCCEEDED(frame->SetSize(bmp.Width(), bmp.Height())) && SUCCEEDED(frame->SetPixelFormat(&fmt)) &&
         SUCCEEDED(frame->WritePixels(bmp.Height(), bmp.Width() * 4, bmp.Width() * bmp.Height() * 4,
                                      reinterpret_cast<BYTE*>(bmp.Bits()))) &&
         SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
}

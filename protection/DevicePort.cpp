/*
 * Backs TDevicePort with the real device: Open gets a read-write handle through CreateFileW, each
 * Control request goes synchronously through DeviceIoControl on that handle, and Close releases
 * it.
 */
#include "protection/DevicePort.h"

#include "base/Handles.h"

namespace {

class TDriverPort : public TDevicePort {
public:
  bool Open(const wchar_t* name) override {
    FDevice.Set(CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return FDevice.IsValid();
  }
  bool IsOpen() const override { return FDevice.IsValid(); }
  bool Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override {
    DWORD count = 0;
    // With no open device it fails without calling the driver; returned still receives the count,
    // which is zero then.
    const bool ok = FDevice.IsValid() && DeviceIoControl(FDevice.Get(), code, const_cast<void*>(in), inSize, out,
                                                         outSize, &count, nullptr);
    if (returned) *returned = count;
    return ok;
  }
  void Close() override { FDevice.Close(); }

private:
  TUniqueKernelHandle FDevice;
};

}  // namespace

std::unique_ptr<TDevicePort> CreateDriverPort() { return std::make_unique<TDriverPort>(); }

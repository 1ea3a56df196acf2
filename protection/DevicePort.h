#pragma once
// The one narrow way to the process-start driver: open by name, control
// requests, close. Tests plug in a simulated driver here.

#include <windows.h>

#include <memory>

class TDevicePort {
public:
  virtual ~TDevicePort() = default;
  // Opens the device; false when it is not there.
  virtual bool Open(const wchar_t* name) = 0;
  virtual bool IsOpen() const = 0;
  // One control request; false when it failed (the last error says why).
  virtual bool Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) = 0;
  virtual void Close() = 0;
};

// The real device through CreateFileW and DeviceIoControl.
std::unique_ptr<TDevicePort> CreateDriverPort();

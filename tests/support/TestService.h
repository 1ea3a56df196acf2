#pragma once
// Real services in the test prefix's service control manager.

#include <windows.h>

#include <string>

bool ServiceExists(const std::wstring& name);
// The service's current state (SERVICE_RUNNING...); 0 when it cannot be asked.
DWORD ServiceState(const std::wstring& name);
// The process of a running service; 0 when it has none.
DWORD ServicePid(const std::wstring& name);
bool ProcessRunning(DWORD pid);

// A service created for one test under a fresh name, and stopped and deleted
// with the object whatever the test did.
class TTestService {
public:
  explicit TTestService(const std::wstring& binaryPath, DWORD type = SERVICE_WIN32_OWN_PROCESS);
  ~TTestService();
  TTestService(const TTestService&) = delete;
  TTestService& operator=(const TTestService&) = delete;

  bool Created() const { return FCreated; }
  const std::wstring& Name() const { return FName; }
  // Starts it and waits until it runs.
  bool Start() const;

private:
  std::wstring FName;
  bool FCreated = false;
};

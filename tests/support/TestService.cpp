#include "tests/support/TestService.h"

#include "base/Handles.h"
#include "tests/support/TestSupport.h"

namespace {

// A service opened through its own manager handle, both closed together.
struct TOpenedService {
  TOpenedService(const std::wstring& name, DWORD managerAccess, DWORD access)
      : Manager(OpenSCManagerW(nullptr, nullptr, managerAccess)),
        Service(Manager ? OpenServiceW(Manager.Get(), name.c_str(), access) : nullptr) {}
  TUniqueServiceHandle Manager;
  TUniqueServiceHandle Service;
};

}  // namespace

bool ServiceExists(const std::wstring& name) {
  return static_cast<bool>(TOpenedService(name, SC_MANAGER_CONNECT, SERVICE_QUERY_STATUS).Service);
}

DWORD ServiceState(const std::wstring& name) {
  TOpenedService opened(name, SC_MANAGER_CONNECT, SERVICE_QUERY_STATUS);
  SERVICE_STATUS status{};
  if (!opened.Service || !QueryServiceStatus(opened.Service.Get(), &status)) return 0;
  return status.dwCurrentState;
}

DWORD ServicePid(const std::wstring& name) {
  TOpenedService opened(name, SC_MANAGER_CONNECT, SERVICE_QUERY_STATUS);
  SERVICE_STATUS_PROCESS status{};
  DWORD needed = 0;
  if (!opened.Service || !QueryServiceStatusEx(opened.Service.Get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                                        sizeof(status), &needed))
    return 0;
  return status.dwProcessId;
}

bool ProcessRunning(DWORD pid) {
  TUniqueKernelHandle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
  return process && WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT;
}

TTestService::TTestService(const std::wstring& binaryPath, DWORD type)
    : FName(L"TwTestSvc" + NewGuidText().substr(1, 8)) {
  TUniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  FCreated = manager && TUniqueServiceHandle(CreateServiceW(manager.Get(), FName.c_str(), FName.c_str(),
                                                            SERVICE_ALL_ACCESS, type, SERVICE_DEMAND_START,
                                                            SERVICE_ERROR_IGNORE, binaryPath.c_str(), nullptr,
                                                            nullptr, nullptr, nullptr, nullptr))
                               .IsValid();
}

TTestService::~TTestService() {
  TOpenedService opened(FName, SC_MANAGER_ALL_ACCESS, SERVICE_ALL_ACCESS);
  if (!opened.Service) return;
  SERVICE_STATUS status{};
  if (ControlService(opened.Service.Get(), SERVICE_CONTROL_STOP, &status))
    WaitUntil([&] { return ServiceState(FName) == SERVICE_STOPPED; }, 10000);
  DeleteService(opened.Service.Get());
}

bool TTestService::Start() const {
  TOpenedService opened(FName, SC_MANAGER_CONNECT, SERVICE_START);
  if (!opened.Service || !StartServiceW(opened.Service.Get(), 0, nullptr)) return false;
  return WaitUntil([&] { return ServiceState(FName) == SERVICE_RUNNING; }, 20000);
}

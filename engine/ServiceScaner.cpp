#include "engine/ServiceScaner.h"

#include <algorithm>
#include <cwctype>

#include "base/FileUtils.h"
#include "base/Handles.h"
#include "base/TextUtils.h"
#include "engine/EnvironmentStrings.h"
#include "engine/PathMatch.h"
#include "engine/VexaRegistry.h"

namespace {

// How long a service may take to stop before it is deleted anyway, and how
// long its own process may take to end after it reported the stop.
constexpr DWORD StopTimeoutMs = 30000;
constexpr DWORD ProcessExitTimeoutMs = 5000;

// The value as text when it exists; the key is read with read rights through the access rule.
bool ReadRegValueIfExists(HKEY root, const std::wstring& key, const std::wstring& name, std::wstring& value) {
  TVexaRegistry reg(GetRegAccess(key, true, true));
  reg.SetRootKey(root);
  if (!reg.OpenKeyReadOnly(key) || !reg.ValueExists(name)) return false;
  value = reg.GetDataAsString(name, false);
  return true;
}

bool QueryStatus(SC_HANDLE service, SERVICE_STATUS_PROCESS& status) {
  DWORD needed = 0;
  return QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof(status),
                              &needed) != FALSE;
}

// Waits until the service reports that it stopped; false when it did not within the bound.
bool WaitServiceStopped(SC_HANDLE service) {
  const ULONGLONG end = GetTickCount64() + StopTimeoutMs;
  SERVICE_STATUS_PROCESS status{};
  while (QueryStatus(service, status)) {
    if (status.dwCurrentState == SERVICE_STOPPED) return true;
    if (GetTickCount64() >= end) return false;
    // The service's own hint, kept between a tenth of a second and one second.
    Sleep(std::clamp<DWORD>(status.dwWaitHint / 10, 100, 1000));
  }
  return false;
}

// The folder part of a path: up to its last "\" or ":" (a drive's root keeps its "\").
std::wstring ExtractFileDir(const std::wstring& path) {
  const size_t cut = path.find_last_of(L"\\:");
  if (cut == std::wstring::npos) return {};
  if (cut > 0 && path[cut] == L'\\' && path[cut - 1] == L':') return path.substr(0, cut + 1);
  return path.substr(0, cut);
}

}  // namespace

const wchar_t* const TServiceScaner::ServicesKey = L"SYSTEM\\CurrentControlSet\\Services\\";

TServiceScaner::TServiceScaner() { fTypeInfo.AdType = adService; }

std::wstring TServiceScaner::GetServiceFileName(const std::wstring& serviceName) {
  const std::wstring key = ServicesKey + serviceName;
  std::wstring fileName;
  ReadRegValueIfExists(HKEY_LOCAL_MACHINE, key, L"ImagePath", fileName);
  // A shared host says nothing about the service itself; its DLL does.
  if (fileName.empty() || LowerCase(fileName).find(L"svchost.exe") != std::wstring::npos)
    ReadRegValueIfExists(HKEY_LOCAL_MACHINE, key + L"\\Parameters", L"ServiceDll", fileName);
  return fileName;
}

void TServiceScaner::DoScan() {
  DoScanBegin();
  LoadInstalledServices();
  if (fAdServices) {
    for (TServiceInfo& service : fServices) {
      auto rule = std::find_if(fAdServices->begin(), fAdServices->end(),
                               [&](const TServiceInfo& r) { return r.ServiceName == service.ServiceName; });
      if (rule == fAdServices->end() || IsExcluded(service.ServiceName)) continue;
      service.ServiceDesc = rule->ServiceDesc;
      service.RemoveDir = rule->RemoveDir;
      AddService(service);
    }
  }
  DoScanEnd();
}

void TServiceScaner::LoadInstalledServices() {
  fServices.clear();
  // Listing needs no more than the right to enumerate, so the scan also works
  // for a user who could not change services.
  TUniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE));
  if (!manager) return;
  DWORD resume = 0;
  std::vector<BYTE> buffer;
  for (;;) {
    DWORD needed = 0, returned = 0;
    BOOL ok = EnumServicesStatusExW(manager.Get(), SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL,
                                    buffer.empty() ? nullptr : buffer.data(), static_cast<DWORD>(buffer.size()),
                                    &needed, &returned, &resume, nullptr);
    const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    if (!ok && error != ERROR_MORE_DATA) return;
    const auto* entries = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i) {
      TServiceInfo info;
      info.ServiceName = entries[i].lpServiceName;
      info.FileName = GetServiceFileName(info.ServiceName);
      fServices.push_back(std::move(info));
    }
    if (ok) return;
    // Asked again from where the last answer stopped, with room for what it said it needs.
    if (needed > buffer.size()) buffer.resize(needed);
    else if (returned == 0) return;  // no progress: give up rather than loop
  }
}

bool TServiceScaner::IsExcluded(const std::wstring& serviceName) const {
  // The window puts the name of an ignored service here; service names ignore case.
  return fExclusion && fExclusion->Contains(serviceName);
}

void TServiceScaner::AddService(const TServiceInfo& info) {
  auto item = std::make_unique<TAdService>();
  item->DisplayName = info.ServiceName;
  item->Tip = info.ServiceDesc;
  item->AdType = adService;
  item->Checked = true;
  item->IconIndex = -1;
  item->IsBrowser = false;
  item->ServiceInfo = info;
  item->FileName = info.FileName;
  AddFoundItem(std::move(item));
}

void TServiceScaner::DoFix() {
  FixCheckedItems<TAdService>([this](TAdService& item) { FixService(item.ServiceInfo); },
                              /*nameCurrent=*/false);
}

void TServiceScaner::FixService(const TServiceInfo& info) {
  // The result is not reported: a service that stays is simply gone from the list.
  if (TQuarantineRun* run = QuarantineRun())
    run->RemoveService(info.ServiceName, [&info] { return StopAndDeleteService(info.ServiceName); });
  else
    StopAndDeleteService(info.ServiceName);
  if (!info.RemoveDir) return;
  const std::wstring folder = ServiceFolder(info.FileName);
  if (folder.empty() || !FileExistsEx(folder) || !IsFolderRemovable(folder)) return;
  if (!RemoveFolderPath(folder)) DoDelFail();
}

std::wstring TServiceScaner::ServiceFolder(const std::wstring& serviceFile) {
  // The stored text may be quoted and carry arguments; the folder is that of the file it names.
  std::wstring file = ExtractPathFromCmdLine(serviceFile);
  if (file.empty()) file = serviceFile;
  // Only a full path names the program's own folder: a drive's root holds the
  // whole drive, a well-known folder (ProgramData ...) other programs' files,
  // and a relative one would be taken from our current folder.
  const std::wstring folder = ExtractFileDir(file);
  const bool ownFolder = folder.size() > 3 && iswalpha(folder[0]) && folder[1] == L':' && folder[2] == L'\\' &&
                         !IsPlaceholderFolder(folder);
  return ownFolder ? folder : std::wstring();
}

bool StopAndDeleteService(const std::wstring& serviceName) {
  TUniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return false;
  TUniqueServiceHandle service(
      OpenServiceW(manager.Get(), serviceName.c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
  if (!service) return false;
  SERVICE_STATUS_PROCESS status{};
  if (QueryStatus(service.Get(), status) && status.dwCurrentState != SERVICE_STOPPED) {
    // A process that hosts only this service keeps its files open until it ends.
    TUniqueKernelHandle process;
    if (status.dwProcessId != 0 && (status.dwServiceType & SERVICE_WIN32_OWN_PROCESS))
      process.Set(OpenProcess(SYNCHRONIZE, FALSE, status.dwProcessId));
    SERVICE_STATUS stopStatus{};
    if (ControlService(service.Get(), SERVICE_CONTROL_STOP, &stopStatus) || GetLastError() == ERROR_SERVICE_NOT_ACTIVE)
      if (WaitServiceStopped(service.Get()) && process) WaitForSingleObject(process.Get(), ProcessExitTimeoutMs);
  }
  return DeleteService(service.Get()) != FALSE;
}

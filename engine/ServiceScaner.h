#pragma once
// The category that lists installed services named on the rule database's black list.

#include <string>
#include <vector>

#include "engine/AdFixHelper.h"

class TServiceScaner : public TBaseExecItem {
public:
  TServiceScaner();

  static const wchar_t* const ServicesKey;
  // The file of a service as its configuration stores it: ImagePath, or the
  // ServiceDll of a service that runs inside svchost.exe (placeholders, quotes
  // and arguments are kept).
  static std::wstring GetServiceFileName(const std::wstring& serviceName);
  // The folder that removing a service takes away with it: that of the file
  // its stored command names. Empty when there is none to take.
  static std::wstring ServiceFolder(const std::wstring& serviceFile);

protected:
  void DoFix() override;
  void DoScan() override;

  void LoadInstalledServices();
  void AddService(const TServiceInfo& info);
  void FixService(const TServiceInfo& info);
  bool IsExcluded(const std::wstring& serviceName) const;

  std::vector<TServiceInfo> fServices;  // the installed services of the last scan
};

// Stops a service through the service control manager, waiting a bounded time
// for it (and its own process) to stop, then deletes it. A service that does
// not stop in time is still marked for deletion. True when the deletion was accepted.
bool StopAndDeleteService(const std::wstring& serviceName);

#pragma once
// The installation count: one report of a newly installed version, with the
// installation's identity (a GUID kept in the registry).

#include <string>

// Posts product_ver, product_id and gu_id to <newsAddress>/install_statistics/index.php
// on a worker thread; nothing is sent when the address is empty. False when
// nothing could be started.
bool PostInstallStatus(int productId, const std::wstring& version, const std::wstring& guid,
                       const std::wstring& newsAddress);
// The form body of the report: fields URL-encoded as UTF-8, in the service's order.
std::string InstallStatusForm(int productId, const std::wstring& version, const std::wstring& guid);

// The GUID under HKEY_CLASSES_ROOT\CLSID\<keyGuid>, value valueName (the
// 64-bit view on 64-bit Windows); a new one is made and stored when it is
// missing, and returned even if it cannot be stored.
std::wstring GetInstallGuid(const std::wstring& keyGuid, const std::wstring& valueName);

#pragma once
// Values read from the machine's registry.

#include <string>

// A web or mail address kept under HKEY_LOCAL_MACHINE\keyPath (either registry
// view); defaultValue when there is none or the value is not an address.
std::wstring GetRegUrl(const std::wstring& keyPath, const std::wstring& valueName, const std::wstring& defaultValue);

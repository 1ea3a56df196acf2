/*
 * Reads a string value from HKEY_LOCAL_MACHINE, trying the process's default registry view first
 * and the 64-bit view second. The value is returned only when it contains a web or mail marker.
 */
#include "base/RegUtils.h"

#include <windows.h>

#include <cwchar>

#include "base/Handles.h"
#include "base/TextUtils.h"

namespace {

std::wstring ReadHklmString(const std::wstring& keyPath, const std::wstring& valueName, REGSAM extra) {
  HKEY raw = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ | extra, &raw) != ERROR_SUCCESS) return {};
  TUniqueHKey key(raw);
  DWORD type = 0, bytes = 0;
  if (RegQueryValueExW(key.Get(), valueName.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return {};
  if ((type != REG_SZ && type != REG_EXPAND_SZ) || bytes == 0) return {};
  // One extra character of room, because a stored string may lack its terminating NUL. The result
  // is then cut at the first NUL within the returned byte count.
  std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(key.Get(), valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                       &bytes) != ERROR_SUCCESS)
    return {};
  value.resize(wcsnlen(value.c_str(), bytes / sizeof(wchar_t)));
  return value;
}

}  // namespace

std::wstring GetRegUrl(const std::wstring& keyPath, const std::wstring& valueName, const std::wstring& defaultValue) {
  std::wstring value = ReadHklmString(keyPath, valueName, 0);
  // Checked only when the first view gave nothing, so the default view wins when both hold the
  // value.
  if (value.empty()) value = ReadHklmString(keyPath, valueName, KEY_WOW64_64KEY);
  if (value.empty()) return defaultValue;
  const std::wstring lower = LowerCase(value);
  // A case-insensitive substring test: text that merely contains one of the markers anywhere
  // passes.
  for (const wchar_t* marker : {L"http://", L"https://", L"mailto"})
    if (lower.find(marker) != std::wstring::npos) return value;
  return defaultValue;
}

#pragma once
// Small registry steps shared by the finder tests.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/Handles.h"

// Creates root\key and, when a value name or text is given, stores the text in it.
inline void PutText(HKEY root, const std::wstring& key, const std::wstring& name = L"",
                    const std::wstring& text = L"", DWORD type = REG_SZ) {
  HKEY raw = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &raw, nullptr), ERROR_SUCCESS)
      << key;
  TUniqueHKey k(raw);
  if (name.empty() && text.empty()) return;
  ASSERT_EQ(RegSetValueExW(k.Get(), name.empty() ? nullptr : name.c_str(), 0, type,
                           reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS)
      << key;
}

inline bool KeyThere(HKEY root, const std::wstring& key) {
  HKEY raw = nullptr;
  const bool ok = RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &raw) == ERROR_SUCCESS;
  TUniqueHKey k(raw);
  return ok;
}

// The text of a value (a multi-string with its inner NULs), empty when it cannot be read.
inline std::wstring GetText(HKEY root, const std::wstring& key, const std::wstring& name) {
  const DWORD flags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_RT_REG_MULTI_SZ | RRF_NOEXPAND;
  DWORD size = 0;
  if (RegGetValueW(root, key.c_str(), name.c_str(), flags, nullptr, nullptr, &size) != ERROR_SUCCESS) return {};
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  if (RegGetValueW(root, key.c_str(), name.c_str(), flags, nullptr, text.data(), &size) != ERROR_SUCCESS) return {};
  text.resize(size / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

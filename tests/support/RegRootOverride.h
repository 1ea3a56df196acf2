#pragma once
// Points a predefined registry root (HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT...)
// of this process at a private key for the life of the object, so code that
// names fixed roots can be tested without touching the real keys.

#include <windows.h>

#include <string>

#include "base/Handles.h"

class TRegRootOverride {
public:
  // target: a key below HKEY_CURRENT_USER (for example TTestRegKey::SubKey() + L"\\HKLM").
  TRegRootOverride(HKEY root, const std::wstring& target) : FRoot(root) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, target.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
      FTarget.Set(key);
      FOk = RegOverridePredefKey(root, key) == ERROR_SUCCESS;
    }
  }
  ~TRegRootOverride() {
    if (FOk) RegOverridePredefKey(FRoot, nullptr);
  }
  TRegRootOverride(const TRegRootOverride&) = delete;
  TRegRootOverride& operator=(const TRegRootOverride&) = delete;
  bool Ok() const { return FOk; }

private:
  HKEY FRoot;
  TUniqueHKey FTarget;
  bool FOk = false;
};

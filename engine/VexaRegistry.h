#pragma once
// Registry access of the engine. The shipped program is a 32-bit process that
// has to see and change the 64-bit registry of a 64-bit Windows, so every
// access chooses its rights and view through one rule (GetRegAccess).

#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Handles.h"

// The access rule as a pure function of the platform facts, so that the
// 32-bit-process-on-64-bit-Windows branch can be checked on any machine.
//   is64BitWindows   - the system is 64-bit
//   isLegacyVersion  - the system is version 6.0 or 5.2
//   is32BitProcess   - the program runs as a 32-bit process
REGSAM RegAccessRule(bool is64BitWindows, bool isLegacyVersion, bool is32BitProcess, const std::wstring& keyPath,
                     bool readOnly, bool useView);
// The same rule for the running program.
REGSAM GetRegAccess(const std::wstring& keyPath, bool readOnly, bool useView);

struct TRegKeyInfo {
  DWORD NumSubKeys = 0;
  DWORD MaxSubKeyLen = 0;
  DWORD NumValues = 0;
  DWORD MaxValueLen = 0;
  DWORD MaxDataLen = 0;
  FILETIME FileTime{};
};

// "HKEY_LOCAL_MACHINE" and the like for a predefined root; empty for others.
std::wstring RootKeyName(HKEY rootKey);

class TVexaRegistry {
public:
  TVexaRegistry();
  explicit TVexaRegistry(REGSAM access);
  ~TVexaRegistry();
  TVexaRegistry(const TVexaRegistry&) = delete;
  TVexaRegistry& operator=(const TVexaRegistry&) = delete;

  HKEY CurrentKey() const { return FCurrentKey.Get(); }
  const std::wstring& CurrentPath() const { return FCurrentPath; }
  bool LazyWrite() const { return FLazyWrite; }
  void SetLazyWrite(bool value) { FLazyWrite = value; }
  int32_t LastError() const { return FLastError; }
  std::wstring LastErrorMsg() const;
  HKEY RootKey() const { return FRootKey; }
  void SetRootKey(HKEY value);
  std::wstring RootKeyName() const;
  REGSAM Access() const { return FAccess; }
  void SetAccess(REGSAM value) { FAccess = value; }

  // Replaces the root by that root on another machine (empty name: this one);
  // the connected root is owned and closed with the object.
  bool RegistryConnect(const std::wstring& uncName);

  void CloseKey();
  bool OpenKey(const std::wstring& key, bool canCreate);
  bool OpenKeyReadOnly(const std::wstring& key);
  bool CreateKey(const std::wstring& key);
  bool KeyExists(const std::wstring& key);
  bool DeleteKey(const std::wstring& key);
  bool HasSubKeys();
  bool GetKeyInfo(TRegKeyInfo& info);
  void GetKeyNames(std::vector<std::wstring>& strings);
  void GetValueNames(std::vector<std::wstring>& strings);

  bool ValueExists(const std::wstring& name);
  bool DeleteValue(const std::wstring& name);
  // The value as text. Without prefix: strings up to their first NUL, 32- and
  // 64-bit numbers in decimal, any other data as "01,AB,..." hexadecimal bytes.
  // With prefix the text is written as in a .reg file ("...", dword:, hex(n):).
  std::wstring GetDataAsString(const std::wstring& valueName, bool prefixType = false);
  std::wstring ReadString(const std::wstring& name);
  bool ReadInteger(const std::wstring& name, int32_t& ret);
  bool WriteString(const std::wstring& name, const std::wstring& value);
  bool WriteExpandString(const std::wstring& name, const std::wstring& value);
  bool WriteInteger(const std::wstring& name, int32_t value);
  bool WriteBinaryData(const std::wstring& name, const void* data, size_t size);

private:
  // The key that a path is relative to: the root for "\..." or when no key is open.
  HKEY BaseKeyFor(const std::wstring& key) const;
  bool ReadRaw(const std::wstring& name, DWORD& type, std::vector<BYTE>& data);
  bool WriteRaw(const std::wstring& name, DWORD type, const void* data, size_t size);
  bool OpenWith(const std::wstring& key, REGSAM access, bool canCreate);
  bool DeleteTree(HKEY base, const std::wstring& key);
  bool Check(LONG result) {
    FLastError = result;
    return result == ERROR_SUCCESS;
  }

  TUniqueHKey FCurrentKey;
  HKEY FRootKey = HKEY_CURRENT_USER;
  bool FLazyWrite = true;
  std::wstring FCurrentPath;
  TUniqueHKey FConnectedRoot;  // a root of another machine's registry, when FRootKey is one
  REGSAM FAccess = KEY_ALL_ACCESS;
  int32_t FLastError = ERROR_SUCCESS;
};

// Registry functions of the engine; each uses its own TVexaRegistry with the
// rights and view the access rule gives for the key.
bool RegKeyExists(HKEY root, const std::wstring& key);
bool RegValueExists(HKEY root, const std::wstring& key, const std::wstring& valueName);
bool GetRegSubKeyNames(HKEY root, const std::wstring& key, std::vector<std::wstring>& list, bool readOnly);
std::wstring ReadRegString(HKEY root, const std::wstring& key, const std::wstring& valueName, bool useView = true);
// Deletes the key with all its subkeys; false for an empty path or a key that is not there.
bool DeleteRegKey(HKEY root, const std::wstring& keyPath);
// HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS and
// HKEY_CURRENT_CONFIG by name; empty for any other root.
std::wstring RootKeyToName(HKEY root);

// The registry editor jump (JumpToRegKey, in app/) is built from these pure
// parts. One step of the key strokes that it sends to the editor.
struct TRegEditStroke {
  enum TKind : uint8_t { rsKey, rsChar, rsWait } Kind;
  wchar_t Code;    // a virtual-key code (rsKey) or a character (rsChar)
  DWORD WaitMs;    // rsWait only
  bool operator==(const TRegEditStroke&) const = default;
};
// The strokes for the editor's key tree: back to the tree's root, then the
// path typed with each "\" turned into an expand.
std::vector<TRegEditStroke> RegEditTreeStrokes(const std::wstring& keyPath);
// The strokes for the editor's value list: to the top, then the name typed.
std::vector<TRegEditStroke> RegEditListStrokes(const std::wstring& valueName);
// Splits "HKEY_...\rest" into one of the four roots the editor jump accepts
// and the rest; false for any other root.
bool SplitJumpKeyPath(const std::wstring& keyPath, HKEY& root, std::wstring& rest);
// The editor's own settings key below HKEY_CURRENT_USER; "LastKey" there is
// the key it opens at when it starts.
extern const wchar_t* const RegEditSettingsKey;
// The LastKey text for a key path, in the form of the editor's previous value.
std::wstring RegEditLastKeyValue(const std::wstring& previous, const std::wstring& keyPath);
bool WriteRegEditLastKey(const std::wstring& keyPath);

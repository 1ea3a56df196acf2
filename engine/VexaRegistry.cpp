/*
 * Wraps the Windows registry API for the engine. A TVexaRegistry holds a root, at most one open
 * current key with its path, the rights used for opening, and the last API result that Check
 * recorded. Key paths are absolute with a leading backslash or relative to the current key, and an
 * open replaces the current key only once it has succeeded. Value reads go through ReadRaw, which
 * sizes and fetches the bytes before they become text or numbers. The free functions each build a
 * short-lived object with rights from the access rule, and pure helpers compute the strokes and
 * LastKey text for the registry editor jump.
 */
#include "engine/VexaRegistry.h"

#include <cstring>
#include <cwchar>

#include "base/SysInfo.h"
#include "base/TextUtils.h"

namespace {

// Masking FAccess with both view flags carries its 32- or 64-bit view over to opens made with
// other rights, as in OpenKeyReadOnly, KeyExists and DeleteTree.
constexpr REGSAM ViewBits = KEY_WOW64_32KEY | KEY_WOW64_64KEY;

// False when the version cannot be read, so an unknown version is treated like the later ones,
// which take the 64-bit view.
bool IsLegacy64BitVersion() {
  RTL_OSVERSIONINFOEXW v;
  if (!GetOSVersion(v)) return false;
  return (v.dwMajorVersion == 6 && v.dwMinorVersion == 0) || (v.dwMajorVersion == 5 && v.dwMinorVersion == 2);
}

// Decided at compile time: pointers are 4 bytes only in a 32-bit build.
constexpr bool Is32BitProcess() { return sizeof(void*) == 4; }

LONG DeleteKeyInView(HKEY base, const std::wstring& key, REGSAM view) {
  return RegDeleteKeyExW(base, key.c_str(), view, 0);
}

// Two upper-case hex digits per byte, with commas only between bytes: {0x01, 0xAB} gives "01,AB".
// Three chars per byte covers that length.
std::wstring HexBytes(const std::vector<BYTE>& data) {
  static const wchar_t digits[] = L"0123456789ABCDEF";
  std::wstring text;
  text.reserve(data.size() * 3);
  for (size_t i = 0; i < data.size(); ++i) {
    if (i) text += L',';
    text += digits[data[i] >> 4];
    text += digits[data[i] & 0x0F];
  }
  return text;
}

// The division drops an odd trailing byte, and wcsnlen stops at the first NUL or at the end of the
// data, so a value stored with or without its terminator reads the same: 6 bytes holding "ab" and
// a NUL give "ab".
std::wstring TextUpToNul(const std::vector<BYTE>& data) {
  const size_t chars = data.size() / sizeof(wchar_t);
  const auto* p = reinterpret_cast<const wchar_t*>(data.data());
  return std::wstring(p, wcsnlen(p, chars));
}

// Key paths the editor jump accepts, with the roots they stand for.
struct TJumpRoot {
  const wchar_t* Name;
  HKEY Root;
};
// SplitJumpKeyPath tries these roots in this order.
const TJumpRoot JumpRoots[] = {
    {L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {L"HKEY_USERS", HKEY_USERS},
};

}  // namespace

// ---- Access rule ----

REGSAM RegAccessRule(bool is64BitWindows, bool isLegacyVersion, bool is32BitProcess, const std::wstring& keyPath,
                     bool readOnly, bool useView) {
  REGSAM access = readOnly ? KEY_READ : KEY_ALL_ACCESS;
  // Example: a 32-bit process on 64-bit version 6.0 opening "Software\Wow6432Node\X" read-only
  // with useView gets KEY_READ | KEY_WOW64_32KEY; on a later version, or for any other path, it
  // gets KEY_WOW64_64KEY. Without useView, or in any other process and system mix, no view bit is
  // added.
  if (useView && is64BitWindows && is32BitProcess) {
    // Windows 7 and later map an explicit Wow6432Node path in the 64-bit view
    // onto the 32-bit branch; the two older 64-bit versions need the 32-bit view.
    if (isLegacyVersion && LowerCase(keyPath).find(L"wow6432node") != std::wstring::npos)
      access |= KEY_WOW64_32KEY;
    else
      access |= KEY_WOW64_64KEY;
  }
  return access;
}

REGSAM GetRegAccess(const std::wstring& keyPath, bool readOnly, bool useView) {
  // The version is asked for once per process, on the first call.
  static const bool legacy = IsLegacy64BitVersion();
  return RegAccessRule(Is64BitWindows, legacy, Is32BitProcess(), keyPath, readOnly, useView);
}

// ---- TVexaRegistry ----

TVexaRegistry::TVexaRegistry() = default;

TVexaRegistry::TVexaRegistry(REGSAM access) : FAccess(access) {}

TVexaRegistry::~TVexaRegistry() { CloseKey(); }  // before the connected root it lies under

void TVexaRegistry::SetRootKey(HKEY value) {
  // Setting the same root keeps the open key. A new root closes the current key, whose path
  // belonged to the old root, and drops an owned remote root unless it is the one being set.
  if (value == FRootKey) return;
  CloseKey();
  FRootKey = value;
  if (FConnectedRoot.Get() != value) FConnectedRoot.Close();
}

bool TVexaRegistry::RegistryConnect(const std::wstring& uncName) {
  CloseKey();
  HKEY connected = nullptr;
  if (!Check(RegConnectRegistryW(uncName.empty() ? nullptr : uncName.c_str(), FRootKey, &connected))) return false;
  if (connected == FRootKey) return true;  // the local machine's own root came back
  TUniqueHKey owned(connected);
  // SetRootKey runs while FConnectedRoot still holds any earlier remote root, so it closes that
  // one; only afterwards is the new handle moved in, out of SetRootKey's reach.
  SetRootKey(connected);
  FConnectedRoot = std::move(owned);
  return true;
}

std::wstring RootKeyName(HKEY rootKey) {
  static const wchar_t* const names[] = {L"HKEY_CLASSES_ROOT",     L"HKEY_CURRENT_USER", L"HKEY_LOCAL_MACHINE",
                                         L"HKEY_USERS",            L"HKEY_PERFORMANCE_DATA",
                                         L"HKEY_CURRENT_CONFIG",   L"HKEY_DYN_DATA"};
  // The predefined roots are consecutive handle values starting at HKEY_CLASSES_ROOT, in the order
  // of names, so the offset indexes the table: HKEY_LOCAL_MACHINE is 2 past it. Any handle outside
  // that range gives empty text.
  const auto first = reinterpret_cast<ULONG_PTR>(HKEY_CLASSES_ROOT);
  const auto root = reinterpret_cast<ULONG_PTR>(rootKey);
  if (root < first || root - first >= std::size(names)) return {};
  return names[root - first];
}

std::wstring TVexaRegistry::RootKeyName() const { return ::RootKeyName(FRootKey); }

std::wstring TVexaRegistry::LastErrorMsg() const {
  if (FLastError == ERROR_SUCCESS) return {};
  wchar_t* buffer = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and writes its address into
  // buffer, hence the cast of &buffer. System messages end in CR LF, and the text goes through
  // Trim before it is returned.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, static_cast<DWORD>(FLastError), 0, reinterpret_cast<wchar_t*>(&buffer), 0,
                                 nullptr);
  const TUniqueLocalMem owner(buffer);
  return n && buffer ? Trim(std::wstring(buffer, n)) : std::wstring();
}

void TVexaRegistry::CloseKey() {
  if (!FCurrentKey) return;
  // A flush before closing happens only when lazy writing was turned off; FLazyWrite starts true.
  if (!FLazyWrite) RegFlushKey(FCurrentKey.Get());
  FCurrentKey.Close();
  FCurrentPath.clear();
}

HKEY TVexaRegistry::BaseKeyFor(const std::wstring& key) const {
  if (!key.empty() && key[0] == L'\\') return FRootKey;
  return FCurrentKey ? FCurrentKey.Get() : FRootKey;
}

bool TVexaRegistry::OpenWith(const std::wstring& key, REGSAM access, bool canCreate) {
  const bool absolute = !key.empty() && key[0] == L'\\';
  // This is decided before the open, while FCurrentKey still shows whether the path extends the
  // current one.
  const bool relative = !absolute && FCurrentKey;
  const std::wstring path = absolute ? key.substr(1) : key;
  HKEY opened = nullptr;
  LONG result;
  // Creating with an empty path is turned into an open of the base key itself.
  if (canCreate && !path.empty())
    result = RegCreateKeyExW(BaseKeyFor(key), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                             &opened, nullptr);
  else
    result = RegOpenKeyExW(BaseKeyFor(key), path.c_str(), 0, access, &opened);
  if (!Check(result)) return false;
  // Example: with "Software" open, "Vendor" gives "Software\Vendor", and "\Software\Vendor" gives
  // "Software\Vendor" whatever is open. The old key closes only after success because a relative
  // open needs it as its base; after a failure it stays open with its path.
  const std::wstring newPath = relative && !FCurrentPath.empty() ? FCurrentPath + L"\\" + path : path;
  CloseKey();
  FCurrentKey.Set(opened);
  FCurrentPath = newPath;
  return true;
}

bool TVexaRegistry::OpenKey(const std::wstring& key, bool canCreate) { return OpenWith(key, FAccess, canCreate); }

bool TVexaRegistry::OpenKeyReadOnly(const std::wstring& key) {
  const REGSAM view = FAccess & ViewBits;
  // The sets go from most to fewest rights, each with FAccess's view bits. The first that opens
  // becomes FAccess, so later opens and creates on this object use those narrower rights.
  for (REGSAM rights : {REGSAM(KEY_READ), REGSAM(READ_CONTROL | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS),
                        REGSAM(KEY_QUERY_VALUE)}) {
    if (OpenWith(key, rights | view, false)) {
      FAccess = rights | view;
      return true;
    }
  }
  return false;
}

bool TVexaRegistry::CreateKey(const std::wstring& key) {
  const std::wstring path = !key.empty() && key[0] == L'\\' ? key.substr(1) : key;
  HKEY created = nullptr;
  if (!Check(RegCreateKeyExW(BaseKeyFor(key), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, FAccess, nullptr,
                             &created, nullptr)))
    return false;
  // The created or existing key is closed at once; the current key and path are left as they were.
  TUniqueHKey owner(created);
  return true;
}

bool TVexaRegistry::KeyExists(const std::wstring& key) {
  const std::wstring path = !key.empty() && key[0] == L'\\' ? key.substr(1) : key;
  HKEY opened = nullptr;
  // Only standard read rights plus the view are asked for, and the result bypasses Check, so
  // FLastError keeps its earlier value.
  const LONG result =
      RegOpenKeyExW(BaseKeyFor(key), path.c_str(), 0, STANDARD_RIGHTS_READ | (FAccess & ViewBits), &opened);
  TUniqueHKey owner(opened);
  return result == ERROR_SUCCESS;
}

bool TVexaRegistry::DeleteTree(HKEY base, const std::wstring& key) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(base, key.c_str(), 0, FAccess, &opened) == ERROR_SUCCESS) {
    TUniqueHKey owner(opened);
    DWORD count = 0, maxLen = 0;
    if (RegQueryInfoKeyW(opened, nullptr, nullptr, nullptr, &count, &maxLen, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr) == ERROR_SUCCESS) {
      // maxLen counts characters without the terminator, hence the spare room.
      std::vector<wchar_t> name(maxLen + 2);
      // The loop runs from the last index down: deleting index i leaves the indexes below it
      // unchanged, so the ones still to visit stay valid.
      for (DWORD i = count; i-- > 0;) {
        DWORD len = static_cast<DWORD>(name.size());
        if (RegEnumKeyExW(opened, i, name.data(), &len, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
          DeleteTree(opened, std::wstring(name.data(), len));
      }
    }
  }
  // Once its subkeys are gone, the key itself is deleted in the same view; this last delete
  // decides both the return value and FLastError.
  return Check(DeleteKeyInView(base, key, FAccess & ViewBits));
}

bool TVexaRegistry::DeleteKey(const std::wstring& key) {
  const std::wstring path = !key.empty() && key[0] == L'\\' ? key.substr(1) : key;
  // An empty name would make the delete act on the base key itself.
  if (path.empty()) return Check(ERROR_INVALID_PARAMETER);
  return DeleteTree(BaseKeyFor(key), path);
}

bool TVexaRegistry::HasSubKeys() {
  TRegKeyInfo info;
  return GetKeyInfo(info) && info.NumSubKeys > 0;
}

bool TVexaRegistry::GetKeyInfo(TRegKeyInfo& info) {
  // Cleared first, so a caller reads zeros when no key is open or the query fails.
  info = {};
  if (!FCurrentKey) return false;
  if (!Check(RegQueryInfoKeyW(FCurrentKey.Get(), nullptr, nullptr, nullptr, &info.NumSubKeys, &info.MaxSubKeyLen,
                              nullptr, &info.NumValues, &info.MaxValueLen, &info.MaxDataLen, nullptr,
                              &info.FileTime)))
    return false;
  // Kept from the days of double-byte names: the lengths serve as buffer sizes.
  if (GetSystemMetrics(SM_DBCSENABLED)) {
    info.MaxSubKeyLen *= 2;
    info.MaxValueLen *= 2;
  }
  return true;
}

void TVexaRegistry::GetKeyNames(std::vector<std::wstring>& strings) {
  strings.clear();
  TRegKeyInfo info;
  if (!GetKeyInfo(info)) return;
  // len is reset on every pass because the enumeration overwrites it with the name's length.
  // Entries that fail are skipped, so strings can end up with fewer than NumSubKeys names.
  std::vector<wchar_t> name(info.MaxSubKeyLen + 2);
  for (DWORD i = 0; i < info.NumSubKeys; ++i) {
    DWORD len = static_cast<DWORD>(name.size());
    if (RegEnumKeyExW(FCurrentKey.Get(), i, name.data(), &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      continue;
    strings.emplace_back(name.data(), len);
  }
}

void TVexaRegistry::GetValueNames(std::vector<std::wstring>& strings) {
  strings.clear();
  TRegKeyInfo info;
  if (!GetKeyInfo(info)) return;
  std::vector<wchar_t> name(info.MaxValueLen + 2);
  // The key's unnamed default value, when set, comes back as an empty name.
  for (DWORD i = 0; i < info.NumValues; ++i) {
    DWORD len = static_cast<DWORD>(name.size());
    if (RegEnumValueW(FCurrentKey.Get(), i, name.data(), &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      continue;
    strings.emplace_back(name.data(), len);
  }
}

bool TVexaRegistry::ValueExists(const std::wstring& name) {
  if (!FCurrentKey) return false;
  DWORD type = 0, size = 0;
  // Only the type and size are asked for, not the data, and the result bypasses Check.
  return RegQueryValueExW(FCurrentKey.Get(), name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
}

bool TVexaRegistry::DeleteValue(const std::wstring& name) {
  if (!FCurrentKey) return Check(ERROR_INVALID_HANDLE);
  return Check(RegDeleteValueW(FCurrentKey.Get(), name.c_str()));
}

bool TVexaRegistry::ReadRaw(const std::wstring& name, DWORD& type, std::vector<BYTE>& data) {
  data.clear();
  if (!FCurrentKey) return Check(ERROR_INVALID_HANDLE);
  // The value can grow between the size query and the read: ask again then.
  for (int attempt = 0; attempt < 4; ++attempt) {
    // A value with zero bytes gives empty data and success. After four passes that each found the
    // value grown, the method gives up with false.
    DWORD size = 0;
    if (!Check(RegQueryValueExW(FCurrentKey.Get(), name.c_str(), nullptr, &type, nullptr, &size))) return false;
    data.resize(size);
    const LONG result = RegQueryValueExW(FCurrentKey.Get(), name.c_str(), nullptr, &type, data.data(), &size);
    if (result == ERROR_MORE_DATA) continue;
    if (!Check(result)) return false;
    // The second query reports the bytes actually written, which can be fewer than the buffer
    // holds.
    data.resize(size);
    return true;
  }
  return false;
}

std::wstring TVexaRegistry::GetDataAsString(const std::wstring& valueName, bool prefixType) {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  if (!ReadRaw(valueName, type, data)) return {};
  switch (type) {
    case REG_SZ:
      // With prefix, REG_SZ "x" gives "x" in double quotes, REG_EXPAND_SZ gives expand: before the
      // quoted text, and a REG_DWORD of 1 gives "dword:1".
      return prefixType ? L"\"" + TextUpToNul(data) + L"\"" : TextUpToNul(data);
    case REG_EXPAND_SZ:
      return prefixType ? L"expand:\"" + TextUpToNul(data) + L"\"" : TextUpToNul(data);
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN:
      if (data.size() == sizeof(DWORD)) {
        DWORD value;
        std::memcpy(&value, data.data(), sizeof value);
        return (prefixType ? L"dword:" : L"") + std::to_wstring(value);
      }
      break;
    case REG_QWORD:
      if (data.size() == sizeof(uint64_t)) {
        uint64_t value;
        std::memcpy(&value, data.data(), sizeof value);
        return (prefixType ? L"qword:" : L"") + std::to_wstring(value);
      }
      break;
    default:
      break;
  }
  // Anything else, and numbers of the wrong size, as the stored bytes.
  if (!prefixType) return HexBytes(data);
  // Example: REG_BINARY {0x01, 0xAB} gives "hex:01,AB", and REG_MULTI_SZ (type 7) gives "hex(7):"
  // followed by its bytes; without prefix both give only the bytes.
  return (type == REG_BINARY ? std::wstring(L"hex:") : L"hex(" + std::to_wstring(type) + L"):") + HexBytes(data);
}

std::wstring TVexaRegistry::ReadString(const std::wstring& name) {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  // A missing value, a read error and a non-string type all return empty text, the same as an
  // empty string value.
  if (!ReadRaw(name, type, data) || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
  return TextUpToNul(data);
}

bool TVexaRegistry::ReadInteger(const std::wstring& name, int32_t& ret) {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  if (!ReadRaw(name, type, data)) return false;
  // ret is left unchanged whenever false is returned.
  if ((type != REG_DWORD && type != REG_DWORD_BIG_ENDIAN) || data.size() != sizeof(int32_t)) return false;
  std::memcpy(&ret, data.data(), sizeof ret);
  return true;
}

bool TVexaRegistry::WriteRaw(const std::wstring& name, DWORD type, const void* data, size_t size) {
  if (!FCurrentKey) return Check(ERROR_INVALID_HANDLE);
  return Check(RegSetValueExW(FCurrentKey.Get(), name.c_str(), 0, type, static_cast<const BYTE*>(data),
                              static_cast<DWORD>(size)));
}

bool TVexaRegistry::WriteString(const std::wstring& name, const std::wstring& value) {
  // The size includes the terminating NUL, so "ab" is written as 6 bytes.
  return WriteRaw(name, REG_SZ, value.c_str(), (value.size() + 1) * sizeof(wchar_t));
}

bool TVexaRegistry::WriteExpandString(const std::wstring& name, const std::wstring& value) {
  return WriteRaw(name, REG_EXPAND_SZ, value.c_str(), (value.size() + 1) * sizeof(wchar_t));
}

bool TVexaRegistry::WriteInteger(const std::wstring& name, int32_t value) {
  return WriteRaw(name, REG_DWORD, &value, sizeof value);
}

bool TVexaRegistry::WriteBinaryData(const std::wstring& name, const void* data, size_t size) {
  return WriteRaw(name, REG_BINARY, data, size);
}

// ---- Registry functions ----

bool RegKeyExists(HKEY root, const std::wstring& key) {
  // The key is opened with the rule's full rights rather than read rights; the object, and with it
  // the opened key, goes at the end of the call.
  TVexaRegistry reg(GetRegAccess(key, false, true));
  reg.SetRootKey(root);
  return reg.OpenKey(key, false);
}

bool RegValueExists(HKEY root, const std::wstring& key, const std::wstring& valueName) {
  TVexaRegistry reg(GetRegAccess(key, false, true));
  reg.SetRootKey(root);
  return reg.OpenKey(key, false) && reg.ValueExists(valueName);
}

bool GetRegSubKeyNames(HKEY root, const std::wstring& key, std::vector<std::wstring>& list, bool readOnly) {
  TVexaRegistry reg(GetRegAccess(key, readOnly, true));
  reg.SetRootKey(root);
  if (!reg.OpenKey(key, false)) return false;
  reg.GetKeyNames(list);
  return true;
}

std::wstring ReadRegString(HKEY root, const std::wstring& key, const std::wstring& valueName, bool useView) {
  TVexaRegistry reg(GetRegAccess(key, true, useView));
  reg.SetRootKey(root);
  // OpenKeyReadOnly falls back to narrower rights when plain read is refused. Without prefix,
  // GetDataAsString gives numbers in decimal and other data as hex text.
  if (!reg.OpenKeyReadOnly(key)) return {};
  return reg.GetDataAsString(valueName, false);
}

bool DeleteRegKey(HKEY root, const std::wstring& keyPath) {
  const std::wstring path = Trim(keyPath);
  if (path.empty()) return false;
  std::wstring parent, child = path;
  const size_t cut = path.rfind(L'\\');
  // Example: "Software\Vendor\App" gives parent "Software\Vendor" and child "App". A backslash
  // before index 2 or at the end leaves parent empty and child as the whole trimmed path, so the
  // delete runs from the root, which the empty parent path opens.
  if (cut != std::wstring::npos && cut >= 2 && cut != path.size() - 1) {
    parent = path.substr(0, cut);
    child = path.substr(cut + 1);
  }
  // The rights are chosen for the whole path, since a Wow6432Node anywhere in it decides the view.
  TVexaRegistry reg(GetRegAccess(path, false, true));
  reg.SetRootKey(root);
  if (!reg.OpenKey(parent, false)) return false;
  return reg.DeleteKey(child);
}

std::wstring RootKeyToName(HKEY root) {
  if (root == HKEY_CLASSES_ROOT) return L"HKEY_CLASSES_ROOT";
  if (root == HKEY_CURRENT_USER) return L"HKEY_CURRENT_USER";
  if (root == HKEY_LOCAL_MACHINE) return L"HKEY_LOCAL_MACHINE";
  if (root == HKEY_USERS) return L"HKEY_USERS";
  if (root == HKEY_CURRENT_CONFIG) return L"HKEY_CURRENT_CONFIG";
  return {};
}

// ---- Registry editor ----

const wchar_t* const RegEditSettingsKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Regedit";

bool SplitJumpKeyPath(const std::wstring& keyPath, HKEY& root, std::wstring& rest) {
  for (const TJumpRoot& candidate : JumpRoots) {
    const size_t len = std::wcslen(candidate.Name);
    // Example: "HKEY_USERS\S-1" gives HKEY_USERS and "S-1"; "HKEY_USERS" alone, or with a trailing
    // backslash, gives an empty rest. The prefix is compared through SameText.
    if (keyPath.size() < len || !SameText(keyPath.substr(0, len), candidate.Name)) continue;
    if (keyPath.size() > len && keyPath[len] != L'\\') continue;  // HKEY_USERSX is no root
    root = candidate.Root;
    rest = keyPath.size() > len ? keyPath.substr(len + 1) : std::wstring();
    return true;
  }
  return false;
}

std::vector<TRegEditStroke> RegEditTreeStrokes(const std::wstring& keyPath) {
  std::vector<TRegEditStroke> strokes;
  // The path is prefixed with a backslash, so the first stroke after the pause is an expand.
  // Example: "A\B" gives twenty lefts, wait, right, wait, 'A', right, wait, 'B'.
  for (int i = 0; i < 20; ++i) strokes.push_back({TRegEditStroke::rsKey, VK_LEFT, 0});
  strokes.push_back({TRegEditStroke::rsWait, 0, 100});
  for (wchar_t ch : L"\\" + keyPath) {
    if (ch == L'\\') {
      strokes.push_back({TRegEditStroke::rsKey, VK_RIGHT, 0});
      strokes.push_back({TRegEditStroke::rsWait, 0, 100});
    } else {
      strokes.push_back({TRegEditStroke::rsChar, ch, 0});
    }
  }
  return strokes;
}

std::vector<TRegEditStroke> RegEditListStrokes(const std::wstring& valueName) {
  std::vector<TRegEditStroke> strokes;
  strokes.push_back({TRegEditStroke::rsWait, 0, 100});
  strokes.push_back({TRegEditStroke::rsKey, VK_HOME, 0});
  for (wchar_t ch : valueName) {
    // Only ASCII a to z are raised to capitals; "Path1" is typed as 'P','A','T','H','1' after the
    // wait and Home.
    if (ch >= L'a' && ch <= L'z') ch = static_cast<wchar_t>(ch - L'a' + L'A');
    strokes.push_back({TRegEditStroke::rsChar, ch, 0});
  }
  return strokes;
}

std::wstring RegEditLastKeyValue(const std::wstring& previous, const std::wstring& keyPath) {
  // The editor writes its tree root's (localised) name before the root key on
  // some versions and not on others: follow the form it wrote last.
  const std::wstring lower = LowerCase(previous);
  // Example: previous "Top\HKEY_LOCAL_MACHINE\Software" and key "HKEY_CURRENT_USER\X" give
  // "Top\HKEY_CURRENT_USER\X". A previous value that starts with HKEY_, is empty, or has no
  // "\HKEY_" gives the key path alone. The search runs on the LowerCase copy, and the prefix is
  // cut from the original.
  const size_t pos = lower.find(L"\\hkey_");
  if (lower.starts_with(L"hkey_") || pos == std::wstring::npos) return keyPath;
  return previous.substr(0, pos + 1) + keyPath;
}

bool WriteRegEditLastKey(const std::wstring& keyPath) {
  // A default object has full access and no view bits, so the settings key is created when
  // missing. A missing LastKey reads as empty text, which yields the plain key path.
  TVexaRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  if (!reg.OpenKey(RegEditSettingsKey, true)) return false;
  return reg.WriteString(L"LastKey", RegEditLastKeyValue(reg.ReadString(L"LastKey"), keyPath));
}

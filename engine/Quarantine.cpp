/*
 * Keeps what a fix removes so that it can be put back. Each fix run gets a folder under the store
 * root, named by its UTC start time, holding an append-only manifest of JSON lines and an items
 * folder of moved content. TQuarantineRun writes a save record before each change (moving a file
 * or folder in, deleting a key, replacing a value, removing a service) and an outcome record after
 * it, and Finish closes the run with an end record. TQuarantine reads manifests back into item
 * states, settles runs that stopped without that end, restores items and purges runs by age and
 * size. A live run holds its manifest with read-only sharing, which is how the other calls
 * recognise it.
 */
#include "engine/Quarantine.h"

#include <bcrypt.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "base/FileUtils.h"
#include "base/Handles.h"
#include "base/MemIniFile.h"
#include "base/TextUtils.h"
#include "engine/VexaRegistry.h"

using nlohmann::ordered_json;

namespace {

// A record's "stored" field is relative to its run folder, for instance "items\\7" for item 7, so
// a run folder can be read wherever the root lies.
constexpr wchar_t ManifestName[] = L"manifest.jsonl";
constexpr wchar_t ItemsFolder[] = L"items\\";
// Added to every file of a saved folder, so that none keeps its extension.
constexpr wchar_t SealSuffix[] = L".twq";
// A removed service's own registry key sits under this key; RemoveService exports it and restoring
// imports it back.
constexpr wchar_t ServicesKey[] = L"SYSTEM\\CurrentControlSet\\Services\\";

// Two calls: the first asks for the byte count, the second converts; an empty string returns at
// once without calling the API.
std::string ToUtf8(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

std::wstring FromUtf8(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// A missing or non-string field gives an empty string instead of throwing, so a damaged record
// reads as blank fields.
std::wstring Text(const ordered_json& j, const char* name) {
  const auto it = j.find(name);
  return it != j.end() && it->is_string() ? FromUtf8(it->get<std::string>()) : std::wstring();
}

// Only unsigned numbers are read; a missing, negative or non-numeric field gives 0.
uint64_t Number(const ordered_json& j, const char* name) {
  const auto it = j.find(name);
  return it != j.end() && it->is_number_unsigned() ? it->get<uint64_t>() : 0;
}

// Two lower-case digits per byte: the bytes 0x1f and 0xa0 give "1fa0".
std::string Hex(const BYTE* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string s(size * 2, '0');
  for (size_t i = 0; i < size; ++i) {
    s[2 * i] = digits[data[i] >> 4];
    s[2 * i + 1] = digits[data[i] & 15];
  }
  return s;
}

// An odd length is refused; out is sized first and filled pair by pair, each pair read as
// hexadecimal.
bool Unhex(const std::string& s, std::vector<BYTE>& out) {
  if (s.size() % 2) return false;
  out.resize(s.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned v = 0;
    if (std::sscanf(s.c_str() + 2 * i, "%2x", &v) != 1) return false;
    out[i] = static_cast<BYTE>(v);
  }
  return true;
}

// The id form "YYYYMMDD-hhmmss-mmm" sorts by time as plain text, which Runs and the age test in
// ApplyLimits rely on. The other form is the ISO-style UTC time written into records.
std::wstring UtcStamp(const SYSTEMTIME& t, bool forId) {
  wchar_t buf[40];
  if (forId)
    swprintf(buf, 40, L"%04u%02u%02u-%02u%02u%02u-%03u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
             t.wMilliseconds);
  else
    swprintf(buf, 40, L"%04u-%02u-%02uT%02u:%02u:%02uZ", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  return buf;
}

std::string NowText() {
  SYSTEMTIME t;
  GetSystemTime(&t);
  return ToUtf8(UtcStamp(t, false));
}

// A FILETIME as one count of 100-nanosecond ticks, high word above the low one; ToFileTime splits
// it back.
uint64_t ToU64(const FILETIME& f) { return (static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime; }
FILETIME ToFileTime(uint64_t v) { return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)}; }

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsFolder(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring LastErrorText() {
  // The error is read first, before any other call can replace it; an empty or missing system
  // message falls back to "error N". The buffer the system allocates is released by
  // TUniqueLocalMem.
  const DWORD error = GetLastError();
  wchar_t* text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  TUniqueLocalMem owned(text);
  std::wstring s = text ? Trim(text) : std::wstring();
  return s.empty() ? L"error " + std::to_wstring(error) : s;
}

// The attributes and times of a file or folder, as a record's fields.
bool Describe(const std::wstring& path, ordered_json& j) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  // False when the path cannot be queried, which callers take as "nothing there".
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
  j["attributes"] = data.dwFileAttributes;
  // The times are stored in the order creation, last access, last write, which ApplyDescription
  // reads back by position.
  j["times"] = {ToU64(data.ftCreationTime), ToU64(data.ftLastAccessTime), ToU64(data.ftLastWriteTime)};
  j["size"] = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

// Gives a file or folder back the times and attributes of its record.
void ApplyDescription(const std::wstring& path, const ordered_json& j) {
  const bool folder = IsFolder(path);
  const auto times = j.find("times");
  // Times are applied only from a three-element array. Folders need backup semantics to be opened
  // at all. The recorded attributes are set last, after the normal attributes used while writing
  // the times.
  if (times != j.end() && times->is_array() && times->size() == 3) {
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL | (folder ? FILE_ATTRIBUTE_DIRECTORY : 0));
    TUniqueKernelHandle h(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, folder ? FILE_FLAG_BACKUP_SEMANTICS : 0, nullptr));
    if (h) {
      const FILETIME c = ToFileTime((*times)[0].get<uint64_t>()), a = ToFileTime((*times)[1].get<uint64_t>()),
                     w = ToFileTime((*times)[2].get<uint64_t>());
      SetFileTime(h.Get(), &c, &a, &w);
    }
  }
  if (j.contains("attributes")) SetFileAttributesW(path.c_str(), static_cast<DWORD>(Number(j, "attributes")));
}

// Whether a file may be written and so deleted now. A running program or a
// loaded library can still be renamed, which a move into the store is; the
// program would go on running from there, so it counts as in use, as it does
// for a delete.
bool InUse(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // A read-only file is made writable for the test and restored afterwards, so the open fails only
  // on sharing, not on the attribute.
  const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
  if (readOnly) SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  TUniqueKernelHandle h(CreateFileW(path.c_str(), FILE_WRITE_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
  // Only a sharing violation counts; other failures such as access denied leave the decision to
  // the move that follows, which reports its own error.
  const bool inUse = !h && GetLastError() == ERROR_SHARING_VIOLATION;
  h.Close();
  if (readOnly) SetFileAttributesW(path.c_str(), attributes);
  // The error is set again after the attribute calls, so a caller's LastErrorText reports the
  // sharing violation.
  if (inUse) SetLastError(ERROR_SHARING_VIOLATION);
  return inUse;
}

// Every file and folder below root (relative paths, folders before their content).
void ListTree(const std::wstring& root, const std::wstring& rel, std::vector<std::pair<std::wstring, bool>>& out) {
  WIN32_FIND_DATAW fd;
  TUniqueFindHandle find(FindFirstFileW((root + rel + L"*").c_str(), &fd));
  if (!find) return;
  do {
    const std::wstring name = fd.cFileName;
    if (name == L"." || name == L"..") continue;
    const bool dir = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    out.emplace_back(rel + name, dir);
    // A link inside is kept as the link: what it points at is not ours to move.
    if (dir && !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) ListTree(root, rel + name + L"\\", out);
  } while (FindNextFileW(find.Get(), &fd));
}

bool DeleteTree(const std::wstring& path) {
  // A plain file has its attributes cleared so read-only does not block the delete; it counts as
  // deleted also when it was already gone.
  if (!IsFolder(path)) {
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileW(path.c_str()) || !Exists(path);
  }
  std::vector<std::pair<std::wstring, bool>> entries;
  const std::wstring root = IncludeTrailingBackslash(path);
  ListTree(root, L"", entries);
  // Backwards through the pre-order list, so files and subfolders go before the folders that hold
  // them; only the removal of the top folder decides the answer.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    const std::wstring full = root + it->first;
    SetFileAttributesW(full.c_str(), it->second ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL);
    if (it->second)
      RemoveDirectoryW(full.c_str());
    else
      DeleteFileW(full.c_str());
  }
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_DIRECTORY);
  return RemoveDirectoryW(path.c_str()) || !Exists(path);
}

// Sums file sizes below folder, recursing into every directory entry; a folder that cannot be
// listed adds 0.
uint64_t TreeSize(const std::wstring& folder) {
  uint64_t total = 0;
  WIN32_FIND_DATAW fd;
  TUniqueFindHandle find(FindFirstFileW((IncludeTrailingBackslash(folder) + L"*").c_str(), &fd));
  if (!find) return 0;
  do {
    const std::wstring name = fd.cFileName;
    if (name == L"." || name == L"..") continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      total += TreeSize(IncludeTrailingBackslash(folder) + name);
    else
      total += (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
  } while (FindNextFileW(find.Get(), &fd));
  return total;
}

// A name beside path that nothing holds: "name (2).ext", "name (3).ext" ...
std::wstring FreeNameBeside(const std::wstring& path) {
  // The dot must lie after the last backslash and path must not be a folder. "C:\\a\\b.txt" gives
  // "C:\\a\\b (2).txt", while "C:\\v1.2\\dir" gives "C:\\v1.2\\dir (2)". The count has no upper
  // bound.
  const size_t slash = path.find_last_of(L'\\');
  const size_t dot = path.find_last_of(L'.');
  const bool hasExt = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash) && !IsFolder(path);
  const std::wstring stem = hasExt ? path.substr(0, dot) : path, ext = hasExt ? path.substr(dot) : std::wstring();
  for (int n = 2;; ++n) {
    std::wstring candidate = stem + L" (" + std::to_wstring(n) + L")" + ext;
    if (!Exists(candidate)) return candidate;
  }
}

bool MakeParentFolder(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'\\');
  // A path without a backslash has no parent to make; SHCreateDirectoryExW makes every missing
  // folder of the chain.
  if (slash == std::wstring::npos) return false;
  const std::wstring parent = path.substr(0, slash);
  if (IsFolder(parent)) return true;
  const int r = SHCreateDirectoryExW(nullptr, parent.c_str(), nullptr);
  return r == ERROR_SUCCESS || r == ERROR_ALREADY_EXISTS;
}

// ---- registry content ----

std::wstring JoinKey(HKEY root, const std::wstring& key) { return RootKeyToName(root) + L"\\" + key; }

HKEY RootFromName(const std::wstring& name) {
  if (name == L"HKEY_CLASSES_ROOT") return HKEY_CLASSES_ROOT;
  if (name == L"HKEY_CURRENT_USER") return HKEY_CURRENT_USER;
  if (name == L"HKEY_LOCAL_MACHINE") return HKEY_LOCAL_MACHINE;
  if (name == L"HKEY_USERS") return HKEY_USERS;
  if (name == L"HKEY_CURRENT_CONFIG") return HKEY_CURRENT_CONFIG;
  // Any other name gives null, which restoring reports as an incomplete record and completion
  // counts as not removed.
  return nullptr;
}

// {"values":[{"name","type","data"}],"keys":[{"name",...}]} of an open key.
ordered_json ExportKey(HKEY key, REGSAM view) {
  ordered_json j;
  j["values"] = ordered_json::array();
  j["keys"] = ordered_json::array();
  DWORD values = 0, maxName = 0, maxData = 0, subKeys = 0, maxSub = 0;
  // When the key cannot be queried the result keeps its empty arrays. The buffers are sized from
  // the queried maxima with slack for the terminator.
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &values, &maxName, &maxData,
                       nullptr, nullptr) != ERROR_SUCCESS)
    return j;
  std::vector<wchar_t> name(maxName + 2);
  std::vector<BYTE> data(maxData + 2);
  for (DWORD i = 0; i < values; ++i) {
    DWORD nameLen = static_cast<DWORD>(name.size()), dataLen = static_cast<DWORD>(data.size()), type = 0;
    // A value or subkey that cannot be enumerated or opened is skipped; each subkey is exported
    // with the same view and tagged with its name.
    if (RegEnumValueW(key, i, name.data(), &nameLen, nullptr, &type, data.data(), &dataLen) != ERROR_SUCCESS) continue;
    j["values"].push_back(
        {{"name", ToUtf8(std::wstring(name.data(), nameLen))}, {"type", type}, {"data", Hex(data.data(), dataLen)}});
  }
  std::vector<wchar_t> sub(maxSub + 2);
  for (DWORD i = 0; i < subKeys; ++i) {
    DWORD subLen = static_cast<DWORD>(sub.size());
    if (RegEnumKeyExW(key, i, sub.data(), &subLen, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) continue;
    const std::wstring subName(sub.data(), subLen);
    TUniqueHKey child;
    if (RegOpenKeyExW(key, subName.c_str(), 0, KEY_READ | view, child.Put()) != ERROR_SUCCESS) continue;
    ordered_json c = ExportKey(child.Get(), view);
    c["name"] = ToUtf8(subName);
    j["keys"].push_back(std::move(c));
  }
  return j;
}

// Writes the exported content under an open key; with onlyMissing the values
// and keys that exist now are left as they are.
void ImportKey(HKEY key, const ordered_json& j, REGSAM view, bool onlyMissing) {
  // Type and data come from the record as written by ExportKey; a value whose data is missing or
  // not valid hex is skipped.
  if (j.contains("values") && j["values"].is_array())
    for (const auto& v : j["values"]) {
      const std::wstring name = Text(v, "name");
      if (onlyMissing && RegQueryValueExW(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
        continue;
      std::vector<BYTE> data;
      if (!v.contains("data") || !v["data"].is_string() || !Unhex(v["data"].get<std::string>(), data)) continue;
      RegSetValueExW(key, name.c_str(), 0, static_cast<DWORD>(Number(v, "type")), data.data(),
                     static_cast<DWORD>(data.size()));
    }
  if (j.contains("keys") && j["keys"].is_array())
    for (const auto& k : j["keys"]) {
      TUniqueHKey child;
      DWORD disposition = 0;
      if (RegCreateKeyExW(key, Text(k, "name").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, child.Put(),
                          &disposition) != ERROR_SUCCESS)
        continue;
      // Only missing content is added inside a subkey that already existed; a subkey created here
      // is new, so all of its content is written.
      ImportKey(child.Get(), k, view, onlyMissing && disposition == REG_OPENED_EXISTING_KEY);
    }
}

bool DeleteKeyTree(HKEY root, const std::wstring& key, REGSAM view) {
  // RegDeleteTreeW removes a named child of an open key, so the path is split into parent and last
  // name; a key without a backslash has the root itself as parent.
  const size_t cut = key.rfind(L'\\');
  const std::wstring parent = cut == std::wstring::npos ? std::wstring() : key.substr(0, cut);
  const std::wstring child = cut == std::wstring::npos ? key : key.substr(cut + 1);
  TUniqueHKey parentKey;
  if (RegOpenKeyExW(root, parent.c_str(), 0, KEY_ALL_ACCESS | view, parentKey.Put()) != ERROR_SUCCESS) return false;
  RegDeleteTreeW(parentKey.Get(), child.c_str());
  TUniqueHKey probe;
  // Success is judged by whether the child can still be opened, not by the delete's own answer.
  return RegOpenKeyExW(parentKey.Get(), child.c_str(), 0, KEY_READ | view, probe.Put()) != ERROR_SUCCESS;
}

bool KeyPresent(HKEY root, const std::wstring& key, REGSAM view) {
  TUniqueHKey probe;
  return RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | view, probe.Put()) == ERROR_SUCCESS;
}

// The value's type and bytes; false when it is not there.
bool ReadValue(HKEY root, const std::wstring& key, const std::wstring& value, REGSAM view, DWORD& type,
               std::vector<BYTE>& data) {
  TUniqueHKey k;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | view, k.Put()) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  if (RegQueryValueExW(k.Get(), value.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  data.resize(size);
  return RegQueryValueExW(k.Get(), value.c_str(), nullptr, &type, data.data(), &size) == ERROR_SUCCESS;
}

bool WriteValue(HKEY root, const std::wstring& key, const std::wstring& value, REGSAM view, DWORD type,
                const std::vector<BYTE>& data) {
  TUniqueHKey k;
  if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, k.Put(), nullptr) !=
      ERROR_SUCCESS)
    return false;
  return RegSetValueExW(k.Get(), value.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

std::vector<BYTE> TextBytes(const std::wstring& text) {
  // UTF-16 text with its terminating null, as REG_SZ data is stored: "ab" gives 6 bytes. Comparing
  // a value with these bytes tells whether it still holds the text written by the fix.
  const auto* p = reinterpret_cast<const BYTE*>(text.c_str());
  return std::vector<BYTE>(p, p + (text.size() + 1) * sizeof(wchar_t));
}

// ---- services ----

bool ServicePresent(const std::wstring& name) {
  // A service counts as present when it can be opened for a status query; failing to reach the
  // service manager counts as absent.
  TUniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return false;
  TUniqueServiceHandle service(OpenServiceW(manager.Get(), name.c_str(), SERVICE_QUERY_STATUS));
  return service.IsValid();
}

std::wstring MultiSz(const wchar_t* p) {
  std::wstring s;
  if (!p) return s;
  // Copies each null-ended string with its null, stopping at the empty string: "a\0b\0\0" becomes
  // "a\0b\0". CreateServiceFrom appends the final null again.
  while (*p) {
    const size_t n = wcslen(p);
    s.append(p, n + 1);
    p += n + 1;
  }
  return s;
}

bool ReadServiceConfig(const std::wstring& name, ordered_json& j) {
  TUniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return false;
  TUniqueServiceHandle service(OpenServiceW(manager.Get(), name.c_str(), SERVICE_QUERY_CONFIG));
  if (!service) return false;
  DWORD needed = 0;
  // The first call only reports the size needed; the description is optional and is left out when
  // it cannot be read.
  QueryServiceConfigW(service.Get(), nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed + 16);
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
  if (!QueryServiceConfigW(service.Get(), config, static_cast<DWORD>(buffer.size()), &needed)) return false;
  auto text = [](const wchar_t* p) { return ToUtf8(p ? p : L""); };
  j["display"] = text(config->lpDisplayName);
  j["type"] = config->dwServiceType;
  j["start"] = config->dwStartType;
  j["errorControl"] = config->dwErrorControl;
  j["image"] = text(config->lpBinaryPathName);
  j["group"] = text(config->lpLoadOrderGroup);
  j["account"] = text(config->lpServiceStartName);
  j["dependencies"] = ToUtf8(MultiSz(config->lpDependencies));
  needed = 0;
  QueryServiceConfig2W(service.Get(), SERVICE_CONFIG_DESCRIPTION, nullptr, 0, &needed);
  std::vector<BYTE> desc(needed + 16);
  if (QueryServiceConfig2W(service.Get(), SERVICE_CONFIG_DESCRIPTION, desc.data(), static_cast<DWORD>(desc.size()),
                           &needed))
    j["description"] = text(reinterpret_cast<SERVICE_DESCRIPTIONW*>(desc.data())->lpDescription);
  return true;
}

bool CreateServiceFrom(const std::wstring& name, const ordered_json& j, std::wstring& error) {
  TUniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
  if (!manager) {
    error = LastErrorText();
    return false;
  }
  // Missing fields become empty text or 0. An empty group or account is passed as null so the
  // system defaults apply, and the dependencies get back the second null ending their list.
  const std::wstring display = Text(j, "display"), image = Text(j, "image"), group = Text(j, "group"),
                     account = Text(j, "account");
  std::wstring deps = Text(j, "dependencies");
  deps.push_back(L'\0');
  // Created stopped: what it runs is for the user to start again.
  TUniqueServiceHandle service(CreateServiceW(
      manager.Get(), name.c_str(), display.c_str(), SERVICE_ALL_ACCESS, static_cast<DWORD>(Number(j, "type")),
      static_cast<DWORD>(Number(j, "start")), static_cast<DWORD>(Number(j, "errorControl")), image.c_str(),
      group.empty() ? nullptr : group.c_str(), nullptr, deps.c_str(), account.empty() ? nullptr : account.c_str(),
      nullptr));
  if (!service) {
    error = LastErrorText();
    return false;
  }
  std::wstring description = Text(j, "description");
  // A description is set only when the record holds one, so a service without a description stays
  // without one.
  if (j.contains("description")) {
    SERVICE_DESCRIPTIONW d{description.data()};
    ChangeServiceConfig2W(service.Get(), SERVICE_CONFIG_DESCRIPTION, &d);
  }
  return true;
}

// ---- manifest reading ----

struct TRunRecords {
  TQuarantineRunInfo Info;
  // The parsed save records by item id, kept whole for what the display fields do not carry:
  // "stored", "entries", "content" and the registry details.
  std::map<int32_t, ordered_json> Saves;  // the save record of each item
};

TQuarantineKind KindFromName(const std::string& s, bool& ok) {
  ok = true;
  if (s == "file") return TQuarantineKind::qkFile;
  if (s == "folder") return TQuarantineKind::qkFolder;
  if (s == "key") return TQuarantineKind::qkRegKey;
  if (s == "value") return TQuarantineKind::qkRegValue;
  if (s == "service") return TQuarantineKind::qkService;
  // An unknown kind reports failure and falls back to qkFile; ReadRunRecords then marks the item
  // damaged.
  ok = false;
  return TQuarantineKind::qkFile;
}

bool ReadRunRecords(const std::wstring& folder, TRunRecords& run) {
  std::string bytes;
  {
    TUniqueKernelHandle f(CreateFileW((folder + ManifestName).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      0, nullptr));
    if (!f) {
      run.Info.Damage.push_back(L"the manifest cannot be opened: " + LastErrorText());
      return false;
    }
    LARGE_INTEGER size{};
    GetFileSizeEx(f.Get(), &size);
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    if (!bytes.empty() && (!ReadFile(f.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                           read != bytes.size())) {
      run.Info.Damage.push_back(L"the manifest cannot be read: " + LastErrorText());
      return false;
    }
  }
  // Damage collects what cannot be trusted; the answer is false only when the manifest cannot be
  // opened or read at all.
  std::map<int32_t, size_t> index;  // item id -> position in Items
  size_t start = 0;
  int lineNo = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    const bool torn = end == std::string::npos;  // the last append was cut short: it never happened
    if (torn) end = bytes.size();
    const std::string line = bytes.substr(start, end - start);
    start = end + 1;
    ++lineNo;
    // Empty lines are skipped; a line that is not a JSON object is listed as damage and reading
    // goes on.
    if (line.empty() || torn) continue;
    const ordered_json j = ordered_json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
      run.Info.Damage.push_back(L"line " + std::to_wstring(lineNo) + L" of the manifest cannot be read");
      continue;
    }
    if (j.contains("run")) {
      run.Info.Started = Text(j, "started");
    } else if (j.contains("end") || j.contains("completed")) {
      run.Info.Finished = true;
    } else if (j.contains("save") && j["save"].is_number_integer()) {
      TQuarantineItem item;
      item.Id = j["save"].get<int32_t>();
      bool kindOk = false;
      item.Kind = KindFromName(j.value("kind", std::string()), kindOk);
      item.Category = Text(j, "category");
      item.Rule = Text(j, "rule");
      item.Path = Text(j, "path");
      item.Time = Text(j, "time");
      item.Size = Number(j, "size");
      item.Sha256 = Text(j, "sha256");
      // A save without a known kind or a path, or with an id seen before, is kept but marked
      // damaged, so it is shown and never restored.
      if (!kindOk || item.Path.empty() || index.count(item.Id)) {
        item.State = TQuarantineState::qsDamaged;
        item.Note = L"its record in the manifest is incomplete";
      }
      index[item.Id] = run.Info.Items.size();
      run.Info.Items.push_back(std::move(item));
      run.Saves[run.Info.Items.back().Id] = j;
    } else {
      static const std::pair<const char*, TQuarantineState> outcomes[] = {
          {"removed", TQuarantineState::qsRemoved}, {"kept", TQuarantineState::qsKept},
          {"restored", TQuarantineState::qsRestored}};
      bool known = false;
      for (const auto& [name, state] : outcomes) {
        // Outcome lines take effect in file order, so a later "restored" overrides an earlier
        // "removed"; an item that is already damaged keeps its damage.
        if (!j.contains(name) || !j[name].is_number_integer()) continue;
        known = true;
        const auto it = index.find(j[name].get<int32_t>());
        if (it == index.end()) {
          run.Info.Damage.push_back(L"line " + std::to_wstring(lineNo) + L" names an item the manifest does not hold");
          break;
        }
        TQuarantineItem& item = run.Info.Items[it->second];
        if (item.State == TQuarantineState::qsDamaged) break;
        item.State = state;
        item.Note = Text(j, "note");
        if (state == TQuarantineState::qsRestored) item.RestoredTo = Text(j, "to");
      }
      // A line with none of the known keys is listed as damage rather than ignored.
      if (!known) run.Info.Damage.push_back(L"line " + std::to_wstring(lineNo) + L" of the manifest is unknown");
    }
  }
  // Content without a record (a power loss took the record of its move).
  std::vector<std::wstring> referenced;
  for (const auto& [id, save] : run.Saves) referenced.push_back(LowerCase(Text(save, "stored")));
  WIN32_FIND_DATAW fd;
  TUniqueFindHandle find(FindFirstFileW((folder + ItemsFolder + L"*").c_str(), &fd));
  if (find) do {
      const std::wstring name = fd.cFileName;
      if (name == L"." || name == L"..") continue;
      // Matched case-insensitively against the "stored" field of every save record, which holds
      // the same items-relative form.
      if (std::find(referenced.begin(), referenced.end(), LowerCase(ItemsFolder + name)) == referenced.end())
        run.Info.Damage.push_back(L"saved content without a record: " + folder + ItemsFolder + name);
    } while (FindNextFileW(find.Get(), &fd));
  // Content that should be here and is not.
  for (auto& item : run.Info.Items) {
    // Only removed files and folders should have content in the store; keys, values and services
    // keep theirs inside the record.
    if (item.State != TQuarantineState::qsRemoved) continue;
    if (item.Kind != TQuarantineKind::qkFile && item.Kind != TQuarantineKind::qkFolder) continue;
    const std::wstring stored = Text(run.Saves[item.Id], "stored");
    // A move scheduled for the restart has not taken place while its content is absent and the
    // original is still in place, so the item reads as kept rather than damaged.
    if (run.Saves[item.Id].value("atRestart", false) && !Exists(folder + stored) && Exists(item.Path)) {
      item.State = TQuarantineState::qsKept;
      item.Note = L"moved here when Windows restarts";
      continue;
    }
    if (stored.empty() || !Exists(folder + stored)) {
      item.State = TQuarantineState::qsDamaged;
      item.Note = L"its saved content is missing";
    }
  }
  return true;
}

}  // namespace

// The SHA-256 of a file as 64 lower-case hex characters, read in 64 KiB blocks. It is empty when
// the file cannot be opened, as when it is held without sharing, or when a read fails, so callers
// compare it only when both sides have one.
std::wstring FileSha256(const std::wstring& path) {
  TUniqueKernelHandle f(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!f) return {};
  BCRYPT_ALG_HANDLE alg = nullptr;
  if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) return {};
  BCRYPT_HASH_HANDLE hash = nullptr;
  std::wstring result;
  if (BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0) == 0) {
    std::vector<BYTE> buffer(1 << 16);
    DWORD read = 0;
    bool ok = true;
    while ((ok = ReadFile(f.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr) != FALSE) &&
           read > 0)
      BCryptHashData(hash, buffer.data(), read, 0);
    BYTE digest[32];
    if (ok && BCryptFinishHash(hash, digest, sizeof digest, 0) == 0) result = FromUtf8(Hex(digest, sizeof digest));
    BCryptDestroyHash(hash);
  }
  BCryptCloseAlgorithmProvider(alg, 0);
  return result;
}

// ---- TQuarantineRun ----

TQuarantineRun::TQuarantineRun(std::wstring id, std::wstring folder) : FId(std::move(id)), FFolder(std::move(folder)) {}

TQuarantineRun::~TQuarantineRun() {
  // Closing writes no end record; a run whose Finish was never called reads as unfinished, and
  // CompleteUnfinished settles it later.
  if (FManifest != INVALID_HANDLE_VALUE) CloseHandle(FManifest);
}

bool TQuarantineRun::Open() {
  // Both creations fail on an existing name, so Open only ever starts a new run in a folder
  // BeginRun has just made.
  if (!CreateDirectoryW((FFolder + ItemsFolder).c_str(), nullptr)) return false;
  // Others may read it; nobody else writes while this run lives, which is how
  // a later start tells a run going on from one that was killed.
  FManifest = CreateFileW((FFolder + ManifestName).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  if (FManifest == INVALID_HANDLE_VALUE) return false;
  // The run line is flushed at once, so even a run killed right away leaves a readable manifest.
  return Append(ordered_json{{"run", ToUtf8(FId)}, {"started", NowText()}}.dump(), true);
}

bool TQuarantineRun::Append(const std::string& line, bool flush) {
  // Line and newline go out in one write, so a cut-short append leaves at most one torn last line,
  // which ReadRunRecords skips; a flushed write resets the count of unflushed records.
  const std::string text = line + "\n";
  DWORD written = 0;
  if (!WriteFile(FManifest, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written != text.size())
    return false;
  if (!flush) return true;
  FUnflushed = 0;
  return FlushFileBuffers(FManifest) != FALSE;
}

void TQuarantineRun::SetContext(const std::wstring& category, const std::wstring& rule) {
  // Category and rule go into the head of every following save record until changed.
  FCategory = category;
  FRule = rule;
}

std::string TQuarantineRun::ItemHead(int32_t id, const char* kind, const std::wstring& path) {
  ordered_json j{{"save", id}, {"kind", kind},           {"category", ToUtf8(FCategory)},
                 {"rule", ToUtf8(FRule)}, {"path", ToUtf8(path)}, {"time", NowText()}};
  // The replace handler turns text that is not valid UTF-8 into replacement characters instead of
  // throwing.
  return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

void TQuarantineRun::Outcome(int32_t id, bool removed, const std::wstring& note) {
  // The outcome line carries the item id under "removed" or "kept", with a note only when one is
  // given.
  ordered_json j{{removed ? "removed" : "kept", id}};
  if (!note.empty()) j["note"] = ToUtf8(note);
  // Not flushed: a lost outcome is found again from what is in place.
  Append(j.dump(-1, ' ', false, ordered_json::error_handler_t::replace), false);
  Step(removed ? "removed" : "kept");
}

namespace {
// A save record is the head with more fields: parse the head back and add them.
std::string WithFields(const std::string& head, const ordered_json& more) {
  // Fields of more overwrite head fields of the same name; the head is trusted to parse, as
  // ItemHead has just produced it.
  ordered_json j = ordered_json::parse(head);
  for (auto it = more.begin(); it != more.end(); ++it) j[it.key()] = it.value();
  return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}
}  // namespace

bool TQuarantineRun::RemoveFile(const std::wstring& path, const std::function<bool()>& beforeRetry) {
  ordered_json more;
  // A folder, or a path that cannot be described, gets no record, and the answer is whether
  // nothing is there, so a file already gone counts as removed.
  if (!Describe(path, more) || IsFolder(path)) return !Exists(path);
  const int32_t id = NewId();
  const std::wstring stored = ItemsFolder + std::to_wstring(id);
  more["stored"] = ToUtf8(stored);
  more["sha256"] = ToUtf8(FileSha256(path));
  // The move is the save and the removal in one step, written through by the
  // system: the file is in its place or in the store, whenever power fails.
  // Its record is flushed with the next few, so a power loss can cost the
  // record of the last moves, never the files; a later read lists such
  // content without a record as damage.
  if (!Append(WithFields(ItemHead(id, "file", path), more), ++FUnflushed >= FlushEvery)) return false;
  Step("saved");
  const std::wstring target = FFolder + stored;
  auto move = [&] {
    return !InUse(path) && MoveFileExW(path.c_str(), target.c_str(), MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH);
  };
  // beforeRetry gets one chance after a failed move and the move is tried again only when it
  // answers true. With copying allowed, a move to another drive is a copy followed by a delete.
  bool moved = move();
  if (!moved && beforeRetry && beforeRetry()) moved = move();
  Step("gone");
  // The error is read before DeleteFileW can change it, so the kept note names why the move
  // failed.
  if (!moved) {
    const std::wstring error = LastErrorText();
    DeleteFileW(target.c_str());  // a copy to another drive that could not remove the original
    Outcome(id, false, error);
    return false;
  }
  Outcome(id, true);
  return true;
}

bool TQuarantineRun::RemoveFileAtRestart(const std::wstring& path) {
  ordered_json more;
  if (!Describe(path, more) || IsFolder(path)) return !Exists(path);
  const int32_t id = NewId();
  const std::wstring stored = ItemsFolder + std::to_wstring(id);
  more["stored"] = ToUtf8(stored);
  more["sha256"] = ToUtf8(FileSha256(path));  // empty when it is held without sharing
  more["atRestart"] = true;
  // Flushed at once: the move happens only at the next start of Windows, long after this process
  // may have ended.
  if (!Append(WithFields(ItemHead(id, "file", path), more), true)) return false;
  Step("saved");
  // Not deleted at the restart but moved into the store then, so it is kept
  // even when it cannot be read now.
  const std::wstring target = FFolder + stored;
  const bool scheduled = MoveFileExW(path.c_str(), target.c_str(), MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
  Step("gone");
  // Recorded as removed with a note; until the restart the file still sits in its place, which
  // ReadRunRecords reports as kept.
  Outcome(id, scheduled, scheduled ? L"moved here when Windows restarts" : LastErrorText());
  return scheduled;
}

bool TQuarantineRun::RemoveFolder(const std::wstring& path) {
  const std::wstring folder = IncludeTrailingBackslash(path);
  ordered_json more;
  if (!IsFolder(path) || !Describe(path, more)) return !Exists(path);
  std::vector<std::pair<std::wstring, bool>> entries;
  ListTree(folder, L"", entries);
  ordered_json list = ordered_json::array();
  uint64_t total = 0;
  // Every entry is described and each file hashed before anything moves; "size" is then set to the
  // sum of the file sizes, replacing the folder's own size.
  for (const auto& [rel, dir] : entries) {
    ordered_json e{{"rel", ToUtf8(rel)}, {"dir", dir}};
    Describe(folder + rel, e);
    if (!dir) {
      e["sha256"] = ToUtf8(FileSha256(folder + rel));
      total += Number(e, "size");
    }
    list.push_back(std::move(e));
  }
  const int32_t id = NewId();
  const std::wstring stored = ItemsFolder + std::to_wstring(id);
  more["stored"] = ToUtf8(stored);
  more["size"] = total;
  more["entries"] = std::move(list);
  if (!Append(WithFields(ItemHead(id, "folder", path), more), true)) return false;
  Step("saved");
  const std::wstring target = FFolder + stored;
  // A folder is moved whole or not at all: a file in use inside keeps it in
  // its place (Windows refuses such a move itself; Wine would allow it).
  const bool busy = std::any_of(entries.begin(), entries.end(),
                                [&](const auto& e) { return !e.second && InUse(folder + e.first); });
  // The move is a rename without copying, so a folder on another drive than the store is not moved
  // and is reported as kept.
  const bool moved = !busy && MoveFileExW(WithoutTrailingBackslash(path).c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
  Step("gone");
  if (!moved) {
    Outcome(id, false, LastErrorText());
    return false;
  }
  SealFolder(target, entries);  // before the outcome: a later start seals what a killed run left open
  Outcome(id, true);
  return true;
}

void TQuarantineRun::SealFolder(const std::wstring& stored, const std::vector<std::pair<std::wstring, bool>>& entries) {
  // Each recorded file gets the suffix appended; folders keep their names, so every relative path
  // stays valid. Static so that CompleteUnfinished can seal a folder left open by a killed run,
  // and files already sealed or missing are passed by.
  const std::wstring root = IncludeTrailingBackslash(stored);
  for (const auto& [rel, dir] : entries) {
    if (dir) continue;
    const std::wstring from = root + rel;
    if (Exists(from)) MoveFileExW(from.c_str(), (from + SealSuffix).c_str(), 0);
  }
}

bool TQuarantineRun::RemoveRegKey(HKEY root, const std::wstring& key, REGSAM view) {
  TUniqueHKey k;
  // A key that cannot be opened counts as removed and gets no record.
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | view, k.Put()) != ERROR_SUCCESS) return true;
  ordered_json more{{"root", ToUtf8(RootKeyToName(root))}, {"key", ToUtf8(key)}, {"view", view}};
  more["content"] = ExportKey(k.Get(), view);
  // The key is closed before the delete so that this process holds no handle to it.
  k.Close();
  const int32_t id = NewId();
  if (!Append(WithFields(ItemHead(id, "key", JoinKey(root, key)), more), true)) return false;
  Step("saved");
  const bool removed = DeleteKeyTree(root, key, view);
  Step("gone");
  Outcome(id, removed, removed ? std::wstring() : L"the key cannot be deleted");
  return removed;
}

bool TQuarantineRun::ReplaceRegValue(HKEY root, const std::wstring& key, const std::wstring& value, REGSAM view,
                                     const std::wstring& newText) {
  DWORD type = 0;
  std::vector<BYTE> data;
  // A missing value is recorded with existed false and empty data, so restoring deletes the value
  // instead of writing one back.
  const bool existed = ReadValue(root, key, value, view, type, data);
  ordered_json more{{"root", ToUtf8(RootKeyToName(root))}, {"key", ToUtf8(key)},   {"value", ToUtf8(value)},
                    {"view", view},                          {"existed", existed}, {"type", type},
                    {"data", Hex(data.data(), data.size())}, {"newText", ToUtf8(newText)}};
  const int32_t id = NewId();
  // The path shown is the key path, two backslashes and the value name.
  if (!Append(WithFields(ItemHead(id, "value", JoinKey(root, key) + L"\\\\" + value), more), true)) return false;
  Step("saved");
  // The new text is always written as REG_SZ, whatever type the old value had.
  const bool written = WriteValue(root, key, value, view, REG_SZ, TextBytes(newText));
  Step("gone");
  Outcome(id, written, written ? std::wstring() : L"the value cannot be written");
  return written;
}

bool TQuarantineRun::RemoveService(const std::wstring& name, const std::function<bool()>& remove) {
  ordered_json config;
  // Only the configuration's presence decides whether a record is made; the removal itself is left
  // to the callback.
  if (!ReadServiceConfig(name, config)) return remove();  // not there (or not readable): nothing to keep
  // The service key is always read and restored through the 64-bit view.
  ordered_json more{{"service", config}, {"view", KEY_WOW64_64KEY}};
  TUniqueHKey k;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (ServicesKey + name).c_str(), 0, KEY_READ | KEY_WOW64_64KEY, k.Put()) ==
      ERROR_SUCCESS)
    more["content"] = ExportKey(k.Get(), KEY_WOW64_64KEY);
  const int32_t id = NewId();
  if (!Append(WithFields(ItemHead(id, "service", name), more), true)) return false;
  Step("saved");
  const bool removed = remove();
  Step("gone");
  // The outcome depends on whether the service is still present afterwards, not on the callback's
  // answer; the call succeeds only when both agree.
  const bool gone = !ServicePresent(name);
  Outcome(id, gone, gone ? std::wstring() : L"the service cannot be deleted");
  return removed && gone;
}

void TQuarantineRun::Finish() {
  // Runs at most once and not at all for a run whose manifest was never opened; the end line is
  // flushed and carries the count of items.
  if (FFinished || FManifest == INVALID_HANDLE_VALUE) return;
  FFinished = true;
  Append(ordered_json{{"end", NowText()}, {"items", ItemCount()}}.dump(), true);
}

// ---- TQuarantine ----

TQuarantine::TQuarantine(std::wstring root) : FRoot(IncludeTrailingBackslash(root)) {}

std::wstring TQuarantine::DefaultRoot() {
  wchar_t buf[MAX_PATH] = {};
  // Empty when the shell cannot give the shared application data folder; the store lies in a fixed
  // subfolder of it.
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buf))) return {};
  return IncludeTrailingBackslash(buf) + L"Tidewell\\Quarantine\\";
}

bool TQuarantine::Holds(const std::wstring& path) const {
  // Both sides end in a backslash and are compared case-insensitively: with root "C:\\Q\\",
  // "C:\\Q" is held but "C:\\QX\\f" is not. An empty root holds nothing.
  const std::wstring p = LowerCase(IncludeTrailingBackslash(path));
  const std::wstring r = LowerCase(FRoot);
  return !r.empty() && p.compare(0, r.size(), r) == 0;
}

std::unique_ptr<TQuarantineRun> TQuarantine::BeginRun() {
  if (SHCreateDirectoryExW(nullptr, FRoot.c_str(), nullptr) != ERROR_SUCCESS && !IsFolder(FRoot)) return nullptr;
  SYSTEMTIME now;
  GetSystemTime(&now);
  const std::wstring base = UtcStamp(now, true);
  // Runs begun within the same millisecond get "-2", "-3" and so on, up to 999; any other error
  // creating the folder ends the attempt.
  for (int n = 1; n < 1000; ++n) {
    const std::wstring id = n == 1 ? base : base + L"-" + std::to_wstring(n);
    const std::wstring folder = FRoot + id + L"\\";
    if (!CreateDirectoryW(folder.c_str(), nullptr)) {
      if (GetLastError() == ERROR_ALREADY_EXISTS) continue;
      return nullptr;
    }
    std::unique_ptr<TQuarantineRun> run(new TQuarantineRun(id, folder));
    if (run->Open()) return run;
    // The run is released first, closing its manifest, so that the half-made folder can be
    // deleted.
    run.reset();
    DeleteTree(folder);
    return nullptr;
  }
  return nullptr;
}

bool TQuarantine::ReadRun(const std::wstring& id, TQuarantineRunInfo& run) const {
  // The id must be a plain folder name, so nothing outside the root is read.
  if (id.empty() || id.find_first_of(L"\\/:*?\"<>|") != std::wstring::npos || id == L"." || id == L"..") return false;
  const std::wstring folder = FRoot + id + L"\\";
  if (!IsFolder(folder)) return false;
  TRunRecords records;
  records.Info.Id = id;
  records.Info.Folder = folder;
  // Read even when the manifest cannot be read: its Damage then says why, and the run is still
  // listed.
  ReadRunRecords(folder, records);
  records.Info.Size = TreeSize(folder);
  run = std::move(records.Info);
  return true;
}

std::vector<TQuarantineRunInfo> TQuarantine::Runs() const {
  std::vector<std::wstring> ids;
  WIN32_FIND_DATAW fd;
  TUniqueFindHandle find(FindFirstFileW((FRoot + L"*").c_str(), &fd));
  if (find) do {
      const std::wstring name = fd.cFileName;
      // Only folders count; stray files in the root are not runs.
      if (name != L"." && name != L".." && (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ids.push_back(name);
    } while (FindNextFileW(find.Get(), &fd));
  std::sort(ids.begin(), ids.end());  // the names begin with the time: oldest first
  std::vector<TQuarantineRunInfo> runs;
  for (const auto& id : ids) {
    TQuarantineRunInfo run;
    if (ReadRun(id, run)) runs.push_back(std::move(run));
  }
  return runs;
}

int32_t TQuarantine::CompleteUnfinished() {
  int32_t completed = 0;
  for (const TQuarantineRunInfo& info : Runs()) {
    if (info.Finished) continue;
    // A run going on holds its manifest against writers.
    TUniqueKernelHandle manifest(CreateFileW((info.Folder + ManifestName).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ,
                                             nullptr, OPEN_EXISTING, 0, nullptr));
    if (!manifest) continue;
    TRunRecords records;
    ReadRunRecords(info.Folder, records);
    std::string text;
    for (const TQuarantineItem& item : records.Info.Items) {
      // Only items with no outcome line are settled; whether each change took place is judged from
      // what is in place now.
      if (item.State != TQuarantineState::qsSaved) continue;
      const ordered_json& save = records.Saves[item.Id];
      const std::wstring stored = info.Folder + Text(save, "stored");
      const REGSAM view = static_cast<REGSAM>(Number(save, "view"));
      const HKEY root = RootFromName(Text(save, "root"));
      bool removed = false;
      switch (item.Kind) {
        case TQuarantineKind::qkFile:
          // A file counts as removed when its content is in the store and its place is empty.
          removed = Exists(stored) && !Exists(item.Path);
          if (!removed && Exists(stored)) DeleteFileW(stored.c_str());  // a copy to another drive cut short
          break;
        case TQuarantineKind::qkFolder:
          // A folder that reached the store is sealed again, since a killed run may have stopped
          // in the middle of sealing.
          removed = IsFolder(stored) && !Exists(item.Path);
          if (removed) {
            std::vector<std::pair<std::wstring, bool>> entries;
            for (const auto& e : save.value("entries", ordered_json::array()))
              entries.emplace_back(Text(e, "rel"), e.value("dir", false));
            TQuarantineRun::SealFolder(stored, entries);
          }
          break;
        case TQuarantineKind::qkRegKey:
          removed = root && !KeyPresent(root, Text(save, "key"), view);
          break;
        case TQuarantineKind::qkRegValue: {
          DWORD type = 0;
          std::vector<BYTE> data;
          // A value counts as replaced only when it holds exactly the text the fix wrote.
          removed = root && ReadValue(root, Text(save, "key"), Text(save, "value"), view, type, data) &&
                    data == TextBytes(Text(save, "newText"));
          break;
        }
        case TQuarantineKind::qkService:
          removed = !ServicePresent(item.Path);
          break;
      }
      ordered_json j{{removed ? "removed" : "kept", item.Id}};
      if (!removed) j["note"] = "the fix ended before this item was removed";
      text += j.dump() + "\n";
    }
    // All settled lines and the completed line go out in one write and are flushed; a run counts
    // as completed only when both succeed.
    text += ordered_json{{"completed", NowText()}}.dump() + "\n";
    DWORD written = 0;
    if (WriteFile(manifest.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
        FlushFileBuffers(manifest.Get()))
      ++completed;
  }
  return completed;
}

namespace {

TRestoreResult RestoreItem(const std::wstring& runFolder, const TQuarantineItem& item, const ordered_json& save) {
  TRestoreResult r;
  r.Id = item.Id;
  r.Path = item.Path;
  auto fail = [&](const std::wstring& note, TRestoreResult::TOutcome outcome = TRestoreResult::roFailed) {
    r.Outcome = outcome;
    r.Note = note;
    return r;
  };
  // Only removed items are put back; others report why not, and a restored one reports where it
  // went.
  switch (item.State) {
    case TQuarantineState::qsRestored:
      r.Path = item.RestoredTo.empty() ? item.Path : item.RestoredTo;
      return fail(L"already restored", TRestoreResult::roAlreadyRestored);
    case TQuarantineState::qsKept:
    case TQuarantineState::qsSaved:
      return fail(L"it was never removed", TRestoreResult::roNotRemoved);
    case TQuarantineState::qsDamaged:
      return fail(item.Note);
    case TQuarantineState::qsRemoved:
      break;
  }
  const std::wstring stored = runFolder + Text(save, "stored");
  const REGSAM view = static_cast<REGSAM>(Number(save, "view"));
  const HKEY root = RootFromName(Text(save, "root"));
  r.Outcome = TRestoreResult::roRestored;
  switch (item.Kind) {
    case TQuarantineKind::qkFile: {
      // A stored hash, when there is one, must match the content before anything moves.
      if (!item.Sha256.empty() && FileSha256(stored) != item.Sha256) return fail(L"its saved content is damaged");
      if (Exists(item.Path)) {
        r.Path = FreeNameBeside(item.Path);
        r.Outcome = TRestoreResult::roRestoredBeside;
        r.Note = L"the place is taken; restored beside it";
      }
      // Copying is allowed, so the store may lie on another drive than the file's place.
      if (!MakeParentFolder(r.Path) ||
          !MoveFileExW(stored.c_str(), r.Path.c_str(), MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH))
        return fail(LastErrorText());
      ApplyDescription(r.Path, save);
      return r;
    }
    case TQuarantineKind::qkFolder: {
      const auto entries = save.value("entries", ordered_json::array());
      const std::wstring from = IncludeTrailingBackslash(stored);
      // Files are given back their names before the move, so the folder arrives as it was
      // recorded.
      for (const auto& e : entries) {  // the names back, also of a folder sealed only in part
        if (e.value("dir", false)) continue;
        const std::wstring file = from + Text(e, "rel");
        if (!Exists(file) && Exists(file + SealSuffix)) MoveFileExW((file + SealSuffix).c_str(), file.c_str(), 0);
      }
      std::wstring target = WithoutTrailingBackslash(item.Path);
      if (Exists(target)) {
        target = FreeNameBeside(target);
        r.Outcome = TRestoreResult::roRestoredBeside;
        r.Note = L"the place is taken; restored beside it";
      }
      r.Path = target;
      if (!MakeParentFolder(target) || !MoveFileExW(stored.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
        return fail(LastErrorText());
      const std::wstring to = IncludeTrailingBackslash(target);
      // Descriptions go from the last entry to the first, so each folder gets its times after its
      // content; the folder itself comes last.
      for (auto it = entries.rbegin(); it != entries.rend(); ++it) ApplyDescription(to + Text(*it, "rel"), *it);
      ApplyDescription(target, save);
      return r;
    }
    case TQuarantineKind::qkRegKey: {
      if (!root || !save.contains("content")) return fail(L"its record in the manifest is incomplete");
      TUniqueHKey k;
      DWORD disposition = 0;
      if (RegCreateKeyExW(root, Text(save, "key").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, k.Put(),
                          &disposition) != ERROR_SUCCESS)
        return fail(LastErrorText());
      const bool existing = disposition == REG_OPENED_EXISTING_KEY;
      // A key that exists again only gets what it lacks, so nothing written since is overwritten.
      ImportKey(k.Get(), save["content"], view, existing);
      if (existing) r.Note = L"the key exists again; only what it lacked was added";
      return r;
    }
    case TQuarantineKind::qkRegValue: {
      if (!root) return fail(L"its record in the manifest is incomplete");
      const std::wstring key = Text(save, "key"), value = Text(save, "value");
      DWORD type = 0;
      std::vector<BYTE> now;
      const bool present = ReadValue(root, key, value, view, type, now);
      // A value present with other data than the fix wrote is left alone; a value missing
      // altogether is written back.
      if (present && now != TextBytes(Text(save, "newText")))
        return fail(L"the value was changed since; it is left as it is", TRestoreResult::roFailed);
      if (!save.value("existed", false)) {
        TUniqueHKey k;
        if (RegOpenKeyExW(root, key.c_str(), 0, KEY_SET_VALUE | view, k.Put()) == ERROR_SUCCESS)
          RegDeleteValueW(k.Get(), value.c_str());
        return r;
      }
      std::vector<BYTE> data;
      Unhex(save.value("data", std::string()), data);
      if (!WriteValue(root, key, value, view, static_cast<DWORD>(Number(save, "type")), data))
        return fail(LastErrorText());
      return r;
    }
    case TQuarantineKind::qkService: {
      // An existing service of the same name is never replaced; after creation only the registry
      // content it lacks is added to its key.
      if (ServicePresent(item.Path)) return fail(L"a service of that name exists; it is left as it is");
      std::wstring error;
      if (!save.contains("service") || !CreateServiceFrom(item.Path, save["service"], error)) return fail(error);
      if (save.contains("content")) {
        TUniqueHKey k;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (ServicesKey + item.Path).c_str(), 0, KEY_ALL_ACCESS | view, k.Put()) ==
            ERROR_SUCCESS)
          ImportKey(k.Get(), save["content"], view, true);
      }
      r.Note = L"re-created stopped";
      return r;
    }
  }
  return r;
}

}  // namespace

bool TQuarantine::Restore(const std::wstring& runId, int32_t itemId, std::vector<TRestoreResult>& results) {
  TQuarantineRunInfo info;
  if (!ReadRun(runId, info)) return false;
  // What is put back is written down, or nothing is put back: a run going on
  // (or a manifest that cannot be written) is not touched.
  TUniqueKernelHandle manifest(CreateFileW((info.Folder + ManifestName).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ,
                                           nullptr, OPEN_EXISTING, 0, nullptr));
  TRunRecords records;
  ReadRunRecords(info.Folder, records);
  std::vector<const TQuarantineItem*> chosen;
  for (const auto& item : records.Info.Items)
    if (itemId == 0 || item.Id == itemId) chosen.push_back(&item);
  // An itemId of 0 chooses every item of the run, while a nonzero id that names none makes the
  // call fail.
  if ((itemId != 0 && chosen.empty()) || !manifest) return false;
  // Last removed first: a folder comes back before the file that was taken out of it.
  std::reverse(chosen.begin(), chosen.end());
  for (const TQuarantineItem* item : chosen) {
    TRestoreResult r;
    try {
      r = RestoreItem(info.Folder, *item, records.Saves[item->Id]);
    } catch (const std::exception&) {  // a record with fields of the wrong kind
      r.Id = item->Id;
      r.Path = item->Path;
      r.Note = L"its record in the manifest is damaged";
    }
    // Only a restore that succeeded is written down; the line names where the item went when it is
    // not its old place.
    if (r.Outcome == TRestoreResult::roRestored || r.Outcome == TRestoreResult::roRestoredBeside) {
      ordered_json j{{"restored", item->Id}, {"time", NowText()}};
      if (r.Path != item->Path) j["to"] = ToUtf8(r.Path);
      const std::string line = j.dump(-1, ' ', false, ordered_json::error_handler_t::replace) + "\n";
      DWORD written = 0;
      WriteFile(manifest.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
    results.push_back(std::move(r));
  }
  // The lines are written one by one and flushed together; the answer is true whatever each item's
  // outcome, which results carries.
  FlushFileBuffers(manifest.Get());
  return true;
}

bool TQuarantine::Purge(const std::wstring& runId) {
  TQuarantineRunInfo info;
  if (!ReadRun(runId, info)) return false;
  // Deletes the whole run folder, manifest and stored content alike.
  return DeleteTree(WithoutTrailingBackslash(info.Folder));
}

std::vector<std::wstring> TQuarantine::ApplyLimits(const TQuarantineLimits& limits, const std::wstring& keepRunId,
                                                   FILETIME now) {
  std::vector<std::wstring> purged;
  std::vector<TQuarantineRunInfo> runs = Runs();
  const uint64_t nowValue = ToU64(now);
  // Days as 100-nanosecond ticks: 30 days gives 30 × 86,400 × 10,000,000 = 25,920,000,000,000.
  const uint64_t maxAge = static_cast<uint64_t>(std::max(limits.KeepDays, 0)) * 24 * 3600 * 10000000ULL;
  auto age = [&](const std::wstring& id) -> uint64_t {
    SYSTEMTIME t{};
    // Age comes from the id's leading time, so a folder named otherwise has age 0 and is purged
    // only for size.
    if (swscanf(id.c_str(), L"%4hu%2hu%2hu-%2hu%2hu%2hu", &t.wYear, &t.wMonth, &t.wDay, &t.wHour, &t.wMinute,
                &t.wSecond) != 6)
      return 0;  // a folder not named by us is not aged
    FILETIME f;
    if (!SystemTimeToFileTime(&t, &f)) return 0;
    return nowValue > ToU64(f) ? nowValue - ToU64(f) : 0;
  };
  uint64_t total = 0;
  for (const auto& run : runs) total += run.Size;
  const uint64_t maxBytes = limits.MaxMegabytes * 1024 * 1024;
  for (const auto& run : runs) {  // oldest first
    if (run.Id == keepRunId) continue;
    const bool tooOld = age(run.Id) > maxAge;
    // Oldest runs go first, each one either too old or while the total is over the size limit. The
    // run to keep is always skipped, and the total shrinks only for a purge that succeeded.
    if (!tooOld && total <= maxBytes) continue;
    if (Purge(run.Id)) {
      total -= std::min(total, run.Size);
      purged.push_back(run.Id);
    }
  }
  return purged;
}

TQuarantineLimits ReadQuarantineLimits(const TMemIniFile& config) {
  TQuarantineLimits limits;
  const int days = config.ReadInteger(L"Quarantine", L"KeepDays", limits.KeepDays);
  const int megabytes = config.ReadInteger(L"Quarantine", L"MaxMB", static_cast<int>(limits.MaxMegabytes));
  // Negative settings are ignored and the defaults stay.
  if (days >= 0) limits.KeepDays = days;
  if (megabytes >= 0) limits.MaxMegabytes = static_cast<uint64_t>(megabytes);
  return limits;
}

std::wstring RestoreLine(const TRestoreResult& r) {
  static const wchar_t* const words[] = {L"restored", L"restored beside", L"already restored", L"not removed",
                                         L"not restored"};
  // words is indexed by the outcome's numeric value, so its order must follow TRestoreResult's
  // outcomes, for instance "7  restored beside: C:\\a\\b (2).txt (the place is taken; restored
  // beside it)".
  std::wstring line = std::to_wstring(r.Id) + L"  " + words[r.Outcome] + L": " + r.Path;
  if (!r.Note.empty() && r.Outcome != TRestoreResult::roAlreadyRestored) line += L" (" + r.Note + L")";
  return line;
}

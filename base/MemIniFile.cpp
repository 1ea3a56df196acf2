/*
 * Parses INI lines into sections of key/value entries and answers lookups over them. It also holds
 * helpers that turn files, resources and text into lines and INI values into integers. SetLines is
 * the only writer of FSections. Every read goes through FindSection and FindEntry, which compare
 * without regard to case and return the first match, so a repeated key's first value wins.
 * ReadInteger and ReadBool are built on ReadString and StrToIntDef.
 */
#include "base/MemIniFile.h"

#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cwchar>

#include "base/Handles.h"
#include "base/TextUtils.h"

// Replaces any previous content. Lines are trimmed before use, so a value keeps the blanks just
// after '=' but loses trailing ones.
void TMemIniFile::SetLines(const std::vector<std::wstring>& lines) {
  FSections.clear();
  TSection* current = nullptr;
  for (const auto& raw : lines) {
    const std::wstring line = Trim(raw);
    if (line.empty() || line[0] == L';') continue;
    if (line.front() == L'[' && line.back() == L']') {
      const std::wstring name = Trim(line.substr(1, line.size() - 2));
      // A section written twice keeps adding to the first one, so lookups see one section.
      current = const_cast<TSection*>(FindSection(name));
      if (!current) {
        FSections.push_back({name, {}});
        // push_back can reallocate and leave pointers into FSections stale. current is only set
        // again here or from FindSection after that, so it stays valid.
        current = &FSections.back();
      }
      continue;
    }
    if (!current) continue;  // text before the first section belongs to none
    const size_t eq = line.find(L'=');
    if (eq == std::wstring::npos) continue;
    // Duplicate keys are all kept, and lookups return the first. For example, "a = b" gives key
    // "a" and value " b".
    current->Entries.push_back({Trim(line.substr(0, eq)), line.substr(eq + 1)});
  }
}

const TMemIniFile::TSection* TMemIniFile::FindSection(const std::wstring& name) const {
  for (const auto& s : FSections)
    if (SameText(s.Name, name)) return &s;
  return nullptr;
}

const TMemIniFile::TEntry* TMemIniFile::FindEntry(const std::wstring& section, const std::wstring& key) const {
  const TSection* s = FindSection(section);
  if (!s) return nullptr;
  for (const auto& e : s->Entries)
    if (SameText(e.Key, key)) return &e;
  return nullptr;
}

bool TMemIniFile::SectionExists(const std::wstring& section) const { return FindSection(section) != nullptr; }

bool TMemIniFile::ValueExists(const std::wstring& section, const std::wstring& key) const {
  return FindEntry(section, key) != nullptr;
}

std::wstring TMemIniFile::ReadString(const std::wstring& section, const std::wstring& key,
                                     const std::wstring& def) const {
  const TEntry* e = FindEntry(section, key);
  return e ? e->Value : def;
}

int TMemIniFile::ReadInteger(const std::wstring& section, const std::wstring& key, int def) const {
  // An empty string stands for a missing value, which StrToIntDef maps to def.
  return StrToIntDef(ReadString(section, key, std::wstring()), def);
}

int StrToIntDef(const std::wstring& value, int def) {
  const std::wstring text = Trim(value);
  if (text.empty()) return def;
  const wchar_t* begin = text.c_str();
  int base = 10;
  // "$" needs at least one character after it and "0x" likewise. So a lone "$" is parsed as
  // decimal and fails.
  if (text.size() > 1 && text[0] == L'$') {
    begin += 1;
    base = 16;
  } else if (text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
    begin += 2;
    base = 16;
  }
  wchar_t* end = nullptr;
  // Reset so that a leftover errno is not taken for an overflow report from wcstoll.
  errno = 0;
  const long long v = std::wcstoll(begin, &end, base);
  // Any trailing text fails the whole value: "12abc" gives def, while " 0x1F " gives 31.
  if (end == begin || *end != L'\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX) return def;
  return static_cast<int>(v);
}

bool TMemIniFile::ReadBool(const std::wstring& section, const std::wstring& key, bool def) const {
  // Any nonzero number is true, so "2" reads as true. Text that is not a number gives def.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

std::vector<std::wstring> TMemIniFile::ReadSections() const {
  std::vector<std::wstring> names;
  for (const auto& s : FSections) names.push_back(s.Name);
  return names;
}

std::vector<std::wstring> SplitLines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  // A leading byte-order mark is dropped.
  size_t pos = (!text.empty() && text[0] == 0xFEFF) ? 1 : 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of(L"\r\n", pos);
    if (end == std::wstring::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    // CR LF counts as one break. "a\r\n\r\nb" gives "a", "", "b", and a final break adds no empty
    // line.
    pos = end + ((text[end] == L'\r' && end + 1 < text.size() && text[end + 1] == L'\n') ? 2 : 1);
  }
  return lines;
}

std::vector<std::wstring> ReadTextResource(const wchar_t* name) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC res = FindResourceW(module, name, RT_RCDATA);
  if (!res) return {};
  HGLOBAL loaded = LoadResource(module, res);  // resource memory needs no release
  const DWORD size = SizeofResource(module, res);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data || size < sizeof(wchar_t)) return {};
  // An odd trailing byte is dropped by the division.
  const std::wstring text(static_cast<const wchar_t*>(data), size / sizeof(wchar_t));
  return SplitLines(text);
}

std::vector<std::wstring> TMemIniFile::ReadSectionKeys(const std::wstring& section) const {
  std::vector<std::wstring> keys;
  if (const TSection* s = FindSection(section)) {
    keys.reserve(s->Entries.size());
    for (const auto& entry : s->Entries) keys.push_back(entry.Key);
  }
  return keys;
}

std::vector<std::pair<std::wstring, std::wstring>> TMemIniFile::ReadSectionEntries(const std::wstring& section) const {
  std::vector<std::pair<std::wstring, std::wstring>> entries;
  if (const TSection* s = FindSection(section))
    for (const auto& entry : s->Entries) entries.emplace_back(entry.Key, entry.Value);
  return entries;
}

bool ReadTextFileLines(const std::wstring& path, std::vector<std::wstring>& lines) {
  lines.clear();
  // Shared for deleting too: a writer may put a new file in this one's place meanwhile.
  const TUniqueKernelHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  std::string bytes;
  LARGE_INTEGER size{};
  // Files of 1 GiB or more are refused, which also keeps the size within the DWORD that ReadFile
  // takes.
  if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart >= (1ll << 30)) return false;
  bytes.resize(static_cast<size_t>(size.QuadPart));
  DWORD read = 0;
  if (!bytes.empty() &&
      (!ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) || read != bytes.size()))
    return false;
  std::wstring text;
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE) {
    // As with resources, an odd trailing byte is dropped.
    text.assign(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / sizeof(wchar_t));
  } else {
    UINT codePage = CP_ACP;
    size_t skip = 0;
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
      codePage = CP_UTF8;
      skip = 3;
    }
    // The first call measures and the second fills. A text that is empty or fails to convert
    // leaves an empty string, and the function still returns true.
    const int n = MultiByteToWideChar(codePage, 0, bytes.data() + skip, static_cast<int>(bytes.size() - skip), nullptr, 0);
    text.resize(static_cast<size_t>(n > 0 ? n : 0));
    if (n > 0)
      MultiByteToWideChar(codePage, 0, bytes.data() + skip, static_cast<int>(bytes.size() - skip), text.data(), n);
  }
  lines = SplitLines(text);
  return true;
}

/*
 * Parses INI-style text into sections of key/value entries kept in file order, then answers reads
 * from that copy. Section and key names match through SameText, and a missing name returns the
 * caller's default. SetLines replaces all content; the Read methods only search. SplitLines and
 * ReadTextResource turn an RCDATA resource of UTF-16 text into the lines SetLines takes.
 */
#include "app/sys/MemIniFile.h"

#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cwchar>

#include "app/sys/SysUtils.h"

void TMemIniFile::SetLines(const std::vector<std::wstring>& lines) {
  FSections.clear();
  TSection* current = nullptr;
  for (const auto& raw : lines) {
    const std::wstring line = Trim(raw);
    // Only a leading ';' marks a comment; a line with neither brackets nor '=' is dropped further
    // down.
    if (line.empty() || line[0] == L';') continue;
    if (line.front() == L'[' && line.back() == L']') {
      const std::wstring name = Trim(line.substr(1, line.size() - 2));
      // A section written twice keeps adding to the first one, so lookups see one section.
      current = const_cast<TSection*>(FindSection(name));
      if (!current) {
        FSections.push_back({name, {}});
        current = &FSections.back();
      }
      continue;
    }
    if (!current) continue;  // text before the first section belongs to none
    const size_t eq = line.find(L'=');
    if (eq == std::wstring::npos) continue;
    // Keys are trimmed but values keep spaces after '=', so "Name = Bob" stores key "Name" and
    // value " Bob". A repeated key adds a second entry, and FindEntry returns the first.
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
  // The empty default makes a missing key reach StrToIntDef as empty text, which returns def.
  return StrToIntDef(ReadString(section, key, std::wstring()), def);
}

int StrToIntDef(const std::wstring& value, int def) {
  const std::wstring text = Trim(value);
  if (text.empty()) return def;
  const wchar_t* begin = text.c_str();
  int base = 10;
  // "$1F" and "0x1F" both read as 31; a lone "$" stays decimal, fails to parse and gives def.
  if (text.size() > 1 && text[0] == L'$') {
    begin += 1;
    base = 16;
  } else if (text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
    begin += 2;
    base = 16;
  }
  wchar_t* end = nullptr;
  errno = 0;
  const long long v = std::wcstoll(begin, &end, base);
  // The whole text must parse: "12ab" stops at 'a' and gives def, as does "$FFFFFFFF" (4294967295,
  // above INT32_MAX).
  if (end == begin || *end != L'\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX) return def;
  return static_cast<int>(v);
}

bool TMemIniFile::ReadBool(const std::wstring& section, const std::wstring& key, bool def) const {
  // Only numbers count: "0" is false, any other integer true, and text such as "true" fails to
  // parse and yields def.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

std::vector<std::wstring> TMemIniFile::ReadSections() const {
  std::vector<std::wstring> names;
  for (const auto& s : FSections) names.push_back(s.Name);
  return names;
}

std::vector<std::wstring> SplitLines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  // A leading byte-order mark is skipped.
  size_t pos = (!text.empty() && text[0] == 0xFEFF) ? 1 : 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of(L"\r\n", pos);
    if (end == std::wstring::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    // CRLF ends one line and a lone CR or LF each ends one: "a\r\n\r\nb" gives "a", "", "b", and a
    // final break adds no empty line.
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
  // The data is taken as UTF-16; an odd trailing byte is dropped by the division.
  const std::wstring text(static_cast<const wchar_t*>(data), size / sizeof(wchar_t));
  return SplitLines(text);
}

/*
 * Turns exclusion entries into [Excludes] lines and back. ExcludesSectionLines writes each entry
 * as a bare key when StandsAsKey allows, and otherwise as a numbered value built by EncodeValue.
 * ReadExcludesSection undoes both forms.
 */
#include "engine/ExcludesSection.h"

#include <cwctype>

#include "base/TextUtils.h"

namespace {

bool IsBlank(wchar_t c) { return c <= L' '; }

// Whether the entry reads back unchanged as a key: keys are trimmed, end at
// the first "=", and a line beginning with ";" or "[" is a comment or a section.
bool StandsAsKey(const std::wstring& entry) {
  if (entry.empty() || IsBlank(entry.front()) || IsBlank(entry.back())) return false;
  if (entry.front() == L';' || entry.front() == L'[') return false;
  for (wchar_t c : entry)
    if (c == L'=' || c < L' ') return false;
  return true;
}

void AppendEscaped(std::wstring& out, wchar_t c) {
  static constexpr wchar_t Hex[] = L"0123456789ABCDEF";
  out += L'%';
  // Only the low eight bits are written, which covers every unit escaped here: "%", the space and
  // control characters.
  out += Hex[(c >> 4) & 0xF];
  out += Hex[c & 0xF];
}

std::wstring EncodeValue(const std::wstring& entry) {
  std::wstring out;
  for (size_t i = 0; i < entry.size(); ++i) {
    const wchar_t c = entry[i];
    // A blank is escaped only in the first or last place, so " a b" becomes "%20a b".
    const bool atEnd = i == 0 || i + 1 == entry.size();
    if (c == L'%' || c < L' ' || (atEnd && c == L' '))
      AppendEscaped(out, c);
    else
      out += c;
  }
  return out;
}

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return -1;
}

std::wstring DecodeValue(const std::wstring& value) {
  std::wstring out;
  for (size_t i = 0; i < value.size(); ++i) {
    // A "%" not followed by two hex digits is kept as it stands; "%20" gives 2*16+0, a space.
    if (value[i] == L'%' && i + 2 < value.size() && HexDigit(value[i + 1]) >= 0 && HexDigit(value[i + 2]) >= 0) {
      out += static_cast<wchar_t>(HexDigit(value[i + 1]) * 16 + HexDigit(value[i + 2]));
      i += 2;
    } else {
      out += value[i];
    }
  }
  return out;
}

}  // namespace

std::vector<std::wstring> ReadExcludesSection(const TMemIniFile& ini) {
  std::vector<std::wstring> entries;
  for (const auto& [key, value] : ini.ReadSectionEntries(ExcludesSectionName)) {
    // An empty value means the entry is the key itself; an empty key gives nothing.
    if (value.empty()) {
      if (!key.empty()) entries.push_back(key);
    } else {
      entries.push_back(DecodeValue(value));
    }
  }
  return entries;
}

std::vector<std::wstring> ExcludesSectionLines(const std::vector<std::wstring>& entries) {
  std::vector<std::wstring> lines;
  int number = 0;
  for (const std::wstring& entry : entries) {
    if (entry.empty()) continue;
    // number counts every non-empty entry, including those written as keys, so a fourth entry " x"
    // becomes "4=%20x".
    ++number;
    lines.push_back(StandsAsKey(entry) ? entry + L"=" : std::to_wstring(number) + L"=" + EncodeValue(entry));
  }
  return lines;
}

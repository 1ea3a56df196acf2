/*
 * Edits the line list of TIniText in place. SectionHeader recognises "[name]" lines, and
 * NextHeader finds where a section's body ends. FindSection uses both to give the body of a
 * section's first case-insensitive match as a half-open range. WriteString and ReplaceSection work
 * only through that range, changing, inserting or erasing whole lines, so every other line keeps
 * its text and order. Text joins the result back into one string.
 */
#include "base/IniText.h"

#include <cstddef>

#include "base/TextUtils.h"

namespace {

// The name of a section header line ("[name]", blanks around ignored); false for other lines.
bool SectionHeader(const std::wstring& raw, std::wstring& name) {
  const std::wstring line = Trim(raw);
  if (line.size() < 2 || line.front() != L'[' || line.back() != L']') return false;
  name = Trim(line.substr(1, line.size() - 2));
  return true;
}

// Returns the index of the first header at or after from, or lines.size() when there is none, so
// the last section's body runs to the end.
size_t NextHeader(const std::vector<std::wstring>& lines, size_t from) {
  std::wstring name;
  while (from < lines.size() && !SectionHeader(lines[from], name)) ++from;
  return from;
}

}  // namespace

bool TIniText::FindSection(const std::wstring& section, size_t& begin, size_t& end) const {
  std::wstring name;
  for (size_t i = 0; i < FLines.size(); ++i) {
    if (!SectionHeader(FLines[i], name) || !SameText(name, section)) continue;
    begin = i + 1;
    end = NextHeader(FLines, begin);
    return true;
  }
  return false;
}

void TIniText::WriteString(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
  const std::wstring line = key + L"=" + value;
  size_t begin = 0, end = 0;
  if (!FindSection(section, begin, end)) {
    FLines.push_back(L"[" + section + L"]");
    FLines.push_back(line);
    return;
  }
  // Blank lines and ';' lines are skipped. The whole matching line is rewritten, so its spacing
  // around '=' is not kept.
  for (size_t i = begin; i < end; ++i) {
    const std::wstring text = Trim(FLines[i]);
    if (text.empty() || text[0] == L';') continue;
    const size_t eq = text.find(L'=');
    if (eq != std::wstring::npos && SameText(Trim(text.substr(0, eq)), key)) {
      FLines[i] = line;
      return;
    }
  }
  // After the section's last non-blank line, so a blank line before the next section stays there.
  size_t at = end;
  while (at > begin && Trim(FLines[at - 1]).empty()) --at;
  // For example, a body of "a=1", "", "" stops at just after "a=1". An empty body inserts directly
  // after the header.
  FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(at), line);
}

void TIniText::WriteInteger(const std::wstring& section, const std::wstring& key, int value) {
  WriteString(section, key, std::to_wstring(value));
}

void TIniText::WriteBool(const std::wstring& section, const std::wstring& key, bool value) {
  WriteString(section, key, value ? L"1" : L"0");
}

void TIniText::ReplaceSection(const std::wstring& section, const std::vector<std::wstring>& body) {
  size_t begin = 0, end = 0;
  if (!FindSection(section, begin, end)) {
    FLines.push_back(L"[" + section + L"]");
    FLines.insert(FLines.end(), body.begin(), body.end());
    return;
  }
  // Later copies of the section first, so the first copy's place stays valid.
  std::wstring name;
  // Erasing at i shifts the next line into place i, so i only moves forward past a header that is
  // not a copy.
  for (size_t i = NextHeader(FLines, end); i < FLines.size();) {
    if (SectionHeader(FLines[i], name) && SameText(name, section)) {
      const size_t stop = NextHeader(FLines, i + 1);
      FLines.erase(FLines.begin() + static_cast<std::ptrdiff_t>(i), FLines.begin() + static_cast<std::ptrdiff_t>(stop));
    } else {
      i = NextHeader(FLines, i + 1);
    }
  }
  FLines.erase(FLines.begin() + static_cast<std::ptrdiff_t>(begin), FLines.begin() + static_cast<std::ptrdiff_t>(end));
  FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(begin), body.begin(), body.end());
}

// Every line gets CR LF, the last one included.
std::wstring TIniText::Text() const {
  std::wstring text;
  for (const std::wstring& line : FLines) {
    text += line;
    text += L"\r\n";
  }
  return text;
}

#pragma once
// An INI file's text edited in memory, line by line: what is not changed stays
// as it was (comments, unknown sections and keys, their order), so a whole new
// file can be written in one go.

#include <string>
#include <vector>

class TIniText {
public:
  TIniText() = default;
  explicit TIniText(std::vector<std::wstring> lines) : FLines(std::move(lines)) {}

  // Sets key=value: the key's first line in the section is replaced (case
  // ignored), else the line is added at the end of the section's first copy,
  // else the section is added at the end of the text.
  void WriteString(const std::wstring& section, const std::wstring& key, const std::wstring& value);
  void WriteInteger(const std::wstring& section, const std::wstring& key, int value);
  void WriteBool(const std::wstring& section, const std::wstring& key, bool value);
  // Gives the section exactly these lines below its header; later copies of
  // the section go. Added at the end when it is missing.
  void ReplaceSection(const std::wstring& section, const std::vector<std::wstring>& body);

  const std::vector<std::wstring>& Lines() const { return FLines; }
  // The lines, each ended by CR LF.
  std::wstring Text() const;

private:
  // The index range [begin, end) of the body of the section's first copy; false when missing.
  bool FindSection(const std::wstring& section, size_t& begin, size_t& end) const;
  std::vector<std::wstring> FLines;
};

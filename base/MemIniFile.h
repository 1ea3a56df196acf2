#pragma once
// An INI text held in memory with no file behind it: section and key names
// compare without regard to case, lines starting with ';' are comments, a
// value is the text after the first '='.

#include <string>
#include <utility>
#include <vector>

class TMemIniFile {
public:
  TMemIniFile() = default;
  explicit TMemIniFile(const std::vector<std::wstring>& lines) { SetLines(lines); }
  void SetLines(const std::vector<std::wstring>& lines);

  bool SectionExists(const std::wstring& section) const;
  bool ValueExists(const std::wstring& section, const std::wstring& key) const;
  std::wstring ReadString(const std::wstring& section, const std::wstring& key, const std::wstring& def) const;
  // Non-numeric or missing values give the default.
  int ReadInteger(const std::wstring& section, const std::wstring& key, int def) const;
  bool ReadBool(const std::wstring& section, const std::wstring& key, bool def) const;
  std::vector<std::wstring> ReadSections() const;
  // The key names of a section in file order (empty when it is missing).
  std::vector<std::wstring> ReadSectionKeys(const std::wstring& section) const;
  // The section's key=value lines in file order, as pairs (empty when it is missing).
  std::vector<std::pair<std::wstring, std::wstring>> ReadSectionEntries(const std::wstring& section) const;

private:
  struct TEntry {
    std::wstring Key, Value;
  };
  struct TSection {
    std::wstring Name;
    std::vector<TEntry> Entries;
  };
  const TSection* FindSection(const std::wstring& name) const;
  const TEntry* FindEntry(const std::wstring& section, const std::wstring& key) const;
  std::vector<TSection> FSections;
};

// A whole number of an INI value: optional sign, decimal, or hexadecimal
// after "$" or "0x", blanks around it ignored; anything else gives def.
int StrToIntDef(const std::wstring& text, int def);

// Splits a UTF-16LE text (with or without its byte-order mark) into lines at CR LF, CR or LF.
std::vector<std::wstring> SplitLines(const std::wstring& text);
// The lines of a text file as the private-profile functions read it: UTF-16LE
// after its byte-order mark, UTF-8 after its mark, else the ANSI code page.
// False when the file cannot be read.
bool ReadTextFileLines(const std::wstring& path, std::vector<std::wstring>& lines);
// The lines of an RCDATA resource of this program holding UTF-16LE text; empty when missing.
std::vector<std::wstring> ReadTextResource(const wchar_t* name);

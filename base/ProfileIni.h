#pragma once
// An INI file read and written in place through the system's private-profile
// functions. A file this class creates starts with a UTF-16LE byte-order mark,
// so the system keeps it in UTF-16 and any text survives.

#include <string>
#include <vector>

class TProfileIni {
public:
  explicit TProfileIni(std::wstring fileName) : FFileName(std::move(fileName)) {}
  const std::wstring& FileName() const { return FFileName; }

  std::wstring ReadString(const std::wstring& section, const std::wstring& key, const std::wstring& def) const;
  // A value that is not a whole number gives the default.
  int ReadInteger(const std::wstring& section, const std::wstring& key, int def) const;
  // Any non-zero number reads as true.
  bool ReadBool(const std::wstring& section, const std::wstring& key, bool def) const;
  bool ValueExists(const std::wstring& section, const std::wstring& key) const;
  // The section's key names in file order.
  std::vector<std::wstring> ReadKeys(const std::wstring& section) const;

  // Each answers false when the system could not write.
  bool WriteString(const std::wstring& section, const std::wstring& key, const std::wstring& value);
  bool WriteInteger(const std::wstring& section, const std::wstring& key, int value);
  bool WriteBool(const std::wstring& section, const std::wstring& key, bool value);
  bool EraseSection(const std::wstring& section);

private:
  // Creates the file with only a byte-order mark when it does not exist yet.
  bool PrepareForWrite();
  std::wstring FFileName;
};

// Tidewell.ini beside the program: the deployment settings (database key,
// service addresses) that an installation may override.
std::wstring DeploymentSettingsFile();

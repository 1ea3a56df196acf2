/*
 * Reads and writes one INI file through the Windows private-profile functions, so each call goes
 * to the file and nothing is cached between calls. Reads go through ReadProfile, which grows its
 * buffer until the answer fits. The typed readers parse the string form and fall back to the
 * caller's default. Every write first runs PrepareForWrite, which creates a missing file with a
 * UTF-16LE byte-order mark, and then lets the system write the entry. DeploymentSettingsFile
 * builds its path from the program's own folder.
 */
#include "base/ProfileIni.h"

#include <windows.h>

#include "base/FileUtils.h"
#include "base/Handles.h"
#include "base/MemIniFile.h"
#include "base/TextUtils.h"

namespace {

// The private-profile functions cut what does not fit: read again with more
// room until the answer leaves space to spare.
std::wstring ReadProfile(const wchar_t* section, const wchar_t* key, const wchar_t* def, const std::wstring& file,
                         bool list) {
  // Cap on the buffer, in characters. Once the buffer reaches this size, whatever came back is
  // returned even if it was cut.
  constexpr DWORD MaxChars = 16u * 1024 * 1024;
  std::wstring buf(1024, L'\0');
  for (;;) {
    const DWORD n = GetPrivateProfileStringW(section, key, def, buf.data(), static_cast<DWORD>(buf.size()),
                                             file.c_str());
    // A cut value answers size - 1, a cut list size - 2.
    const DWORD full = static_cast<DWORD>(buf.size()) - (list ? 2 : 1);
    // Starting at 1024 and growing fourfold, the buffer reaches exactly MaxChars after seven
    // growths (1024 × 4^7 = 16 Mi), so there are at most eight reads.
    if (n < full || buf.size() >= MaxChars) {
      // ReadKeys skips empty pieces, so a trailing NUL left inside the list is harmless.
      buf.resize(n);
      return buf;
    }
    buf.resize(buf.size() * 4);
  }
}

}  // namespace

std::wstring TProfileIni::ReadString(const std::wstring& section, const std::wstring& key,
                                     const std::wstring& def) const {
  return ReadProfile(section.c_str(), key.c_str(), def.c_str(), FFileName, false);
}

int TProfileIni::ReadInteger(const std::wstring& section, const std::wstring& key, int def) const {
  // An empty default means a missing key gives empty text, which becomes def.
  return StrToIntDef(ReadString(section, key, std::wstring()), def);
}

bool TProfileIni::ReadBool(const std::wstring& section, const std::wstring& key, bool def) const {
  // The default goes in as 1 or 0, so a missing key comes back unchanged. A stored 5 or -1 reads
  // as true.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TProfileIni::ValueExists(const std::wstring& section, const std::wstring& key) const {
  // Searches the key names instead of reading the value, so a key with an empty value still
  // counts. Case is ignored.
  for (const auto& name : ReadKeys(section))
    if (SameText(name, key)) return true;
  return false;
}

std::vector<std::wstring> TProfileIni::ReadKeys(const std::wstring& section) const {
  // A null key asks the system for every key name in the section, separated by NULs. List mode
  // makes ReadProfile treat size - 2 as a cut answer.
  const std::wstring list = ReadProfile(section.c_str(), nullptr, L"", FFileName, true);
  std::vector<std::wstring> keys;
  size_t pos = 0;
  while (pos < list.size()) {
    const size_t end = list.find(L'\0', pos);
    const size_t stop = end == std::wstring::npos ? list.size() : end;
    // Example: "a\0b\0" gives a and b. The empty piece after the last separator is dropped.
    if (stop > pos) keys.push_back(list.substr(pos, stop - pos));
    pos = stop + 1;
  }
  return keys;
}

bool TProfileIni::PrepareForWrite() {
  if (GetFileAttributesW(FFileName.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  TUniqueKernelHandle f(CreateFileW(FFileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                    nullptr));
  // A file created by someone else between the test and this call is not a failure, because the
  // write only needs the file to exist.
  if (!f) return GetLastError() == ERROR_FILE_EXISTS;
  const unsigned char bom[2] = {0xFF, 0xFE};
  DWORD written = 0;
  return WriteFile(f.Get(), bom, sizeof(bom), &written, nullptr) && written == sizeof(bom);
}

bool TProfileIni::WriteString(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
  return PrepareForWrite() &&
         WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), FFileName.c_str()) != FALSE;
}

bool TProfileIni::WriteInteger(const std::wstring& section, const std::wstring& key, int value) {
  return WriteString(section, key, std::to_wstring(value));
}

bool TProfileIni::WriteBool(const std::wstring& section, const std::wstring& key, bool value) {
  return WriteString(section, key, value ? L"1" : L"0");
}

bool TProfileIni::EraseSection(const std::wstring& section) {
  // A null key and a null value delete the whole section with all its keys.
  return PrepareForWrite() &&
         WritePrivateProfileStringW(section.c_str(), nullptr, nullptr, FFileName.c_str()) != FALSE;
}

std::wstring DeploymentSettingsFile() {
  std::wstring path = ProgramFileName();
  const size_t slash = path.find_last_of(L"\\/");
  // The folder part keeps its trailing separator. With no separator at all, the bare file name is
  // returned and is resolved against the current directory.
  return (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) + L"Tidewell.ini";
}

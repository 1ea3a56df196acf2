/*
 * Builds one process-wide table of name and path pairs. It takes shell special folders by their
 * CSIDL slot, a LocalLow path derived from the profile folder, and a set of environment variables.
 * ExpandPathVars replaces each %NAME% token with its path, ignoring case. IsPlaceholderFolder
 * tells whether a folder is one of the table's paths. The table is built once, on first use, and
 * the first record of a name wins.
 */
#include "engine/EnvironmentStrings.h"

#include <windows.h>
#include <shlobj.h>

#include <memory>
#include <mutex>

#include "base/TextUtils.h"

namespace {

// Index i holds the shell's name for special folder i (without "CSIDL_");
// empty slots have no folder.
const wchar_t* const SpecialFolderNames[61] = {
    L"DESKTOP", L"INTERNET", L"PROGRAMS", L"CONTROLS", L"PRINTERS", L"PERSONAL", L"FAVORITES", L"STARTUP",
    L"RECENT", L"SENDTO", L"BITBUCKET", L"STARTMENU", L"MYDOCUMENTS", L"MYMUSIC", L"MYVIDEO", L"",
    L"DESKTOPDIRECTORY", L"DRIVES", L"NETWORK", L"NETHOOD", L"FONTS", L"TEMPLATES", L"COMMON_STARTMENU",
    L"COMMON_PROGRAMS", L"COMMON_STARTUP", L"COMMON_DESKTOPDIRECTORY", L"APPDATA", L"PRINTHOOD",
    L"LOCAL_APPDATA", L"ALTSTARTUP", L"COMMON_ALTSTARTUP", L"COMMON_FAVORITES", L"INTERNET_CACHE", L"COOKIES",
    L"HISTORY", L"COMMON_APPDATA", L"WINDOWS", L"SYSTEM", L"PROGRAM_FILES", L"MYPICTURES", L"PROFILE",
    L"SYSTEMX86", L"PROGRAM_FILESX86", L"PROGRAM_FILES_COMMON", L"PROGRAM_FILES_COMMONX86", L"COMMON_TEMPLATES",
    L"COMMON_DOCUMENTS", L"COMMON_ADMINTOOLS", L"ADMINTOOLS", L"CONNECTIONS", L"", L"", L"", L"COMMON_MUSIC",
    L"COMMON_PICTURES", L"COMMON_VIDEO", L"RESOURCES", L"RESOURCES_LOCALIZED", L"COMMON_OEM_LINKS",
    L"CDBURN_AREA", L"",
};

// These are read after the shell folders, so a name already taken, compared without case, keeps
// its shell path.
const wchar_t* const EnvironmentNames[] = {
    L"ALLUSERSPROFILE", L"CommonProgramFiles", L"HOMEDRIVE", L"HOMEPATH",    L"LOCALAPPDATA", L"ProgramData",
    L"ProgramFiles",    L"PUBLIC",             L"SystemDrive", L"SystemRoot", L"TEMP",         L"TMP",
    L"USERPROFILE",     L"windir",             L"ProgramW6432", L"CommonProgramW6432",
};

// These match slots of SpecialFolderNames: slot 5 is PERSONAL, 12 is MYDOCUMENTS and 40 is
// PROFILE.
constexpr int CsidlMyDocuments = 12;
constexpr int CsidlPersonal = 5;
constexpr int CsidlProfile = 40;

// Returns an empty path when the shell fails, and the caller then adds no record.
std::wstring ShellFolderPath(int csidl) {
  wchar_t buf[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buf))) return {};
  return buf;
}

// The first call reports the size including the terminator, while the second returns the length
// without it. For a three-character value, needed is 4 and got is 3. If got reaches needed, the
// value grew between the calls, and the function gives up with an empty string.
std::wstring EnvironmentValue(const wchar_t* name) {
  const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
  if (needed == 0) return {};
  std::wstring value(needed, L'\0');
  const DWORD got = GetEnvironmentVariableW(name, value.data(), needed);
  if (got == 0 || got >= needed) return {};
  value.resize(got);
  return value;
}

// The program's one table, built on first use whoever asks first: the guard
// against removing a well-known folder must never depend on start-up order.
const TEnvironmentStrings& ProgramTable() {
  // If the constructor throws, call_once leaves the flag unset, so the next caller tries again.
  static std::once_flag once;
  static std::unique_ptr<TEnvironmentStrings> table;
  std::call_once(once, [] { table = std::make_unique<TEnvironmentStrings>(); });
  return *table;
}

}  // namespace

// Slots 0 to 60 cover the whole name array; empty slots are skipped.
TEnvironmentStrings::TEnvironmentStrings() {
  for (int i = 0; i <= 60; ++i) {
    const wchar_t* name = SpecialFolderNames[i];
    if (!*name) continue;
    // The shell has no folder of its own for MYDOCUMENTS; it is the PERSONAL folder.
    const std::wstring path = ShellFolderPath(i == CsidlMyDocuments ? CsidlPersonal : i);
    if (!path.empty()) AddRec(name, path);
  }
  AddRec(L"LOCAL_APPDATA_LOW", ShellFolderPath(CsidlProfile) + L"\\AppData\\LocalLow");
  for (const wchar_t* name : EnvironmentNames) {
    const std::wstring value = EnvironmentValue(name);
    if (!value.empty()) AddRec(name, value);
  }
}

// Keeps the first record of a name; a later one is dropped, even if it differs only in case.
void TEnvironmentStrings::AddRec(const std::wstring& name, const std::wstring& value) {
  for (const auto& rec : PathList)
    if (SameText(rec.Name, name)) return;
  PathList.push_back({name, value});
}

// Records apply in table order, so a value that itself contains a later record's token gets
// expanded too. For example, %windir%\x becomes C:\Windows\x.
std::wstring TEnvironmentStrings::ExpandPath(const std::wstring& Path) const {
  std::wstring text = Path;
  if (text.find(L'%') == std::wstring::npos) return text;
  for (const auto& rec : PathList) text = ReplaceTextNoCase(text, L"%" + rec.Name + L"%", rec.Value);
  return text;
}

// Searches a lower-cased copy but copies untouched text from the original, so its case survives.
// Matches are replaced left to right, without overlap.
std::wstring ReplaceTextNoCase(const std::wstring& text, const std::wstring& token, const std::wstring& value) {
  if (token.empty()) return text;
  const std::wstring lowerToken = LowerCase(token);
  const std::wstring lower = LowerCase(text);  // same length: lower-casing maps unit to unit
  size_t pos = lower.find(lowerToken);
  if (pos == std::wstring::npos) return text;
  std::wstring out;
  size_t from = 0;
  while (pos != std::wstring::npos) {
    out.append(text, from, pos - from);
    out += value;
    from = pos + lowerToken.size();
    pos = lower.find(lowerToken, from);
  }
  out.append(text, from, std::wstring::npos);
  return out;
}

void CreateEnvironmentStrings() { ProgramTable(); }

std::wstring ExpandPathVars(const std::wstring& text) { return ProgramTable().ExpandPath(text); }

bool IsPlaceholderFolder(const std::wstring& folder) {
  auto withoutBackslash = [](std::wstring path) {
    while (path.size() > 3 && path.back() == L'\\') path.pop_back();
    return path;
  };
  if (folder.empty()) return false;
  const std::wstring wanted = withoutBackslash(folder);
  for (const auto& rec : ProgramTable().PathList)
    if (SameText(withoutBackslash(rec.Value), wanted)) return true;
  return false;
}

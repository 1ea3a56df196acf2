/*
 * Loads and saves the settings kept in Config.ini and picks the interface language. Loadconfig
 * derives path from the program file, lists the language files, reads the version info and chooses
 * DataPath: a config.ini beside the program keeps the data there, otherwise a Tidewell folder
 * under the roaming application-data folder, otherwise the program folder. It then reads every key
 * and the exclusion section and, when no language is stored, detects one. SetLang applies the
 * language and calls SaveConfig, so every load writes the file back. Set members of
 * TConfigEnvironment take the place of the machine's program file, folder, interface language and
 * language state.
 */
#include "app/Config.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <cstdio>
#include <cwctype>
#include <iterator>

#include "base/DebugLog.h"
#include "base/Handles.h"
#include "base/IniText.h"
#include "base/MemIniFile.h"
#include "base/ProfileIni.h"
#include "base/SysInfo.h"
#include "base/TextUtils.h"
#include "engine/ExcludesSection.h"

TConfig Config;

namespace {

namespace NonLocalizable {
constexpr wchar_t ConfigFile[] = L"Config.ini";
constexpr wchar_t PortableMarker[] = L"config.ini";
constexpr wchar_t DataFolder[] = L"Tidewell\\";
constexpr wchar_t LanguagesFolder[] = L"Languages\\";
constexpr wchar_t FallbackLanguage[] = L"English";
constexpr wchar_t General[] = L"General";
constexpr wchar_t Window[] = L"Window";
constexpr const wchar_t* Excludes = ExcludesSectionName;
}  // namespace NonLocalizable

// False also when the path exists but names a file rather than a folder.
bool FolderExists(const std::wstring& folder) {
  const DWORD attr = GetFileAttributesW(folder.c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

// Needs at least one character before the extension: a bare ".ini" fails the size check, while
// "English.ini" passes with ".ini" as its last four characters.
bool IsIniFileName(const std::wstring& name) {
  // "*.ini" also matches longer extensions through short names.
  return name.size() > 4 && SameText(name.substr(name.size() - 4), L".ini");
}

// Language names come from Config.ini and the language menu: a name that
// reaches outside the Languages folder is no language.
bool IsPlainFileName(const std::wstring& name) {
  // For example, "..\x" fails on the backslash, and "." or ".." fail on their own, so
  // Languages\<name>.ini cannot leave the Languages folder.
  return !name.empty() && name.find_first_of(L"\\/:\"<>|*?") == std::wstring::npos && name != L"." &&
         name != L"..";
}

// LangCode values are upper-cased because DetectLanguage writes the interface language with %04X,
// which gives upper-case hex digits.
std::wstring UpperCase(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(std::towupper(c));
  return s;
}

}  // namespace

TConfig::TConfig(TConfigEnvironment env) : FEnv(std::move(env)) {}

std::wstring TConfig::ProgramFile() const {
  return FEnv.ProgramFile.empty() ? ProgramFileName() : FEnv.ProgramFile;
}

// The first rule that holds wins: a portable marker, then a usable application-data folder, and
// the program folder as the last resort.
std::wstring TConfig::ChooseDataFolder() const {
  if (FileExistsEx(path + NonLocalizable::PortableMarker)) return path;
  const std::wstring appData = FEnv.AppDataFolder.empty() ? AppDataDir : FEnv.AppDataFolder;
  // No application-data folder is known, from the environment or the system, so the data stays
  // beside the program.
  if (appData.empty()) return path;
  const std::wstring folder = IncludeTrailingBackslash(appData) + NonLocalizable::DataFolder;
  // Also creates missing parent folders. The result is not checked; the test below decides, so a
  // folder that already exists counts too.
  SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  return FolderExists(folder) ? folder : path;
}

TQuarantineLimits TConfig::QuarantineLimits() const {
  std::vector<std::wstring> lines;
  // A missing or unreadable Config.ini gives default-constructed limits.
  if (!ReadTextFileLines(DataPath + NonLocalizable::ConfigFile, lines)) return TQuarantineLimits{};
  return ReadQuarantineLimits(TMemIniFile(lines));
}

void TConfig::ReadLangFiles() {
  Langs.clear();
  const std::wstring folder = path + NonLocalizable::LanguagesFolder;
  WIN32_FIND_DATAW fd;
  TUniqueFindHandle find(FindFirstFileW((folder + L"*.ini").c_str(), &fd));
  if (!find) return;
  do {
    const std::wstring name = fd.cFileName;
    // Folders are skipped. IsIniFileName is checked again because the *.ini pattern can also match
    // longer extensions.
    if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !IsIniFileName(name)) continue;
    TLangFileEntry entry;
    // Strips ".ini": "German.ini" becomes the entry name "German".
    entry.Name = name.substr(0, name.size() - 4);
    entry.NativeName = TProfileIni(folder + name).ReadString(L"Lang", L"NativeLanguage", L"");
    if (entry.NativeName.empty()) entry.NativeName = entry.Name;
    Langs.push_back(std::move(entry));
  } while (FindNextFileW(find.Get(), &fd));
}

std::wstring TConfig::DetectLanguage() const {
  const LANGID id = FEnv.InterfaceLanguage ? FEnv.InterfaceLanguage() : GetUserDefaultUILanguage();
  wchar_t code[8];
  // Four upper-case hex digits: a LANGID of 0x0407 becomes "0407".
  swprintf(code, std::size(code), L"%04X", static_cast<unsigned>(id));
  // Used when no language file lists the code.
  std::wstring result = NonLocalizable::FallbackLanguage;
  for (const auto& entry : Langs) {
    const std::wstring file = path + NonLocalizable::LanguagesFolder + entry.Name + L".ini";
    // Entries whose file is gone since ReadLangFiles are skipped.
    if (!FileExistsEx(file)) continue;
    // LangCode can list several codes separated by '|'; each piece is trimmed before it is
    // compared.
    const std::wstring codes = UpperCase(TProfileIni(file).ReadString(L"Translation", L"LangCode", L""));
    for (const auto& piece : SplitText(codes, L'|'))
      if (Trim(piece) == code) result = entry.Name;  // a later file wins
  }
  return result;
}

void TConfig::Loadconfig(const std::wstring& dataPath, HWND Wnd) {
  FWnd = Wnd;
  const std::wstring programFile = ProgramFile();
  {
    // Keeps the folder with its trailing separator: "C:\Apps\Tool\x.exe" gives "C:\Apps\Tool\".
    // With no separator the result is empty, and the language and marker paths become relative.
    std::wstring folder = programFile;
    const size_t slash = folder.find_last_of(L"\\/");
    folder = slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
    path = folder;
  }
  ReadLangFiles();
  // Cleared first, so a failed GetFixedFileInfo leaves zero version numbers instead of the values
  // from an earlier load.
  AppInfo = {};
  GetFixedFileInfo(programFile, AppInfo);
  // An explicit dataPath is used as given, with a trailing backslash added.
  DataPath = dataPath.empty() ? ChooseDataFolder() : IncludeTrailingBackslash(dataPath);

  using namespace NonLocalizable;
  const TProfileIni ini(DataPath + ConfigFile);
  // Lang is taken only when the key exists; an empty Lang leads to detection below.
  Lang = ini.ValueExists(General, L"Lang") ? ini.ReadString(General, L"Lang", L"") : std::wstring();
  SetupVer = ini.ReadString(General, L"SetupVer", L"");
  GetNews = ini.ReadBool(General, L"Getnews", true);
  AutoUpdate = ini.ReadBool(General, L"CheckNewVer", true);
  MsgIds = ini.ReadString(General, L"MsgIDs", L"");
  // With no stored build, the program's own product version is the default.
  BuildId = ini.ReadInteger(General, L"BuildId", AppInfo.wProductVersionMS);
  monitor = ini.ReadBool(General, L"Real-time", true);
  CheckUpdate = ini.ReadBool(General, L"AutoUpdate", true);
  wndBlockTimes = ini.ReadInteger(General, L"wndTimes", 0);
  appBlockTimes = ini.ReadInteger(General, L"apptimes", 0);
  fileBlockTimes = ini.ReadInteger(General, L"filetimes", 0);
  // -1 stands for a window position or size that was never stored.
  Left = ini.ReadInteger(Window, L"left", -1);
  Top = ini.ReadInteger(Window, L"top", -1);
  Width = ini.ReadInteger(Window, L"width", -1);
  Height = ini.ReadInteger(Window, L"height", -1);
  IsMax = ini.ReadBool(Window, L"winmax", false);
  ExList.clear();
  std::vector<std::wstring> lines;
  // The exclusion section is parsed from the file's lines. A file that cannot be read leaves
  // ExList empty.
  if (ReadTextFileLines(DataPath + ConfigFile, lines)) ExList = ReadExcludesSection(TMemIniFile(lines));

  if (Lang.empty()) Lang = DetectLanguage();
  // SetLang saves before LoadInstallation runs, so a SetupVer changed there is stored only by a
  // later save.
  SetLang(Lang);
  LoadInstallation();
}

bool TConfig::SaveConfig() {
  using namespace NonLocalizable;
  const std::wstring file = DataPath + ConfigFile;
  // What else the file holds stays; a file that is there but cannot be read is
  // not replaced by one that would lose it.
  std::vector<std::wstring> lines;
  // A missing file starts from no lines. An existing file that cannot be read makes the save stop
  // here.
  if (GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES && !ReadTextFileLines(file, lines)) {
    DebugLog(L"Config: %ls cannot be read, not saved (%lu)", file.c_str(), GetLastError());
    return false;
  }
  // Starts from the old lines, so sections and keys this method does not write stay in the file.
  TIniText ini(std::move(lines));
  ini.WriteString(General, L"Lang", Lang);
  ini.WriteBool(General, L"Getnews", GetNews);
  ini.WriteString(General, L"MsgIDs", MsgIds);
  ini.WriteBool(General, L"CheckNewVer", AutoUpdate);
  ini.WriteString(General, L"SetupVer", SetupVer);
  ini.WriteInteger(General, L"BuildId", BuildId);
  ini.WriteInteger(Window, L"left", Left);
  ini.WriteInteger(Window, L"top", Top);
  ini.WriteInteger(Window, L"width", Width);
  ini.WriteInteger(Window, L"height", Height);
  ini.WriteBool(Window, L"winmax", IsMax);
  // The whole exclusion section is rebuilt from ExList, so removed entries disappear.
  ini.ReplaceSection(Excludes, ExcludesSectionLines(ExList));
  ini.WriteBool(General, L"Real-time", monitor);
  ini.WriteBool(General, L"AutoUpdate", CheckUpdate);
  // Lang is also written under the key "Language".
  ini.WriteString(General, L"Language", Lang);
  ini.WriteInteger(General, L"wndTimes", wndBlockTimes);
  ini.WriteInteger(General, L"appTimes", appBlockTimes);
  ini.WriteInteger(General, L"fileTimes", fileBlockTimes);
  // UTF-16LE with its byte-order mark: any text survives.
  const std::wstring text = L"\xFEFF" + ini.Text();
  // The size is in bytes: two per UTF-16 character, including the mark.
  if (ReplaceFileContents(file, text.data(), text.size() * sizeof(wchar_t))) return true;
  DebugLog(L"Config: %ls not saved (%lu)", file.c_str(), GetLastError());
  return false;
}

void TConfig::SetLang(const std::wstring& name) {
  const std::wstring folder = path + NonLocalizable::LanguagesFolder;
  // LangFile names the requested file even when the name is rejected and the fallback is loaded.
  LangFile = folder + name + L".ini";
  // The name is checked before the file, so a name with path parts never reaches the file system.
  if (IsPlainFileName(name) && FileExistsEx(LangFile)) {
    Texts().SetCurrentFile(LangFile);
    Lang = name;
  } else {
    // Lang keeps its previous value; only the texts switch to the fallback file.
    Texts().SetCurrentFile(folder + NonLocalizable::FallbackLanguage + L".ini");
  }
  Texts().ReloadLangFile();
  // Saves on every call, so each Loadconfig also rewrites Config.ini.
  SaveConfig();
}

std::wstring TConfig::RunningVersion() const {
  // Each field is written in decimal and joined by dots; LoadInstallation compares this string
  // with SetupVer.
  return std::to_wstring(AppInfo.wFileVersionLS) + L"." + std::to_wstring(AppInfo.wFileVersionMS) + L"." +
         std::to_wstring(AppInfo.wProductVersionLS) + L"." + std::to_wstring(AppInfo.wProductVersionMS);
}

/*
 * Builds a deliberately "infected" test machine for end-to-end tests and checks what a scan, a fix
 * and a restore do to it. TPlantedMachine plants tagged files under three profile folders, shell
 * namespace and icon overlay keys, a service and two start pages. Every setup step pushes an undo
 * action into FUndo, which the destructor runs newest first. After Plant, MakeRuleDatabase writes
 * rules matching the planted items, Expected lists the items a scan should report, and ExpectFixed
 * checks the machine after a fix. Vary and State give a before/after snapshot for restore
 * comparisons.
 */
#include "tests/e2e/PlantedMachine.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>

#include "base/FileUtils.h"
#include "base/MemIniFile.h"
#include "base/SysInfo.h"
#include "base/TextUtils.h"
#include "engine/EnvironmentStrings.h"
#include "engine/Quarantine.h"
#include "tests/engine/RegFixture.h"
#include "tests/engine/RuleDbFixture.h"
#include "tests/support/TestSupport.h"

namespace {

// Only the CU spellings are walked in the constructor, where substr(9) drops the nine characters
// of "Software\\" so that both the plain and the Wow6432Node prefixes can be put in front.
const std::wstring DesktopKeyCU = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Desktop\\NameSpace";
const std::wstring DesktopKeyLM = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Desktop\\NameSpace";
const std::wstring ComputerKeyCU = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MyComputer\\NameSpace";
const std::wstring ComputerKeyLM = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MyComputer\\NameSpace";
const std::wstring OverlayKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers";
const std::wstring StartPageKey = L"Software\\Microsoft\\Internet Explorer\\Main";
const wchar_t* const StartPageValue = L"Start Page";
// This value is the REG_MULTI_SZ list of renames and deletes that Windows applies at the next
// start.
const std::wstring PendingKey = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const wchar_t* const PendingValue = L"PendingFileRenameOperations";

// A value's text, or nothing when the value is missing.
std::optional<std::wstring> ReadValue(HKEY root, const std::wstring& key, const wchar_t* name) {
  DWORD size = 0;
  // A null buffer only asks for the size, so this fails only when the value is missing or is not
  // REG_SZ; the empty optional lets undo tell "absent" apart from "empty text".
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS) return {};
  return GetText(root, key, name);
}

// Puts back what ReadValue captured. Text is written with its terminating null (size + 1
// characters), and an absent value is deleted, so the start page ends as it was found. Return
// codes are ignored.
void WriteOrDeleteValue(HKEY root, const std::wstring& key, const wchar_t* name,
                        const std::optional<std::wstring>& value) {
  if (value) {
    RegSetKeyValueW(root, key.c_str(), name, REG_SZ, value->c_str(),
                    static_cast<DWORD>((value->size() + 1) * sizeof(wchar_t)));
  } else {
    RegDeleteKeyValueW(root, key.c_str(), name);
  }
}

// Lists the direct subkey names in the given registry view. The list is empty when the key cannot
// be opened, and enumeration ends at the first failing index.
std::vector<std::wstring> SubKeyNames(HKEY root, const std::wstring& key, REGSAM view) {
  std::vector<std::wstring> names;
  HKEY raw = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | view, &raw) != ERROR_SUCCESS) return names;
  TUniqueHKey k(raw);
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    // This is reset on every pass because RegEnumKeyExW overwrites it with the length of the name
    // it returned.
    DWORD size = static_cast<DWORD>(std::size(name));
    if (RegEnumKeyExW(k.Get(), i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, size);
  }
  return names;
}

// Takes the deletes at the next start of files below root out of the
// machine's list, leaving every other entry as it is.
void ForgetPendingDeletesBelow(const std::wstring& root) {
  const std::wstring list = GetText(HKEY_LOCAL_MACHINE, PendingKey, PendingValue);
  if (list.empty()) return;
  std::vector<std::wstring> entries;
  // The loop runs while from <= size, so the piece after the last null becomes an entry too.
  // "a\0b" splits into "a","b", and "a\0b\0" splits into "a","b","".
  for (size_t from = 0; from <= list.size();) {
    const size_t end = std::min(list.find(L'\0', from), list.size());
    entries.push_back(list.substr(from, end - from));
    from = end + 1;
  }
  // The entries come in pairs: the file and where it goes (empty for a delete).
  std::wstring kept;
  bool changed = false;
  for (size_t i = 0; i < entries.size(); i += 2) {
    const std::wstring& file = entries[i];
    const std::wstring target = i + 1 < entries.size() ? entries[i + 1] : L"";
    // This is a case-insensitive substring test, not a prefix test, so a path stored with extra
    // leading characters still matches.
    if (LowerCase(file).find(LowerCase(root)) != std::wstring::npos) {
      changed = true;
      continue;
    }
    kept += file + L'\0' + target + L'\0';
  }
  // When nothing matched, the value is left exactly as stored.
  if (!changed) return;
  // When every pair matched, the value is deleted rather than written as an empty list.
  if (kept.empty()) {
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, PendingKey.c_str(), PendingValue);
    return;
  }
  // Each kept pair already ends in a null; this extra null closes the multi-string. For example,
  // one delete pair "x","" becomes "x\0\0\0", which is 4 characters or 8 bytes.
  kept += L'\0';
  RegSetKeyValueW(HKEY_LOCAL_MACHINE, PendingKey.c_str(), PendingValue, REG_MULTI_SZ, kept.data(),
                  static_cast<DWORD>(kept.size() * sizeof(wchar_t)));
}

// This is true for folders as well as files.
bool PathThere(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// With no backslash, find_last_of returns npos and the whole path comes back.
std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

void MakeFile(const std::wstring& path) {
  SHCreateDirectoryExW(nullptr, FolderOf(path).c_str(), nullptr);
  // A failed ASSERT returns only from MakeFile; callers find out through HasFatalFailure.
  ASSERT_TRUE(WriteFileBytes(path, "MZ", 2)) << Narrow(path);
}

// Produces "ROOT\\key\\name", the form Expected uses for an item's key.
std::string RootAndKey(const std::wstring& root, const std::wstring& key, const std::wstring& name) {
  return Narrow(root + L"\\" + key + L"\\" + name);
}

// Windows keeps the temporary folder inside the local application data, so two
// of the configured search folders overlap there; Wine 8 puts it beside them in
// the profile. This process, and every program it starts, gets Windows' layout.
void UseWindowsTempLayout(std::vector<std::function<void()>>& undo) {
  // The Temp folder is created under local application data; CreateDirectoryW failing because the
  // folder already exists is harmless.
  wchar_t local[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, local);
  const std::wstring temp = std::wstring(local) + L"\\Temp";
  CreateDirectoryW(temp.c_str(), nullptr);
  for (const wchar_t* name : {L"TEMP", L"TMP"}) {
    wchar_t old[MAX_PATH] = {};
    const bool had = GetEnvironmentVariableW(name, old, MAX_PATH) > 0;
    const std::wstring previous = old;
    // Each variable's old value is captured before it is overwritten. Restoring with nullptr
    // removes a variable that had no value.
    undo.push_back([name, had, previous] { SetEnvironmentVariableW(name, had ? previous.c_str() : nullptr); });
    SetEnvironmentVariableW(name, temp.c_str());
  }
}

}  // namespace

// Googletest finds this overload by argument lookup and uses it to print items in failure
// messages.
void PrintTo(const TFoundItem& item, std::ostream* os) {
  *os << "{" << item.Category << " " << item.Type << " title=" << item.Title << " tip=" << item.Tip
      << " file=" << item.File << " key=" << item.Key << " url=" << item.Url << " service=" << item.Service
      << (item.Checked ? " checked" : " unchecked") << "}";
}

// at() throws when a field is missing. Sorting by TFoundItem's ordering makes the comparison with
// the sorted Expected() independent of report order.
std::vector<TFoundItem> FoundItems(const nlohmann::ordered_json& items) {
  std::vector<TFoundItem> found;
  for (const auto& j : items)
    found.push_back({j.at("category").get<int>(), j.at("type"), j.at("title"), j.at("tip"), j.at("file"),
                     j.at("key"), j.at("url"), j.at("service"), j.at("checked").get<bool>()});
  std::sort(found.begin(), found.end());
  return found;
}

// Eight characters of a fresh GUID text, skipping its first character and lower-cased, go into
// every planted name and rule, so each run's items differ from another run's.
TPlantedMachine::TPlantedMachine() : FTag(LowerCase(NewGuidText().substr(1, 8))) {
  // This runs before InitSysModule and CreateEnvironmentStrings, so anything they read from the
  // environment already sees the new TEMP and TMP.
  UseWindowsTempLayout(FUndo);
  InitSysModule();
  CreateEnvironmentStrings();

  // The machine's own namespace entries (Wine's shell folders) stand on the
  // white list of the test's rule database: they are no leftovers, and a fix of
  // every found item must not take them away.
  for (const std::wstring& key : {DesktopKeyCU, ComputerKeyCU})
    for (const wchar_t* prefix : {L"Software\\", L"Software\\Wow6432Node\\"})
      for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY})
          for (auto& name : SubKeyNames(root, prefix + key.substr(9), view)) FOwnNameSpaces.push_back(name);

  // Both pages are captured, and their undo is pushed, before the baseline of about:blank
  // overwrites them.
  const auto user = ReadValue(HKEY_CURRENT_USER, StartPageKey, StartPageValue);
  const auto machine = ReadValue(HKEY_LOCAL_MACHINE, StartPageKey, StartPageValue);
  FUndo.push_back([user, machine] {
    WriteOrDeleteValue(HKEY_CURRENT_USER, StartPageKey, StartPageValue, user);
    WriteOrDeleteValue(HKEY_LOCAL_MACHINE, StartPageKey, StartPageValue, machine);
  });
  SetStartPages(L"about:blank", L"about:blank");
}

TPlantedMachine::~TPlantedMachine() {
  // FService is released before any undo step runs. The undo steps then run newest first, so a
  // deeper key or later change is undone before the setup it rests on.
  FService.reset();
  for (auto undo = FUndo.rbegin(); undo != FUndo.rend(); ++undo) (*undo)();
}

std::wstring TPlantedMachine::Folder(const std::wstring& placeholder) const {
  // The trailing backslash lets callers append a name directly.
  return IncludeTrailingBackslash(ExpandPathVars(placeholder));
}

void TPlantedMachine::SetStartPages(const std::wstring& user, const std::wstring& machine) {
  PutText(HKEY_CURRENT_USER, StartPageKey, StartPageValue, user);
  PutText(HKEY_LOCAL_MACHINE, StartPageKey, StartPageValue, machine);
}

void TPlantedMachine::CreateKey(HKEY root, const std::wstring& key, const std::wstring& defaultValue) {
  // Undo removes the outermost key this creates, so no empty parent stays behind.
  for (size_t end = key.find(L'\\');; end = key.find(L'\\', end + 1)) {
    const std::wstring part = key.substr(0, end);
    if (!KeyThere(root, part)) {
      FUndo.push_back([root, part] { RegDeleteTreeW(root, part.c_str()); });
      break;
    }
    if (end == std::wstring::npos) break;
  }
  PutText(root, key, L"", defaultValue);
}

void TPlantedMachine::Plant(const std::wstring& serviceArguments) {
  // rfind at position 0 is a prefix test: %temp% must lie inside %LOCAL_APPDATA%, the layout set
  // in the constructor.
  ASSERT_EQ(LowerCase(Folder(L"%temp%")).rfind(LowerCase(Folder(L"%LOCAL_APPDATA%")), 0), 0u)
      << "the overlap of the configured folders";
  PlantFiles();
  // Assertions in the helpers only leave the helper, so each step is checked here before the next
  // one runs.
  if (::testing::Test::HasFatalFailure()) return;
  PlantKeys();
  if (::testing::Test::HasFatalFailure()) return;
  PlantService(serviceArguments);
  if (::testing::Test::HasFatalFailure()) return;
  // The tagged pages are set only after every earlier step succeeded, so a failed plant leaves the
  // about:blank baseline in place.
  FUserPage = L"http://deals-" + FTag + L".example/start";
  FMachinePage = L"HTTPS://search-" + FTag + L".example/";
  SetStartPages(FUserPage, FMachinePage);
}

void TPlantedMachine::PlantFiles() {
  const std::wstring root = L"TwE2E-" + FTag + L"\\";
  FTempRoot = Folder(L"%temp%") + root;          // reached through %temp% and %LOCAL_APPDATA%
  FRoamingRoot = Folder(L"%appdata%") + root;
  FCommonRoot = Folder(L"%common_appdata%") + root;
  // Each root's undo also drops any deletes at the next start queued below it, so nothing is left
  // for the system to act on later.
  for (const std::wstring& folder : {FTempRoot, FRoamingRoot, FCommonRoot})
    FUndo.push_back([folder] {
      RemoveTree(folder);
      ForgetPendingDeletesBelow(folder);
    });

  // Every "push" file matches the rule pattern 'tw<tag>push*.exe' from MakeRuleDatabase;
  // readme.txt and the overlay DLL match none of the app rules.
  const std::wstring push = L"tw" + FTag + L"push";
  FSmallExe = FTempRoot + L"Small\\" + push + L"1.exe";
  FBigExe = FRoamingRoot + L"Big\\" + push + L"2.exe";
  FExcludedFile = FRoamingRoot + L"Excluded\\" + push + L"3.exe";
  FRecycleFile = FTempRoot + L"Recycler\\" + push + L"4.exe";
  FLockedFile = FTempRoot + L"Locked\\" + push + L"5.exe";
  FLibDll = FCommonRoot + L"tw" + FTag + L"lib.dll";
  FOverlayDll = FTempRoot + L"Overlay\\TwBadge.dll";
  for (const std::wstring& file : {FSmallExe, FTempRoot + L"Small\\readme.txt", FBigExe, FExcludedFile,
                                   FRecycleFile, FLockedFile, FLibDll, FOverlayDll})
    MakeFile(file);
  // With the program, 52 files: too many for its folder to go with it.
  for (int i = 0; i < 51; ++i) MakeFile(FRoamingRoot + L"Big\\data" + std::to_wstring(i) + L".txt");
}

void TPlantedMachine::PlantKeys() {
  // Fresh CLSIDs give each run its own keys. White is white-listed, Black is black-listed, Unknown
  // is on no list, and Handler links the overlay entry to FOverlayDll through InProcServer32.
  FWhiteClsid = NewGuidText();
  FBlackClsid = NewGuidText();
  FMicrosoftClsid = NewGuidText();
  FUnknownClsid = NewGuidText();
  FHandlerClsid = NewGuidText();
  FOverlayName = L"TwE2E" + FTag + L"Badge";
  CreateKey(HKEY_CURRENT_USER, DesktopKeyCU + L"\\" + FWhiteClsid, L"White " + FTag);
  CreateKey(HKEY_LOCAL_MACHINE, DesktopKeyLM + L"\\" + FBlackClsid, L"Deals folder " + FTag);
  CreateKey(HKEY_CURRENT_USER, ComputerKeyCU + L"\\" + FMicrosoftClsid, L"Sync " + FTag);
  CreateKey(HKEY_CLASSES_ROOT, L"CLSID\\" + FMicrosoftClsid, L"Microsoft Sync Center " + FTag);
  CreateKey(HKEY_LOCAL_MACHINE, ComputerKeyLM + L"\\" + FUnknownClsid, L"Shopping " + FTag);
  // This is planted without a default value; ExpectFixed checks that it survives.
  CreateKey(HKEY_CURRENT_USER, ComputerKeyCU + L"\\DelegateFolders");
  CreateKey(HKEY_LOCAL_MACHINE, OverlayKey + L"\\" + FOverlayName, FHandlerClsid);
  CreateKey(HKEY_CLASSES_ROOT, L"CLSID\\" + FHandlerClsid + L"\\InProcServer32", FOverlayDll);
}

void TPlantedMachine::PlantService(const std::wstring& arguments) {
  // The command line is the quoted service program plus optional arguments; Expected builds the
  // same quoted path for the service item's file.
  FService.emplace(L"\"" + PathFromExeDir(L"" TW_SERVICE_EXE) + L"\"" + (arguments.empty() ? L"" : L" " + arguments));
  ASSERT_TRUE(FService->Created());
  ASSERT_TRUE(FService->Start());
}

void TPlantedMachine::MakeRuleDatabase(const std::wstring& path, const std::string& key,
                                       const std::string& extraRows) const {
  const std::string tag = Narrow(FTag);
  // Names, descriptions and patterns carry the tag, so Expected can predict every title and tip
  // from the same values.
  std::string rows =
      "INSERT INTO blackadapp(exe, title, desc, removedir, del, user) VALUES"
      " ('tw" + tag + "push*.exe', 'Push', 'Pushes ads " + tag + "', '1', '1', 0),"
      " ('tw" + tag + "lib.dll', 'Lib', 'Ad library " + tag + "', '0', '1', 0);\n"
      "INSERT INTO blacknamespace(clsid, title, desc) VALUES"
      " ('" + Narrow(FBlackClsid) + "', 'Deals " + tag + "', 'Opens deal pages " + tag + "');\n"
      "INSERT INTO blackiconhandler(regstr, info) VALUES ('" + Narrow(FOverlayName) + "', 'Ad badges " + tag + "');\n"
      "INSERT INTO whitenamespace(clsid) VALUES ('" + Narrow(FWhiteClsid) + "');\n";
  // The machine's own namespace entries, collected in the constructor, are white-listed so that
  // fixing every found item leaves them alone.
  for (const std::wstring& own : FOwnNameSpaces) rows += "INSERT INTO whitenamespace(clsid) VALUES ('" + Narrow(own) + "');\n";
  // The service row exists only after PlantService has run, because it needs the service's name.
  if (FService)
    rows += "INSERT INTO blackservice(name, desc, removedir) VALUES ('" + Narrow(FService->Name()) + "', 'Ad service " +
            tag + "', '0');\n";
  // extraRows go after the planted rows.
  MakeRuleDb(path, key, rows + extraRows);
}

std::vector<TFoundItem> TPlantedMachine::Expected() const {
  // Without a planted service there is nothing meaningful to expect, so the test fails and gets an
  // empty list.
  if (!FService) {
    ADD_FAILURE() << "nothing planted";
    return {};
  }
  const std::string tag = Narrow(FTag);
  // The unknown computer namespace has no rule row, so its tip is the configured default hint from
  // the adconfig resource.
  const std::string computerHint =
      Narrow(TMemIniFile(ReadTextResource(L"adconfig")).ReadString(L"ComputerNameSpace", L"DefaultHint", L""));
  auto app = [&](const std::wstring& file, const std::string& tip) {
    // For a program, title and file are both the full path, and the item starts checked.
    return TFoundItem{1, "adApp", Narrow(file), tip, Narrow(file), "", "", "", true};
  };
  const std::string serviceFile = Narrow(L"\"" + PathFromExeDir(L"" TW_SERVICE_EXE) + L"\"");
  // FExcludedFile, FRecycleFile, the white and Microsoft CLSIDs and DelegateFolders are planted
  // but not listed, so a scan must not report them.
  std::vector<TFoundItem> items = {
      {0, "adHomepage", "IE首页", "IE首页指向可能已经被修改", "", Narrow(L"HKEY_CURRENT_USER\\" + StartPageKey),
       Narrow(FUserPage), "", false},
      {0, "adHomepage", "IE首页", "IE首页指向可能已经被修改", "", Narrow(L"HKEY_LOCAL_MACHINE\\" + StartPageKey),
       Narrow(FMachinePage), "", false},
      app(FSmallExe, "Pushes ads " + tag),
      app(FBigExe, "Pushes ads " + tag),
      app(FLockedFile, "Pushes ads " + tag),
      app(FLibDll, "Ad library " + tag),
      {3, "adDesktopNameSpace", "Deals " + tag, "Opens deal pages " + tag, "",
       RootAndKey(L"HKEY_LOCAL_MACHINE", DesktopKeyLM, FBlackClsid), "", "", false},
      {4, "adComptureNameSpace", "Shopping " + tag, computerHint, "",
       RootAndKey(L"HKEY_LOCAL_MACHINE", ComputerKeyLM, FUnknownClsid), "", "", false},
      {5, "adService", Narrow(FService->Name()), "Ad service " + tag, serviceFile, "", "", Narrow(FService->Name()),
       true},
      {6, "adIconHandler", Narrow(FOverlayDll), "Ad badges " + tag, Narrow(FOverlayDll),
       RootAndKey(L"HKEY_LOCAL_MACHINE", OverlayKey, FOverlayName), "", "", true},
  };
  // The list is sorted to match the order FoundItems gives.
  std::sort(items.begin(), items.end());
  return items;
}

TUniqueKernelHandle TPlantedMachine::HoldLockedFile() const {
  // Share mode 0 means no other open of the file succeeds while the returned handle lives.
  // ExpectFixed relies on this to find the file still present.
  return TUniqueKernelHandle(
      CreateFileW(FLockedFile.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

namespace {

FILETIME PastTime(int days) {
  SYSTEMTIME t{2019, 5, 0, 6, 7, 8, 9, 0};
  FILETIME f{};
  SystemTimeToFileTime(&t, &f);
  ULARGE_INTEGER u{{f.dwLowDateTime, f.dwHighDateTime}};
  // Days are turned into 100-nanosecond ticks, plus 1234567 ticks. For example, days = 1 adds
  // 864000000000 + 1234567.
  u.QuadPart += static_cast<ULONGLONG>(days) * 24 * 3600 * 10000000ULL + 1234567;  // not whole seconds
  return FILETIME{u.LowPart, u.HighPart};
}

// Gives two lower-case digits per byte, high nibble first; for example, 0xFE becomes "fe".
std::string Hex(const BYTE* data, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

std::string TimeText(const FILETIME& t) {
  // The full 64-bit tick count is printed in decimal, so sub-second differences show.
  return std::to_string((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

// Recurses depth first, writing paths relative to root; folder lines end in a backslash.
// FILE_ATTRIBUTE_NOT_CONTENT_INDEXED is masked out, so that bit alone never makes a difference.
// Only the low 32 bits of the size are printed.
void FilesState(const std::wstring& root, const std::wstring& relative, std::vector<std::string>& lines) {
  WIN32_FIND_DATAW fd{};
  const HANDLE find = FindFirstFileW((root + relative + L"*").c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = fd.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = relative + name;
    const DWORD attributes = fd.dwFileAttributes & ~FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      lines.push_back(Narrow(path) + "\\ attributes " + std::to_string(attributes));
      FilesState(root, path + L"\\", lines);
      continue;
    }
    const std::wstring sha = FileSha256(root + path);
    lines.push_back(Narrow(path) + " " + Narrow(sha) + " size " + std::to_string(fd.nFileSizeLow) + " attributes " +
                    std::to_string(attributes) + " created " + TimeText(fd.ftCreationTime) + " written " +
                    TimeText(fd.ftLastWriteTime));
  } while (FindNextFileW(find, &fd));
  FindClose(find);
}

void KeyState(HKEY root, const std::wstring& key, const std::string& shown, std::vector<std::string>& lines) {
  HKEY raw = nullptr;
  // A missing key still gives a line, so its disappearance shows in the snapshot.
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &raw) != ERROR_SUCCESS) {
    lines.push_back(shown + " missing");
    return;
  }
  TUniqueHKey k(raw);
  lines.push_back(shown);
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD nameSize = static_cast<DWORD>(std::size(name)), type = 0, size = 0;
    // The first call only asks for the data size; the second fills the buffer. nameSize must be
    // reset in between because the first call overwrote it.
    if (RegEnumValueW(k.Get(), i, name, &nameSize, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    std::vector<BYTE> data(size);
    nameSize = static_cast<DWORD>(std::size(name));
    RegEnumValueW(k.Get(), i, name, &nameSize, nullptr, &type, data.data(), &size);
    lines.push_back(shown + " value " + Narrow(std::wstring(name, nameSize)) + " type " + std::to_string(type) + " " +
                    Hex(data.data(), size));
  }
  // Subkeys are read in the same 64-bit view, after the key's own values.
  for (const std::wstring& sub : SubKeyNames(root, key, KEY_WOW64_64KEY))
    KeyState(root, key + L"\\" + sub, shown + "\\" + Narrow(sub), lines);
}

std::string ServiceConfigText(const std::wstring& name) {
  const SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  const SC_HANDLE service = scm ? OpenServiceW(scm, name.c_str(), SERVICE_QUERY_CONFIG) : nullptr;
  std::string text = "service " + Narrow(name);
  DWORD needed = 0;
  // With a null buffer the query fails with ERROR_INSUFFICIENT_BUFFER and reports the size it
  // needs. Any other outcome, or a service that cannot be opened, is reported as missing.
  if (service && !QueryServiceConfigW(service, nullptr, 0, &needed) && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    std::vector<BYTE> buffer(needed);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    if (QueryServiceConfigW(service, config, needed, &needed)) {
      std::wstring dependencies;
      // The dependencies are a list of null-terminated names closed by an empty one; they are
      // joined with ';'.
      for (const wchar_t* d = config->lpDependencies; d && *d; d += wcslen(d) + 1) dependencies += std::wstring(d) + L";";
      text += " type " + std::to_string(config->dwServiceType) + " start " + std::to_string(config->dwStartType) +
              " image " + Narrow(config->lpBinaryPathName) + " account " + Narrow(config->lpServiceStartName ? config->lpServiceStartName : L"") +
              " display " + Narrow(config->lpDisplayName) + " depends " + Narrow(dependencies);
    }
  } else {
    text += " missing";
  }
  if (service) CloseServiceHandle(service);
  if (scm) CloseServiceHandle(scm);
  return text;
}

}  // namespace

void TPlantedMachine::Vary() const {
  int day = 0;
  // Five files get distinct contents, sizes and times, which gives State() and a later restore
  // something to tell apart.
  for (const std::wstring& file : {FSmallExe, FTempRoot + L"Small\\readme.txt", FBigExe, FLibDll, FLockedFile}) {
    std::string content = "MZ";
    // The length grows by 997 per file: file 0 holds 2 + 5000 bytes, and file 1 holds 2 + 5997.
    for (int i = 0; i < 5000 + 997 * day; ++i) content += static_cast<char>((i * 7919 + day * 31) & 0xFF);
    ASSERT_TRUE(WriteFileBytes(file, content.data(), content.size())) << Narrow(file);
    // Times are set after the write, on a separate handle, because writing would change the write
    // time. The null access time is left as it is.
    const TUniqueKernelHandle h(CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
    const FILETIME created = PastTime(day), written = PastTime(day + 100);
    ASSERT_TRUE(h && SetFileTime(h.Get(), &created, nullptr, &written)) << Narrow(file);
    ++day;
  }
  // This hides readme.txt and sets its archive bit, so attributes differ from the defaults too.
  ASSERT_TRUE(SetFileAttributesW((FTempRoot + L"Small\\readme.txt").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  const std::wstring key = DesktopKeyLM + L"\\" + FBlackClsid;
  HKEY raw = nullptr;
  // The new Shell\\Open subkey gives KeyState a nested key to list.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (key + L"\\Shell\\Open").c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &raw, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(raw);
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &raw), ERROR_SUCCESS);
  const TUniqueHKey k(raw);
  const DWORD dword = 0xDEADBEEF;
  const ULONGLONG qword = 0x0123456789ABCDEFULL;
  const BYTE binary[] = {0, 1, 2, 0xFE, 0xFF, 0};
  // The literal ends in explicit nulls, and sizeof also counts its own terminator.
  const wchar_t multi[] = L"one\0two \u5e7f\u544a\0\0";
  const wchar_t expand[] = L"%SystemRoot%\\ads.exe";
  ASSERT_EQ(RegSetValueExW(k.Get(), L"Dword", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword), sizeof dword), 0);
  ASSERT_EQ(RegSetValueExW(k.Get(), L"Qword", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&qword), sizeof qword), 0);
  ASSERT_EQ(RegSetValueExW(k.Get(), L"Binary", 0, REG_BINARY, binary, sizeof binary), 0);
  ASSERT_EQ(RegSetValueExW(k.Get(), L"Multi", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi), sizeof multi), 0);
  ASSERT_EQ(RegSetValueExW(k.Get(), L"Expand", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(expand), sizeof expand), 0);
  // REG_NONE with zero bytes is stored as a value with no data.
  ASSERT_EQ(RegSetValueExW(k.Get(), L"Empty", 0, REG_NONE, nullptr, 0), 0);
}

std::vector<std::string> TPlantedMachine::State() const {
  std::vector<std::string> lines;
  for (const std::wstring& root : {FTempRoot, FRoamingRoot, FCommonRoot}) {
    std::vector<std::string> files;
    FilesState(root, L"", files);
    // Each line gets its root in front, so equal relative paths under different roots stay
    // distinct.
    for (const std::string& file : files) lines.push_back(Narrow(root) + file);
  }
  KeyState(HKEY_LOCAL_MACHINE, DesktopKeyLM + L"\\" + FBlackClsid, "desktop namespace", lines);
  KeyState(HKEY_LOCAL_MACHINE, ComputerKeyLM + L"\\" + FUnknownClsid, "computer namespace", lines);
  KeyState(HKEY_LOCAL_MACHINE, OverlayKey + L"\\" + FOverlayName, "overlay", lines);
  lines.push_back("start page user " + Narrow(GetText(HKEY_CURRENT_USER, StartPageKey, StartPageValue)));
  lines.push_back("start page machine " + Narrow(GetText(HKEY_LOCAL_MACHINE, StartPageKey, StartPageValue)));
  // The service line is added only when a service was planted.
  if (FService) lines.push_back(ServiceConfigText(FService->Name()));
  // Listings come in the order the system keeps, which a restore need not keep.
  std::sort(lines.begin(), lines.end());
  return lines;
}

void TPlantedMachine::ExpectFixed(bool all) const {
  EXPECT_FALSE(PathThere(FSmallExe));
  // The folder holds two files, so it is small enough to go with its program.
  EXPECT_FALSE(PathThere(FolderOf(FSmallExe))) << "a small program folder goes with its program";
  EXPECT_FALSE(PathThere(FBigExe));
  EXPECT_TRUE(PathThere(FRoamingRoot + L"Big\\data50.txt")) << "a folder of 52 files stays";
  EXPECT_FALSE(PathThere(FLibDll));
  EXPECT_TRUE(PathThere(FLockedFile)) << "held open";
  EXPECT_TRUE(PathThere(FExcludedFile));
  EXPECT_TRUE(PathThere(FRecycleFile));

  EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, OverlayKey + L"\\" + FOverlayName));
  const std::wstring pending = LowerCase(GetText(HKEY_LOCAL_MACHINE, PendingKey, PendingValue));
  // The DLL may be in use, so its removal can instead be queued in the list of deletes at the next
  // start.
  EXPECT_TRUE(!PathThere(FOverlayDll) || pending.find(LowerCase(FOverlayDll)) != std::wstring::npos)
      << "the handler's DLL is deleted, or at the next start when in use";
  // Removal of the service may finish after the fix returns, so this waits for it with a limit of
  // 5000.
  EXPECT_TRUE(WaitUntil([&] { return !ServiceExists(FService->Name()); }, 5000));

  // all selects a fix of every found item. The namespace items and start pages start unchecked, so
  // they change only then, and the start pages become "about:Tabs".
  EXPECT_EQ(KeyThere(HKEY_LOCAL_MACHINE, DesktopKeyLM + L"\\" + FBlackClsid), !all);
  EXPECT_EQ(KeyThere(HKEY_LOCAL_MACHINE, ComputerKeyLM + L"\\" + FUnknownClsid), !all);
  EXPECT_EQ(GetText(HKEY_CURRENT_USER, StartPageKey, StartPageValue), all ? L"about:Tabs" : FUserPage);
  EXPECT_EQ(GetText(HKEY_LOCAL_MACHINE, StartPageKey, StartPageValue), all ? L"about:Tabs" : FMachinePage);
  // Never listed, so never touched.
  EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, DesktopKeyCU + L"\\" + FWhiteClsid));
  EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, ComputerKeyCU + L"\\" + FMicrosoftClsid));
  EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, ComputerKeyCU + L"\\DelegateFolders"));
}

#include "tests/e2e/PlantedMachine.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <sstream>

#include "base/FileUtils.h"
#include "base/MemIniFile.h"
#include "base/SysInfo.h"
#include "base/TextUtils.h"
#include "engine/EnvironmentStrings.h"
#include "tests/engine/RegFixture.h"
#include "tests/engine/RuleDbFixture.h"
#include "tests/support/TestSupport.h"

namespace {

const std::wstring DesktopKeyCU = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Desktop\\NameSpace";
const std::wstring DesktopKeyLM = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Desktop\\NameSpace";
const std::wstring ComputerKeyCU = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MyComputer\\NameSpace";
const std::wstring ComputerKeyLM = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MyComputer\\NameSpace";
const std::wstring OverlayKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers";
const std::wstring StartPageKey = L"Software\\Microsoft\\Internet Explorer\\Main";
const wchar_t* const StartPageValue = L"Start Page";
const std::wstring PendingKey = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const wchar_t* const PendingValue = L"PendingFileRenameOperations";

// A value's text, or nothing when the value is missing.
std::optional<std::wstring> ReadValue(HKEY root, const std::wstring& key, const wchar_t* name) {
  DWORD size = 0;
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS) return {};
  return GetText(root, key, name);
}

void WriteOrDeleteValue(HKEY root, const std::wstring& key, const wchar_t* name,
                        const std::optional<std::wstring>& value) {
  if (value) {
    RegSetKeyValueW(root, key.c_str(), name, REG_SZ, value->c_str(),
                    static_cast<DWORD>((value->size() + 1) * sizeof(wchar_t)));
  } else {
    RegDeleteKeyValueW(root, key.c_str(), name);
  }
}

std::vector<std::wstring> SubKeyNames(HKEY root, const std::wstring& key, REGSAM view) {
  std::vector<std::wstring> names;
  HKEY raw = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | view, &raw) != ERROR_SUCCESS) return names;
  TUniqueHKey k(raw);
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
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
    if (LowerCase(file).find(LowerCase(root)) != std::wstring::npos) {
      changed = true;
      continue;
    }
    kept += file + L'\0' + target + L'\0';
  }
  if (!changed) return;
  if (kept.empty()) {
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, PendingKey.c_str(), PendingValue);
    return;
  }
  kept += L'\0';
  RegSetKeyValueW(HKEY_LOCAL_MACHINE, PendingKey.c_str(), PendingValue, REG_MULTI_SZ, kept.data(),
                  static_cast<DWORD>(kept.size() * sizeof(wchar_t)));
}

bool PathThere(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

// 64-bit FNV-1a: enough to tell two contents apart in a comparison.
uint64_t Fingerprint(const std::string& bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

std::string ReadBytes(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint64_t Ticks(const FILETIME& time) { return (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime; }

// Lines for each entry below folder, sorted by name; relative names.
void SnapshotFolder(const std::wstring& folder, const std::wstring& relative, std::ostringstream& out) {
  WIN32_FIND_DATAW found{};
  const TUniqueFindHandle find(FindFirstFileW((folder + L"*").c_str(), &found));
  if (!find) return;
  std::vector<WIN32_FIND_DATAW> entries;
  do {
    if (wcscmp(found.cFileName, L".") != 0 && wcscmp(found.cFileName, L"..") != 0) entries.push_back(found);
  } while (FindNextFileW(find.Get(), &found));
  std::sort(entries.begin(), entries.end(),
            [](const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) { return wcscmp(a.cFileName, b.cFileName) < 0; });
  for (const WIN32_FIND_DATAW& e : entries) {
    const std::wstring name = relative + e.cFileName;
    if (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // A folder's times follow what happens inside it (under Wine even the
      // creation time it reports): only its name and attributes are compared.
      out << "folder " << Narrow(name) << " attributes=" << std::hex << e.dwFileAttributes << std::dec << "\n";
      SnapshotFolder(folder + e.cFileName + L"\\", name + L"\\", out);
      continue;
    }
    const std::string bytes = ReadBytes(folder + e.cFileName);
    out << "file " << Narrow(name) << " size=" << bytes.size() << " content=" << std::hex << Fingerprint(bytes)
        << " attributes=" << e.dwFileAttributes << std::dec << " created=" << Ticks(e.ftCreationTime)
        << " written=" << Ticks(e.ftLastWriteTime) << "\n";
  }
}

// Lines for a key, its values (type and data) and its sub-keys, in the
// 64-bit view.
void SnapshotKey(HKEY root, const std::wstring& key, std::ostringstream& out) {
  HKEY raw = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &raw) != ERROR_SUCCESS) {
    out << "key " << Narrow(key) << " missing\n";
    return;
  }
  const TUniqueHKey k(raw);
  out << "key " << Narrow(key) << "\n";
  std::vector<std::string> values;
  for (DWORD i = 0;; ++i) {
    wchar_t name[16384];
    DWORD nameSize = static_cast<DWORD>(std::size(name)), type = 0, size = 0;
    if (RegEnumValueW(k.Get(), i, name, &nameSize, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    std::string data(size, '\0');
    nameSize = static_cast<DWORD>(std::size(name));
    RegEnumValueW(k.Get(), i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    data.resize(size);
    std::ostringstream line;
    line << "  value \"" << Narrow(std::wstring(name, nameSize)) << "\" type=" << type << " data=";
    for (const unsigned char c : data) line << std::hex << std::setw(2) << std::setfill('0') << int{c};
    values.push_back(line.str());
  }
  std::sort(values.begin(), values.end());
  for (const std::string& line : values) out << line << "\n";
  std::vector<std::wstring> subKeys = SubKeyNames(root, key, KEY_WOW64_64KEY);
  std::sort(subKeys.begin(), subKeys.end());
  for (const std::wstring& sub : subKeys) SnapshotKey(root, key + L"\\" + sub, out);
}

void MakeFile(const std::wstring& path) {
  SHCreateDirectoryExW(nullptr, FolderOf(path).c_str(), nullptr);
  ASSERT_TRUE(WriteFileBytes(path, "MZ", 2)) << Narrow(path);
}

std::string RootAndKey(const std::wstring& root, const std::wstring& key, const std::wstring& name) {
  return Narrow(root + L"\\" + key + L"\\" + name);
}

// Windows keeps the temporary folder inside the local application data, so two
// of the configured search folders overlap there; Wine 8 puts it beside them in
// the profile. This process, and every program it starts, gets Windows' layout.
void UseWindowsTempLayout(std::vector<std::function<void()>>& undo) {
  wchar_t local[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, local);
  const std::wstring temp = std::wstring(local) + L"\\Temp";
  CreateDirectoryW(temp.c_str(), nullptr);
  for (const wchar_t* name : {L"TEMP", L"TMP"}) {
    wchar_t old[MAX_PATH] = {};
    const bool had = GetEnvironmentVariableW(name, old, MAX_PATH) > 0;
    const std::wstring previous = old;
    undo.push_back([name, had, previous] { SetEnvironmentVariableW(name, had ? previous.c_str() : nullptr); });
    SetEnvironmentVariableW(name, temp.c_str());
  }
}

}  // namespace

void PrintTo(const TFoundItem& item, std::ostream* os) {
  *os << "{" << item.Category << " " << item.Type << " title=" << item.Title << " tip=" << item.Tip
      << " file=" << item.File << " key=" << item.Key << " url=" << item.Url << " service=" << item.Service
      << (item.Checked ? " checked" : " unchecked") << "}";
}

std::vector<TFoundItem> FoundItems(const nlohmann::ordered_json& items) {
  std::vector<TFoundItem> found;
  for (const auto& j : items)
    found.push_back({j.at("category").get<int>(), j.at("type"), j.at("title"), j.at("tip"), j.at("file"),
                     j.at("key"), j.at("url"), j.at("service"), j.at("checked").get<bool>()});
  std::sort(found.begin(), found.end());
  return found;
}

TPlantedMachine::TPlantedMachine() : FTag(LowerCase(NewGuidText().substr(1, 8))) {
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

  const auto user = ReadValue(HKEY_CURRENT_USER, StartPageKey, StartPageValue);
  const auto machine = ReadValue(HKEY_LOCAL_MACHINE, StartPageKey, StartPageValue);
  FUndo.push_back([user, machine] {
    WriteOrDeleteValue(HKEY_CURRENT_USER, StartPageKey, StartPageValue, user);
    WriteOrDeleteValue(HKEY_LOCAL_MACHINE, StartPageKey, StartPageValue, machine);
  });
  SetStartPages(L"about:blank", L"about:blank");
}

TPlantedMachine::~TPlantedMachine() {
  FService.reset();
  for (auto undo = FUndo.rbegin(); undo != FUndo.rend(); ++undo) (*undo)();
}

std::wstring TPlantedMachine::Folder(const std::wstring& placeholder) const {
  return IncludeTrailingBackslash(ExpandPathVars(placeholder));
}

void TPlantedMachine::SetStartPages(const std::wstring& user, const std::wstring& machine) {
  PutText(HKEY_CURRENT_USER, StartPageKey, StartPageValue, user);
  PutText(HKEY_LOCAL_MACHINE, StartPageKey, StartPageValue, machine);
}

void TPlantedMachine::CreateKey(HKEY root, const std::wstring& key, const std::wstring& defaultValue) {
  FKeys.emplace_back(root, key);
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
  ASSERT_EQ(LowerCase(Folder(L"%temp%")).rfind(LowerCase(Folder(L"%LOCAL_APPDATA%")), 0), 0u)
      << "the overlap of the configured folders";
  PlantFiles();
  if (::testing::Test::HasFatalFailure()) return;
  PlantKeys();
  if (::testing::Test::HasFatalFailure()) return;
  PlantService(serviceArguments);
  if (::testing::Test::HasFatalFailure()) return;
  FUserPage = L"http://deals-" + FTag + L".example/start";
  FMachinePage = L"HTTPS://search-" + FTag + L".example/";
  SetStartPages(FUserPage, FMachinePage);
}

void TPlantedMachine::PlantFiles() {
  const std::wstring root = L"TwE2E-" + FTag + L"\\";
  FTempRoot = Folder(L"%temp%") + root;          // reached through %temp% and %LOCAL_APPDATA%
  FRoamingRoot = Folder(L"%appdata%") + root;
  FCommonRoot = Folder(L"%common_appdata%") + root;
  for (const std::wstring& folder : {FTempRoot, FRoamingRoot, FCommonRoot})
    FUndo.push_back([folder] {
      RemoveTree(folder);
      ForgetPendingDeletesBelow(folder);
    });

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
  CreateKey(HKEY_CURRENT_USER, ComputerKeyCU + L"\\DelegateFolders");
  CreateKey(HKEY_LOCAL_MACHINE, OverlayKey + L"\\" + FOverlayName, FHandlerClsid);
  CreateKey(HKEY_CLASSES_ROOT, L"CLSID\\" + FHandlerClsid + L"\\InProcServer32", FOverlayDll);
}

void TPlantedMachine::PlantService(const std::wstring& arguments) {
  FService.emplace(L"\"" + PathFromExeDir(L"" TW_SERVICE_EXE) + L"\"" + (arguments.empty() ? L"" : L" " + arguments));
  ASSERT_TRUE(FService->Created());
  ASSERT_TRUE(FService->Start());
}

void TPlantedMachine::MakeRuleDatabase(const std::wstring& path, const std::string& key,
                                       const std::string& extraRows) const {
  const std::string tag = Narrow(FTag);
  std::string rows =
      "INSERT INTO blackadapp(exe, title, desc, removedir, del, user) VALUES"
      " ('tw" + tag + "push*.exe', 'Push', 'Pushes ads " + tag + "', '1', '1', 0),"
      " ('tw" + tag + "lib.dll', 'Lib', 'Ad library " + tag + "', '0', '1', 0);\n"
      "INSERT INTO blacknamespace(clsid, title, desc) VALUES"
      " ('" + Narrow(FBlackClsid) + "', 'Deals " + tag + "', 'Opens deal pages " + tag + "');\n"
      "INSERT INTO blackiconhandler(regstr, info) VALUES ('" + Narrow(FOverlayName) + "', 'Ad badges " + tag + "');\n"
      "INSERT INTO whitenamespace(clsid) VALUES ('" + Narrow(FWhiteClsid) + "');\n";
  for (const std::wstring& own : FOwnNameSpaces) rows += "INSERT INTO whitenamespace(clsid) VALUES ('" + Narrow(own) + "');\n";
  if (FService)
    rows += "INSERT INTO blackservice(name, desc, removedir) VALUES ('" + Narrow(FService->Name()) + "', 'Ad service " +
            tag + "', '0');\n";
  MakeRuleDb(path, key, rows + extraRows);
}

std::vector<TFoundItem> TPlantedMachine::Expected() const {
  if (!FService) {
    ADD_FAILURE() << "nothing planted";
    return {};
  }
  const std::string tag = Narrow(FTag);
  const std::string computerHint =
      Narrow(TMemIniFile(ReadTextResource(L"adconfig")).ReadString(L"ComputerNameSpace", L"DefaultHint", L""));
  auto app = [&](const std::wstring& file, const std::string& tip) {
    return TFoundItem{1, "adApp", Narrow(file), tip, Narrow(file), "", "", "", true};
  };
  const std::string serviceFile = Narrow(L"\"" + PathFromExeDir(L"" TW_SERVICE_EXE) + L"\"");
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
  std::sort(items.begin(), items.end());
  return items;
}

TUniqueKernelHandle TPlantedMachine::HoldLockedFile() const {
  return TUniqueKernelHandle(
      CreateFileW(FLockedFile.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

void TPlantedMachine::ExpectFixed(bool all) const {
  EXPECT_FALSE(PathThere(FSmallExe));
  EXPECT_FALSE(PathThere(FolderOf(FSmallExe))) << "a small program folder goes with its program";
  EXPECT_FALSE(PathThere(FBigExe));
  EXPECT_TRUE(PathThere(FRoamingRoot + L"Big\\data50.txt")) << "a folder of 52 files stays";
  EXPECT_FALSE(PathThere(FLibDll));
  EXPECT_TRUE(PathThere(FLockedFile)) << "held open";
  EXPECT_TRUE(PathThere(FExcludedFile));
  EXPECT_TRUE(PathThere(FRecycleFile));

  EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, OverlayKey + L"\\" + FOverlayName));
  const std::wstring pending = LowerCase(GetText(HKEY_LOCAL_MACHINE, PendingKey, PendingValue));
  EXPECT_TRUE(!PathThere(FOverlayDll) || pending.find(LowerCase(FOverlayDll)) != std::wstring::npos)
      << "the handler's DLL is deleted, or at the next start when in use";
  EXPECT_TRUE(WaitUntil([&] { return !ServiceExists(FService->Name()); }, 5000));

  EXPECT_EQ(KeyThere(HKEY_LOCAL_MACHINE, DesktopKeyLM + L"\\" + FBlackClsid), !all);
  EXPECT_EQ(KeyThere(HKEY_LOCAL_MACHINE, ComputerKeyLM + L"\\" + FUnknownClsid), !all);
  EXPECT_EQ(GetText(HKEY_CURRENT_USER, StartPageKey, StartPageValue), all ? L"about:Tabs" : FUserPage);
  EXPECT_EQ(GetText(HKEY_LOCAL_MACHINE, StartPageKey, StartPageValue), all ? L"about:Tabs" : FMachinePage);
  // Never listed, so never touched.
  EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, DesktopKeyCU + L"\\" + FWhiteClsid));
  EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, ComputerKeyCU + L"\\" + FMicrosoftClsid));
  EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, ComputerKeyCU + L"\\DelegateFolders"));
}

void TPlantedMachine::Vary() {
  // Files: contents of their own sizes, times years apart, attributes the
  // system keeps (a read-only program, a hidden and a system file).
  int n = 0;
  const auto vary = [&](const std::wstring& file, DWORD attributes) {
    ++n;
    std::string bytes = "MZ";
    for (int i = 0; i < 300 * n + 17; ++i) bytes += static_cast<char>((i * 31 + n * 7) & 0xFF);
    ASSERT_TRUE(WriteFileBytes(file, bytes.data(), bytes.size())) << Narrow(file);
    const TUniqueKernelHandle h(CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(h) << Narrow(file);
    const uint64_t created = 130000000000000000ull + n * 86400ull * 10000000 * 40;  // 2012 onwards
    const uint64_t written = created + n * 3600ull * 10000000;
    const FILETIME c{static_cast<DWORD>(created), static_cast<DWORD>(created >> 32)};
    const FILETIME w{static_cast<DWORD>(written), static_cast<DWORD>(written >> 32)};
    ASSERT_TRUE(SetFileTime(h.Get(), &c, nullptr, &w)) << Narrow(file);
    if (attributes) {
      ASSERT_TRUE(SetFileAttributesW(file.c_str(), attributes)) << Narrow(file);
    }
  };
  vary(FSmallExe, FILE_ATTRIBUTE_READONLY);
  vary(FTempRoot + L"Small\\readme.txt", FILE_ATTRIBUTE_HIDDEN);
  vary(FBigExe, FILE_ATTRIBUTE_ARCHIVE);
  vary(FLibDll, FILE_ATTRIBUTE_SYSTEM);
  vary(FOverlayDll, 0);
  for (int i = 0; i < 51; i += 10) vary(FRoamingRoot + L"Big\\data" + std::to_wstring(i) + L".txt", 0);

  // Keys a fix removes: a value of every type and a sub-key with values.
  const auto values = [](HKEY root, const std::wstring& key) {
    HKEY raw = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY, nullptr, &raw, nullptr),
              ERROR_SUCCESS);
    const TUniqueHKey k(raw);
    const auto set = [&](const wchar_t* name, DWORD type, const void* data, size_t size) {
      ASSERT_EQ(RegSetValueExW(k.Get(), name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)),
                ERROR_SUCCESS);
    };
    const DWORD dword = 0xA1B2C3D4;
    const uint64_t qword = 0x0102030405060708ull;
    const unsigned char binary[] = {0, 1, 2, 0xFE, 0xFF, 0};
    const wchar_t multi[] = L"first\0second\0\0";
    const wchar_t expand[] = L"%SystemRoot%\\ads.dll";
    const DWORD big = 0x11223344;
    set(L"Binary", REG_BINARY, binary, sizeof(binary));
    set(L"Dword", REG_DWORD, &dword, sizeof(dword));
    set(L"Qword", REG_QWORD, &qword, sizeof(qword));
    set(L"Multi", REG_MULTI_SZ, multi, sizeof(multi));
    set(L"Expand", REG_EXPAND_SZ, expand, sizeof(expand));
    set(L"None", REG_NONE, binary, 3);
    set(L"BigEndian", REG_DWORD_BIG_ENDIAN, &big, sizeof(big));
    set(L"Empty", REG_BINARY, nullptr, 0);
  };
  for (const std::wstring& key : {DesktopKeyLM + L"\\" + FBlackClsid, ComputerKeyLM + L"\\" + FUnknownClsid,
                                  OverlayKey + L"\\" + FOverlayName}) {
    values(HKEY_LOCAL_MACHINE, key);
    values(HKEY_LOCAL_MACHINE, key + L"\\Settings\\Deeper");
  }
}

std::string TPlantedMachine::Snapshot() const {
  std::ostringstream out;
  for (const std::wstring& root : {FTempRoot, FRoamingRoot, FCommonRoot}) {
    out << "folder " << Narrow(root) << "\n";
    SnapshotFolder(root, L"", out);
  }
  for (const auto& [root, key] : FKeys) SnapshotKey(root, key, out);
  if (FService) {
    const TUniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    const TUniqueServiceHandle service(
        manager ? OpenServiceW(manager.Get(), FService->Name().c_str(), SERVICE_QUERY_CONFIG) : nullptr);
    std::vector<BYTE> buffer(8192);
    DWORD needed = 0;
    if (service && QueryServiceConfigW(service.Get(), reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data()),
                                       static_cast<DWORD>(buffer.size()), &needed)) {
      const auto* c = reinterpret_cast<const QUERY_SERVICE_CONFIGW*>(buffer.data());
      std::wstring dependencies;
      for (const wchar_t* d = c->lpDependencies; d && *d; d += wcslen(d) + 1) dependencies += std::wstring(d) + L";";
      out << "service " << Narrow(FService->Name()) << " type=" << c->dwServiceType << " start=" << c->dwStartType
          << " error=" << c->dwErrorControl << " path=" << Narrow(c->lpBinaryPathName)
          << " group=" << Narrow(c->lpLoadOrderGroup ? c->lpLoadOrderGroup : L"")
          << " dependencies=" << Narrow(dependencies) << " account=" << Narrow(c->lpServiceStartName ? c->lpServiceStartName : L"")
          << " name=" << Narrow(c->lpDisplayName ? c->lpDisplayName : L"") << "\n";
    } else {
      out << "service " << Narrow(FService->Name()) << " missing\n";
    }
  }
  out << "start pages " << Narrow(GetText(HKEY_CURRENT_USER, StartPageKey, StartPageValue)) << " "
      << Narrow(GetText(HKEY_LOCAL_MACHINE, StartPageKey, StartPageValue)) << "\n";
  return out.str();
}

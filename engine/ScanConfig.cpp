/*
 * Builds the scan's list of categories from the scan configuration INI and turns its item values
 * into file targets. TAdFixHelper::LoadConfig clears the categories, always adds the start-page
 * scanner, points the shared rule database at the given file and lets the browser, service and
 * icon loaders run. It then adds one category per enabled INI section. File and Lnk item values
 * are matched by three fixed patterns, and their ";"-lists are expanded by ParsePathList into
 * folders and masks. Registry categories take their targets from the fixed name-space and overlay
 * keys below, and CategoryName gives any category a readable name.
 */
#include "engine/ScanConfig.h"

#include <boost/regex.hpp>

#include "base/FileUtils.h"
#include "base/TextUtils.h"
#include "engine/EnvironmentStrings.h"
#include "engine/IEScaner.h"
#include "engine/RegFinder.h"
#include "engine/SQLLiteHelper.h"
#include "engine/ServiceScaner.h"

namespace NonLocalizable {
const wchar_t* const SectionApps = L"ADApps";
const wchar_t* const SectionIcons = L"ADIcons";
const wchar_t* const SectionDesktopNameSpace = L"DesktopNameSpace";
const wchar_t* const SectionComputerNameSpace = L"ComputerNameSpace";
const wchar_t* const SectionServices = L"Services";
const wchar_t* const SectionIconHandler = L"IconHandler";

const wchar_t* const KeyEnable = L"Enable";
const wchar_t* const KeyRecommended = L"Recommended";
const wchar_t* const KeyPath = L"Path";
const wchar_t* const KeyItem = L"Item";
const wchar_t* const KeyHintTran = L"HintTran";
const wchar_t* const KeyDefaultHint = L"DefaultHint";

// Group 1 is the ";"-list of folders and group 2 the filter; the lazy groups end at the first "|"
// and the first ")" after them. For example, "File|%drive%\Ads|(Filter=*.exe)" gives "%drive%\Ads"
// and "*.exe".
const wchar_t* const FileItemPattern = LR"(File\|(.*?)\|\(Filter=(.*?)\))";
const wchar_t* const LnkItemPattern = LR"(Lnk\|(.*?)\|\(Filter=(.*?)\))";
// Searched over the whole item value separately from the File pattern, so the PathMatch part may
// stand anywhere in it.
const wchar_t* const PathMatchPattern = LR"(\(PathMatch=(.*?)\))";
const wchar_t* const DriveMarker = L"%drive%";
const wchar_t* const PathMarker = L"%Path%";
// A link whose target names a web address: the class matches h, t, p, s, y or |
// right before "://".
const wchar_t* const WebLinkPhrase = L"[http|https|yy]://+";

const wchar_t* const DesktopNameSpaceKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Desktop\\NameSpace";
const wchar_t* const DesktopNameSpaceKey32 =
    L"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Desktop\\NameSpace";
const wchar_t* const DesktopNameSpaceKeyLM = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Desktop\\NameSpace";
const wchar_t* const DesktopNameSpaceKeyLM32 =
    L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Desktop\\NameSpace";
const wchar_t* const ComputerNameSpaceKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MyComputer\\NameSpace";
const wchar_t* const ComputerNameSpaceKey32 =
    L"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MyComputer\\NameSpace";
const wchar_t* const ComputerNameSpaceKeyLM =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MyComputer\\NameSpace";
const wchar_t* const IconOverlayKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers";
}  // namespace NonLocalizable

namespace {

using namespace NonLocalizable;

// Used only when the section has no HintTran or DefaultHint of its own (see MakeRegFinder).
const wchar_t* const DesktopHintTranDefault = L"DNameSpaceHint";
const wchar_t* const DesktopHintDefault = L"Extra desktop icon created by third party applications.";
const wchar_t* const ComputerHintTranDefault = L"CNameSpaceHint";
const wchar_t* const ComputerHintDefault = L"额外的第三方特殊资源管理器图标";
const wchar_t* const IconHandlerHintTranDefault = L"IconHandler";
const wchar_t* const IconHandlerHintDefault = L"一此流氓软件会利用图标handler创建无法删除的广告图标,或者动态修改图标指向";

// The item patterns are fixed: compiled once, on first use.
struct TItemPatterns {
  boost::wregex File{FileItemPattern, boost::regex::perl | boost::regex::icase};
  boost::wregex Lnk{LnkItemPattern, boost::regex::perl | boost::regex::icase};
  boost::wregex PathMatch{PathMatchPattern, boost::regex::perl | boost::regex::icase};
};

// A function-local static is built once even when threads race to the first call, so only the
// first parse pays for compiling the patterns.
const TItemPatterns& ItemPatterns() {
  static const TItemPatterns patterns;
  return patterns;
}

bool ContainsText(const std::vector<std::wstring>& list, const std::wstring& text) {
  for (const auto& entry : list)
    if (SameText(entry, text)) return true;
  return false;
}

// Item0, Item1, ... up to the first missing key; blank values are passed over.
std::vector<std::wstring> ReadItemValues(const TMemIniFile& ini, const std::wstring& section) {
  std::vector<std::wstring> values;
  // The index keeps counting past blank values, so Item0 blank and Item1=x yields just x. A gap
  // such as Item0 then Item2 stops after Item0.
  for (int i = 0;; ++i) {
    const std::wstring key = KeyItem + std::to_wstring(i);
    if (!ini.ValueExists(section, key)) break;
    std::wstring value = Trim(ini.ReadString(section, key, std::wstring()));
    if (!value.empty()) values.push_back(std::move(value));
  }
  return values;
}

std::unique_ptr<TRegFinder> MakeRegFinder(const TMemIniFile& ini, const wchar_t* section,
                                          const wchar_t* hintTranDefault, const wchar_t* hintDefault, TADType kind) {
  return std::make_unique<TRegFinder>(ini.ReadString(section, KeyHintTran, hintTranDefault),
                                      ini.ReadString(section, KeyDefaultHint, hintDefault), kind);
}

// Each target copies the finder's hint names and type, so its rows show the same text as the
// category.
void AddNameSpaceTargets(TRegFinder& finder, const std::vector<std::pair<HKEY, const wchar_t*>>& keys,
                         bool recommended) {
  for (const auto& [root, key] : keys) {
    TAdRegTarget target;
    target.root = root;
    target.Key = key;
    target.HintTran = finder.TypeInfo().TranName;
    target.DefaultHint = finder.TypeInfo().Title;
    target.AdType = finder.TypeInfo().AdType;
    target.IsRecommended = recommended;
    finder.Targets().push_back(std::move(target));
  }
}

}  // namespace

// Order is kept: a drive piece adds one entry per fixed drive in letter order and is never checked
// for duplicates. Any other piece is added only when its expansion is not empty and not already
// listed.
std::vector<std::wstring> ParsePathList(const std::wstring& text, const std::wstring& pathValue) {
  std::vector<std::wstring> list;
  const std::wstring driveMarker = DriveMarker;
  for (std::wstring piece : SplitText(text, L';')) {
    if (!pathValue.empty()) piece = ReplaceTextNoCase(piece, PathMarker, pathValue);
    // The marker test is case-sensitive, unlike the %Path% replacement above, so "%DRIVE%" goes
    // through ExpandPathVars like any other piece.
    if (piece.compare(0, driveMarker.size(), driveMarker) == 0) {
      // The character after the marker is the separator; the root brings its own.
      const std::wstring rest = piece.size() > driveMarker.size() + 1 ? piece.substr(driveMarker.size() + 1) : L"";
      // A and B are never tried. With C: and D: fixed, "%drive%\Games" gives "C:\Games" and
      // "D:\Games", and a bare "%drive%" gives each root such as "C:\".
      for (wchar_t letter = L'C'; letter <= L'Z'; ++letter) {
        const wchar_t root[] = {letter, L':', L'\\', L'\0'};
        if (GetDriveTypeW(root) == DRIVE_FIXED) list.push_back(root + rest);
      }
      continue;
    }
    std::wstring expanded = ExpandPathVars(piece);
    if (!expanded.empty() && !ContainsText(list, expanded)) list.push_back(std::move(expanded));
  }
  return list;
}

std::unique_ptr<TFileFinder> ParseTargetItems(TAdFixHelper* /*Helper*/, const std::vector<std::wstring>& Items,
                                              const std::wstring& pathValue) {
  // Empty input gives no finder without building the patterns.
  if (Items.empty()) return nullptr;
  try {
    const TItemPatterns& patterns = ItemPatterns();
    std::unique_ptr<TFileFinder> current;
    // A File item always begins a new finder in current, while a Lnk item joins the current finder
    // or begins a link finder when there is none. Values that match neither pattern are passed
    // over.
    for (const auto& value : Items) {
      boost::wsmatch m;
      if (boost::regex_search(value, m, patterns.File)) {
        current = std::make_unique<TFileFinder>(L"ADApps", L"Pop-up ad application.", adApp);
        TAdTargeInfo target;
        target.AdType = adApp;
        target.Locals = ParsePathList(m.str(1), pathValue);
        const std::wstring filter = m.str(2);
        // "db" stands for the program files the rule database names.
        target.Masks = filter == L"db" ? std::vector<std::wstring>{L"*.exe", L"*.dll"} : ParsePathList(filter, L"");
        boost::wsmatch pm;
        if (boost::regex_search(value, pm, patterns.PathMatch)) target.PathMatch = pm.str(1);
        target.RemoveFolder = false;
        current->Targets().push_back(std::move(target));
      } else if (boost::regex_search(value, m, patterns.Lnk)) {
        if (!current) current = std::make_unique<TFileFinder>(L"AdLnk", L"Ad shortcuts", adLnk);
        TAdTargeInfo target;
        target.AdType = adLnk;
        target.Locals = ParsePathList(m.str(1), pathValue);
        target.Masks = ParsePathList(m.str(2), L"");
        // The phrase holds no ";", so it passes through the list parser as one piece.
        target.Phrases = ParsePathList(WebLinkPhrase, L"");
        current->Targets().push_back(std::move(target));
      }
    }
    return current;
  } catch (...) {
    return nullptr;
  }
}

std::wstring CategoryName(const TBaseExecItem& category) {
  // The start-page category carries no description of its own.
  if (dynamic_cast<const TIEScaner*>(&category)) return L"browser start page";
  if (dynamic_cast<const TServiceScaner*>(&category)) return L"services";
  // A category whose type is not listed falls out of the switch to the generic name.
  switch (category.TypeInfo().AdType) {
    case adApp: return L"program files";
    case adLnk: return L"shortcuts";
    case adDesktopNameSpace: return L"desktop icons";
    case adComptureNameSpace: return L"Computer icons";
    case adHomepage: return L"browser start page";
    case adService: return L"services";
    case adIconHandler: return L"icon overlay handlers";
  }
  return L"category";
}

bool TAdFixHelper::LoadConfig(const std::wstring& dbFile) {
  // With no configuration loaded, every ReadBool below answers false, so no section category is
  // added.
  static const TMemIniFile NoConfig;
  const TMemIniFile& ini = fConfig ? *fConfig : NoConfig;

  // The categories are rebuilt from scratch: never under a running pass.
  std::lock_guard run(fRunLock);
  // A busy helper is left untouched and answers false, the same answer as a missing database file.
  if (fBusy) return false;
  ClearExecItems();
  AddItem(std::make_unique<TIEScaner>());

  fDatabase = dbFile;
  // Decided before the name is handed on. SetDatabaseName raises nothing for a missing file, so
  // this flag is the caller's only sign of one.
  const bool found = !dbFile.empty() && FileExistsEx(dbFile);
  // Switching to a new name closes the old connection, and its rule cache with it, before the
  // loaders below run.
  TSQLLiteHelper::Instance().SetDatabaseName(dbFile);
  LoadBrowsers();
  LoadAdServices();
  LoadAdIcons();

  // Both sections go through the same item parser, and this order is the order of their
  // categories.
  for (const wchar_t* section : {SectionApps, SectionIcons}) {
    if (!ini.ReadBool(section, KeyEnable, false)) continue;
    auto finder = ParseTargetItems(this, ReadItemValues(ini, section), ini.ReadString(section, KeyPath, L""));
    if (!finder) continue;
    const bool recommended = ini.ReadBool(section, KeyRecommended, false);
    // The section's Recommended setting overrides whatever each target had.
    for (auto& target : finder->Targets()) target.IsRecommended = recommended;
    AddItem(std::move(finder));
  }

  if (ini.ReadBool(SectionDesktopNameSpace, KeyEnable, false)) {
    auto finder = MakeRegFinder(ini, SectionDesktopNameSpace, DesktopHintTranDefault, DesktopHintDefault,
                                adDesktopNameSpace);
    // Desktop entries never start selected, whatever the section says.
    AddNameSpaceTargets(*finder,
                        {{HKEY_CURRENT_USER, DesktopNameSpaceKey},
                         {HKEY_CURRENT_USER, DesktopNameSpaceKey32},
                         {HKEY_LOCAL_MACHINE, DesktopNameSpaceKeyLM},
                         {HKEY_LOCAL_MACHINE, DesktopNameSpaceKeyLM32}},
                        false);
    AddItem(std::move(finder));
  }

  if (ini.ReadBool(SectionComputerNameSpace, KeyEnable, false)) {
    auto finder = MakeRegFinder(ini, SectionComputerNameSpace, ComputerHintTranDefault, ComputerHintDefault,
                                adComptureNameSpace);
    AddNameSpaceTargets(*finder,
                        {{HKEY_CURRENT_USER, ComputerNameSpaceKey},
                         {HKEY_CURRENT_USER, ComputerNameSpaceKey32},
                         {HKEY_LOCAL_MACHINE, ComputerNameSpaceKeyLM},
                         {HKEY_LOCAL_MACHINE, ComputerNameSpaceKey32}},
                        ini.ReadBool(SectionComputerNameSpace, KeyRecommended, false));
    AddItem(std::move(finder));
  }

  // The service scanner takes no targets from the configuration.
  if (ini.ReadBool(SectionServices, KeyEnable, false)) AddItem(std::make_unique<TServiceScaner>());

  if (ini.ReadBool(SectionIconHandler, KeyEnable, false)) {
    auto finder =
        MakeRegFinder(ini, SectionIconHandler, IconHandlerHintTranDefault, IconHandlerHintDefault, adIconHandler);
    // Only this single machine key is searched, with Recommended taken from the section.
    TAdRegTarget target;
    target.root = HKEY_LOCAL_MACHINE;
    target.Key = IconOverlayKey;
    target.AdType = adIconHandler;
    target.IsRecommended = ini.ReadBool(SectionIconHandler, KeyRecommended, false);
    finder->Targets().push_back(std::move(target));
    AddItem(std::move(finder));
  }
  return found;
}

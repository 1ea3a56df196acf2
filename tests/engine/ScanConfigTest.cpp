/*
 * Checks how TAdFixHelper turns configuration text into its scan categories, using the shipped
 * adconfig resource, hand-made INI sections that switch categories on or off, and a table of item
 * lines for the file-finder parser. Each test builds a TMemIniFile, gives it to a helper and calls
 * LoadConfig. It then reads the result back through Count, GetItem and each finder's Targets.
 * Expected folder lists are worked out on the running machine from shell folders and environment
 * variables, and a lookup that fails falls back to its placeholder text. The assertions therefore
 * follow whatever folder layout the machine has.
 */
#include <gtest/gtest.h>
#include <shlobj.h>

#include "base/MemIniFile.h"
#include "engine/AdFixHelper.h"
#include "engine/EnvironmentStrings.h"
#include "engine/FileFinder.h"
#include "engine/IEScaner.h"
#include "engine/RegFinder.h"
#include "engine/SQLLiteHelper.h"
#include "engine/ScanConfig.h"
#include "engine/ServiceScaner.h"
#include "tests/support/TestSupport.h"

namespace {

using TTexts = std::vector<std::wstring>;

// Gives the shell folder for a CSIDL, or the caller's placeholder when the call fails. On a
// machine without that folder, the test still builds an expectation instead of stopping.
std::wstring ShellPathOr(int csidl, const std::wstring& placeholder) {
  wchar_t buf[MAX_PATH] = {};
  // SHGFP_TYPE_CURRENT asks for the folder's present location. An empty buffer counts as a
  // failure, just like a failing HRESULT.
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buf)) || !*buf) return placeholder;
  return buf;
}

std::wstring EnvOr(const wchar_t* name, const std::wstring& placeholder) {
  // 32768 wide characters is the largest environment value Windows allows, so no value is cut
  // short. A zero return, as for an absent variable, selects the placeholder.
  wchar_t buf[32768] = {};
  return GetEnvironmentVariableW(name, buf, 32768) ? buf : placeholder;
}

// Adds folders as a folder list keeps them: each once, case ignored.
TTexts Unique(const TTexts& folders) {
  TTexts out;
  for (const auto& f : folders) {
    bool seen = false;
    // CompareStringOrdinal with TRUE compares ordinally and ignores case. For example, {"C:\\A",
    // "c:\\a"} keeps only "C:\\A", the first spelling seen.
    for (const auto& o : out) seen = seen || CompareStringOrdinal(o.c_str(), -1, f.c_str(), -1, TRUE) == CSTR_EQUAL;
    if (!seen) out.push_back(f);
  }
  return out;
}

// Builds one entry, root plus rest, for each fixed drive from C to Z in letter order; A and B are
// never probed. With fixed drives C and D and rest "Ads", the result is {"C:\\Ads", "D:\\Ads"},
// because the root already ends in a backslash.
TTexts FixedDrives(const std::wstring& rest) {
  TTexts out;
  for (wchar_t d = L'C'; d <= L'Z'; ++d) {
    const std::wstring root = {d, L':', L'\\'};
    if (GetDriveTypeW(root.c_str()) == DRIVE_FIXED) out.push_back(root + rest);
  }
  return out;
}

class ScanConfig : public ::testing::Test {
protected:
  // Runs before every test, ahead of any helper construction or LoadConfig call.
  void SetUp() override { CreateEnvironmentStrings(); }
};

TEST_F(ScanConfig, ShippedTextBuildsTheSevenCategoriesInOrder) {
  // The ASSERT stops the test at once if the resource text lacks the ADApps section, instead of
  // failing on every category below.
  const TMemIniFile ini(ReadTextResource(L"adconfig"));
  ASSERT_TRUE(ini.SectionExists(L"ADApps"));
  TTempDir tmp;
  TAdFixHelper helper(&ini, nullptr);
  std::vector<TAdTypeInfo> announced;
  // The handler runs once for each category added. Recording the calls lets the test check that
  // the announcements match GetItem's order and types.
  helper.OnAddType = [&](TAdFixHelper* sender, TAdTypeInfo& info) {
    EXPECT_EQ(sender, &helper);
    announced.push_back(info);
  };
  // The test expects false for a database file that does not exist. It also expects the path to be
  // recorded anyway, both on the helper and on the shared TSQLLiteHelper instance.
  const std::wstring dbPath = tmp / L"missing.do";
  EXPECT_FALSE(helper.LoadConfig(dbPath));
  EXPECT_EQ(helper.Database(), dbPath);
  EXPECT_EQ(TSQLLiteHelper::Instance().DatabaseName(), dbPath);

  // One row per category, in GetItem order. GetItem returns only TBaseExecItem*, so isClass checks
  // the concrete scanner with dynamic_cast. The browser and service rows carry an empty name and
  // title.
  struct TExpected {
    const wchar_t* tranName;
    const wchar_t* title;
    TADType kind;
    bool (*isClass)(TBaseExecItem*);
  } expected[] = {
      {L"", L"", adApp, [](TBaseExecItem* c) { return dynamic_cast<TIEScaner*>(c) != nullptr; }},
      {L"ADApps", L"Pop-up ad application.", adApp,
       [](TBaseExecItem* c) { return dynamic_cast<TFileFinder*>(c) != nullptr; }},
      {L"AdLnk", L"Ad shortcuts", adLnk, [](TBaseExecItem* c) { return dynamic_cast<TFileFinder*>(c) != nullptr; }},
      {L"DNameSpaceHint", L"额外的第三方特殊桌面图标", adDesktopNameSpace,
       [](TBaseExecItem* c) { return dynamic_cast<TRegFinder*>(c) != nullptr; }},
      {L"CNameSpaceHint", L"额外的第三方特殊资源管理器图标", adComptureNameSpace,
       [](TBaseExecItem* c) { return dynamic_cast<TRegFinder*>(c) != nullptr; }},
      {L"", L"", adService, [](TBaseExecItem* c) { return dynamic_cast<TServiceScaner*>(c) != nullptr; }},
      {L"IconHandler", L"一此流氓软件会利用图标handler创建无法删除的广告图标,或者动态修改图标指向", adIconHandler,
       [](TBaseExecItem* c) { return dynamic_cast<TRegFinder*>(c) != nullptr; }},
  };
  // The helper's count and the number of OnAddType calls must both be seven: browser, program
  // files, shortcuts, desktop namespace, computer namespace, services and icon handlers.
  ASSERT_EQ(helper.Count(), 7);
  ASSERT_EQ(announced.size(), 7u);
  for (int i = 0; i < 7; ++i) {
    TBaseExecItem* c = helper.GetItem(i);
    EXPECT_TRUE(expected[i].isClass(c)) << i;
    // Each category's ItemIndex must equal its position in the helper.
    EXPECT_EQ(c->ItemIndex(), i);
    EXPECT_EQ(c->TypeInfo().TranName, expected[i].tranName) << i;
    EXPECT_EQ(c->TypeInfo().Title, expected[i].title) << i;
    EXPECT_EQ(c->TypeInfo().AdType, expected[i].kind) << i;
    EXPECT_EQ(announced[i].TranName, expected[i].tranName) << i;
    EXPECT_EQ(announced[i].AdType, expected[i].kind) << i;
  }
  // The enum value is checked on its own. It is 3, while the computer-namespace category sits at
  // GetItem index 4, so an AdType value is not a category position.
  EXPECT_EQ(static_cast<int>(adComptureNameSpace), 3);

  // Program files: one target over the shipped folders, expanded on this machine.
  const auto& apps = static_cast<TFileFinder*>(helper.GetItem(1))->Targets();
  ASSERT_EQ(apps.size(), 1u);
  EXPECT_EQ(apps[0].AdType, adApp);
  // The expected list passes through Unique because two sources can name the same folder on some
  // machines, and the finder keeps each folder only once. The order must follow the config.
  EXPECT_EQ(apps[0].Locals, Unique({EnvOr(L"windir", L"%windir%") + L"\\temp",
                                    EnvOr(L"ProgramW6432", L"%ProgramW6432%"),
                                    ShellPathOr(CSIDL_PROGRAM_FILESX86, L"%PROGRAM_FILESX86%"),
                                    ShellPathOr(CSIDL_APPDATA, L"%appdata%"), EnvOr(L"TEMP", L"%temp%"),
                                    ShellPathOr(CSIDL_COMMON_APPDATA, L"%common_appdata%"),
                                    ShellPathOr(CSIDL_LOCAL_APPDATA, L"%LOCAL_APPDATA%"),
                                    EnvOr(L"PUBLIC", L"%public%")}));
  // No '%' may be left in any folder. A placeholder the finder failed to expand would trip this
  // check, and so would a fallback from EnvOr or ShellPathOr on a machine lacking that folder.
  for (const auto& folder : apps[0].Locals) EXPECT_EQ(folder.find(L'%'), std::wstring::npos) << Narrow(folder);
  EXPECT_EQ(apps[0].Masks, (TTexts{L"*.exe", L"*.dll"}));
  EXPECT_TRUE(apps[0].PathMatch.empty());
  EXPECT_TRUE(apps[0].IsRecommended);
  EXPECT_FALSE(apps[0].RemoveFolder);

  // Shortcuts: two targets; the third item is a comment.
  const std::wstring quickLaunch = ShellPathOr(CSIDL_APPDATA, L"%appdata%") + L"\\Microsoft\\Internet Explorer\\Quick Launch";
  const std::wstring commonDesktop = ShellPathOr(CSIDL_COMMON_DESKTOPDIRECTORY, L"%COMMON_DESKTOPDIRECTORY%");
  const std::wstring desktop = ShellPathOr(CSIDL_DESKTOPDIRECTORY, L"%DESKTOPDIRECTORY%");
  const auto& links = static_cast<TFileFinder*>(helper.GetItem(2))->Targets();
  // links[0] searches five folders for .lnk files. links[1] searches only the two desktops and
  // Quick Launch for .url files, leaving out both start menus.
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].Locals, Unique({ShellPathOr(CSIDL_STARTMENU, L"%startmenu%"),
                                     ShellPathOr(CSIDL_COMMON_STARTMENU, L"%common_startmenu%"), commonDesktop,
                                     desktop, quickLaunch}));
  EXPECT_EQ(links[0].Masks, TTexts{L"*.lnk"});
  EXPECT_EQ(links[1].Locals, Unique({commonDesktop, desktop, quickLaunch}));
  EXPECT_EQ(links[1].Masks, TTexts{L"*.url"});
  for (const auto& t : links) {
    EXPECT_EQ(t.AdType, adLnk);
    // Both targets carry the same single phrase, compared as literal text.
    EXPECT_EQ(t.Phrases, TTexts{L"[http|https|yy]://+"});
    EXPECT_FALSE(t.IsRecommended);
  }

  // Registry categories: their roots and keys.
  struct TRegExpected {
    // category is a GetItem index, keys follow the order of Targets(), and an empty hintTran means
    // the target has no hint name.
    int category;
    std::vector<std::pair<HKEY, std::wstring>> keys;
    bool recommended;
    std::wstring hintTran;
  } regs[] = {
      {3,
       {{HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Desktop\\NameSpace"},
        {HKEY_CURRENT_USER, L"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Desktop\\NameSpace"},
        {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Desktop\\NameSpace"},
        {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Desktop\\NameSpace"}},
       false,
       L"DNameSpaceHint"},
      {4,
       {{HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MyComputer\\NameSpace"},
        {HKEY_CURRENT_USER, L"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MyComputer\\NameSpace"},
        {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MyComputer\\NameSpace"},
        {HKEY_LOCAL_MACHINE, L"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MyComputer\\NameSpace"}},
       false,
       L"CNameSpaceHint"},
      {6,
       {{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers"}},
       true,
       L""},
  };
  // Root and key text are compared exactly, so each key must match the config's spelling, case
  // included. For example, the machine's Wow6432Node computer key is written "Software" while the
  // others are "SOFTWARE".
  for (const auto& r : regs) {
    auto* finder = static_cast<TRegFinder*>(helper.GetItem(r.category));
    ASSERT_EQ(finder->Targets().size(), r.keys.size()) << r.category;
    for (size_t k = 0; k < r.keys.size(); ++k) {
      const auto& t = finder->Targets()[k];
      EXPECT_EQ(t.root, r.keys[k].first) << r.category << "/" << k;
      EXPECT_EQ(t.Key, r.keys[k].second) << r.category << "/" << k;
      // Every registry target must carry its own category's AdType.
      EXPECT_EQ(t.AdType, finder->TypeInfo().AdType);
      EXPECT_EQ(t.IsRecommended, r.recommended) << r.category;
      EXPECT_EQ(t.HintTran, r.hintTran) << r.category;
    }
  }

  // Loading again replaces the categories instead of adding to them.
  EXPECT_FALSE(helper.LoadConfig(L""));
  // The empty database name still rebuilds all seven categories, so the count stays 7, not 14.
  EXPECT_EQ(helper.Count(), 7);
}

TEST_F(ScanConfig, SectionsBuildOnlyWhenEnabledAndTakeTheirReadKeys) {
  // Enable=0 and a missing Enable both leave a section out. Registry sections need no items:
  // Enable=1 alone builds them with their fixed keys, which is why Targets()[3] exists for the
  // computer category.
  const TMemIniFile ini(SplitLines(
      L"[ADApps]\nEnable=0\nItem0=File|C:\\A|(Filter=db)\n"
      L"[ADIcons]\nItem0=Lnk|C:\\L|(Filter=*.lnk)\n"  // Enable missing
      L"[DesktopNameSpace]\nEnable=1\nRecommended=1\n"
      L"[ComputerNameSpace]\nEnable=1\nRecommended=1\nHintTran=MyTran\nDefaultHint=My hint\n"
      L"[Services]\nEnable=0\n"
      L"[IconHandler]\nEnable=1\nRecommended=0\n"));
  TAdFixHelper helper(&ini, nullptr);
  helper.LoadConfig(L"");
  // The browser category always comes first. ADApps and Services are switched off, and ADIcons has
  // no Enable key.
  ASSERT_EQ(helper.Count(), 4);  // start page, desktop, computer, icon handlers
  auto* desktop = static_cast<TRegFinder*>(helper.GetItem(1));
  EXPECT_EQ(desktop->TypeInfo().TranName, L"DNameSpaceHint");
  // With no HintTran or DefaultHint in its section, the desktop category takes the built-in name
  // and this English title.
  EXPECT_EQ(desktop->TypeInfo().Title, L"Extra desktop icon created by third party applications.");
  EXPECT_FALSE(desktop->Targets()[0].IsRecommended);  // never read for the desktop
  auto* computer = static_cast<TRegFinder*>(helper.GetItem(2));
  // HintTran renames the category, DefaultHint reaches its targets, and Recommended=1 is read for
  // this section.
  EXPECT_EQ(computer->TypeInfo().TranName, L"MyTran");
  EXPECT_EQ(computer->Targets()[3].DefaultHint, L"My hint");
  EXPECT_TRUE(computer->Targets()[3].IsRecommended);
  auto* handlers = static_cast<TRegFinder*>(helper.GetItem(3));
  EXPECT_EQ(handlers->TypeInfo().TranName, L"IconHandler");
  // Recommended=0 is read for icon handlers, so the target comes out unrecommended even though the
  // shipped text recommends it.
  EXPECT_FALSE(handlers->Targets()[0].IsRecommended);
}

// One expected finder target: folders in order after duplicates are removed, the masks, and
// PathMatch text, which stays empty when absent.
struct TTargetExpected {
  TTexts locals;
  TTexts masks;
  std::wstring pathMatch;
};

// what labels the case in the trace output. ini holds the whole configuration.
struct TParseCase {
  const char* what;
  std::wstring ini;  // the [ADApps] or [ADIcons] section
  const wchar_t* tranName;  // nullptr: no category
  std::vector<TTargetExpected> targets;
};

TEST_F(ScanConfig, ItemParserCases) {
  // Filter=db in lower case yields these two masks. Any other Filter text is split into masks as
  // written, so Filter=DB gives {"DB"}.
  const TTexts exeDll = {L"*.exe", L"*.dll"};
  const std::wstring appData = ShellPathOr(CSIDL_APPDATA, L"%appdata%");
  // An empty drive list would let the %drive% case pass without testing expansion at all.
  ASSERT_FALSE(FixedDrives(L"").empty());  // the system drive at least
  // Items read Kind|folders|(Option=value)..., with folders split on ';'. Numbering stops at the
  // first missing ItemN, so Item2 after Item0 alone is never read, while a blank item still moves
  // the numbering on. Only the last run of items of one kind survives: Lnk followed by File leaves
  // just the File target in an ADApps finder.
  const TParseCase cases[] = {
      {"numbering stops at the first missing item",
       L"[ADApps]\nEnable=1\nItem0=File|C:\\A|(Filter=db)\nItem2=File|C:\\B|(Filter=db)\n", L"ADApps",
       {{{L"C:\\A"}, exeDll, L""}}},
      {"blank items are passed over, the numbering goes on",
       L"[ADApps]\nEnable=1\nItem0=   \nItem1=\nItem2=File|C:\\B|(Filter=db)\n", L"ADApps",
       {{{L"C:\\B"}, exeDll, L""}}},
      {"duplicate folders collapse, case ignored", L"[ADApps]\nEnable=1\nItem0=File|C:\\A;C:\\A;c:\\a|(Filter=db)\n",
       L"ADApps", {{{L"C:\\A"}, exeDll, L""}}},
      {"db is matched with case", L"[ADApps]\nEnable=1\nItem0=File|C:\\A|(Filter=DB)\n", L"ADApps",
       {{{L"C:\\A"}, {L"DB"}, L""}}},
      {"mask list and PathMatch",
       L"[ADApps]\nEnable=1\nItem0=File|C:\\A|(Filter=*.exe;*.scr)(PathMatch=\\\\temp\\\\)\n", L"ADApps",
       {{{L"C:\\A"}, {L"*.exe", L"*.scr"}, L"\\\\temp\\\\"}}},
      {"groups end at the first possible place; kind and option names ignore case",
       L"[ADApps]\nEnable=1\nItem0=file|C:\\A|(filter=db)(FindInSubFolder=1)\n", L"ADApps",
       {{{L"C:\\A"}, exeDll, L""}}},
      {"%drive% stands for every fixed drive", L"[ADApps]\nEnable=1\nItem0=File|%drive%\\Ads|(Filter=db)\n",
       L"ADApps", {{FixedDrives(L"Ads"), exeDll, L""}}},
      {"placeholders expand, unknown ones stay",
       L"[ADApps]\nEnable=1\nItem0=File|%appdata%\\x;%nosuch%\\y|(Filter=db)\n", L"ADApps",
       {{{appData + L"\\x", L"%nosuch%\\y"}, exeDll, L""}}},
      {"Path replaces %Path% in the folder list",
       L"[ADApps]\nEnable=1\nPath=C:\\Base\nItem0=File|%Path%\\x;%path%\\y|(Filter=db)\n", L"ADApps",
       {{{L"C:\\Base\\x", L"C:\\Base\\y"}, exeDll, L""}}},
      {"a Reg| item is ignored", L"[ADApps]\nEnable=1\nItem0=Reg|HKEY_LOCAL_MACHINE\\Software\\X|(Filter=db)\n",
       nullptr, {}},
      {"a Reg| item beside a good one", L"[ADApps]\nEnable=1\nItem0=Reg|X|(Fix=1)\nItem1=File|C:\\A|(Filter=db)\n",
       L"ADApps", {{{L"C:\\A"}, exeDll, L""}}},
      {"no items, no category", L"[ADApps]\nEnable=1\n", nullptr, {}},
      {"shortcut items share one finder",
       L"[ADIcons]\nEnable=1\nItem0=Lnk|C:\\L|(Filter=*.lnk;*.url)\nItem1=Lnk|C:\\M|(Filter=*.url)\n", L"AdLnk",
       {{{L"C:\\L"}, {L"*.lnk", L"*.url"}, L""}, {{L"C:\\M"}, {L"*.url"}, L""}}},
      {"a later File item starts a new finder",
       L"[ADApps]\nEnable=1\nItem0=Lnk|C:\\L|(Filter=*.lnk)\nItem1=File|C:\\A|(Filter=db)\n", L"ADApps",
       {{{L"C:\\A"}, exeDll, L""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case gets its own INI and helper, so no category carries over from the case before.
    const TMemIniFile ini(SplitLines(c.ini));
    TAdFixHelper helper(&ini, nullptr);
    helper.LoadConfig(L"");
    // With no category expected, only the browser scanner remains, as with Reg items alone or with
    // no items.
    if (!c.tranName) {
      EXPECT_EQ(helper.Count(), 1);
      continue;
    }
    // The browser plus one finder, which must be a TFileFinder at index 1.
    ASSERT_EQ(helper.Count(), 2);
    auto* finder = dynamic_cast<TFileFinder*>(helper.GetItem(1));
    ASSERT_NE(finder, nullptr);
    EXPECT_EQ(finder->TypeInfo().TranName, c.tranName);
    ASSERT_EQ(finder->Targets().size(), c.targets.size());
    for (size_t i = 0; i < c.targets.size(); ++i) {
      EXPECT_EQ(finder->Targets()[i].Locals, c.targets[i].locals);
      EXPECT_EQ(finder->Targets()[i].Masks, c.targets[i].masks);
      EXPECT_EQ(finder->Targets()[i].PathMatch, c.targets[i].pathMatch);
    }
  }
}

}  // namespace

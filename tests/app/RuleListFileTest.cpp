// The rule list pages' export file: section names, the name hash, and what a
// hand-edited section imports as.

#include <gtest/gtest.h>

#include "app/SettingWnd.h"

// Hashes are compared as signed 32-bit values, and the empty name hashes to 0. The last path is
// the one ProgramSectionName is given below, so its hash is the one that section name ends with.
TEST(RuleListFile, NameHashRollsTheLowerCasedBytes) {
  struct TCase {
    const wchar_t* Name;
    int32_t Hash;
  } cases[] = {
      {L"", 0},
      {L"a", 3104},
      {L"AB", 100416},
      {L"popup.exe", -1562574787},
      {L"C:\\Program Files\\AdPop\\AdPop.exe", -1810373110},
  };
  // The name is printed with each failure so that a wrong hash names its input.
  for (const TCase& c : cases) EXPECT_EQ(ExportNameHash(c.Name), c.Hash) << testing::PrintToString(std::wstring(c.Name));
  // Upper and lower case give the same hash.
  EXPECT_EQ(ExportNameHash(L"POPUP.EXE"), ExportNameHash(L"popup.exe"));
}

TEST(RuleListFile, SectionNamesJoinClassAndSizeOrFileAndHash) {
  TPopWinInfo w;
  w.WinClass = L"AdWnd";
  w.width = 300;
  w.height = 20;
  // Class, width and height are joined with no separator: AdWnd, 300 and 20 give AdWnd30020.
  EXPECT_EQ(WindowSectionName(w), L"AdWnd30020");
  // The base name is followed directly by the hash of the whole path, so the dash is the negative
  // hash's own sign: -1810373110 is the full path's hash from the test above.
  EXPECT_EQ(ProgramSectionName(L"C:\\Program Files\\AdPop\\AdPop.exe"), L"AdPop.exe-1810373110");
  EXPECT_EQ(ProgramSectionName(L"popup.exe"), L"popup.exe-1562574787");
}

TEST(RuleListFile, HandEditedSectionsImportAsTheKeysSay) {
  // 5000 characters, to show that long values are kept whole.
  const std::wstring longName(5000, L'x');
  struct TCase {
    std::vector<std::wstring> Lines;
    bool Window;
    std::wstring Title, Class, File, Params;
    int32_t Width, Height, Option;
  } cases[] = {
      {{L"title=Ad", L"clsname=AdWnd", L"width=300", L"height=20", L"op=1"}, true, L"Ad", L"AdWnd", L"", L"", 300, 20, 1},
      {{L"op=2"}, true, L"", L"", L"", L"", 0, 0, 2},
      {{L"op=1", L"width=-5", L"height=abc"}, true, L"", L"", L"", L"", -5, 0, 1},
      {{L"OP=1", L"CLSNAME=" + longName, L"width=99999999999"}, true, L"", longName, L"", L"", 0, 0, 1},
      {{L"filename=C:\\a.exe", L"params=/x=1", L"block=2"}, false, L"", L"", L"C:\\a.exe", L"/x=1", 0, 0, 2},
      {{L"filename=" + longName}, false, L"", L"", longName, L"", 0, 0, 0},
      {{}, false, L"", L"", L"", L"", 0, 0, 0},
      {{L"no equals sign", L"block= 1 "}, false, L"", L"", L"", L"", 0, 0, 1},
  };
  // A section with an op key imports as a window rule and any other as a program rule. Keys match
  // without case (OP, CLSNAME), and a value is everything after the first '=' (params=/x=1 gives
  // /x=1). A line without '=' is skipped, and block= 1 still reads 1. A number that is not one, or
  // that overflows (abc, 99999999999), reads as 0, while -5 stays -5.
  for (const TCase& c : cases) {
    // Each case is labelled by at most 40 characters of its first line, so the 5000-character
    // names don't fill the output; the empty section shows as (empty).
    SCOPED_TRACE(c.Lines.empty() ? std::string("(empty)") : testing::PrintToString(c.Lines[0].substr(0, 40)));
    const TImportedRule rule = RuleFromSection(c.Lines);
    EXPECT_EQ(rule.Window, c.Window);
    // Only the fields of the rule's own kind are checked.
    if (c.Window) {
      EXPECT_EQ(rule.Wnd.Title, c.Title);
      EXPECT_EQ(rule.Wnd.WinClass, c.Class);
      EXPECT_EQ(rule.Wnd.width, c.Width);
      EXPECT_EQ(rule.Wnd.height, c.Height);
      EXPECT_EQ(rule.Wnd.op, c.Option);
      // Every imported window rule here is marked user.
      EXPECT_TRUE(rule.Wnd.user);
    } else {
      EXPECT_EQ(rule.FileName, c.File);
      EXPECT_EQ(rule.Params, c.Params);
      EXPECT_EQ(rule.Block, c.Option);
    }
  }
}

/*
 * Table tests for the wildcard matcher and for pulling a file path out of a command line or
 * registry value. WildcardMatch is checked against fixed cases and against a long text whose
 * pattern has many stars. ExtractPathFromCmdLine is checked against paths in a temporary folder,
 * some of whose names contain spaces, and against system folder paths filled in by InitSysModule.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "base/FileUtils.h"
#include "base/SysInfo.h"
#include "engine/PathMatch.h"
#include "tests/support/TestSupport.h"

// Each row gives a text, a pattern and whether they must match.
TEST(WildcardMatch, Table) {
  struct {
    const wchar_t* Text;
    const wchar_t* Pattern;
    bool Match;
  } const cases[] = {
      // A lone star matches everything, the empty text too.
      {L"anything at all", L"*", true},
      {L"", L"*", true},
      // Stars match runs, also empty ones.
      {L"adpush32.exe", L"*adpush*.exe", true},
      {L"adpush.exe", L"*adpush*.exe", true},
      {L"adpush32.exe.bak", L"*adpush*.exe", false},
      {L"abcabcabd", L"*abd", true},
      {L"mississippi", L"m*iss*ppi", true},
      {L"mississippi", L"m*iss*ppx", false},
      // Question marks take exactly one character.
      {L"abc", L"a?c", true},
      {L"ac", L"a?c", false},
      {L"abbc", L"a?c", false},
      {L"", L"?", false},
      {L"a", L"*?", true},
      {L"", L"*?", false},
      // Case counts: callers lower-case both sides.
      {L"AdPush32.exe", L"*adpush*.exe", false},
      {L"ABC", L"abc", false},
      // Empty texts and patterns.
      {L"", L"", true},
      {L"abc", L"", false},
      {L"", L"a", false},
      // Trailing stars when the text is used up.
      {L"abc", L"abc*", true},
      {L"abc", L"abc**", true},
      {L"", L"**", true},
      {L"abc", L"abc*?", false},
      // Plain mismatches.
      {L"abc", L"ab", false},
      {L"ab", L"abc", false},
      {L"abd", L"abc", false},
      // Exclusion entries as the finders use them.
      {L"c:\\users\\u\\appdata\\roaming\\ads\\x\\y.exe", L"c:\\users\\u\\appdata\\roaming\\ads\\*", true},
      {L"c:\\users\\u\\appdata\\roaming\\adsx.exe", L"c:\\users\\u\\appdata\\roaming\\ads\\*", false},
      {L"hkey_local_machine\\software\\x\\{1234}", L"*software\\x\\{1234}*", true},
      {L"hkey_local_machine\\software\\x\\{1235}", L"*software\\x\\{1234}*", false},
  };
  // Both sides are passed unchanged, so the rows also check that matching counts case.
  for (const auto& c : cases)
    EXPECT_EQ(WildcardMatch(c.Text, c.Pattern), c.Match) << Narrow(c.Text) << " vs " << Narrow(c.Pattern);
}

// With no b in the text every placement of the stars fails, the worst case for backtracking; a
// matcher that tried every split would take far too long on 20000 characters.
TEST(WildcardMatch, ManyStarsOnLongTextAnswerWithoutBlowingUp) {
  const std::wstring text(20000, L'a');
  EXPECT_FALSE(WildcardMatch(text, L"*a*a*a*a*a*a*b"));
  EXPECT_TRUE(WildcardMatch(text + L"b", L"*a*a*a*a*a*a*b"));
}

class ExtractPathTest : public ::testing::Test {
protected:
  // Creates folder names with spaces and three files, so some rows can tell existing paths from
  // missing ones.
  void SetUp() override {
    // Fills in WindowsDir, ProgramFiles64Dir and UserProfileDir, which the expected values below
    // are built from.
    InitSysModule();
    ASSERT_TRUE(CreateDirectoryW((FDir / L"App Dir").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((FDir / L"My Icons").c_str(), nullptr));
    for (const wchar_t* file : {L"App Dir\\app.exe", L"My Icons\\pic.ico", L"tool.dll"})
      ASSERT_TRUE(WriteFileBytes(FDir / file, "x", 1));
  }
  TTempDir FDir;
};

TEST_F(ExtractPathTest, Table) {
  const std::wstring dir = FDir.Path();
  // WindowsDir ends in a backslash, as the rows that append system32 directly show.
  const std::wstring win = WindowsDir;
  ASSERT_FALSE(win.empty());
  ASSERT_TRUE(FileExistsEx(win + L"system32\\shell32.dll"));
  // Expanded separately and given a trailing backslash, so that its row can append the rest of the
  // path directly.
  const std::wstring x86 = IncludeTrailingBackslash(ExpandEnvPath(L"%ProgramFiles(x86)%"));
  struct {
    const char* Name;
    std::wstring Text;
    std::wstring Expected;
  } const cases[] = {
      // DefaultIcon values: a system DLL with an icon number.
      {"SystemRoot dll with icon id", L"%SystemRoot%\\system32\\shell32.dll,-154", win + L"system32\\shell32.dll"},
      {"SystemRoot dll with icon index", L"%SYSTEMROOT%\\System32\\shell32.dll,3", win + L"System32\\shell32.dll"},
      {"windir, file not there", L"%windir%\\system32\\nosuch.dll,-5", win + L"system32\\nosuch.dll"},
      {"existing file with icon index", dir + L"tool.dll,0", dir + L"tool.dll"},
      // Programs started through rundll32 name no file of their own.
      {"rundll32 by name", L"rundll32.exe shell32.dll,Control_RunDLL", L""},
      {"rundll32 by path", L"%SystemRoot%\\system32\\rundll32.exe %SystemRoot%\\system32\\shell32.dll,Entry", L""},
      {"rundll32 in capitals", L"C:\\Windows\\System32\\RUNDLL32.EXE C:\\x\\y.dll,Entry", L""},
      {"old rundll", L"C:\\Windows\\rundll.exe C:\\x\\y.dll,Entry", L""},
      // Quotes and arguments.
      {"quoted existing with spaces and argument", L"\"" + dir + L"App Dir\\app.exe\" --start",
       dir + L"App Dir\\app.exe"},
      {"quoted, not there", L"\"C:\\Program Files\\Vendor\\run.exe\" /q", L"C:\\Program Files\\Vendor\\run.exe"},
      {"single quotes", L"'C:\\x\\y.dll'", L"C:\\x\\y.dll"},
      {"two quoted paths", L"\"C:\\a\\b.exe\" \"C:\\c\\d.exe\"", L"C:\\a\\b.exe"},
      {"stray quotes", L"\"\"\"C:\\a\\b.dll", L""},
      {"argument after exe", L"C:\\Program Files\\Vendor\\run.exe /silent", L"C:\\Program Files\\Vendor\\run.exe"},
      {"argument after dll", L"C:\\Vendor\\hook.dll -install", L"C:\\Vendor\\hook.dll"},
      // Paths with spaces that exist are taken as they are.
      {"existing path with spaces", dir + L"My Icons\\pic.ico", dir + L"My Icons\\pic.ico"},
      {"surrounding blanks", L"  " + dir + L"My Icons\\pic.ico ", dir + L"My Icons\\pic.ico"},
      // Separators.
      {"semicolon list", L";C:\\x\\y.dll;C:\\z\\w.dll", L"C:\\x\\y.dll"},
      {"short part before comma", L"C:\\,x", L""},
      // Placeholders.
      {"ProgramFiles", L"%ProgramFiles%\\Vendor\\app.exe", ProgramFiles64Dir + L"Vendor\\app.exe"},
      {"ProgramFiles(x86)", L"%ProgramFiles(x86)%\\Vendor\\app.exe", x86 + L"Vendor\\app.exe"},
      {"UserProfile", L"%UserProfile%\\AppData\\x.dll", UserProfileDir + L"AppData\\x.dll"},
      {"other variable by the system", L"%TEMP%\\x.dll", ExpandEnvPath(L"%TEMP%") + L"\\x.dll"},
      // Refused texts.
      {"empty", L"", L""},
      {"too short", L"C:\\", L""},
      {"relative", L"shell32.dll,1", L""},
      {"drive X", L"X:\\tools\\a.dll", L""},
      {"drive z in lower case", L"z:\\tmp\\a.dll", L""},
      {"drive A", L"A:\\a.dll", L""},
      {"digit folder at the end", L"C:\\data\\1", L""},
      {"program used as folder", L"C:\\a.exe\\b.dll", L""},
      {"line break inside", L"C:\\x\\y.dll\r\nC:\\z.dll", L""},
      {"pipe", L"C:\\x\\a|b.dll", L""},
      {"web address", L"http://example.test/a.exe", L""},
      // No extension: taken when it looks like a path.
      {"no extension", L"C:\\folder\\readme", L"C:\\folder\\readme"},
  };
  // The row name is printed on failure, so a failed case can be found without its line.
  for (const auto& c : cases) EXPECT_EQ(ExtractPathFromCmdLine(c.Text), c.Expected) << c.Name;
}

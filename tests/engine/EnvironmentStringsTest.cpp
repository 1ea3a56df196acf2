#include <gtest/gtest.h>
#include <shlobj.h>

#include "engine/EnvironmentStrings.h"
#include "tests/support/TestSupport.h"

namespace {

std::wstring ShellPath(int csidl) {
  wchar_t buf[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buf))) return {};
  return buf;
}

std::wstring Env(const wchar_t* name) {
  wchar_t buf[32768] = {};
  return GetEnvironmentVariableW(name, buf, 32768) ? buf : L"";
}

// A table filled by hand, to pin the rules that do not depend on the machine.
class THandTable : public TEnvironmentStrings {
public:
  THandTable() : TEnvironmentStrings(TNoBuild{}) {}
  using TEnvironmentStrings::AddRec;
};

TEST(EnvironmentStrings, ExpandsPlaceholdersOfThisMachine) {
  CreateEnvironmentStrings();
  const std::wstring appData = ShellPath(CSIDL_APPDATA);
  const std::wstring localAppData = ShellPath(CSIDL_LOCAL_APPDATA);
  const std::wstring low = ShellPath(CSIDL_PROFILE) + L"\\AppData\\LocalLow";
  const std::wstring temp = Env(L"TEMP");
  ASSERT_FALSE(appData.empty());
  ASSERT_FALSE(localAppData.empty());
  ASSERT_FALSE(temp.empty());

  struct TCase {
    std::wstring in, expected;
  } cases[] = {
      {L"%APPDATA%\\x", appData + L"\\x"},
      {L"%appdata%\\x", appData + L"\\x"},
      {L"%LOCAL_APPDATA%\\x", localAppData + L"\\x"},
      {L"%LOCAL_APPDATA_LOW%\\x", low + L"\\x"},
      {L"%local_appdata_low%", low},
      {L"%nosuchname%\\x", L"%nosuchname%\\x"},
      {L"%temp%;%TEMP%\\y", temp + L";" + temp + L"\\y"},
      {L"%windir%\\temp", Env(L"windir") + L"\\temp"},
      {L"%MYDOCUMENTS%", ShellPath(CSIDL_PERSONAL)},
      {L"%PROGRAM_FILESX86%", ShellPath(CSIDL_PROGRAM_FILESX86)},
      {L"100%", L"100%"},
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandPathVars(c.in), c.expected) << Narrow(c.in);
}

// Nothing in this test builds the table first (each test runs in a process
// of its own): the guard against removing a well-known folder works anyway.
TEST(EnvironmentStrings, WellKnownFoldersAreKnownWithoutAnyStartUp) {
  for (int csidl : {CSIDL_DESKTOPDIRECTORY, CSIDL_STARTUP, CSIDL_COMMON_APPDATA}) {
    const std::wstring folder = ShellPath(csidl);
    ASSERT_FALSE(folder.empty()) << csidl;
    EXPECT_TRUE(IsPlaceholderFolder(folder)) << Narrow(folder);
    EXPECT_TRUE(IsPlaceholderFolder(folder + L"\\")) << Narrow(folder);
    EXPECT_FALSE(IsPlaceholderFolder(folder + L"\\Ads")) << Narrow(folder);
  }
}

TEST(EnvironmentStrings, FirstNameWinsAndValuesExpandOnlyThroughLaterRecords) {
  THandTable table;
  table.AddRec(L"First", L"f");
  table.AddRec(L"Second", L"%First%\\s");  // First's record has already run: stays
  table.AddRec(L"first", L"other");         // same name, other case: dropped
  table.AddRec(L"Third", L"%Fourth%\\t");  // Fourth's record runs later: expanded
  table.AddRec(L"Fourth", L"x");
  EXPECT_EQ(table.PathCount(), 4);
  EXPECT_EQ(table.ExpandPath(L"%FIRST%"), L"f");
  EXPECT_EQ(table.ExpandPath(L"%Second%"), L"%First%\\s");
  EXPECT_EQ(table.ExpandPath(L"%Third%"), L"x\\t");
}

}  // namespace

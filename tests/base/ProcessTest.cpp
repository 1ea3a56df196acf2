// Finding and ending processes by name, on copies of a sleeping helper that
// carry a name no other process has.

#include <gtest/gtest.h>

#include "base/ProcessUtils.h"
#include "base/TextUtils.h"
#include "tests/support/TestSupport.h"

namespace {

std::wstring UniqueExeName() {
  std::wstring guid = NewGuidText();
  return L"tw-sleep-" + guid.substr(1, guid.size() - 2) + L".exe";
}

// Only the two copies started below can carry this name, so a kill by name that stops them proves
// nothing beyond them. Both must exit with code 0, and the name must stop being found afterwards.
TEST(ProcessByName, KillEndsEveryMatchingProcessWithExitCodeZero) {
  TTempDir dir;
  const std::wstring name = UniqueExeName();
  ASSERT_TRUE(CopyFileW(PathFromExeDir(L"" TW_SLEEP_EXE).c_str(), (dir / name).c_str(), TRUE));

  EXPECT_FALSE(IsProcessRunning(name));
  EXPECT_FALSE(KillProcessByName(name)) << "nothing matched";

  TChildProcess first, second;
  ASSERT_TRUE(first.Start(dir / name, L"60000"));
  ASSERT_TRUE(second.Start(dir / name, L"60000"));
  EXPECT_TRUE(IsProcessRunning(name));
  EXPECT_TRUE(IsProcessRunning(LowerCase(name))) << "names compare without case";
  EXPECT_FALSE(IsProcessRunning(name.substr(0, name.size() - 4))) << "a name without its extension is another name";

  EXPECT_TRUE(KillProcessByName(name));
  for (TChildProcess* p : {&first, &second}) {
    // This is preset to a value other than 0, so the check below fails if WaitExit leaves it
    // unset.
    DWORD exitCode = 99;
    ASSERT_TRUE(p->WaitExit(10000, exitCode));
    EXPECT_EQ(exitCode, 0u);
  }
  EXPECT_TRUE(WaitUntil([&] { return !IsProcessRunning(name); }, 5000));
}

}  // namespace

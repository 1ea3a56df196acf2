// What protection reads from and does to other processes, with real processes.

#include <gtest/gtest.h>

#include <atomic>

#include "base/TextUtils.h"
#include "protection/GeneralThread.h"
#include "protection/ProcessHelpers.h"
#include "tests/protection/ProtectionTestSupport.h"
#include "tests/support/TestSupport.h"

// The copy's name contains a space and the arguments contain non-ASCII characters. Both readers
// must therefore return the quoted path followed by the arguments, in full UTF-16.
TEST(ProcessHelpers, CommandLineAndImagePathOfAnotherProcess) {
  TTempDir dir;
  const std::wstring exe = dir / L"Sleeper Copy.exe";
  ASSERT_TRUE(CopyFileW(PathFromExeDir(L"" TW_SLEEP_EXE).c_str(), exe.c_str(), FALSE));
  TChildProcess child;
  ASSERT_TRUE(child.Start(exe, L"60000 --mark \u4e2d\u6587"));
  const std::wstring expected = L"\"" + exe + L"\" 60000 --mark \u4e2d\u6587";
  EXPECT_EQ(GetProcessCommandLine(child.Pid()), expected);
  EXPECT_EQ(GetPebCommandLine(child.Pid()), expected);
  EXPECT_TRUE(SameText(GetProcessImagePath(child.Pid()), exe)) << Narrow(GetProcessImagePath(child.Pid()));
  // Asked again on the same thread: the kept WMI connection answers the same.
  EXPECT_EQ(GetProcessCommandLine(child.Pid()), expected);

  DWORD code = 0;
  ASSERT_TRUE(KillProcessById(child.Pid()));  // no windows: terminated directly
  ASSERT_TRUE(child.WaitExit(5000, code));
  // An exit code of 0 shows that the process was ended by the kill and not by its own timer.
  EXPECT_EQ(code, 0u);
  // Ended: its parameters are gone with it.
  EXPECT_EQ(GetProcessCommandLine(child.Pid()), L"");
}

// The target gets its log path in quotes plus three trailing spaces. The expected parameters are
// the bare path: the quotes and trailing spaces are gone, and the program itself is left out.
TEST(ProcessHelpers, WindowProcessInfoGivesLowerCasePathAndArgumentsWithoutTheProgram) {
  TTempDir dir;
  const std::wstring log = dir / L"target log.txt";
  TChildProcess target;
  ASSERT_TRUE(target.Start(PathFromExeDir(L"" TW_TARGET_EXE), L"\"" + log + L"\"   "));
  HWND control = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (control = FindTopLevelWindow(L"TwTargetControl", target.Pid(), false)); },
                        10000));
  std::wstring path, params;
  GetWindowProcessInfo(control, path, params);
  // The image path is compared after lower-casing, since the reported path is lower case.
  EXPECT_EQ(path, LowerCase(GetProcessImagePath(target.Pid())));
  EXPECT_FALSE(path.empty());
  EXPECT_EQ(params, log);
}

TEST(ProcessHelpers, DevicePathsBecomeDrivePathsOnlyForLetteredVolumes) {
  wchar_t device[1000] = {};
  // The device name comes from C: on the running machine, so the first case holds on any volume
  // layout.
  ASSERT_NE(QueryDosDeviceW(L"C:", device, 1000), 0u);
  struct TCase {
    std::wstring path, expected;
  } cases[] = {
      {std::wstring(device) + L"\\Windows\\notepad.exe", L"C:\\Windows\\notepad.exe"},
      {L"\\Device\\NoSuchVolume77\\x\\y.exe", L""},
      {L"\\Device", L""},
      {L"", L""},
  };
  // Only the lettered volume maps to a drive path. An unknown device, the bare device root and the
  // empty string each give an empty string.
  for (const TCase& c : cases) EXPECT_EQ(DevicePathToDosPath(c.path), c.expected) << Narrow(c.path);
}

TEST(GeneralThread, EachKindRunsItsRoutineOnceOnAThreadOfItsOwn) {
  // This counter is static because the first routine is a captureless lambda converted to a plain
  // function pointer, and it can reach a static local without capturing it.
  static std::atomic<int> plain{0};
  std::atomic<int> anonymous{0}, notify{0}, method{0};
  std::atomic<DWORD> thread{0};
  int param = 5;
  ASSERT_TRUE(TGeneralThread::Run([](void* p) { plain += *static_cast<int*>(p); }, &param));
  ASSERT_TRUE(TGeneralThread::Run(TGeneralThread::TProcedure([&] {
    thread = GetCurrentThreadId();
    ++anonymous;
  })));
  ASSERT_TRUE(TGeneralThread::Run(TGeneralThread::TNotifyEvent([&](TGeneralThread* sender) {
    if (sender && sender->k == 3 && sender->b) ++notify;
  })));
  ASSERT_TRUE(TGeneralThread::RunMethod([&](void* p) { method += *static_cast<int*>(p) * 2; }, &param));
  // A routine that raises ends its thread quietly.
  ASSERT_TRUE(TGeneralThread::Run(TGeneralThread::TProcedure([] { throw std::runtime_error("x"); })));
  // The expected totals follow from param = 5: the plain routine adds 5 and the method adds 5 * 2
  // = 10. The throwing routine adds nothing, and reaching this point shows it did not end the
  // process.
  ASSERT_TRUE(WaitUntil([&] { return plain == 5 && anonymous == 1 && notify == 1 && method == 10; }, 5000));
  EXPECT_NE(thread.load(), GetCurrentThreadId());
}

// The registry editor jump, with the real editor of the test prefix.

#include <gtest/gtest.h>
#include <windows.h>

#include "app/RegEditJump.h"
#include "base/Handles.h"
#include "engine/VexaRegistry.h"
#include "tests/support/TestSupport.h"

namespace {

void PutKey(const std::wstring& key) {
  HKEY raw = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &raw, nullptr),
            ERROR_SUCCESS);
  TUniqueHKey owned(raw);
}

// Runs the editor for real, in one test so that no other test of this program
// meets its window: makes sure none was open before and ends the one it
// started, by its process id.
class RegEditJumpLive : public ::testing::Test {
protected:
  void SetUp() override {
    if (FindWindowW(L"RegEdit_RegEdit", nullptr)) GTEST_SKIP() << "a registry editor is already open";
    FSavedLastKey = ReadRegString(HKEY_CURRENT_USER, RegEditSettingsKey, L"LastKey");
  }
  void TearDown() override {
    if (HWND wnd = FindWindowW(L"RegEdit_RegEdit", nullptr)) {
      DWORD pid = 0;
      GetWindowThreadProcessId(wnd, &pid);
      TUniqueKernelHandle process(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid));
      PostMessageW(wnd, WM_CLOSE, 0, 0);
      if (process && WaitForSingleObject(process.Get(), 5000) != WAIT_OBJECT_0) {
        TerminateProcess(process.Get(), 1);
        WaitForSingleObject(process.Get(), 5000);
      }
    }
    TVexaRegistry reg;
    if (reg.OpenKey(RegEditSettingsKey, true)) reg.WriteString(L"LastKey", FSavedLastKey);
  }
  std::wstring FSavedLastKey;
};

TEST_F(RegEditJumpLive, RefusesBadKeysThenStartsTheEditorOnceAndShowsItMaximised) {
  TTestRegKey test;
  PutKey(test.SubKey() + L"\\Alpha");

  EXPECT_FALSE(JumpToRegKey(L"HKEY_CURRENT_CONFIG\\System", L""));
  EXPECT_FALSE(JumpToRegKey(L"HKEY_PERFORMANCE_DATA", L""));
  EXPECT_FALSE(JumpToRegKey(L"Software\\Microsoft", L""));
  EXPECT_FALSE(JumpToRegKey(L"HKEY_CURRENT_USER\\" + test.SubKey() + L"\\Missing", L"x"));
  Sleep(300);
  EXPECT_EQ(FindWindowW(L"RegEdit_RegEdit", nullptr), nullptr) << "no editor for a refused key";
  EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, RegEditSettingsKey, L"LastKey"), FSavedLastKey);

  const std::wstring path = L"HKEY_CURRENT_USER\\" + test.SubKey() + L"\\Alpha";
  ASSERT_TRUE(JumpToRegKey(path, L"value"));
  HWND first = FindWindowW(L"RegEdit_RegEdit", nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(IsWindowVisible(first));
  EXPECT_TRUE(IsZoomed(first));
  // Written before the start, so the new editor opened at the key.
  EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, RegEditSettingsKey, L"LastKey"), RegEditLastKeyValue(FSavedLastKey, path));

  // A second jump reuses the open editor.
  ASSERT_TRUE(JumpToRegKey(path, L""));
  EXPECT_EQ(FindWindowW(L"RegEdit_RegEdit", nullptr), first);
}

}  // namespace

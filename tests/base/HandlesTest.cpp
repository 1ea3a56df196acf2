// The small owners of base/Handles.h: each releases what it holds exactly
// once, and an out-parameter never leaks what was held before.

#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>

#include <string>

#include "base/Handles.h"

namespace {

bool HandleOpen(HANDLE h) {
  DWORD flags = 0;
  return GetHandleInformation(h, &flags) != FALSE;
}

TEST(Handles, PutClosesWhatWasHeldBeforeItTakesTheNewHandle) {
  TUniqueKernelHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  const HANDLE first = event.Get();
  ASSERT_TRUE(HandleOpen(first));
  HANDLE* out = event.Put();
  // Asked before the new handle exists: the system may hand the same value out again.
  EXPECT_FALSE(HandleOpen(first)) << "the first event was not closed";
  *out = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(event);
  EXPECT_TRUE(HandleOpen(event.Get()));

  const HANDLE second = event.Get();
  {
    TUniqueKernelHandle moved(std::move(event));
    EXPECT_FALSE(event);
    EXPECT_EQ(moved.Get(), second);
  }
  EXPECT_FALSE(HandleOpen(second));
}

TEST(Handles, SetKeepsTheCallersLastErrorAndTakeGivesUpOwnership) {
  TUniqueKernelHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  SetLastError(ERROR_FILE_NOT_FOUND);
  event.Set(nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  event.Set(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  const HANDLE raw = event.Take();
  EXPECT_FALSE(event);
  EXPECT_TRUE(HandleOpen(raw));
  CloseHandle(raw);
}

TEST(Handles, SystemAllocatedMemoryAndDeviceContextsHaveOwners) {
  TUniqueLocalMem message;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, ERROR_ACCESS_DENIED, 0, reinterpret_cast<wchar_t*>(message.Put()), 0, nullptr);
  ASSERT_GT(n, 0u);
  EXPECT_GT(LocalSize(message.Get()), 0u);

  TCoTaskMem<wchar_t> text;
  ASSERT_EQ(StringFromCLSID(CLSID_NULL, text.Put()), S_OK);
  EXPECT_EQ(std::wstring(text.Get()), L"{00000000-0000-0000-0000-000000000000}");
  ASSERT_EQ(StringFromCLSID(CLSID_NULL, text.Put()), S_OK);  // the first string is freed, not leaked
  EXPECT_TRUE(text);

  const TWindowDC screen(nullptr);
  ASSERT_TRUE(screen);
  EXPECT_GT(GetDeviceCaps(screen.Get(), LOGPIXELSX), 0);
}

}  // namespace

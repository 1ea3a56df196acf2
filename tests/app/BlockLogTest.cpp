// The block log: its line format, the writer that never fails towards its
// caller, the counters raised with it, and the page's newest-first reading.

#include <gtest/gtest.h>

#include "app/BlockLog.h"
#include "app/CaptureLogPage.h"
#include "app/Config.h"
#include "app/Language.h"
#include "tests/support/TestSupport.h"

namespace {

// Reads at most 64 KiB (1 << 16) of the file. A file that can't be opened gives an empty string,
// and the buffer is cut to the bytes actually read, so a failed read also gives empty.
std::string ReadBytes(const std::wstring& path) {
  TUniqueKernelHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return {};
  std::string data(1 << 16, '\0');
  DWORD read = 0;
  ReadFile(file.Get(), data.data(), static_cast<DWORD>(data.size()), &read, nullptr);
  data.resize(read);
  return data;
}

// The expected text is built with the user's own short date and time formats, so the test holds
// under any locale. With withTime false only the date is returned.
std::wstring UserDate(const SYSTEMTIME& t, bool withTime) {
  wchar_t d[64], tm[64];
  GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, d, 64, nullptr);
  GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &t, nullptr, tm, 64);
  return withTime ? std::wstring(d) + L" " + tm : std::wstring(d);
}

}  // namespace

TEST(BlockLog, LineIsTheUsersDateAndTimeFourSpacesTheTextAndCrLf) {
  // SYSTEMTIME fields run year, month, day of week, day, hour, minute, second, milliseconds.
  SYSTEMTIME t{2026, 12, 1, 14, 9, 5, 7, 0};
  EXPECT_EQ(BlockLogLine(t, L"Block popup window：AdWnd"), UserDate(t, true) + L"    Block popup window：AdWnd\r\n");
  // Exactly midnight: the date alone.
  SYSTEMTIME midnight{2026, 12, 1, 14, 0, 0, 0, 0};
  EXPECT_EQ(BlockLogLine(midnight, L"x"), UserDate(midnight, false) + L"    x\r\n");
  // The only difference from midnight is 1 in wMilliseconds, and that alone brings the time back
  // into the line.
  SYSTEMTIME almost{2026, 12, 1, 14, 0, 0, 0, 1};
  EXPECT_EQ(BlockLogLine(almost, L"x"), UserDate(almost, true) + L"    x\r\n");
}

TEST(BlockLog, EachKindAppendsUtf8LinesToItsOwnFile) {
  TTempDir dir;
  // Each of the three kinds has its own file name in the given folder. Kinds 3 and -1 have no file
  // and get an empty path.
  EXPECT_EQ(BlockLogPath(mltProcess, dir.Path()), dir / L"process.log");
  EXPECT_EQ(BlockLogPath(mltFile, dir.Path()), dir / L"file.log");
  EXPECT_EQ(BlockLogPath(mltPopWnd, dir.Path()), dir / L"popwnd.log");
  EXPECT_EQ(BlockLogPath(3, dir.Path()), L"");
  EXPECT_EQ(BlockLogPath(-1, dir.Path()), L"");

  WriteBlockLog(mltPopWnd, L"弹窗 first", dir.Path());
  WriteBlockLog(mltPopWnd, L"second", dir.Path());
  // Kind 7 has no file, so this write is dropped. The check on process.log below shows it did not
  // land in another kind's file.
  WriteBlockLog(7, L"nowhere", dir.Path());
  const std::string bytes = ReadBytes(dir / L"popwnd.log");
  // The search runs on raw bytes, so it checks the file's encoding rather than a decoded string.
  // The second search starts at the first line's match, which proves the lines are in write order.
  const size_t first = bytes.find("    \xE5\xBC\xB9\xE7\xAA\x97 first\r\n");
  ASSERT_NE(first, std::string::npos) << bytes;
  EXPECT_NE(bytes.find("    second\r\n", first), std::string::npos) << bytes;
  EXPECT_EQ(GetFileAttributesW((dir / L"process.log").c_str()), INVALID_FILE_ATTRIBUTES);
  // Read back as the page reads it: the Chinese text is exact.
  const std::wstring shown = NewestFirst(bytes);
  ASSERT_NE(shown.find(L"\r\n"), std::wstring::npos);
  // Once NewestFirst has reversed the lines, the shown text starts with the second write's date
  // prefix followed by "second". It ends with the first write, with no trailing CRLF.
  EXPECT_TRUE(shown.starts_with(shown.substr(0, shown.find(L"    ")) + L"    second\r\n"));
  EXPECT_TRUE(shown.ends_with(L"    弹窗 first")) << Narrow(shown);
}

TEST(BlockLog, AMissingFolderLosesTheLineQuietly) {
  TTempDir dir;
  // The path names a folder that doesn't exist. The write must not throw, and it must not create
  // the folder.
  const std::wstring missing = dir / L"not-there\\";
  EXPECT_NO_THROW(WriteBlockLog(mltProcess, L"lost", missing));
  EXPECT_EQ(GetFileAttributesW(missing.c_str()), INVALID_FILE_ATTRIBUTES) << "the folder is not made";
}

TEST(BlockLog, RecordBlockRaisesOneCounterAndLogsTheLocalisedPrefix) {
  TTempDir dir;
  // Points Language at a file the fresh temp folder doesn't hold. The prefixes checked below are
  // the ones RecordBlock writes in that state.
  Language.SetCurrentFile(dir / L"None.ini");
  Language.ReloadLangFile();
  TConfig config;
  RecordBlock(config, mltPopWnd, L"AdClass", dir.Path());
  RecordBlock(config, mltFile, L"C:\\x.lnk", dir.Path());
  // Each call raises only the counter for its kind. With no process block, appBlockTimes stays 0.
  EXPECT_EQ(config.wndBlockTimes, 1);
  EXPECT_EQ(config.fileBlockTimes, 1);
  EXPECT_EQ(config.appBlockTimes, 0);
  // The two kinds use different prefixes: the pop-window prefix ends in a different separator,
  // while the file prefix ends in a plain ASCII colon.
  EXPECT_NE(ReadBytes(dir / L"popwnd.log").find("    Block popup window\xEF\xBC\x9A" "AdClass\r\n"), std::string::npos);
  EXPECT_NE(ReadBytes(dir / L"file.log").find("    Delete ShortCut File:C:\\x.lnk\r\n"), std::string::npos);
}

TEST(BlockLog, PageShowsNewestFirstWithoutBlankLines) {
  struct TCase {
    const char* File;
    const wchar_t* Shown;
  } cases[] = {
      {"a\r\n\r\nb\r\n  \t \r\nc\r\n", L"c\r\nb\r\na"},
      {"\xEF\xBB\xBFone\ntwo", L"two\r\none"},
      {"", L""},
      {"\r\n\r\n", L""},
      {"\xE4\xB8\xAD\xE6\x96\x87\r\n", L"中文"},
  };
  // Blank and whitespace-only lines are dropped, the order is reversed and the lines are joined
  // with CRLF with none at the end. Bare "\n" endings and a last line without an ending are
  // accepted, and a file that is empty or only blank lines shows nothing.
  for (const TCase& c : cases) EXPECT_EQ(NewestFirst(c.File), c.Shown) << c.File;
}

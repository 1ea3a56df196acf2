// The program's side of the process-start driver, against the simulated driver.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "protection/ProcessMonitor.h"
#include "tests/protection/ProtectionTestSupport.h"
#include "tests/protection/SimDriver.h"
#include "tests/support/TestSupport.h"

namespace {

// Each wchar_t is written low byte first, giving little-endian UTF-16 bytes; for example, L'a'
// becomes 0x61, 0x00.
std::vector<uint8_t> Utf16(const std::wstring& text) {
  std::vector<uint8_t> bytes;
  for (wchar_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}

// A notice buffer with the given offsets; the strings are written where the offsets say when they fit.
std::vector<uint8_t> RawNotice(uint64_t cookie, uint32_t commandOffset, uint32_t imageOffset, size_t size = 2050) {
  // Layout: bytes 0-3 are zero, the cookie is at 4-11, and the ids 111 and 222 are at 12-19
  // (decoded as ParentID and ProcessID). The command offset is at 20 and the image offset at 24,
  // and each string starts at byte 28 plus its offset.
  std::vector<uint8_t> b(size, 0);
  std::memcpy(b.data() + 4, &cookie, 8);
  const uint32_t ids[2] = {111, 222};
  std::memcpy(b.data() + 12, ids, 8);
  std::memcpy(b.data() + 20, &commandOffset, 4);
  std::memcpy(b.data() + 24, &imageOffset, 4);
  return b;
}

// Bytes that would fall past the end of the buffer are dropped, so a string placed near the end is
// cut short and never written out of bounds.
void PutText(std::vector<uint8_t>& b, size_t at, const std::wstring& text, bool terminate) {
  std::vector<uint8_t> bytes = Utf16(text);
  if (terminate) bytes.insert(bytes.end(), {0, 0});
  for (size_t i = 0; i < bytes.size() && at + i < b.size(); ++i) b[at + i] = bytes[i];
}

}  // namespace

// The count byte holds the name length modulo 256 while the whole name still follows. For example,
// 300 characters give 300 - 256 = 44, 301 give 45, and "ad.exe" gives 6.
TEST(DriverBuffers, NameBufferHoldsCountByteWholeNameAndTwoZeros) {
  struct TCase {
    std::wstring name;
    uint8_t count;
  } cases[] = {{L"", 0}, {L"ad.exe", 6}, {std::wstring(300, L'x') + L"\u4e2d", 45}, {std::wstring(300, L'n'), 44}};
  for (const TCase& c : cases) {
    const std::vector<uint8_t> buffer = ProcessDriver::NameBuffer(c.name);
    // The size is one count byte, two bytes per character and two zero bytes; "ad.exe" gives 1 +
    // 12 + 2 = 15.
    ASSERT_EQ(buffer.size(), 2 * c.name.size() + 3) << c.name.size();
    EXPECT_EQ(buffer[0], c.count);
    const std::vector<uint8_t> text = Utf16(c.name);
    EXPECT_TRUE(std::equal(text.begin(), text.end(), buffer.begin() + 1)) << c.name.size();
    EXPECT_EQ(buffer[buffer.size() - 1], 0);
    EXPECT_EQ(buffer[buffer.size() - 2], 0);
  }
}

TEST(DriverBuffers, NoticeFieldsAndStringsAreReadInsideTheBuffer) {
  // Offsets count from byte 28; the image starts at an odd byte to show no alignment is assumed.
  std::vector<uint8_t> good = RawNotice(0x1122334455667788ull, 2, 41);
  // The command line starts at byte 30 and the image at byte 69, an odd address.
  PutText(good, 28 + 2, L"app.exe -x", true);
  PutText(good, 28 + 41, L"\\??\\C:\\a\\app.exe", true);
  TProcNotifyData d = ProcessDriver::DecodeNotice(good.data(), good.size());
  EXPECT_EQ(d.Cookie, 0x1122334455667788ull);
  EXPECT_EQ(d.ParentID, 111u);
  EXPECT_EQ(d.ProcessID, 222u);
  EXPECT_EQ(d.CommandLine, L"app.exe -x");
  EXPECT_EQ(d.ImageFile, L"\\??\\C:\\a\\app.exe");

  // Each of these leaves both strings empty: nothing outside the buffer is read.
  struct TCase {
    const char* what;
    uint32_t commandOffset, imageOffset;
  } cases[] = {
      {"both offsets 0", 0, 0},
      {"offset at the last byte", 2050 - 28 - 1, 2050 - 28 - 1},
      {"offset just past the end", 2050 - 28, 2050 - 28 + 2},
      {"offset that wraps a 32-bit sum", 0xFFFFFFF0u, 0xFFFFFFFFu},
  };
  // At offset 2021 the string would start at byte 2049, leaving one byte, which is less than one
  // UTF-16 unit. At 2022 it would start at byte 2050, the end of the buffer. Adding 28 to
  // 0xFFFFFFF0 wraps a 32-bit sum to 12, which lies inside the header, so the bound check must not
  // rely on such a sum.
  for (const TCase& c : cases) {
    std::vector<uint8_t> b = RawNotice(7, c.commandOffset, c.imageOffset);
    // Since every byte from 28 on is non-zero, any offset that was not rejected would yield a
    // non-empty string.
    for (size_t i = 28; i < b.size(); ++i) b[i] = 'A';  // no terminator anywhere
    d = ProcessDriver::DecodeNotice(b.data(), b.size());
    EXPECT_EQ(d.CommandLine, L"") << c.what;
    EXPECT_EQ(d.ImageFile, L"") << c.what;
    // A bad offset leaves the fixed header fields intact.
    EXPECT_EQ(d.Cookie, 7u) << c.what;
  }

  // A string without its terminator ends at the buffer's end.
  std::vector<uint8_t> open = RawNotice(8, 0, 2000);
  // The image starts at byte 2028, which leaves exactly 22 bytes, that is, 11 characters with no
  // terminator.
  PutText(open, 28 + 2000, std::wstring(11, L'q'), false);
  d = ProcessDriver::DecodeNotice(open.data(), open.size());
  EXPECT_EQ(d.ImageFile, std::wstring(11, L'q'));  // 22 bytes fit exactly, no more is read
  // The string starts at byte 2029, which leaves 21 bytes: ten whole units of 0x42, 0x42, with one
  // byte over.
  std::vector<uint8_t> odd = RawNotice(9, 2001, 0);
  std::fill(odd.begin() + 28 + 2001, odd.end(), 'B');
  d = ProcessDriver::DecodeNotice(odd.data(), odd.size());
  EXPECT_EQ(d.CommandLine, std::wstring(10, L'\u4242'));  // the odd last byte is left out
}

// The long name plus "xy" is 300 characters, so its count byte is 44 (300 modulo 256), yet the
// driver still records the full name.
TEST(ProcessMonitor, NamesReachTheDriverInFull) {
  TSimDriver driver;
  TProcessMonitor monitor(driver.NewPort());
  const std::wstring longName = L"C:\\" + std::wstring(289, L'd') + L"\\a.exe";
  ASSERT_EQ(longName.size(), 298u);
  EXPECT_TRUE(monitor.AddMalFileName(longName + L"xy"));
  EXPECT_TRUE(monitor.AddMalFileName(L"ad.exe"));
  ASSERT_EQ(driver.NameRequests().size(), 2u);
  EXPECT_EQ(driver.NameRequests()[0][0], 44);
  EXPECT_EQ(driver.Names(), (std::set<std::wstring>{longName + L"xy", L"ad.exe"}));
  EXPECT_TRUE(monitor.RemoveMalFileName(L"ad.exe"));
  EXPECT_EQ(driver.Names(), (std::set<std::wstring>{longName + L"xy"}));
}

// Without the device, every call fails or does nothing: no thread is started, no control request
// reaches the driver, and StopMonitor still returns.
TEST(ProcessMonitor, MissingDeviceFailsQuietlyAndStartsNoThread) {
  TSimDriver driver;
  driver.Present = false;
  TProcessMonitor monitor(driver.NewPort());
  EXPECT_FALSE(monitor.DeviceOpen());
  EXPECT_FALSE(monitor.AddMalFileName(L"ad.exe"));
  EXPECT_FALSE(monitor.StartMonitor());
  monitor.StopMonitor();
  EXPECT_EQ(monitor.NotifyThread(), nullptr);
  EXPECT_EQ(driver.ControlCount(), 0);
}

// The cookies set high bits in both 32-bit halves, so the answers show all 64 bits are echoed
// back. With no callback, every answer is allow.
TEST(ProcessMonitor, EveryNoticeIsAnsweredWithItsOwnCookieAlsoWithoutCallback) {
  TSimDriver driver;
  TProcessMonitor monitor(driver.NewPort());
  ASSERT_TRUE(monitor.StartMonitor());
  ASSERT_NE(monitor.NotifyThread(), nullptr);
  const uint64_t cookies[] = {1, 0xFFFFFFFF00000002ull, 0x8000000000000003ull};
  for (uint64_t cookie : cookies) driver.Notify(cookie, 10, 20, L"", L"\\??\\C:\\x.exe");
  // Broken notices are answered too: the driver would hold those starts for good otherwise.
  std::vector<uint8_t> broken = RawNotice(4, 0xFFFFFF00u, 3000);
  // Both offsets lie past the end of the 2050-byte buffer.
  driver.NotifyRaw(broken);
  ASSERT_TRUE(PumpUntil([&] { return driver.Answers().size() == 4; }, 10000));
  std::set<uint64_t> answered;
  for (const auto& a : driver.Answers()) {
    answered.insert(a.Cookie);
    EXPECT_FALSE(a.Deny);
  }
  EXPECT_EQ(answered, (std::set<uint64_t>{1, 0xFFFFFFFF00000002ull, 0x8000000000000003ull, 4}));
}

// The two stray timer messages must produce no callback and no answer, so exactly two answers are
// expected, one for each real notice.
TEST(ProcessMonitor, DecisionsGoBackToTheDriverAndOnlyOurOwnRecordsAreTaken) {
  TSimDriver driver;
  TProcessMonitor monitor(driver.NewPort());
  std::vector<std::wstring> seen;
  monitor.OnMoniteNotify = [&](PProcNotifyData data, bool& deny) {
    EXPECT_FALSE(deny);
    seen.push_back(data->ImageFile + L"|" + data->CommandLine);
    deny = data->ImageFile.find(L"bad") != std::wstring::npos;
  };
  ASSERT_TRUE(monitor.StartMonitor());
  // Anyone can post to a top-level window: a stray WM_TIMER is not a notice.
  PostMessageW(monitor.hWind(), WM_TIMER, 0x12345678, 0);
  PostMessageW(monitor.hWind(), WM_TIMER, 1, 0);
  driver.Notify(5, 1, 2, L"bad.exe /s", L"\\??\\C:\\bad.exe");
  driver.Notify(6, 1, 3, L"", L"\\??\\C:\\good.exe");
  bool deny = false;
  ASSERT_TRUE(PumpUntil([&] { return driver.Answers().size() == 2; }, 10000));
  ASSERT_TRUE(driver.WaitAnswer(5, 0, deny));
  EXPECT_TRUE(deny);
  ASSERT_TRUE(driver.WaitAnswer(6, 0, deny));
  EXPECT_FALSE(deny);
  // The callback sees the notices in the order they were sent; notice 6 has an empty command line.
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"\\??\\C:\\bad.exe|bad.exe /s", L"\\??\\C:\\good.exe|"}));
}

TEST(ProcessMonitor, StopMonitorEndsTheWaitThreadAndFetchesNothingMore) {
  TSimDriver driver;
  TProcessMonitor monitor(driver.NewPort());
  ASSERT_TRUE(monitor.StartMonitor());
  TNotifyWaitThread* thread = monitor.NotifyThread();
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(thread->Running());
  monitor.StopMonitor();
  // Stopping sends exactly one stop request to the driver.
  EXPECT_EQ(driver.StopCount(), 1);
  ASSERT_TRUE(WaitUntil([&] { return !thread->Running(); }, 5000));
  driver.Notify(9, 1, 2, L"", L"C:\\late.exe");
  PumpFor(300);
  // A notice sent after the stop stays queued in the driver, which shows the thread has stopped
  // fetching.
  EXPECT_EQ(driver.Queued(), 1u);
  EXPECT_TRUE(driver.Answers().empty());
}

// The question for cookie 100 pumps messages while it is open, so notice 200 is decided inside it
// at depth 2 and answered first. Cookie 100 is answered only when its callback returns.
TEST(ProcessMonitor, ANoticeDuringAnOpenQuestionIsDecidedAndAnsweredFirst) {
  TSimDriver driver;
  TProcessMonitor monitor(driver.NewPort());
  int depth = 0, deepest = 0;
  monitor.OnMoniteNotify = [&](PProcNotifyData data, bool& deny) {
    deepest = std::max(deepest, ++depth);
    if (data->Cookie == 100) {
      // The user takes a while: the modal loop keeps dispatching meanwhile.
      driver.Notify(200, 1, 2, L"", L"C:\\second.exe");
      PumpUntil([&] { return !driver.Answers().empty(); }, 10000);
      deny = true;
    }
    --depth;
  };
  ASSERT_TRUE(monitor.StartMonitor());
  driver.Notify(100, 1, 2, L"", L"C:\\first.exe");
  ASSERT_TRUE(PumpUntil([&] { return driver.Answers().size() == 2; }, 10000));
  const auto answers = driver.Answers();
  EXPECT_EQ(answers[0].Cookie, 200u);
  EXPECT_FALSE(answers[0].Deny);
  EXPECT_EQ(answers[1].Cookie, 100u);
  EXPECT_TRUE(answers[1].Deny);
  EXPECT_EQ(deepest, 2);
}

// A start held for a later answer, and one fetched but not yet decided, are
// both answered allow when the monitor stops: no program stays held.
TEST(ProcessMonitor, StopAllowsTheHeldStartsAndThoseNotYetDecided) {
  TSimDriver driver;
  TProcessMonitor monitor(driver.NewPort());
  // Marking the notice as held means no answer is sent when the decision is made.
  monitor.OnMoniteNotify = [](PProcNotifyData data, bool&) { data->Held = true; };
  ASSERT_TRUE(monitor.StartMonitor());
  driver.Notify(1, 1, 2, L"", L"C:\\held.exe");
  ASSERT_TRUE(PumpUntil([&] { return driver.Queued() == 0; }, 10000));
  PumpFor(200);  // decided: held
  bool deny = true;
  // With a zero wait, the false result shows that cookie 1 is still unanswered.
  EXPECT_FALSE(driver.WaitAnswer(1, 0, deny));
  // Fetched and posted, but this thread does not dispatch it before the stop.
  driver.Notify(2, 1, 2, L"", L"C:\\queued.exe");
  // Once the driver's queue is empty, cookie 2 has been fetched but not yet dispatched on this
  // thread.
  ASSERT_TRUE(WaitUntil([&] { return driver.Queued() == 0; }, 10000));
  monitor.StopMonitor();
  for (uint64_t cookie : {1, 2}) {
    ASSERT_TRUE(driver.WaitAnswer(cookie, 5000, deny)) << cookie << " is still held";
    EXPECT_FALSE(deny) << cookie;
  }
  // Answering a cookie a second time fails, and the count below confirms that no duplicate answer
  // reached the driver.
  EXPECT_FALSE(monitor.Answer(1, true));  // already answered
  PumpFor(200);
  EXPECT_EQ(driver.Answers().size(), 2u);
}

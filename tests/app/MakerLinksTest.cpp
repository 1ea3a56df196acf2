// The maker's web addresses as deployment settings: a configured value is
// taken only when it is a web or mail address.

#include <gtest/gtest.h>

#include "app/MakerLinks.h"
#include "base/SysUtils.h"
#include "tests/app/IniFiles.h"
#include "tests/support/TestSupport.h"

namespace {

// Checks that MakerLinkFrom reads a link from the [Links] section of a UTF-16 ini file and returns
// the trimmed configured value only for http, https or mailto addresses with content. File paths,
// javascript, a bare scheme and empty values fall back to the built-in address. A missing file
// also yields built-in addresses, which must themselves pass IsAllowedLink.
TEST(MakerLinks, ConfiguredAddressIsUsedOnlyWhenItIsAWebOrMailAddress) {
  struct Case {
    std::wstring Value;
    bool Used;
  } cases[] = {
      {L"http://127.0.0.1:8080/forum", true}, {L"HTTPS://forum.example/", true}, {L"mailto:a@b.example", true},
      {L"  https://padded.example/  ", true},  {L"file:///C:/x.html", false},    {L"C:\\Windows\\notepad.exe", false},
      {L"javascript:alert(1)", false},         {L"http://", false},              {L"", false},
  };
  // The path never exists, so this is the built-in fallback that every rejected case must equal.
  const std::wstring builtIn = MakerLinkFrom(L"C:\\no\\such\\Tidewell.ini", TMakerLink::Forum);
  ASSERT_TRUE(IsAllowedLink(builtIn));
  for (const Case& c : cases) {
    TTempDir dir;
    // Each case writes a fresh file in its own temporary directory, so no value leaks into the
    // next case.
    ASSERT_TRUE(WriteUtf16File(dir / L"Tidewell.ini", L"[Links]\r\nForum=" + c.Value + L"\r\n"));
    // Accepted values come back trimmed, so the padded https case expects no spaces; the raw value
    // is streamed so a failure names its case.
    EXPECT_EQ(MakerLinkFrom(dir / L"Tidewell.ini", TMakerLink::Forum), c.Used ? Trim(c.Value) : builtIn)
        << Narrow(c.Value);
  }
}

TEST(MakerLinks, EachLinkHasItsOwnKeyAndABuiltInWebAddress) {
  TTempDir dir;
  // One line per key; the FeedbackCn value is split over two literals only for length.
  ASSERT_TRUE(WriteUtf16File(dir / L"Tidewell.ini",
                             L"[Links]\r\nForum=http://f.example\r\nHomePage=http://h.example\r\nFeedbackCn=http://"
                             L"cn.example\r\nFeedbackIntl=http://intl.example\r\nTranslate=http://t.example\r\n"));
  const std::pair<TMakerLink, std::wstring> links[] = {
      {TMakerLink::Forum, L"http://f.example"},         {TMakerLink::HomePage, L"http://h.example"},
      {TMakerLink::FeedbackCn, L"http://cn.example"},   {TMakerLink::FeedbackIntl, L"http://intl.example"},
      {TMakerLink::Translate, L"http://t.example"},
  };
  for (const auto& [link, want] : links) {
    EXPECT_EQ(MakerLinkFrom(dir / L"Tidewell.ini", link), want);
    // With no file, each link still falls back to an allowed address.
    EXPECT_TRUE(IsAllowedLink(MakerLinkFrom(L"C:\\no\\such.ini", link)));
  }
  // The two feedback links must have distinct built-in addresses.
  EXPECT_NE(MakerLinkFrom(L"C:\\no\\such.ini", TMakerLink::FeedbackCn),
            MakerLinkFrom(L"C:\\no\\such.ini", TMakerLink::FeedbackIntl));
}

}  // namespace

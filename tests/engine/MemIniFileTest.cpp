/*
 * Exercises TMemIniFile, which is built from a list of lines, together with SplitLines and
 * ReadTextResource, which produce such lists. The first test packs many parsing cases into one
 * text: a byte-order mark, CRLF, LF and lone CR line ends, a comment, a line before any section,
 * duplicate keys, and sections repeated with different case. It then reads that text back through
 * ReadString, ReadBool, ReadInteger, ValueExists and ReadSections. The resource test checks the
 * raw bytes and line ends of the embedded adconfig data, compares it with the UTF-8 source in the
 * tree, and reads a few of its values.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "base/MemIniFile.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(MemIniFile, NamesIgnoreCaseCommentsAreSkippedValueFollowsFirstEquals) {
  const TMemIniFile ini(SplitLines(
      L"\xFEFF"
      L"top=before any section\r\n"
      L"[Alpha]\r\n"
      L"; Commented=1\r\n"
      L"Key=a=b=c\r\n"
      L"Flag=1\r\n"
      L"Zero=0\r\n"
      L"Word=yes\r\n"
      L"Hex=0x10\r\n"
      L"Empty=\r\n"
      L"key=second\r\n"
      L"\r\n"
      L"[beta]\n"
      L"  Spaced  =v \r"
      L"[ALPHA]\r\n"
      L"Late=1\r\n"));
  // Only the first '=' splits name from value, so "a=b=c" stays whole. The later "key=second" in
  // the same section does not replace it, because the first of two names differing only in case
  // wins.
  EXPECT_EQ(ini.ReadString(L"alpha", L"KEY", L"d"), L"a=b=c");
  // "  Spaced  =v " ends with a lone CR and still makes its own line. Both the name and the value
  // lose their surrounding spaces.
  EXPECT_EQ(ini.ReadString(L"Beta", L"spaced", L"d"), L"v");
  EXPECT_FALSE(ini.ValueExists(L"Alpha", L"Commented"));
  EXPECT_FALSE(ini.ValueExists(L"Alpha", L"; Commented"));
  // A line before the first section header is not reachable under an empty section name.
  EXPECT_FALSE(ini.ValueExists(L"", L"top"));
  EXPECT_TRUE(ini.ValueExists(L"Alpha", L"Empty"));
  // An empty value counts as present and reads as the empty string, not as the default.
  EXPECT_EQ(ini.ReadString(L"Alpha", L"Empty", L"d"), L"");
  EXPECT_EQ(ini.ReadString(L"Alpha", L"Missing", L"d"), L"d");
  EXPECT_EQ(ini.ReadString(L"Gamma", L"Key", L"d"), L"d");
  EXPECT_TRUE(ini.ReadBool(L"Alpha", L"Flag", false));
  EXPECT_FALSE(ini.ReadBool(L"Alpha", L"Zero", true));
  EXPECT_FALSE(ini.ReadBool(L"Alpha", L"Word", false));  // non-numeric: the default
  EXPECT_TRUE(ini.ReadBool(L"Alpha", L"Word", true));
  EXPECT_FALSE(ini.ReadBool(L"Alpha", L"Empty", false));
  // The 0x prefix is read as hexadecimal: "0x10" gives 16.
  EXPECT_EQ(ini.ReadInteger(L"Alpha", L"Hex", 0), 16);
  EXPECT_TRUE(ini.ReadBool(L"Alpha", L"Late", false));  // a repeated section adds to the first
  // Sections are listed once each, in order of first appearance and with their first spelling.
  // "[ALPHA]" merges into "Alpha", so only two names come back.
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::wstring>{L"Alpha", L"beta"}));
}

TEST(MemIniFile, SplitLinesTakesEveryLineEnd) {
  // The leading byte-order mark is dropped, and CRLF, LF and a lone CR each end a line.
  EXPECT_EQ(SplitLines(L"\xFEFF" L"a\r\nb\nc\rd"), (std::vector<std::wstring>{L"a", L"b", L"c", L"d"}));
  // An empty line in the middle is kept, but a final line end adds no empty last line, so this
  // text gives three lines.
  EXPECT_EQ(SplitLines(L"a\r\n\r\nb\r\n"), (std::vector<std::wstring>{L"a", L"", L"b"}));
  EXPECT_TRUE(SplitLines(L"").empty());
}

TEST(AdConfigResource, IsTheCommittedTextInUtf16WithBomAndCrLf) {
  HRSRC res = FindResourceW(nullptr, L"adconfig", RT_RCDATA);
  ASSERT_NE(res, nullptr);
  const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, res)));
  const DWORD size = SizeofResource(nullptr, res);
  ASSERT_GE(size, 4u);
  // FF FE is the little-endian UTF-16 byte-order mark.
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xFE);
  // size / 2 counts UTF-16 units. The mark stays in raw as its first unit and is not a line end.
  const std::wstring raw(reinterpret_cast<const wchar_t*>(bytes), size / 2);
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == L'\n') {
      ASSERT_TRUE(i > 0 && raw[i - 1] == L'\r') << "bare LF at " << i;
    }
  }

  // The tree keeps the text as UTF-8; the build path is reachable under Wine through Z:.
  std::string sourcePath = std::string("Z:") + TW_SOURCE_DIR + "/resources/adconfig";
  std::ifstream source(sourcePath, std::ios::binary);
  ASSERT_TRUE(source) << sourcePath;
  const std::string utf8((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
  // The resource read as lines must equal the tree's UTF-8 text widened and split, so both hold
  // the same text apart from encoding and line ends.
  EXPECT_EQ(ReadTextResource(L"adconfig"), SplitLines(Widen(utf8)));

  const TMemIniFile ini(ReadTextResource(L"adconfig"));
  EXPECT_TRUE(ini.ValueExists(L"ADIcons", L"Item1"));
  EXPECT_FALSE(ini.ValueExists(L"ADIcons", L"Item2"));  // the xlkkvd item is a comment
  EXPECT_EQ(ini.ReadString(L"IconHandler", L"DefaultHint", L""),
            L"一此流氓软件会利用图标handler创建无法删除的广告图标,或者动态修改图标指向");
  EXPECT_EQ(ini.ReadString(L"Services", L"Recommened", L""), L"1");
  // An unknown resource name yields no lines instead of an error.
  EXPECT_TRUE(ReadTextResource(L"nosuchresource").empty());
}

}  // namespace

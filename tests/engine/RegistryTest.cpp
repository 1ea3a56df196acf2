/*
 * Tests for the registry layer: the rule that picks access rights and a WOW64 view, redirected
 * predefined roots, the TVexaRegistry wrapper, the free delete, list and read functions, and the
 * helpers that drive the registry editor to a key. Most tests build their data with raw Win32
 * calls under the key path given by TTestRegKey::SubKey, which the helpers below resolve against
 * HKEY_CURRENT_USER. The engine's results are then checked against that data. Tests that use
 * TRegRootOverride send one predefined root into that test key, so engine calls on HKLM, HKCR or
 * HKCU land there. WowBranchTest instead writes to the real HKEY_LOCAL_MACHINE through the 32-bit
 * view and deletes its key in TearDown.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/Handles.h"
#include "base/SysInfo.h"
#include "base/TextUtils.h"
#include "engine/VexaRegistry.h"
#include "tests/support/RegRootOverride.h"
#include "tests/support/TestSupport.h"

namespace {

// Creates key (below HKEY_CURRENT_USER) and stores one raw value in it.
void PutValue(const std::wstring& key, const std::wstring& name, DWORD type, const void* data, size_t size) {
  HKEY raw = nullptr;
  // ASSERT_EQ inside a void helper returns only from the helper, so the calling test goes on after
  // a failed write and fails at a later check. RegCreateKeyExW also creates any missing parent
  // keys.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &raw, nullptr),
            ERROR_SUCCESS);
  TUniqueHKey k(raw);
  // size is passed through as given, so a test can store deliberately odd data, such as a 2-byte
  // DWORD or a string without its terminator. An empty name writes the key's default value.
  ASSERT_EQ(RegSetValueExW(k.Get(), name.c_str(), 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)),
            ERROR_SUCCESS);
}

// Only creates the key and its missing parents; no value is written.
void PutKey(const std::wstring& key) {
  HKEY raw = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &raw, nullptr),
            ERROR_SUCCESS);
  TUniqueHKey k(raw);
}

// Checks existence with plain RegOpenKeyExW, so the result does not depend on the engine's own
// RegKeyExists. It is true only on ERROR_SUCCESS.
bool KeyThere(HKEY root, const std::wstring& key) {
  HKEY raw = nullptr;
  const bool ok = RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &raw) == ERROR_SUCCESS;
  TUniqueHKey k(raw);
  return ok;
}

// Each int keeps only its low byte after the cast, e.g. 171 becomes 0xAB.
std::vector<BYTE> Bytes(std::initializer_list<int> list) {
  std::vector<BYTE> v;
  for (int b : list) v.push_back(static_cast<BYTE>(b));
  return v;
}

// Copies exactly charsWithNuls wide characters, including embedded and terminating NULs. L"ab\0cd"
// with 6 gives 12 bytes with the NUL inside, and L"abc" with 3 gives 6 bytes with no terminator.
std::vector<BYTE> WideBytes(const wchar_t* text, size_t charsWithNuls) {
  std::vector<BYTE> v(charsWithNuls * sizeof(wchar_t));
  std::memcpy(v.data(), text, v.size());
  return v;
}

}  // namespace

// ---- Access rule ----

struct TAccessCase {
  // Name is shown only in failure output.
  const char* Name;
  // The platform facts are passed straight to RegAccessRule, so every platform can be checked on
  // one machine.
  bool Is64BitWindows, IsLegacy, Is32BitProcess;
  const wchar_t* Path;
  // ReadOnly chooses KEY_READ over KEY_ALL_ACCESS; UseView allows a WOW64 flag to be added at all.
  bool ReadOnly, UseView;
  REGSAM Expected;
};

// The table pins the rule. A 32-bit process on 64-bit Windows gets KEY_WOW64_64KEY. In legacy
// mode, a path naming Wow6432Node in any letter case gets KEY_WOW64_32KEY instead. No view flag is
// added when none is asked for, on 32-bit Windows, or for a 64-bit process.
TEST(RegAccessRule, ChoosesRightsAndViewForEachPlatform) {
  const wchar_t* wow = L"SOFTWARE\\Wow6432Node\\Vendor";
  const wchar_t* plain = L"SOFTWARE\\Vendor";
  const TAccessCase cases[] = {
      {"win10 32-bit process, Wow6432Node path: 64-bit view", true, false, true, wow, true, true,
       KEY_READ | KEY_WOW64_64KEY},
      {"win10 32-bit process, plain path, full rights", true, false, true, plain, false, true,
       KEY_ALL_ACCESS | KEY_WOW64_64KEY},
      {"6.0/5.2 32-bit process, Wow6432Node path: 32-bit view", true, true, true, wow, true, true,
       KEY_READ | KEY_WOW64_32KEY},
      {"6.0/5.2 any case of the branch name", true, true, true, L"software\\WOW6432NODE\\x", false, true,
       KEY_ALL_ACCESS | KEY_WOW64_32KEY},
      {"6.0/5.2 32-bit process, plain path: 64-bit view", true, true, true, plain, true, true,
       KEY_READ | KEY_WOW64_64KEY},
      {"no view asked", true, true, true, wow, true, false, KEY_READ},
      {"32-bit Windows", false, false, true, wow, true, true, KEY_READ},
      {"64-bit process sees the 64-bit registry already", true, false, false, wow, false, true, KEY_ALL_ACCESS},
  };
  for (const TAccessCase& c : cases) {
    EXPECT_EQ(RegAccessRule(c.Is64BitWindows, c.IsLegacy, c.Is32BitProcess, c.Path, c.ReadOnly, c.UseView),
              c.Expected)
        << c.Name;
  }
}

TEST(RegAccessRule, RunningProgramUsesItsOwnBitness) {
  InitSysModule();
  // InitSysModule must run first because it sets Is64BitWindows. A 32-bit build on 64-bit Windows
  // then expects KEY_READ | KEY_WOW64_64KEY, while a 64-bit build expects plain KEY_READ.
  const REGSAM view = sizeof(void*) == 4 && Is64BitWindows ? KEY_WOW64_64KEY : 0;
  EXPECT_EQ(GetRegAccess(L"SOFTWARE\\Vendor", true, true), KEY_READ | view);
  // With the view flag off, no bitness adds anything to the full-rights mask.
  EXPECT_EQ(GetRegAccess(L"SOFTWARE\\Vendor", false, false), REGSAM(KEY_ALL_ACCESS));
}

// The 32-bit branch lives under SOFTWARE\Wow6432Node of the real machine key;
// this fixture writes one key there through the 32-bit view and removes it.
class WowBranchTest : public ::testing::Test {
protected:
  // The GUID gives each run its own key. KEY_WOW64_32KEY puts it in the 32-bit branch whatever the
  // test's own bitness.
  void SetUp() override {
    FSubKey = L"SOFTWARE\\TidewellTest\\" + NewGuidText();
    HKEY raw = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, FSubKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY,
                              nullptr, &raw, nullptr),
              ERROR_SUCCESS);
    TUniqueHKey key(raw);
    const wchar_t text[] = L"from the 32-bit branch";
    // sizeof(text) counts bytes including the terminating NUL, as REG_SZ data needs.
    ASSERT_EQ(RegSetValueExW(key.Get(), L"Marker", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text)),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    // RegDeleteKeyExW removes only a key with no subkeys, so the leaf goes first and the shared
    // parent second. Both results are ignored.
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, FSubKey.c_str(), KEY_WOW64_32KEY, 0);
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\TidewellTest", KEY_WOW64_32KEY, 0);  // fails while others use it
  }
  // substr(8) drops the 8 characters of "SOFTWARE" but keeps the following backslash, so
  // "SOFTWARE\\TidewellTest\\{g}" becomes "SOFTWARE\\Wow6432Node\\TidewellTest\\{g}".
  std::wstring WowPath() const { return L"SOFTWARE\\Wow6432Node" + FSubKey.substr(8); }
  // Path under HKEY_LOCAL_MACHINE as seen through the 32-bit view.
  std::wstring FSubKey;
};

// The explicit Wow6432Node path must open under both masks: the 64-bit view that RegAccessRule
// returns for the non-legacy case and the 32-bit view it returns for the legacy case. After that,
// the engine's readers must reach the marker through the same path.
TEST_F(WowBranchTest, ExplicitWow6432NodePathSeesThe32BitBranchInEitherRuleView) {
  InitSysModule();
  // The masks a 32-bit build would use on Windows 10 and on Vista, applied here for real.
  for (bool legacy : {false, true}) {
    const REGSAM access = RegAccessRule(true, legacy, true, WowPath(), true, true);
    HKEY raw = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, WowPath().c_str(), 0, access, &raw), ERROR_SUCCESS)
        << "legacy=" << legacy;
    TUniqueHKey key(raw);
  }
  EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, WowPath(), L"Marker"), L"from the 32-bit branch");
  EXPECT_TRUE(RegValueExists(HKEY_LOCAL_MACHINE, WowPath(), L"Marker"));
  // Without Wow6432Node in the path the key is not found, because the test's own registry view is
  // not the 32-bit branch where SetUp wrote it.
  EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, FSubKey)) << "the 64-bit view has no such key";
}

// ---- Redirected roots ----

TEST(RegRootOverride, WineHonoursOverridingAPredefinedRoot) {
  // The key first exists only under the test key, so the real HKEY_LOCAL_MACHINE has no Marker
  // before the override.
  TTestRegKey test;
  PutKey(test.SubKey() + L"\\HKLM\\Marker");
  EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, L"Marker"));
  {
    // While hklm is in scope, lookups on HKEY_LOCAL_MACHINE resolve under test.SubKey()\HKLM, with
    // or without a leading backslash. The checks after the block show the real root is back once
    // hklm is gone.
    TRegRootOverride hklm(HKEY_LOCAL_MACHINE, test.SubKey() + L"\\HKLM");
    ASSERT_TRUE(hklm.Ok());
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, L"Marker"));
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, L"\\Marker"));
  }
  EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, L"Marker"));
  EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE"));
}

// ---- TVexaRegistry ----

struct TValueCase {
  // Expected is the output of GetDataAsString(name); ExpectedWithPrefix is the output of
  // GetDataAsString(name, true).
  const char* Name;
  DWORD Type;
  std::vector<BYTE> Data;
  std::wstring Expected;
  std::wstring ExpectedWithPrefix;
};

// Text types stop at the first NUL and are quoted in prefixed form. REG_EXPAND_SZ is never
// expanded. DWORD and QWORD print as unsigned decimals, e.g. 1 << 40 prints as 1099511627776. A
// DWORD of the wrong size, and REG_MULTI_SZ, REG_BINARY and REG_NONE, print as upper-case hex
// bytes joined by commas. A big-endian DWORD stored as bytes 1,0,0,0 reads as 1, because the bytes
// are taken in stored order.
TEST(VexaRegistry, GetDataAsStringForEveryValueType) {
  TTestRegKey test;
  const DWORD dword42 = 42, dwordMax = 0xFFFFFFFF;
  const uint64_t qword = 1ull << 40;
  // Copies an object's raw bytes, so numbers are stored in this machine's in-memory byte order.
  auto raw = [](const void* p, size_t n) {
    return std::vector<BYTE>(static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + n);
  };
  const TValueCase cases[] = {
      {"sz", REG_SZ, WideBytes(L"hello", 6), L"hello", L"\"hello\""},
      {"sz cut at NUL", REG_SZ, WideBytes(L"ab\0cd", 6), L"ab", L"\"ab\""},
      {"sz without terminator", REG_SZ, WideBytes(L"abc", 3), L"abc", L"\"abc\""},
      {"sz empty", REG_SZ, WideBytes(L"", 1), L"", L"\"\""},
      {"expand sz not expanded", REG_EXPAND_SZ, WideBytes(L"%SystemRoot%\\x", 15), L"%SystemRoot%\\x",
       L"expand:\"%SystemRoot%\\x\""},
      {"multi sz as bytes", REG_MULTI_SZ, WideBytes(L"a\0b\0", 4), L"61,00,00,00,62,00,00,00",
       L"hex(7):61,00,00,00,62,00,00,00"},
      {"dword", REG_DWORD, raw(&dword42, 4), L"42", L"dword:42"},
      {"dword is unsigned", REG_DWORD, raw(&dwordMax, 4), L"4294967295", L"dword:4294967295"},
      {"big-endian dword read as stored", REG_DWORD_BIG_ENDIAN, Bytes({1, 0, 0, 0}), L"1", L"dword:1"},
      {"dword of the wrong size as bytes", REG_DWORD, Bytes({1, 2}), L"01,02", L"hex(4):01,02"},
      {"qword", REG_QWORD, raw(&qword, 8), L"1099511627776", L"qword:1099511627776"},
      {"binary", REG_BINARY, Bytes({1, 171}), L"01,AB", L"hex:01,AB"},
      {"binary empty", REG_BINARY, {}, L"", L"hex:"},
      {"none", REG_NONE, Bytes({0xFF, 0x00}), L"FF,00", L"hex(0):FF,00"},
      {"none empty", REG_NONE, {}, L"", L"hex(0):"},
  };
  for (const TValueCase& c : cases) {
    // Case names are ASCII, so widening each char gives the exact value name.
    const std::wstring name(c.Name, c.Name + std::strlen(c.Name));
    PutValue(test.SubKey(), name, c.Type, c.Data.data(), c.Data.size());
  }
  TVexaRegistry reg;
  // false opens an existing key without creating it.
  ASSERT_TRUE(reg.OpenKey(test.SubKey(), false));
  for (const TValueCase& c : cases) {
    const std::wstring name(c.Name, c.Name + std::strlen(c.Name));
    EXPECT_EQ(reg.GetDataAsString(name), c.Expected) << c.Name;
    EXPECT_EQ(reg.GetDataAsString(name, true), c.ExpectedWithPrefix) << c.Name;
  }
  // A missing value gives an empty string and leaves ERROR_FILE_NOT_FOUND in LastError.
  EXPECT_EQ(reg.GetDataAsString(L"missing"), L"");
  EXPECT_EQ(reg.LastError(), ERROR_FILE_NOT_FOUND);
}

// Only 4-byte REG_DWORD and REG_DWORD_BIG_ENDIAN values count. A QWORD, a string, a 2-byte DWORD
// and a missing value all return false. The big-endian value holds the same bytes as the plain
// DWORD and still reads as 7.
TEST(VexaRegistry, ReadIntegerAcceptsOnlyFourByteNumbers) {
  TTestRegKey test;
  const DWORD seven = 7;
  const uint64_t qword = 7;
  PutValue(test.SubKey(), L"dword", REG_DWORD, &seven, 4);
  PutValue(test.SubKey(), L"big", REG_DWORD_BIG_ENDIAN, &seven, 4);
  PutValue(test.SubKey(), L"qword", REG_QWORD, &qword, 8);
  // 4 bytes hold the wide character '7' and its terminating NUL.
  PutValue(test.SubKey(), L"text", REG_SZ, L"7", 4);
  PutValue(test.SubKey(), L"short", REG_DWORD, &seven, 2);
  TVexaRegistry reg;
  ASSERT_TRUE(reg.OpenKey(test.SubKey(), false));
  struct {
    const wchar_t* Name;
    bool Ok;
  } const cases[] = {{L"dword", true}, {L"big", true},    {L"qword", false},
                     {L"text", false}, {L"short", false}, {L"missing", false}};
  for (const auto& c : cases) {
    // value is checked only on success; what a failed read leaves in it is not tested.
    int32_t value = -1;
    EXPECT_EQ(reg.ReadInteger(c.Name, value), c.Ok) << Narrow(c.Name);
    if (c.Ok) {
      EXPECT_EQ(value, 7) << Narrow(c.Name);
    }
  }
}

TEST(VexaRegistry, OpenKeyFollowsAbsoluteAndRelativePaths) {
  TTestRegKey test;
  PutKey(test.SubKey() + L"\\A\\B");
  TVexaRegistry reg;
  // A new TVexaRegistry starts at HKEY_CURRENT_USER with full rights and LazyWrite on.
  EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
  EXPECT_EQ(reg.Access(), REGSAM(KEY_ALL_ACCESS));
  EXPECT_TRUE(reg.LazyWrite());

  ASSERT_TRUE(reg.OpenKey(test.SubKey(), false));
  EXPECT_EQ(reg.CurrentPath(), test.SubKey());
  // A path without a leading backslash is resolved below the key already open.
  ASSERT_TRUE(reg.OpenKey(L"A", false)) << "relative to the open key";
  EXPECT_EQ(reg.CurrentPath(), test.SubKey() + L"\\A");
  ASSERT_TRUE(reg.OpenKey(L"B", false));
  EXPECT_EQ(reg.CurrentPath(), test.SubKey() + L"\\A\\B");
  // A leading backslash starts again from the root; CurrentPath is stored without that backslash.
  ASSERT_TRUE(reg.OpenKey(L"\\" + test.SubKey() + L"\\A", false)) << "from the root";
  EXPECT_EQ(reg.CurrentPath(), test.SubKey() + L"\\A");

  // A failed open keeps the open key and tells why.
  EXPECT_FALSE(reg.OpenKey(L"Missing", false));
  // A failed open reports the error and keeps the previously open key and its path.
  EXPECT_EQ(reg.LastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(reg.LastErrorMsg().empty());
  EXPECT_EQ(reg.CurrentPath(), test.SubKey() + L"\\A");

  // With create true, each missing level is made. Success resets LastError to ERROR_SUCCESS and
  // clears the message.
  ASSERT_TRUE(reg.OpenKey(L"New\\Deeper", true));
  EXPECT_EQ(reg.CurrentPath(), test.SubKey() + L"\\A\\New\\Deeper");
  EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, test.SubKey() + L"\\A\\New\\Deeper"));
  EXPECT_EQ(reg.LastError(), ERROR_SUCCESS);
  EXPECT_EQ(reg.LastErrorMsg(), L"");

  // CloseKey clears both the handle and the path.
  reg.CloseKey();
  EXPECT_EQ(reg.CurrentKey(), nullptr);
  EXPECT_EQ(reg.CurrentPath(), L"");
}

TEST(VexaRegistry, OpenKeyReadOnlyKeepsTheViewAndStoresTheRightsThatWorked) {
  TTestRegKey test;
  // OpenKeyReadOnly replaces the rights with KEY_READ but keeps the KEY_WOW64_64KEY view bit from
  // the constructor. It stores that mask only after the open succeeds.
  TVexaRegistry reg(KEY_ALL_ACCESS | KEY_WOW64_64KEY);
  ASSERT_TRUE(reg.OpenKeyReadOnly(test.SubKey()));
  EXPECT_EQ(reg.Access(), REGSAM(KEY_READ | KEY_WOW64_64KEY));
  EXPECT_FALSE(reg.OpenKeyReadOnly(L"\\" + test.SubKey() + L"\\Missing"));
}

TEST(VexaRegistry, ChangingTheRootClosesTheOpenKey) {
  TTestRegKey test;
  TVexaRegistry reg;
  ASSERT_TRUE(reg.OpenKey(test.SubKey(), false));
  // Setting the root already in use keeps the open key; any other root closes it and clears the
  // path.
  reg.SetRootKey(HKEY_CURRENT_USER);
  EXPECT_NE(reg.CurrentKey(), nullptr) << "same root: nothing changes";
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_EQ(reg.CurrentKey(), nullptr);
  EXPECT_EQ(reg.CurrentPath(), L"");
  EXPECT_EQ(reg.RootKeyName(), L"HKEY_LOCAL_MACHINE");
}

TEST(VexaRegistry, ConnectedRootReachesTheSameKeys) {
  TTestRegKey test;
  PutKey(test.SubKey() + L"\\Sub");
  TVexaRegistry reg;
  // An empty machine name connects to the local registry, so keys created through plain
  // HKEY_CURRENT_USER are found through the connected root.
  ASSERT_TRUE(reg.RegistryConnect(L""));
  EXPECT_TRUE(reg.OpenKey(test.SubKey() + L"\\Sub", false));
}

TEST(VexaRegistry, KeyAndValueListingAndWriting) {
  TTestRegKey test;
  TVexaRegistry reg;
  ASSERT_TRUE(reg.OpenKey(test.SubKey(), false));
  EXPECT_FALSE(reg.HasSubKeys());
  for (const wchar_t* name : {L"Gamma", L"Alpha", L"Beta"}) EXPECT_TRUE(reg.CreateKey(name));
  EXPECT_TRUE(reg.KeyExists(L"Beta"));
  EXPECT_FALSE(reg.KeyExists(L"Delta"));
  EXPECT_TRUE(reg.HasSubKeys());
  std::vector<std::wstring> names{L"stale"};
  // GetKeyNames replaces the vector's contents, so "stale" must be gone. Both listings are sorted
  // before comparing because enumeration order is not relied on.
  reg.GetKeyNames(names);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Alpha", L"Beta", L"Gamma"}));

  const BYTE bytes[] = {0xDE, 0xAD};
  EXPECT_TRUE(reg.WriteString(L"s", L"text"));
  EXPECT_TRUE(reg.WriteExpandString(L"e", L"%TEMP%"));
  EXPECT_TRUE(reg.WriteInteger(L"i", -5));
  EXPECT_TRUE(reg.WriteBinaryData(L"b", bytes, sizeof bytes));
  EXPECT_EQ(reg.ReadString(L"s"), L"text");
  EXPECT_EQ(reg.ReadString(L"e"), L"%TEMP%");
  // ReadString on the DWORD gives an empty string, unlike the free ReadRegString below, which
  // renders a DWORD as decimal text.
  EXPECT_EQ(reg.ReadString(L"i"), L"") << "not a text value";
  int32_t i = 0;
  EXPECT_TRUE(reg.ReadInteger(L"i", i));
  EXPECT_EQ(i, -5);
  EXPECT_EQ(reg.GetDataAsString(L"b"), L"DE,AD");
  reg.GetValueNames(names);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"b", L"e", L"i", L"s"}));
  EXPECT_TRUE(reg.ValueExists(L"s"));
  EXPECT_TRUE(reg.DeleteValue(L"s"));
  EXPECT_FALSE(reg.ValueExists(L"s"));

  TRegKeyInfo info;
  ASSERT_TRUE(reg.GetKeyInfo(info));
  // Three subkeys, and three values once "s" is deleted. MaxSubKeyLen is at least 5, the length of
  // "Alpha" and "Gamma".
  EXPECT_EQ(info.NumSubKeys, 3u);
  EXPECT_EQ(info.NumValues, 3u);
  EXPECT_GE(info.MaxSubKeyLen, 5u);
}

// RootKeyName gives the full name of all seven predefined roots. RootKeyToName gives an empty name
// for HKEY_PERFORMANCE_DATA and HKEY_DYN_DATA. Handles outside the listed roots give empty names
// from both. Rows follow the roots' handle values upward.
TEST(VexaRegistry, RootKeyNamesInNumericOrder) {
  struct {
    HKEY Root;
    const wchar_t* Full;
    const wchar_t* Short;
  } const cases[] = {
      {HKEY_CLASSES_ROOT, L"HKEY_CLASSES_ROOT", L"HKEY_CLASSES_ROOT"},
      {HKEY_CURRENT_USER, L"HKEY_CURRENT_USER", L"HKEY_CURRENT_USER"},
      {HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE", L"HKEY_LOCAL_MACHINE"},
      {HKEY_USERS, L"HKEY_USERS", L"HKEY_USERS"},
      {HKEY_PERFORMANCE_DATA, L"HKEY_PERFORMANCE_DATA", L""},
      {HKEY_CURRENT_CONFIG, L"HKEY_CURRENT_CONFIG", L"HKEY_CURRENT_CONFIG"},
      {HKEY_DYN_DATA, L"HKEY_DYN_DATA", L""},
      {reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000007)), L"", L""},
      {reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x1234)), L"", L""},
  };
  for (const auto& c : cases) {
    TVexaRegistry reg;
    reg.SetRootKey(c.Root);
    EXPECT_EQ(reg.RootKeyName(), c.Full) << Narrow(c.Full);
    EXPECT_EQ(RootKeyToName(c.Root), c.Short) << Narrow(c.Full);
  }
}

// ---- Registry functions ----

TEST(RegistryFunctions, DeleteRegKeyRemovesANestedTreeOnly) {
  // The whole tree goes, values and nested keys included. A sibling, and VictimTwin whose name
  // only starts with the deleted name, must survive.
  TTestRegKey test;
  const std::wstring top = test.SubKey() + L"\\Victim";
  const DWORD one = 1;
  PutValue(top, L"v", REG_DWORD, &one, 4);
  PutValue(top + L"\\A\\B\\C", L"deep", REG_DWORD, &one, 4);
  PutKey(top + L"\\A\\D");
  PutKey(top + L"\\E");
  PutKey(test.SubKey() + L"\\Sibling");
  PutKey(test.SubKey() + L"\\VictimTwin");

  EXPECT_TRUE(DeleteRegKey(HKEY_CURRENT_USER, top));
  EXPECT_FALSE(KeyThere(HKEY_CURRENT_USER, top));
  EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, test.SubKey() + L"\\Sibling"));
  EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, test.SubKey() + L"\\VictimTwin"));
}

// A missing key, a missing parent, an empty path and a path of blanks each return false. The
// existing tree must be untouched, so an empty or blank path is never treated as the root itself.
TEST(RegistryFunctions, DeleteRegKeyOnMissingOrEmptyPathChangesNothing) {
  TTestRegKey test;
  PutKey(test.SubKey() + L"\\Keep\\Child");
  struct {
    const char* Name;
    std::wstring Path;
  } const cases[] = {
      {"missing key", test.SubKey() + L"\\Keep\\Nope"},
      {"missing parent", test.SubKey() + L"\\Nope\\Child"},
      {"empty", L""},
      {"blank", L"   "},
  };
  for (const auto& c : cases) EXPECT_FALSE(DeleteRegKey(HKEY_CURRENT_USER, c.Path)) << c.Name;
  EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, test.SubKey() + L"\\Keep\\Child"));
}

TEST(RegistryFunctions, DeleteRegKeyPathForms) {
  TTestRegKey test;
  // HKEY_CLASSES_ROOT is redirected into the test key. Deletions through it are then checked
  // directly under HKEY_CURRENT_USER at base.
  TRegRootOverride root(HKEY_CLASSES_ROOT, test.SubKey() + L"\\HKCR");
  ASSERT_TRUE(root.Ok());
  const std::wstring base = test.SubKey() + L"\\HKCR";
  struct {
    const char* Name;
    const wchar_t* Create;
    const wchar_t* Delete;
  } const cases[] = {
      {"top-level name", L"Solo\\Kid", L"Solo"},
      {"leading backslash", L"Lead\\Kid", L"\\Lead"},
      {"trailing backslash", L"Trail\\Kid", L"Trail\\Kid\\"},
      {"surrounding blanks", L"Blank\\Kid", L"  Blank\\Kid "},
      {"short first segment", L"ab\\c", L"ab\\c"},
  };
  // Every path form must be accepted: a leading or trailing backslash, and surrounding blanks,
  // which Trim strips from " Blank\\Kid " to give "Blank\\Kid".
  for (const auto& c : cases) {
    PutKey(base + L"\\" + c.Create);
    EXPECT_TRUE(DeleteRegKey(HKEY_CLASSES_ROOT, c.Delete)) << c.Name;
    EXPECT_FALSE(KeyThere(HKEY_CURRENT_USER, base + L"\\" + Trim(c.Delete))) << c.Name;
  }
}

TEST(RegistryFunctions, ExistenceListingAndReading) {
  TTestRegKey test;
  const std::wstring key = test.SubKey() + L"\\App";
  // Sizes are byte counts with the terminator: L"C:\\x" is 5 wide chars, or 10 bytes, and
  // L"default" is 8, or 16 bytes.
  PutValue(key, L"Path", REG_SZ, L"C:\\x", 10);
  PutValue(key, L"", REG_SZ, L"default", 16);
  const DWORD n = 9;
  PutValue(key, L"Count", REG_DWORD, &n, 4);
  PutKey(key + L"\\One");
  PutKey(key + L"\\Two");

  EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, key));
  EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, key + L"\\Three"));
  EXPECT_TRUE(RegValueExists(HKEY_CURRENT_USER, key, L"Path"));
  // An empty value name means the key's default value.
  EXPECT_TRUE(RegValueExists(HKEY_CURRENT_USER, key, L""));
  EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, key, L"Other"));
  EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, key + L"\\Three", L"Path"));

  std::vector<std::wstring> names;
  EXPECT_TRUE(GetRegSubKeyNames(HKEY_CURRENT_USER, key, names, false));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"One", L"Two"}));
  // A key with no subkeys still succeeds and yields an empty list; a missing key returns false.
  EXPECT_TRUE(GetRegSubKeyNames(HKEY_CURRENT_USER, key + L"\\One", names, true));
  EXPECT_TRUE(names.empty());
  names = {L"kept"};
  EXPECT_FALSE(GetRegSubKeyNames(HKEY_CURRENT_USER, key + L"\\Three", names, false));

  EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, key, L"Path"), L"C:\\x");
  EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, key, L""), L"default");
  // A DWORD value is read back as its decimal text, "9".
  EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, key, L"Count"), L"9");
  EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, key, L"Other"), L"");
  EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, key + L"\\Three", L"Path", false), L"");
}

// ---- Registry editor ----

TEST(RegEditJump, SplitsOnlyTheFourAcceptedRoots) {
  struct {
    const wchar_t* Path;
    bool Ok;
    HKEY Root;
    const wchar_t* Rest;
  } const cases[] = {
      {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor", true, HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vendor"},
      {L"hkey_current_user\\Software", true, HKEY_CURRENT_USER, L"Software"},
      {L"HKEY_CLASSES_ROOT\\CLSID\\{x}", true, HKEY_CLASSES_ROOT, L"CLSID\\{x}"},
      {L"HKEY_USERS", true, HKEY_USERS, L""},
      {L"HKEY_CURRENT_CONFIG\\System", false, nullptr, L""},
      {L"HKEY_USERSX\\a", false, nullptr, L""},
      {L"SOFTWARE\\Vendor", false, nullptr, L""},
      {L"", false, nullptr, L""},
  };
  for (const auto& c : cases) {
    HKEY root = nullptr;
    std::wstring rest;
    EXPECT_EQ(SplitJumpKeyPath(c.Path, root, rest), c.Ok) << Narrow(c.Path);
    if (!c.Ok) continue;
    EXPECT_EQ(root, c.Root) << Narrow(c.Path);
    EXPECT_EQ(rest, c.Rest) << Narrow(c.Path);
  }
}

TEST(RegEditJump, TreeStrokesGoToTheRootThenTypeThePath) {
  using S = TRegEditStroke;
  // The expected sequence for "HKEY_USERS\\ab": 20 Left presses, a wait, Right, a wait, the root
  // name typed as characters, then Right, a wait and the characters of "ab".
  std::vector<S> expected(20, S{S::rsKey, VK_LEFT, 0});
  expected.push_back({S::rsWait, 0, 100});
  expected.push_back({S::rsKey, VK_RIGHT, 0});
  expected.push_back({S::rsWait, 0, 100});
  for (wchar_t ch : std::wstring(L"HKEY_USERS")) expected.push_back({S::rsChar, ch, 0});
  expected.push_back({S::rsKey, VK_RIGHT, 0});
  expected.push_back({S::rsWait, 0, 100});
  expected.push_back({S::rsChar, L'a', 0});
  expected.push_back({S::rsChar, L'b', 0});
  EXPECT_EQ(RegEditTreeStrokes(L"HKEY_USERS\\ab"), expected);
}

TEST(RegEditJump, ListStrokesGoHomeThenTypeTheNameWithCapitals) {
  using S = TRegEditStroke;
  // A wait and Home come first. Each name character is then upper-cased, so "my_V2é" types M, Y,
  // _, V, 2, é, with the digit, underscore and é unchanged.
  const std::vector<S> expected = {{S::rsWait, 0, 100},  {S::rsKey, VK_HOME, 0}, {S::rsChar, L'M', 0},
                                   {S::rsChar, L'Y', 0}, {S::rsChar, L'_', 0},   {S::rsChar, L'V', 0},
                                   {S::rsChar, L'2', 0}, {S::rsChar, L'\x00e9', 0}};
  EXPECT_EQ(RegEditListStrokes(L"my_V2\x00e9"), expected);
  // An empty name still yields the wait and the Home stroke.
  EXPECT_EQ(RegEditListStrokes(L"").size(), 2u);
}

// The first segment of the previous value is carried onto the new key only when the segment after
// it is a root name, matched without case. An empty value, one with no backslash, or one that
// already starts with a root gives the bare key.
TEST(RegEditJump, LastKeyFollowsTheFormTheEditorWroteBefore) {
  const std::wstring key = L"HKEY_CURRENT_USER\\Software\\Vendor";
  struct {
    const wchar_t* Previous;
    std::wstring Expected;
  } const cases[] = {
      {L"", key},
      {L"My Computer", key},
      {L"HKEY_CLASSES_ROOT\\*\\shellex", key},
      {L"HKEY_CURRENT_USER\\Software\\HKEY_odd", key},
      {L"Computer\\HKEY_LOCAL_MACHINE\\SOFTWARE", L"Computer\\" + key},
      {L"Arbeitsplatz\\hkey_users\\.DEFAULT", L"Arbeitsplatz\\" + key},
  };
  for (const auto& c : cases) EXPECT_EQ(RegEditLastKeyValue(c.Previous, key), c.Expected) << Narrow(c.Previous);
}

TEST(RegEditJump, WriteLastKeyStoresTheKeyForTheEditor) {
  TTestRegKey test;
  // HKEY_CURRENT_USER is redirected so the editor's real settings stay untouched.
  TRegRootOverride hkcu(HKEY_CURRENT_USER, test.SubKey() + L"\\HKCU");
  ASSERT_TRUE(hkcu.Ok());
  // No LastKey exists yet in the redirected root, so the key is stored bare.
  ASSERT_TRUE(WriteRegEditLastKey(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor"));
  EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, RegEditSettingsKey, L"LastKey"), L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor");

  TVexaRegistry reg;
  ASSERT_TRUE(reg.OpenKey(RegEditSettingsKey, false));
  ASSERT_TRUE(reg.WriteString(L"LastKey", L"Computer\\HKEY_USERS"));
  // The stored "Computer\\HKEY_USERS" makes the next write carry the "Computer\\" prefix.
  ASSERT_TRUE(WriteRegEditLastKey(L"HKEY_USERS\\.DEFAULT"));
  EXPECT_EQ(reg.ReadString(L"LastKey"), L"Computer\\HKEY_USERS\\.DEFAULT");
}

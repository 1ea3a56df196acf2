// File, registry, text and debug-output helpers, each run against the real
// system calls in a private folder or registry key.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/DebugLog.h"
#include "base/FileUtils.h"
#include "base/Handles.h"
#include "base/RegUtils.h"
#include "base/TextUtils.h"
#include "tests/support/TestSupport.h"

namespace {

// Any attributes at all, whether of a file or a folder, count as existing. INVALID_FILE_ATTRIBUTES
// covers missing paths and failed calls alike.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST(FileExistsEx, TriesProgramExtensionsOnlyForPathsWithoutOne) {
  TTempDir dir;
  for (const wchar_t* name : {L"tool.exe", L"script.cmd", L"library.dll", L"data.txt", L"note.txt.exe", L"old.com"})
    ASSERT_TRUE(WriteTextFile(dir / name, "x"));
  ASSERT_TRUE(CreateDirectoryW((dir / L"folder").c_str(), nullptr));

  struct TCase {
    const wchar_t* name;
    bool exists;
  };
  // A name without an extension is tried with .exe, .cmd, .dll and .com, so tool, script, library
  // and old resolve. data does not reach data.txt, and note.txt, which already has an extension,
  // never tries note.txt.exe. Folders count with or without a trailing backslash.
  const TCase cases[] = {
      {L"tool.exe", true},    {L"tool", true},        {L"script", true},   {L"library", true},
      {L"old", true},         {L"data.txt", true},    {L"data", false},    {L"note.txt", false},
      {L"folder", true},      {L"folder\\", true},    {L"missing", false}, {L"tool.bin", false},
  };
  for (const TCase& c : cases) EXPECT_EQ(FileExistsEx(dir / c.name), c.exists) << Narrow(c.name);
}

// Both hard deletes: a missing file counts as deleted, a read-only file goes,
// a file another handle holds without delete sharing is reported as not deleted.
TEST(DeleteHelpers, DeleteMissingReadOnlyAndLockedFiles) {
  struct TDeleter {
    const char* name;
    bool (*fn)(const std::wstring&);
  };
  // Both functions share one signature, so each runs the same checks in a fresh folder, and
  // SCOPED_TRACE names the one that failed.
  for (const TDeleter& d : {TDeleter{"NtDeleteFilePath", NtDeleteFilePath}, TDeleter{"DeleteFileForce", DeleteFileForce}}) {
    SCOPED_TRACE(d.name);
    TTempDir dir;
    EXPECT_TRUE(d.fn(dir / L"missing.txt"));

    const std::wstring readOnly = dir / L"read-only.txt";
    ASSERT_TRUE(WriteTextFile(readOnly, "x"));
    // The file is hidden as well as read-only, and a plain DeleteFileW fails on a read-only file,
    // so the deleter has to get past these attributes.
    ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    EXPECT_TRUE(d.fn(readOnly));
    EXPECT_FALSE(Exists(readOnly));

    const std::wstring locked = dir / L"locked.txt";
    ASSERT_TRUE(WriteTextFile(locked, "x"));
    {
      // FILE_SHARE_READ without FILE_SHARE_DELETE keeps the file from being deleted while this
      // handle lives. The inner scope closes the handle before the retry below.
      TUniqueKernelHandle holder(
          CreateFileW(locked.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
      ASSERT_TRUE(holder);
      EXPECT_FALSE(d.fn(locked));
    }
    EXPECT_TRUE(Exists(locked));
    EXPECT_TRUE(d.fn(locked));
    EXPECT_FALSE(Exists(locked));
  }
}

TEST(ShellDeletePath, RemovesWholeFolderTreeAndFailsForMissingPath) {
  TTempDir dir;
  const std::wstring root = dir / L"tree";
  ASSERT_TRUE(CreateDirectoryW(root.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((root + L"\\a").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((root + L"\\a\\b").c_str(), nullptr));
  ASSERT_TRUE(WriteTextFile(root + L"\\top.txt", "1"));
  ASSERT_TRUE(WriteTextFile(root + L"\\a\\b\\deep file.txt", "2"));
  ASSERT_TRUE(WriteTextFile(dir / L"beside.txt", "3"));

  // beside.txt sits next to the tree, and it checks that only the named folder and what lies below
  // it are removed.
  EXPECT_TRUE(ShellDeletePath(root));
  EXPECT_FALSE(Exists(root));
  EXPECT_TRUE(Exists(dir / L"beside.txt"));
  EXPECT_FALSE(ShellDeletePath(dir / L"missing"));

  // A file held open without sharing keeps itself and its folder.
  ASSERT_TRUE(CreateDirectoryW(root.c_str(), nullptr));
  ASSERT_TRUE(WriteTextFile(root + L"\\held.txt", "4"));
  ASSERT_TRUE(WriteTextFile(root + L"\\free.txt", "5"));
  {
    // With share mode 0, no other open succeeds while the handle is held. The call must report
    // failure as a whole and leave held.txt in place.
    const TUniqueKernelHandle held(CreateFileW((root + L"\\held.txt").c_str(), GENERIC_READ, 0, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    EXPECT_FALSE(ShellDeletePath(root));
    EXPECT_TRUE(Exists(root + L"\\held.txt"));
  }
  EXPECT_TRUE(ShellDeletePath(root));
  EXPECT_FALSE(Exists(root));
}

TEST(ShellDeletePath, TakesNoPatternOrEmptyPath) {
  // A path read from outside (a service's image path, say) names one file or
  // folder; the shell would take wildcards in it as a pattern over a folder.
  TTempDir dir;
  ASSERT_TRUE(WriteTextFile(dir / L"a.txt", "1"));
  ASSERT_TRUE(WriteTextFile(dir / L"b.txt", "2"));
  // The empty path is among the cases: it must also fail and leave both files where they are.
  for (const std::wstring& path : {dir / L"*", dir / L"?.txt", dir / L"*.txt", std::wstring()}) {
    EXPECT_FALSE(ShellDeletePath(path)) << Narrow(path);
    EXPECT_TRUE(Exists(dir / L"a.txt")) << Narrow(path);
    EXPECT_TRUE(Exists(dir / L"b.txt")) << Narrow(path);
  }
}

// The value is a list of (source, target) pairs; a delete has an empty target.
std::vector<std::wstring> ReadMultiString(HKEY key, const wchar_t* name) {
  // The first query only learns the type and the size. A value that is missing or not REG_MULTI_SZ
  // reads as an empty list.
  DWORD type = 0, bytes = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_MULTI_SZ) return {};
  // Two spare NULs past the data make sure each wstring built below stops inside the buffer, even
  // if the stored data lacks its terminators.
  std::vector<wchar_t> buf(bytes / sizeof(wchar_t) + 2, L'\0');
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &bytes) != ERROR_SUCCESS)
    return {};
  std::vector<std::wstring> items;
  const wchar_t* end = buf.data() + bytes / sizeof(wchar_t);
  // Empty strings are part of the list here, so split on every NUL up to the data's end.
  for (const wchar_t* p = buf.data(); p < end;) {
    std::wstring item(p);
    p += item.size() + 1;
    items.push_back(item);
  }
  while (!items.empty() && items.back().empty() && items.size() % 2 == 1) items.pop_back();
  return items;
}

// An empty list deletes the value instead of writing one. Otherwise each item gets its own NUL and
// one more NUL closes the list.
void WriteMultiString(HKEY key, const wchar_t* name, const std::vector<std::wstring>& items) {
  if (items.empty()) {
    RegDeleteValueW(key, name);
    return;
  }
  std::wstring data;
  // An empty target becomes a bare NUL. ReadMultiString keeps it because it splits by byte count,
  // not at the first double NUL.
  for (const auto& item : items) data += item + L'\0';
  data += L'\0';
  RegSetValueExW(key, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                 static_cast<DWORD>(data.size() * sizeof(wchar_t)));
}

bool EndsWithNoCase(const std::wstring& text, const std::wstring& tail) {
  // Only the tail is compared, so a source stored with something ahead of the full path still
  // matches. The size check keeps substr in range.
  return text.size() >= tail.size() && SameText(text.substr(text.size() - tail.size()), tail);
}

TEST(DeleteFileOnReboot, RecordsPendingDeleteOfTheFile) {
  TTempDir dir;
  const std::wstring file = dir / L"delete-me-at-restart.txt";
  ASSERT_TRUE(WriteTextFile(file, "x"));

  const wchar_t* const keyPath = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
  const wchar_t* const valueName = L"PendingFileRenameOperations";
  ASSERT_TRUE(DeleteFileOnReboot(file));
  EXPECT_TRUE(Exists(file));  // nothing happens before the restart

  HKEY raw = nullptr;
  // Opening this key for KEY_SET_VALUE under HKLM needs write rights there, so the test fails
  // without them.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &raw), ERROR_SUCCESS);
  TUniqueHKey key(raw);
  const std::vector<std::wstring> items = ReadMultiString(key.Get(), valueName);
  std::vector<std::wstring> others;  // written back without our entry
  bool found = false;
  // The condition i + 1 < size walks whole pairs only, so a stray odd item at the end is never
  // read.
  for (size_t i = 0; i + 1 < items.size(); i += 2) {
    if (EndsWithNoCase(items[i], file)) {
      found = true;
      EXPECT_EQ(items[i + 1], L"") << "a delete has no target";
    } else {
      others.insert(others.end(), {items[i], items[i + 1]});
    }
  }
  EXPECT_TRUE(found) << "no pending operation for " << Narrow(file);
  // Every other pending operation is written back, so only this test's own entry is removed. If
  // nothing else remains, the value is deleted.
  WriteMultiString(key.Get(), valueName, others);
}

TEST(GetFileSize64, ReportsSizesBeyondFourGigabytesAndZeroForMissingFile) {
  TTempDir dir;
  const std::wstring small = dir / L"small.bin";
  ASSERT_TRUE(WriteTextFile(small, std::string(12345, 'z')));
  EXPECT_EQ(GetFileSize64(small), 12345u);

  // Sparse on the host, so it takes no room.
  const std::wstring big = dir / L"big.bin";
  // 5 << 30 is 5,368,709,120, and adding 7 gives 5,368,709,127. That number has 1 in its high 32
  // bits and 1,073,741,831 in its low 32 bits, so a size read through a single DWORD would come
  // out wrong.
  const uint64_t bigSize = (5ull << 30) + 7;
  {
    TUniqueKernelHandle f(CreateFileW(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(f);
    LARGE_INTEGER pos;
    pos.QuadPart = static_cast<LONGLONG>(bigSize);
    // Moving the pointer past the end and setting the end there extends the file without writing
    // any data.
    ASSERT_TRUE(SetFilePointerEx(f.Get(), pos, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(f.Get()));
  }
  EXPECT_EQ(GetFileSize64(big), bigSize);
  EXPECT_EQ(GetFileSize64(dir / L"missing.bin"), 0u);
}

TEST(GetFixedFileInfo, CopiesTheSystemBlockAsItStands) {
  const std::wstring exe = PathFromExeDir(L"" TW_TIDEWELL_EXE);
  TFixedFileInfo info{};
  GetFixedFileInfo(exe, info);
  EXPECT_EQ(info.dwSignature, 0xFEEF04BDu) << Narrow(exe);
  // File version 1.0.0.1: a=1, b=0, c=0, d=1 land as b, a, d, c.
  EXPECT_EQ(info.wFileVersionMS, 0);
  EXPECT_EQ(info.wFileVersionLS, 1);
  EXPECT_EQ(info.wProductVersionMS, 1);
  EXPECT_EQ(info.wProductVersionLS, 0);
  // From here on the fields hold the system's words from its product version on.
  EXPECT_EQ(info.dwFileFlagsMask, 0x00010000u);  // product version 1.0
  EXPECT_EQ(info.dwFileFlags, 0x00000001u);      // product version 0.1
  EXPECT_EQ(info.dwFileOS, 0x3Fu);               // file flags mask
  EXPECT_EQ(info.dwFileType, 0u);                // file flags
  EXPECT_EQ(info.dwFileSubtype, static_cast<uint32_t>(VOS_NT_WINDOWS32));
  EXPECT_EQ(info.dwFileDateMS, static_cast<uint32_t>(VFT_APP));

  // A file without a version block leaves the record as it was.
  TTempDir dir;
  ASSERT_TRUE(WriteTextFile(dir / L"plain.txt", "no version"));
  TFixedFileInfo untouched;
  // Filling the record with 0xAB bytes makes any write by GetFixedFileInfo show up in the memcmp,
  // even a write of zeros.
  std::memset(&untouched, 0xAB, sizeof(untouched));
  TFixedFileInfo other = untouched;
  GetFixedFileInfo(dir / L"plain.txt", other);
  EXPECT_EQ(std::memcmp(&other, &untouched, sizeof(other)), 0);
}

TEST(IsFolderRemovable, CountsTopLevelFilesAndFolders) {
  TTempDir dir;
  struct {
    int Files, Folders;
    bool Removable;
  } cases[] = {{0, 0, true}, {50, 3, true}, {51, 0, false}, {0, 4, false}};
  for (const auto& c : cases) {
    // The counts go into the folder name, so each case gets a folder of its own inside the one
    // temp folder.
    const std::wstring folder = dir / (L"f" + std::to_wstring(c.Files) + L"_" + std::to_wstring(c.Folders));
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    for (int i = 0; i < c.Files; ++i) ASSERT_TRUE(WriteFileBytes(folder + L"\\" + std::to_wstring(i), "x", 1));
    for (int i = 0; i < c.Folders; ++i) {
      const std::wstring sub = folder + L"\\d" + std::to_wstring(i);
      ASSERT_TRUE(CreateDirectoryW(sub.c_str(), nullptr));
      // What lies deeper does not count.
      for (int j = 0; j < 60; ++j) ASSERT_TRUE(WriteFileBytes(sub + L"\\" + std::to_wstring(j), "x", 1));
    }
    EXPECT_EQ(IsFolderRemovable(folder), c.Removable) << c.Files << " files, " << c.Folders << " folders";
  }
  // A missing folder and an empty path are both reported as not removable.
  EXPECT_FALSE(IsFolderRemovable(dir / L"missing"));
  EXPECT_FALSE(IsFolderRemovable(L""));
}

TEST(IncludeTrailingBackslash, AddsOneOnlyWhenMissing) {
  // Only a backslash counts as a separator, so a forward slash gets one added after it. An empty
  // path stays empty and does not become a root.
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"", L""},
      {L"C:", L"C:\\"},
      {L"C:\\", L"C:\\"},
      {L"C:\\Program Files", L"C:\\Program Files\\"},
      {L"a/", L"a/\\"},
      {L"\\\\server\\share\\", L"\\\\server\\share\\"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(IncludeTrailingBackslash(in), out) << Narrow(in);
}

TEST(ExpandEnvPath, ExpandsKnownVariablesAndKeepsTextThatDoesNotFit) {
  // The process id keeps this variable name from colliding with one already in the environment. An
  // unknown variable is left exactly as written.
  const std::wstring unknown = L"%TW_UNKNOWN_" + std::to_wstring(GetCurrentProcessId()) + L"%\\x";
  // "%TW_PATH_PART%\x" expands to the value plus 2 characters; 259 fit the buffer, 260 do not.
  const std::wstring fits(257, L'f');
  const std::wstring tooLong(258, L'g');
  struct TCase {
    std::wstring value;  // of TW_PATH_PART
    std::wstring text;
    std::wstring expected;
  };
  // Taking the rows in turn: 257 + 2 = 259 characters fit, so that text expands. 258 + 2 = 260 do
  // not fit, so the text comes back unexpanded rather than cut short. The 400-character value is
  // handled the same way.
  const TCase cases[] = {
      {L"C:\\Data", L"", L""},
      {L"C:\\Data", L"%TW_PATH_PART%\\file.txt", L"C:\\Data\\file.txt"},
      {L"C:\\Data", L"no variables", L"no variables"},
      {L"C:\\Data", unknown, unknown},
      {fits, L"%TW_PATH_PART%\\x", fits + L"\\x"},
      {tooLong, L"%TW_PATH_PART%\\x", L"%TW_PATH_PART%\\x"},
      {std::wstring(400, L'h'), L"%TW_PATH_PART%", L"%TW_PATH_PART%"},
  };
  for (const TCase& c : cases) {
    SetEnvironmentVariableW(L"TW_PATH_PART", c.value.c_str());
    EXPECT_EQ(ExpandEnvPath(c.text), c.expected) << Narrow(c.text) << " with " << c.value.size() << " characters";
  }
  // Passing nullptr removes the variable again, so later tests do not see it.
  SetEnvironmentVariableW(L"TW_PATH_PART", nullptr);
}

TEST(RegExMatch, SearchesWithoutCaseAndAnswersFalseForBadPatterns) {
  struct TCase {
    std::wstring pattern;
    std::wstring text;
    bool match;
  };
  // RegExMatch finds the pattern anywhere in the text and ignores case. The 8000-character input
  // checks that a long repeated group still gets an answer. Malformed patterns give false, and an
  // empty pattern matches any text.
  const TCase cases[] = {
      {L"ab+c", L"xxABBCyy", true},
      {L"^abc$", L"xabc", false},
      {L"^c:\\\\windows\\\\.*\\.exe$", L"C:\\Windows\\System32\\cmd.EXE", true},
      {L"\\{\\w{8}-\\w{4}-\\w{4}-\\w{4}-\\w{12}\\}", L"CLSID {0E5AAE11-A475-4C5B-AB00-C66DE400274E} x", true},
      {L"(a|b)*c", std::wstring(8000, L'a') + L"c", true},
      {L"(", L"(", false},
      {L"[a-", L"a", false},
      {L"a{2,1}", L"aa", false},
      {L"", L"anything", true},
  };
  for (const TCase& c : cases) EXPECT_EQ(RegExMatch(c.pattern, c.text), c.match) << Narrow(c.pattern);
}

TEST(GetRegUrl, AnswersStoredLinksAndTheDefaultForAnythingElse) {
  TTestRegKey test(HKEY_LOCAL_MACHINE);
  HKEY raw = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, test.SubKey().c_str(), 0, KEY_SET_VALUE, &raw), ERROR_SUCCESS);
  TUniqueHKey key(raw);
  auto setText = [&](const wchar_t* name, const std::wstring& text) {
    RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  };
  setText(L"word", L"support");
  setText(L"http", L"http://example.test/help");
  setText(L"https", L"HTTPS://EXAMPLE.TEST/");
  setText(L"mailto", L"mailto:help@example.test");
  setText(L"inside", L"see http://example.test");
  setText(L"empty", L"");
  const DWORD number = 7;
  RegSetValueExW(key.Get(), L"number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));

  const std::wstring def = L"https://default.test/";
  // A stored text is returned whole when it holds an http, https (in any case) or mailto link,
  // even after other words. A plain word, an empty string, a DWORD value, a missing value and a
  // missing key all give the default.
  const std::pair<const wchar_t*, std::wstring> cases[] = {
      {L"word", def},
      {L"http", L"http://example.test/help"},
      {L"https", L"HTTPS://EXAMPLE.TEST/"},
      {L"mailto", L"mailto:help@example.test"},
      {L"inside", L"see http://example.test"},
      {L"empty", def},
      {L"number", def},
      {L"missing", def},
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(GetRegUrl(test.SubKey(), name, def), expected) << Narrow(name);
  EXPECT_EQ(GetRegUrl(test.SubKey() + L"\\missing", L"http", def), def);
}

// Collects what this thread writes to the debugger output: the system raises
// the text as an exception that a vectored handler sees before anyone else.
class TDebugOutputCapture {
public:
  // The 1 puts this handler first in the call order. Current() is set only in the body, after
  // every member is initialised, so until then the handler passes everything on.
  TDebugOutputCapture() : FHandler(AddVectoredExceptionHandler(1, Handler)) { Current() = this; }
  ~TDebugOutputCapture() {
    RemoveVectoredExceptionHandler(FHandler);
    Current() = nullptr;
  }
  std::wstring Text() const { return FText; }

private:
  // One static slot is shared by all instances, so only one capture can be active at a time. The
  // destructor clears the slot, so a later exception finds no object.
  static TDebugOutputCapture*& Current() {
    static TDebugOutputCapture* current = nullptr;
    return current;
  }
  static LONG CALLBACK Handler(EXCEPTION_POINTERS* info) {
    TDebugOutputCapture* self = Current();
    const EXCEPTION_RECORD* r = info->ExceptionRecord;
    // Output from other threads is ignored, so only text written by the thread that built the
    // capture is collected.
    if (!self || GetCurrentThreadId() != self->FThread) return EXCEPTION_CONTINUE_SEARCH;
    if (r->ExceptionCode == 0x4001000A && r->NumberParameters >= 2) {  // wide text
      // ExceptionInformation[1] points at the text, which is appended up to its first NUL.
      self->FText.append(reinterpret_cast<const wchar_t*>(r->ExceptionInformation[1]));
      self->FSawWide = true;
    } else if (r->ExceptionCode == DBG_PRINTEXCEPTION_C && r->NumberParameters >= 2 && !self->FSawWide) {
      const char* text = reinterpret_cast<const char*>(r->ExceptionInformation[1]);
      for (; *text; ++text) self->FText.push_back(static_cast<unsigned char>(*text));
    }
    // Every exception is passed on, which leaves the system's own handling of debug output as it
    // was.
    return EXCEPTION_CONTINUE_SEARCH;
  }
  PVOID FHandler;
  // The thread is recorded when the object is built, so the capture belongs to the thread that
  // constructs it.
  DWORD FThread = GetCurrentThreadId();
  std::wstring FText;
  bool FSawWide = false;
};

TEST(DebugLog, FormatsOnlyWithArgumentsAndEndsLinesWithCrLf) {
  struct TCase {
    std::wstring expected;
    void (*write)();
  };
  // The first case has no arguments, so its percent sign must come out literally. The
  // 5000-character case shows the line is not cut to a fixed buffer. Every line must end in CR LF.
  const TCase cases[] = {
      {L"plain 100% done\r\n", [] { DebugLog(L"plain 100% done"); }},
      {L"3 files in C:\\Temp\r\n", [] { DebugLog(L"%d files in %ls", 3, L"C:\\Temp"); }},
      {std::wstring(5000, L'p') + L"!\r\n", [] { DebugLog(L"%ls!", std::wstring(5000, L'p').c_str()); }},
  };
  for (const TCase& c : cases) {
    // A fresh capture for each case keeps the text of one case out of the next.
    TDebugOutputCapture capture;
    c.write();
    EXPECT_EQ(capture.Text(), c.expected);
  }
}

TEST(DebugLog, BadFormatsDoNotStopTheProgram) {
  // Whatever the formatter makes of them, a line goes out and nothing breaks.
  for (const wchar_t* format : {L"100%", L"%", L"%y and %d", L"%%%", L"%I64"}) {
    TDebugOutputCapture capture;
    // Each format gets one int argument, so formatting is attempted. The only requirement is that
    // some output appears.
    DebugLog(format, 1);
    EXPECT_FALSE(capture.Text().empty()) << Narrow(format);
  }
}

}  // namespace

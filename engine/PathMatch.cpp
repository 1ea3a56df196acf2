/*
 * Matches names against wildcard patterns and digs a usable file path out of command texts.
 * ExtractPathFromCmdLine first tries the text as it is, then without quotes, then cut at ';' and
 * ','. It then hands the text to NormalizePath, which expands folder placeholders and environment
 * variables, cuts the arguments after a program name and uses the regex patterns to pick the path
 * out. The result must lie on a local drive and have a clean extension.
 */
#include "engine/PathMatch.h"

#include <windows.h>
#include <shlobj.h>

#include <boost/regex.hpp>

#include "base/FileUtils.h"
#include "base/SysInfo.h"
#include "base/TextUtils.h"

bool WildcardMatch(const std::wstring& text, const std::wstring& pattern) {
  if (pattern == L"*") return true;
  // Greedy walk that falls back to the last "*" seen: linear in most cases,
  // never exponential.
  size_t t = 0, p = 0;
  // On a mismatch the last "*" swallows one more character and matching resumes after it. For
  // "app.exe" against "a*.exe" the star first takes nothing and fails at 'p' against '.', then
  // grows to take "pp", after which ".exe" matches.
  size_t starP = std::wstring::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == L'*') {
      starP = p++;
      starT = t;
    } else if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == text[t])) {
      ++t;
      ++p;
    } else if (starP != std::wstring::npos) {
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

namespace {

// Characters that may not stand in an extension, in a path, or in the
// results of the pattern extraction.
constexpr const wchar_t* BadExtChars = L"/*?<>|-%^;,\\ \"";
constexpr const wchar_t* BadPathChars = L"/*?<>|\"";
constexpr const wchar_t* BadExtractChars = L"/*?<>|%^,;\"";

bool HasAny(const std::wstring& text, const wchar_t* chars) {
  return text.find_first_of(chars) != std::wstring::npos;
}

bool Contains(const std::wstring& text, const wchar_t* part) { return text.find(part) != std::wstring::npos; }

// The extension with its dot, empty when the last name has none.
std::wstring FileExt(const std::wstring& path) {
  // The last of '.', '\\' and ':' decides: "C:\\a.b\\file" has no extension, while
  // "shell32.dll,-154" gives ".dll,-154".
  const size_t pos = path.find_last_of(L".\\:");
  if (pos == std::wstring::npos || path[pos] != L'.') return {};
  return path.substr(pos);
}

bool CleanExtension(const std::wstring& text) {
  const std::wstring ext = FileExt(text);
  // A text without an extension passes; ".dll,-154" fails on its ',' and '-'.
  return ext.empty() || !HasAny(ext, BadExtChars);
}

// First group of a case-insensitive search, empty when there is no match.
std::wstring SearchGroup(const boost::wregex& re, const std::wstring& text) {
  boost::wsmatch m;
  try {
    // A regex error thrown while searching, as on a very long text, is taken as no match.
    if (boost::regex_search(text, m, re) && m[1].matched) return m[1].str();
  } catch (...) {
  }
  return {};
}

const boost::wregex& WholePathAtEnd() {
  // A drive path that ends the text with a dot and exactly three word characters.
  static const boost::wregex re(LR"(([A-Za-z]:\\[^/:\*\?<>\|]+\.\w{3})$)", boost::regex::perl | boost::regex::icase);
  return re;
}
const boost::wregex& PathWithExtension() {
  // A drive path with a dot and any word characters, optionally followed by one separator; the
  // greedy name part reaches as far as a match allows, and group 1 leaves the separator out.
  static const boost::wregex re(LR"(([A-Za-z]:\\[^/:\*\?<>\|]+\.\w*)[ |\/\,\;\\]?)",
                                boost::regex::perl | boost::regex::icase);
  return re;
}
const boost::wregex& DriveRootAndName() {
  // Only tests that the text holds a drive root followed by one character allowed in a name.
  static const boost::wregex re(LR"([A-Za-z]:\\[^/:\*\?<>\|])", boost::regex::perl | boost::regex::icase);
  return re;
}

std::wstring StripQuotes(const std::wstring& text) {
  std::wstring s = Trim(text);
  // A leading quote of either kind is dropped together with everything from its closing mate on,
  // so "\"C:\\App\\app.exe\" /run" gives "C:\\App\\app.exe".
  for (wchar_t quote : {L'\'', L'"'}) {
    if (s.empty() || s[0] != quote) continue;
    s.erase(0, 1);
    const size_t close = s.find(quote);
    if (close != std::wstring::npos) s.erase(close);
  }
  size_t quotes = 0;
  for (wchar_t ch : s)
    if (ch == L'\'' || ch == L'"') ++quotes;
  if (quotes > 2) return {};
  return Trim(s);
}

// Removes one separator at each end and cuts the text at the next one.
std::wstring CutAtSeparator(std::wstring text, wchar_t separator) {
  // With ',' the text "...\\shell32.dll,-154" keeps "...\\shell32.dll". Results under four
  // characters cannot hold a drive root and a name, so they come back empty.
  if (!text.empty() && text.front() == separator) text.erase(0, 1);
  if (!text.empty() && text.back() == separator) text.pop_back();
  const size_t pos = text.find(separator);
  if (pos != std::wstring::npos) text.erase(pos);
  return text.size() < 4 ? std::wstring() : text;
}

// Replaces every occurrence of the placeholder (case ignored) by the folder.
// The folder ends with a backslash; the one after the placeholder is dropped
// so that no doubled separator is left in the path.
std::wstring ReplacePlaceholder(const std::wstring& text, const std::wstring& placeholder, std::wstring folder) {
  if (folder.empty()) return text;  // left to the system's own expansion
  const std::wstring lower = LowerCase(text);
  std::wstring result;
  size_t from = 0;
  // Positions found in the lower-cased copy are used on text, so placeholders must be passed
  // lower-case. With "C:\\Program Files\\", "%ProgramFiles%\\App\\a.exe" becomes "C:\\Program
  // Files\\App\\a.exe".
  for (size_t pos; (pos = lower.find(placeholder, from)) != std::wstring::npos;) {
    result.append(text, from, pos - from);
    from = pos + placeholder.size();
    if (folder.back() == L'\\' && from < text.size() && text[from] == L'\\') ++from;
    result += folder;
  }
  result.append(text, from, std::wstring::npos);
  return result;
}

std::wstring ProgramFilesX86Dir() {
  // Looked up once and cached; when the shell gives no such folder, the plain Program Files folder
  // is used.
  static const std::wstring dir = [] {
    wchar_t buf[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, SHGFP_TYPE_CURRENT, buf)) && buf[0])
      return IncludeTrailingBackslash(buf);
    return ProgramFilesDir;
  }();
  return dir;
}

// Only the first placeholder kind found is replaced, and the rest are left to ExpandEnvPath in
// NormalizePath; "%programfiles%" never occurs inside "%programfiles(x86)%", so the two are not
// confused.
std::wstring ReplaceFolderPlaceholders(const std::wstring& text) {
  const std::wstring lower = LowerCase(text);
  if (Contains(lower, L"%programfiles%"))
    return ReplacePlaceholder(text, L"%programfiles%", Is64BitWindows ? ProgramFiles64Dir : ProgramFilesDir);
  if (Contains(lower, L"%programfiles(x86)%"))
    return ReplacePlaceholder(text, L"%programfiles(x86)%", ProgramFilesX86Dir());
  if (Contains(lower, L"%commonprogramfiles%"))
    return ReplacePlaceholder(text, L"%commonprogramfiles%", Is64BitWindows ? CommonFiles64Dir : CommonFilesDir);
  if (Contains(lower, L"%systemroot%")) return ReplacePlaceholder(text, L"%systemroot%", WindowsDir);
  if (Contains(lower, L"%windir%")) return ReplacePlaceholder(text, L"%windir%", WindowsDir);
  if (Contains(lower, L"%userprofile%")) return ReplacePlaceholder(text, L"%userprofile%", UserProfileDir);
  return text;
}

// Three tries, and the first success wins. The first is a whole path that ends the text, unless
// the text's own extension is neither .dll nor .exe but the text names one of them. The second is
// the trimmed text itself, when its extension has three letters and it does not name both .exe and
// .dll. The last is the first drive path with an extension.
std::wstring ExtractByPattern(const std::wstring& text) {
  const std::wstring ext = LowerCase(FileExt(text));
  const std::wstring lower = LowerCase(text);
  const std::wstring whole = SearchGroup(WholePathAtEnd(), text);
  if (!whole.empty()) {
    const bool otherTypeNamingProgram =
        ext != L".dll" && ext != L".exe" && (Contains(lower, L".dll") || Contains(lower, L".exe"));
    if (!otherTypeNamingProgram && !HasAny(whole, BadExtractChars)) return whole;
  }
  const std::wstring trimmed = Trim(text);
  if (CleanExtension(text) && !HasAny(trimmed, BadExtractChars) && FileExt(trimmed).size() == 4 &&
      !(Contains(lower, L".exe") && Contains(lower, L".dll")))
    return trimmed;
  return SearchGroup(PathWithExtension(), text);
}

std::wstring NormalizePath(const std::wstring& cmd) {
  std::wstring text = ExpandEnvPath(ReplaceFolderPlaceholders(cmd));
  if (text.size() < 3 || text.compare(1, 2, L":\\") != 0) return {};
  std::wstring lower = LowerCase(text);
  if (Contains(lower, L"rundll32.exe") || Contains(lower, L"rundll.exe")) return {};
  // Everything after a program name and its space is cut, keeping the four-character extension:
  // "C:\\App\\app.exe /run" becomes "C:\\App\\app.exe".
  for (const wchar_t* program : {L".exe ", L".dll "}) {
    const size_t pos = lower.find(program);
    if (pos == std::wstring::npos) continue;
    text.erase(pos + 4);
    lower.erase(pos + 4);
  }
  if (Contains(lower, L".exe\\") || Contains(lower, L".dll\\")) return {};

  std::wstring extract = ExtractByPattern(text);
  // An extracted path that exists is taken as it is; otherwise it is narrowed until another
  // extraction no longer changes it.
  if (!extract.empty() && FileExistsEx(extract)) return extract;
  if (extract.empty()) {
    if (!HasAny(text, BadExtractChars) && boost::regex_search(text, DriveRootAndName())) return text;
    return {};
  }
  // Each extraction yields a part of its input, so this ends.
  for (std::wstring next = ExtractByPattern(extract); next != extract; next = ExtractByPattern(extract))
    extract = next;
  return HasAny(extract, BadExtractChars) ? std::wstring() : extract;
}

bool OnLocalDrive(const std::wstring& path) {
  if (path.size() < 3 || path.compare(1, 2, L":\\") != 0) return false;
  const wchar_t letter = static_cast<wchar_t>(towupper(path[0]));
  if (letter < L'C' || letter > L'W') return false;  // X, Y and Z are left alone
  const UINT type = GetDriveTypeW(path.substr(0, 3).c_str());
  // Only removable, fixed and optical drives count; network and RAM drives do not.
  return type == DRIVE_REMOVABLE || type == DRIVE_FIXED || type == DRIVE_CDROM;
}

}  // namespace

std::wstring ExtractPathFromCmdLine(const std::wstring& cmdLine) {
  if (cmdLine.size() < 4) return {};
  // A text that names an existing file whole, spaces and all, is returned before any cutting.
  if (FileExistsEx(cmdLine)) return cmdLine;
  std::wstring text = StripQuotes(cmdLine);
  if (!text.empty() && FileExistsEx(text)) return text;

  text = CutAtSeparator(text, L';');
  if (text.empty()) return {};
  text = CutAtSeparator(text, L',');
  if (text.empty()) return {};
  if (Contains(text, L"\r")) return {};

  text = NormalizePath(text);
  if (text.empty() || !OnLocalDrive(text)) return {};
  // A path ending in a backslash and one digit, such as "C:\\App\\1", is refused.
  if (text.size() >= 2 && iswdigit(text.back()) && text[text.size() - 2] == L'\\') return {};
  if (!CleanExtension(text) || HasAny(text, BadPathChars)) return {};
  return text;
}

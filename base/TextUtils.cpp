/*
 * UTF-8 and UTF-16 conversion, case folding, trimming, case-insensitive comparison, splitting,
 * regular-expression search and copying font attributes between LOGFONTW records.
 */
#include "base/TextUtils.h"

#include <boost/regex.hpp>
#include <cwchar>

void CopyFontAttributes(LOGFONTW& target, const LOGFONTW& source) {
  std::wcsncpy(target.lfFaceName, source.lfFaceName, LF_FACESIZE);
  // The copy is not terminated when the face name fills LF_FACESIZE characters, so the last slot
  // is set to NUL.
  target.lfFaceName[LF_FACESIZE - 1] = L'\0';
  target.lfCharSet = source.lfCharSet;
  target.lfHeight = source.lfHeight;
}

bool RegExMatch(const std::wstring& pattern, const std::wstring& text) {
  try {
    const boost::wregex re(pattern, boost::regex_constants::perl | boost::regex_constants::icase);
    // Searches anywhere in text with case ignored. A pattern that throws is answered as no match.
    return boost::regex_search(text, re);
  } catch (...) {
    return false;
  }
}

std::wstring LowerCase(const std::wstring& s) {
  std::wstring r = s;
  if (!r.empty()) CharLowerBuffW(r.data(), static_cast<DWORD>(r.size()));
  return r;
}

std::wstring Utf8ToWide(std::string_view text) {
  std::wstring out(text.size(), L'\0');
  size_t i = 0;
  // A leading ASCII run is copied one byte per unit. The system converter takes over only from the
  // first byte at or above 0x80, and it never needs more units than bytes.
  for (; i < text.size() && static_cast<unsigned char>(text[i]) < 0x80; ++i) out[i] = static_cast<wchar_t>(text[i]);
  if (i == text.size()) return out;
  const auto rest = static_cast<int>(text.size() - i);
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data() + i, rest, out.data() + i, rest);
  // Example: 3 ASCII bytes followed by one two-byte character end at 4 units. A failed conversion
  // keeps only the ASCII prefix.
  out.resize(i + static_cast<size_t>(n > 0 ? n : 0));
  return out;
}

std::string WideToUtf8(std::wstring_view text) {
  std::string out;
  if (text.empty()) return out;
  const auto length = static_cast<int>(text.size());
  // The first call asks for the size and the second fills the string. A zero size leaves the
  // result empty.
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  out.resize(static_cast<size_t>(n > 0 ? n : 0));
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring Trim(const std::wstring& s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= L' ') ++b;
  while (e > b && s[e - 1] <= L' ') --e;
  // Characters at or below a space are dropped from both ends.
  return s.substr(b, e - b);
}

bool SameText(const std::wstring& a, const std::wstring& b) {
  // Ordinal comparison, ignoring case, over the full lengths.
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

std::vector<std::wstring> SplitText(const std::wstring& text, wchar_t separator) {
  std::vector<std::wstring> pieces;
  size_t from = 0;
  for (;;) {
    const size_t at = text.find(separator, from);
    // Empty text gives one empty piece, and adjacent separators give empty pieces between them.
    pieces.push_back(text.substr(from, at == std::wstring::npos ? std::wstring::npos : at - from));
    if (at == std::wstring::npos) return pieces;
    from = at + 1;
  }
}

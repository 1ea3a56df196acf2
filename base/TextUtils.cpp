#include "base/TextUtils.h"

#include <boost/regex.hpp>
#include <cwchar>

void CopyFontAttributes(LOGFONTW& target, const LOGFONTW& source) {
  std::wcsncpy(target.lfFaceName, source.lfFaceName, LF_FACESIZE);
  target.lfFaceName[LF_FACESIZE - 1] = L'\0';
  target.lfCharSet = source.lfCharSet;
  target.lfHeight = source.lfHeight;
}

bool RegExMatch(const std::wstring& pattern, const std::wstring& text) {
  try {
    const boost::wregex re(pattern, boost::regex_constants::perl | boost::regex_constants::icase);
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

std::wstring Trim(const std::wstring& s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= L' ') ++b;
  while (e > b && s[e - 1] <= L' ') --e;
  return s.substr(b, e - b);
}

bool SameText(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

std::vector<std::wstring> SplitText(const std::wstring& text, wchar_t separator) {
  std::vector<std::wstring> pieces;
  size_t from = 0;
  for (;;) {
    const size_t at = text.find(separator, from);
    pieces.push_back(text.substr(from, at == std::wstring::npos ? std::wstring::npos : at - from));
    if (at == std::wstring::npos) return pieces;
    from = at + 1;
  }
}

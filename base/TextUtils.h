#pragma once
// Small text helpers used across the program: case, trimming, comparison,
// splitting, pattern matching, and a font's face and size.

#include <windows.h>
#include <string>
#include <string_view>
#include <vector>

void CopyFontAttributes(LOGFONTW& target, const LOGFONTW& source);
bool RegExMatch(const std::wstring& pattern, const std::wstring& text);

std::wstring LowerCase(const std::wstring& s);
// UTF-8 and UTF-16 into each other (invalid sequences become U+FFFD).
std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);
std::wstring Trim(const std::wstring& s);
bool SameText(const std::wstring& a, const std::wstring& b);
// The pieces of text between separators (empty pieces included).
std::vector<std::wstring> SplitText(const std::wstring& text, wchar_t separator);

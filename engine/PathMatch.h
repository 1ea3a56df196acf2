#pragma once
// Matchers the finders share: wildcard names and file paths inside command texts.

#include <string>

// Text against a pattern, case-sensitively (callers lower-case both sides):
// "*" stands for any run of characters, also an empty one, "?" for any one
// character; every other character must be equal.
bool WildcardMatch(const std::wstring& text, const std::wstring& pattern);

// The file path inside a command text such as a DefaultIcon value
// ("%SystemRoot%\system32\shell32.dll,-154", "\"C:\App\app.exe\" /run");
// empty when no usable path on a local drive can be made out. Programs
// started through rundll32 give empty: the path of interest is an argument.
std::wstring ExtractPathFromCmdLine(const std::wstring& cmdLine);

#pragma once
// The user's exclusion list as the [Excludes] section of Config.ini, read by
// the program and the console scanner alike.
//
// An entry that can stand as a key is written as one, "entry=", which is how
// every file has held it so far. Any other entry (one holding "=" or a line
// break, beginning with ";" or "[", or with blanks at either end) is written
// as a value under a number, "7=<entry>", with "%", control characters and
// blanks at either end written as %XX. A line with an empty value gives its
// key; a line with a value gives the decoded value.

#include <string>
#include <vector>

#include "base/MemIniFile.h"

inline constexpr wchar_t ExcludesSectionName[] = L"Excludes";

// The entries of [Excludes] in file order.
std::vector<std::wstring> ReadExcludesSection(const TMemIniFile& ini);
// The lines of [Excludes] (without its header) for the entries; empty entries are left out.
std::vector<std::wstring> ExcludesSectionLines(const std::vector<std::wstring>& entries);

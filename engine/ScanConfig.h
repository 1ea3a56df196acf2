#pragma once
// Turns the scan configuration's item values into file-finder categories.
// TAdFixHelper::LoadConfig, which builds every category, lives beside them.

#include <memory>
#include <string>
#include <vector>

#include "engine/FileFinder.h"

// One section's item values, in order, to a file finder; none when no value parses
// or when parsing fails. pathValue replaces "%Path%" in the items' folder lists.
std::unique_ptr<TFileFinder> ParseTargetItems(TAdFixHelper* Helper, const std::vector<std::wstring>& Items,
                                              const std::wstring& pathValue);

// A ";"-separated list to entries: "%drive%\sub" gives "X:\sub" for every fixed
// drive; other pieces are expanded through the placeholder table and kept once
// (case ignored). pathValue, when not empty, replaces "%Path%" in each piece first.
std::vector<std::wstring> ParsePathList(const std::wstring& text, const std::wstring& pathValue);

/*
 * Holds names in insertion order, each with a value at the same position, plus a map from the
 * upper-cased name to that position, so lookups ignore case and a name differing only in case is
 * never stored twice.
 */
#include "engine/TextList.h"

#include <windows.h>

std::wstring TTextList::Folded(const std::wstring& name) {
  std::wstring folded = name;
  if (!folded.empty()) CharUpperBuffW(folded.data(), static_cast<DWORD>(folded.size()));
  return folded;
}

int TTextList::IndexOf(const std::wstring& name) const {
  const auto it = FIndex.find(Folded(name));
  return it == FIndex.end() ? -1 : static_cast<int>(it->second);
}

bool TTextList::Add(const std::wstring& name) {
  // Adding "abc" after "ABC" finds the folded key taken and returns false; FNames and FValues grow
  // only with a new key.
  if (!FIndex.try_emplace(Folded(name), FNames.size()).second) return false;
  FNames.push_back(name);
  FValues.emplace_back();
  return true;
}

void TTextList::SetValue(const std::wstring& name, const std::wstring& value) {
  const auto [it, added] = FIndex.try_emplace(Folded(name), FNames.size());
  if (added) {
    FNames.push_back(name);
    FValues.push_back(value);
  } else {
    FValues[it->second] = value;
  }
}

std::wstring TTextList::Value(const std::wstring& name) const {
  int i = IndexOf(name);
  return i < 0 ? std::wstring() : FValues[i];
}

void TTextList::Clear() {
  FNames.clear();
  FValues.clear();
  FIndex.clear();
}

void TTextList::Assign(const std::vector<std::wstring>& lines) {
  Clear();
  FIndex.reserve(lines.size());
  for (const auto& line : lines) Add(line);
}

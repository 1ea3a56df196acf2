#include "engine/TextList.h"

#include "app/sys/SysUtils.h"

int TTextList::IndexOf(const std::wstring& name) const {
  for (size_t i = 0; i < FNames.size(); ++i)
    if (SameText(FNames[i], name)) return static_cast<int>(i);
  return -1;
}

bool TTextList::Add(const std::wstring& name) {
  if (Contains(name)) return false;
  FNames.push_back(name);
  FValues.emplace_back();
  return true;
}

void TTextList::SetValue(const std::wstring& name, const std::wstring& value) {
  int i = IndexOf(name);
  if (i < 0) {
    FNames.push_back(name);
    FValues.push_back(value);
  } else {
    FValues[i] = value;
  }
}

std::wstring TTextList::Value(const std::wstring& name) const {
  int i = IndexOf(name);
  return i < 0 ? std::wstring() : FValues[i];
}

void TTextList::Clear() {
  FNames.clear();
  FValues.clear();
}

void TTextList::Assign(const std::vector<std::wstring>& lines) {
  Clear();
  for (const auto& line : lines) Add(line);
}

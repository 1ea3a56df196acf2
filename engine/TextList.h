#pragma once
// An ordered list of texts that ignores duplicates (case ignored) and can hold
// a value per name, as the engine's browser and exclusion lists do.

#include <string>
#include <unordered_map>
#include <vector>

class TTextList {
public:
  // Adds the name unless present (case ignored); answers whether it was added.
  bool Add(const std::wstring& name);
  bool Contains(const std::wstring& name) const { return IndexOf(name) >= 0; }
  int IndexOf(const std::wstring& name) const;
  // Sets the value of a name, adding the name when missing.
  void SetValue(const std::wstring& name, const std::wstring& value);
  std::wstring Value(const std::wstring& name) const;
  void Clear();
  size_t Count() const { return FNames.size(); }
  const std::wstring& operator[](size_t i) const { return FNames[i]; }
  const std::vector<std::wstring>& Names() const { return FNames; }
  // Replaces the content by a copy of lines (duplicates dropped).
  void Assign(const std::vector<std::wstring>& lines);

private:
  // The form under which names that differ only in case are one.
  static std::wstring Folded(const std::wstring& name);
  std::vector<std::wstring> FNames;
  std::vector<std::wstring> FValues;
  std::unordered_map<std::wstring, size_t> FIndex;  // folded name -> position; lists can be long
};

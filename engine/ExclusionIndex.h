#pragma once
// The user's exclusion list as an index: the finders test every file, key,
// page and service they meet against it, and the list can hold a hundred
// thousand entries, so a test must not walk the whole list.
//
// Entries are lower-cased paths or wildcard patterns ("*" any run, "?" any one
// character); callers lower-case what they test as well.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class TExclusionIndex {
public:
  // Entries that are empty, or only blanks, name nothing and are left out.
  void Build(const std::vector<std::wstring>& entries);
  bool Empty() const { return FEntries.empty(); }
  // Whether an entry matches the whole of lowerText.
  bool AnyMatches(const std::wstring& lowerText) const;
  // Whether an entry matches some part of lowerText, as if it began and ended with "*".
  bool AnyMatchesInside(const std::wstring& lowerText) const;

private:
  struct TEntry {
    std::wstring Pattern;
    size_t Literal;  // length of the literal text before the first wildcard
    bool Wild;
  };
  // Whether the entry, whose literal start stands at text[at], matches text
  // from there to the end (toEnd) or to anywhere after it.
  bool MatchesAt(const TEntry& entry, const std::wstring& text, size_t at, bool toEnd) const;
  // Calls test(entry, at) for each entry whose literal start stands at text[at],
  // for every at when anywhere is set, else at 0 only; answers true as soon as a test does.
  template <typename TTest>
  bool ForEachCandidate(const std::wstring& text, bool anywhere, TTest test) const;

  std::vector<TEntry> FEntries;
  // Entries by (hash of their literal start, its length); literal starts of
  // the same length hash alike only by chance and are compared after.
  std::unordered_map<uint64_t, std::vector<uint32_t>> FByStart;
  std::vector<size_t> FStartLengths;  // distinct lengths of literal starts, ascending
  std::vector<uint32_t> FUnanchored;  // entries that begin with a wildcard
};

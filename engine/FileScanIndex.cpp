/*
 * Builds a lookup of program rules by lower-cased file name and answers the earliest rule that
 * matches. Build sorts each rule into one of three places. Exact names go to a hash map. Wildcard
 * patterns are filed under a trigram taken from their longest literal run, or go into a list that
 * is tried for every name when they have no such run. Find combines the exact hit with the
 * wildcard candidates whose trigram occurs in the name, and tests them in list order while they
 * are still earlier than the best found.
 */
#include "engine/FileScanIndex.h"

#include <algorithm>

#include "base/TextUtils.h"
#include "engine/PathMatch.h"

namespace {

bool IsWildcard(wchar_t c) { return c == L'*' || c == L'?'; }

// Packs three 16-bit characters into one 48-bit key, so a trigram lookup is a single hash probe;
// callers pass a position with three readable characters.
uint64_t Trigram(const wchar_t* p) {
  return (static_cast<uint64_t>(static_cast<uint16_t>(p[0])) << 32) |
         (static_cast<uint64_t>(static_cast<uint16_t>(p[1])) << 16) | static_cast<uint16_t>(p[2]);
}

bool EndsWith(const std::wstring& text, const std::wstring& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Start of the longest run of literal characters, or npos when no run reaches three.
size_t LongestLiteralRun(const std::wstring& pattern) {
  // bestLen starts at 2, so only runs of three or more qualify, and a tie keeps the first run: in
  // "*setup*.exe" the run "setup" at 1 beats ".exe".
  size_t best = std::wstring::npos, bestLen = 2;
  for (size_t i = 0; i < pattern.size();) {
    if (IsWildcard(pattern[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < pattern.size() && !IsWildcard(pattern[j])) ++j;
    if (j - i > bestLen) {
      best = i;
      bestLen = j - i;
    }
    i = j;
  }
  return best;
}

}  // namespace

void TAppRuleIndex::Build(const TAdAppList& rules) {
  FExact.clear();
  FWild.clear();
  FByTrigram.clear();
  FUnkeyed.clear();
  for (size_t order = 0; order < rules.size(); ++order) {
    const TAdAppRule rule = rules[order];
    if (!(rule.user || rule.CanDel) || rule.exeName.empty()) continue;  // an empty name matches no file
    std::wstring pattern = LowerCase(Utf8ToWide(rule.exeName));
    const size_t lastWild = pattern.find_last_of(L"*?");
    if (lastWild == std::wstring::npos) {
      FExact.try_emplace(std::move(pattern), static_cast<uint32_t>(order));  // first one wins
      continue;
    }
    const auto wildIndex = static_cast<uint32_t>(FWild.size());
    const size_t run = LongestLiteralRun(pattern);
    if (run == std::wstring::npos)
      FUnkeyed.push_back(wildIndex);
    else
      FByTrigram[Trigram(pattern.data() + run)].push_back(wildIndex);
    std::wstring tail = pattern.substr(lastWild + 1);
    FWild.push_back({static_cast<uint32_t>(order), std::move(pattern), std::move(tail)});
  }
}

uint32_t TAppRuleIndex::Find(const std::wstring& lowerName) {
  uint32_t best = None;
  if (auto it = FExact.find(lowerName); it != FExact.end()) best = it->second;
  if (FWild.empty()) return best;

  // Unkeyed wild rules are candidates for every name; a name containing one trigram twice adds the
  // same rules twice, which the sort and unique below merge.
  FCandidates.assign(FUnkeyed.begin(), FUnkeyed.end());
  if (!FByTrigram.empty())
    for (size_t i = 0; i + 3 <= lowerName.size(); ++i)
      if (auto it = FByTrigram.find(Trigram(lowerName.data() + i)); it != FByTrigram.end())
        FCandidates.insert(FCandidates.end(), it->second.begin(), it->second.end());
  if (FCandidates.empty()) return best;
  // Wild rules are kept in list order, so the lowest index is the earliest rule.
  std::sort(FCandidates.begin(), FCandidates.end());
  FCandidates.erase(std::unique(FCandidates.begin(), FCandidates.end()), FCandidates.end());
  for (uint32_t index : FCandidates) {
    const TWildRule& wild = FWild[index];
    // Candidates come in list order, so once one is no earlier than the best so far, no later one
    // can win; an earlier wild rule therefore beats a later exact name.
    if (wild.Order >= best) break;
    // The tail test is a cheap filter before the full match; a pattern ending in a wildcard has an
    // empty tail and always passes it.
    if (EndsWith(lowerName, wild.Tail) && WildcardMatch(lowerName, wild.Pattern)) return wild.Order;
  }
  return best;
}

/*
 * Builds the exclusion index and answers its tests. Build files each entry with a literal start
 * under that start's hash and length, and keeps entries that begin with a wildcard in a list to
 * walk. A test hashes the text's prefixes once, looks up every stored length at the allowed
 * positions, and confirms each hit by comparing text and wildcards.
 */
#include "engine/ExclusionIndex.h"

#include <algorithm>

#include "base/TextUtils.h"
#include "engine/PathMatch.h"

namespace {

// A polynomial hash over UTF-16 units: the hash of every prefix of a text is
// had in one pass, and that of any piece from two prefixes.
constexpr uint64_t HashBase = 0x100000001B3ull;

// The length is mixed in because a leading U+0000 adds nothing to the polynomial hash, so "\0a"
// and "a" would otherwise share a key.
uint64_t Key(uint64_t hash, size_t length) {
  uint64_t k = hash ^ (static_cast<uint64_t>(length) * 0x9E3779B97F4A7C15ull);
  k ^= k >> 31;
  k *= 0xBF58476D1CE4E5B9ull;
  return k ^ (k >> 29);
}

uint64_t HashOf(const std::wstring& text, size_t length) {
  uint64_t h = 0;
  // This must follow the same recurrence as TTextHashes, or the keys built here would never be
  // found by the lookups.
  for (size_t i = 0; i < length; ++i) h = h * HashBase + static_cast<uint16_t>(text[i]);
  return h;
}

// Hashes of every prefix of a text, and the powers of the base to cut pieces out.
struct TTextHashes {
  explicit TTextHashes(const std::wstring& text) : Prefix(text.size() + 1), Power(text.size() + 1) {
    Prefix[0] = 0;
    Power[0] = 1;
    for (size_t i = 0; i < text.size(); ++i) {
      Prefix[i + 1] = Prefix[i] * HashBase + static_cast<uint16_t>(text[i]);
      Power[i + 1] = Power[i] * HashBase;
    }
  }
  // Unsigned arithmetic wraps, so this gives the piece's hash modulo 2^64 just as HashOf would;
  // for "abc", Piece(1,2) equals HashOf("bc").
  uint64_t Piece(size_t at, size_t length) const { return Prefix[at + length] - Prefix[at] * Power[length]; }
  std::vector<uint64_t> Prefix, Power;
};

}  // namespace

void TExclusionIndex::Build(const std::vector<std::wstring>& entries) {
  FEntries.clear();
  FByStart.clear();
  FStartLengths.clear();
  FUnanchored.clear();
  FEntries.reserve(entries.size());
  for (const auto& entry : entries) {
    // Only all-blank entries are dropped; blanks around other text stay in the pattern.
    if (Trim(entry).empty()) continue;
    TEntry e;
    e.Pattern = LowerCase(entry);
    const size_t wild = e.Pattern.find_first_of(L"*?");
    e.Wild = wild != std::wstring::npos;
    e.Literal = e.Wild ? wild : e.Pattern.size();
    FEntries.push_back(std::move(e));
  }
  for (uint32_t i = 0; i < FEntries.size(); ++i) {
    const TEntry& e = FEntries[i];
    if (e.Literal == 0) {
      FUnanchored.push_back(i);
      continue;
    }
    FByStart[Key(HashOf(e.Pattern, e.Literal), e.Literal)].push_back(i);
    FStartLengths.push_back(e.Literal);
  }
  std::sort(FStartLengths.begin(), FStartLengths.end());
  FStartLengths.erase(std::unique(FStartLengths.begin(), FStartLengths.end()), FStartLengths.end());
}

bool TExclusionIndex::MatchesAt(const TEntry& entry, const std::wstring& text, size_t at, bool toEnd) const {
  // ForEachCandidate passes only positions where at + Literal fits in the text, so the whole
  // literal is compared.
  if (text.compare(at, entry.Literal, entry.Pattern, 0, entry.Literal) != 0) return false;  // a hash collision
  if (!entry.Wild) return !toEnd || at + entry.Literal == text.size();
  // The rest of the pattern goes on from the end of the literal start.
  const std::wstring rest = text.substr(at + entry.Literal);
  const std::wstring pattern = entry.Pattern.substr(entry.Literal);
  // For example, "foo*bar" tested inside "xfooabarz" from position 1 matches "foo", then tests
  // "abarz" against "*bar*".
  return WildcardMatch(rest, toEnd ? pattern : pattern + L"*");
}

template <typename TTest>
bool TExclusionIndex::ForEachCandidate(const std::wstring& text, bool anywhere, TTest test) const {
  if (FByStart.empty()) return false;
  const TTextHashes hashes(text);
  const size_t lastStart = anywhere ? text.size() : 0;
  for (size_t at = 0; at <= lastStart; ++at) {
    for (size_t length : FStartLengths) {
      // Lengths ascend, so once one runs past the text, every later one does too.
      if (at + length > text.size()) break;
      const auto it = FByStart.find(Key(hashes.Piece(at, length), length));
      if (it == FByStart.end()) continue;
      for (uint32_t i : it->second)
        if (test(FEntries[i], at)) return true;
    }
  }
  return false;
}

bool TExclusionIndex::AnyMatches(const std::wstring& lowerText) const {
  // A whole-text match needs only position 0, because an anchored pattern's literal must begin the
  // text.
  if (ForEachCandidate(lowerText, false,
                       [&](const TEntry& e, size_t at) { return MatchesAt(e, lowerText, at, true); }))
    return true;
  for (uint32_t i : FUnanchored)
    if (WildcardMatch(lowerText, FEntries[i].Pattern)) return true;
  return false;
}

bool TExclusionIndex::AnyMatchesInside(const std::wstring& lowerText) const {
  if (ForEachCandidate(lowerText, true,
                       [&](const TEntry& e, size_t at) { return MatchesAt(e, lowerText, at, false); }))
    return true;
  for (uint32_t i : FUnanchored) {
    std::wstring pattern = FEntries[i].Pattern;
    // These patterns are never empty: Build drops empty entries, and a wildcard-first pattern
    // holds at least that wildcard.
    if (pattern.front() != L'*') pattern.insert(pattern.begin(), L'*');
    if (pattern.back() != L'*') pattern.push_back(L'*');
    if (WildcardMatch(lowerText, pattern)) return true;
  }
  return false;
}

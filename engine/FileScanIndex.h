#pragma once
// The program-rule table a scan builds once, so that the cost of each examined
// file does not grow with the number of program rules.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/AdAppList.h"

// The program rules a file scan may list by: only the user's own rules and
// those marked deletable. Answers the FIRST such rule in list order whose
// exeName (wildcards allowed) matches a lower-cased file name.
class TAppRuleIndex {
public:
  static constexpr uint32_t None = UINT32_MAX;
  void Build(const TAdAppList& rules);
  // The rule's position in the list built from; None when no rule matches.
  uint32_t Find(const std::wstring& lowerName);

private:
  struct TWildRule {
    uint32_t Order;         // position in the rule list
    std::wstring Pattern;   // lower-cased exeName
    std::wstring Tail;      // the literal text after the last wildcard: every match ends with it
  };

  std::unordered_map<std::wstring, uint32_t> FExact;  // to the position of the first rule of the name
  std::vector<TWildRule> FWild;  // in list order
  // Wild rules keyed by three characters that every name they match contains.
  std::unordered_map<uint64_t, std::vector<uint32_t>> FByTrigram;
  std::vector<uint32_t> FUnkeyed;  // wild rules without three literal characters in a row
  std::vector<uint32_t> FCandidates;  // scratch of Find
};

// The program rules one scan lists program files by, read when the scan starts
// and shared by every category that lists by them, with their table.
struct TScanProgramRules {
  explicit TScanProgramRules(TAdAppList list) : List(std::move(list)) { Index.Build(List); }
  TAdAppList List;
  TAppRuleIndex Index;  // leads into List
};

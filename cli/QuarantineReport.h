#pragma once
// The quarantine on the console: runs and restore results as lines for the
// screen and runs as a JSON report.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/Quarantine.h"

const char* QuarantineKindName(TQuarantineKind kind);
const char* QuarantineStateName(TQuarantineState state);
// The screen lines of a run: a head line, one line per item, one per damage.
std::vector<std::wstring> RunLines(const TQuarantineRunInfo& run);
// {"runs":[{"id","started","finished","size","items":[...],"damage":[...]}]}
std::string QuarantineReportText(const std::vector<TQuarantineRunInfo>& runs);

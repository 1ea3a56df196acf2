#pragma once
// What a console scan found, as lines for the screen and as a JSON report.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/AdFixHelper.h"
#include "engine/RunLog.h"

// The report's "items": every category's current items.
nlohmann::ordered_json ReportItems(const TAdFixHelper& helper);
// {"items":[...],"failed":[...],"errors":[...]} as UTF-8 text; "errors" names
// each category whose pass failed ({"category", "name", "error"}).
std::string ReportText(const nlohmann::ordered_json& items, const std::vector<std::wstring>& failed,
                       const std::vector<TCategoryFailure>& errors = {});

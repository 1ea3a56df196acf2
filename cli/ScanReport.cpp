/*
 * Builds the console scanner's JSON report. ReportItems flattens every category's items into one
 * array, and ReportText wraps that array with the undeletable files and the failed categories.
 * Items arrive as ready JSON, so a caller can take them before a fix empties the lists.
 */
#include "cli/ScanReport.h"

#include <cstring>
#include <nlohmann/json.hpp>

#include "engine/VexaRegistry.h"

namespace {

std::string Utf8(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

}  // namespace

nlohmann::ordered_json ReportItems(const TAdFixHelper& helper) {
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (int32_t c = 0; c < helper.Count(); ++c) {
    const TBaseExecItem* category = helper.GetItem(c);
    for (int32_t i = 0; i < category->Count(); ++i) {
      const TLnkItem& item = *category->Get(i);
      // Only home-page and service items carry a url or a service name. For every other kind the
      // casts give null, and those fields become empty strings, so every item has the same keys.
      const auto* hp = dynamic_cast<const TAdHomePage*>(&item);
      const auto* sv = dynamic_cast<const TAdService*>(&item);
      nlohmann::ordered_json j;
      // The category here is the index in the helper's list, matching the Index of an entry in
      // "errors".
      j["category"] = c;
      j["type"] = AdTypeName(item.AdType);
      j["title"] = Utf8(item.DisplayName);
      j["tip"] = Utf8(item.Tip);
      j["file"] = Utf8(item.FileName);
      j["key"] = Utf8(ItemRegistryKey(item));
      j["url"] = Utf8(hp ? hp->url : std::wstring());
      j["service"] = Utf8(sv ? sv->ServiceInfo.ServiceName : std::wstring());
      j["checked"] = item.Checked;
      items.push_back(std::move(j));
    }
  }
  return items;
}

std::string ReportText(const nlohmann::ordered_json& items, const std::vector<std::wstring>& failed,
                       const std::vector<TCategoryFailure>& errors) {
  nlohmann::ordered_json failedJson = nlohmann::ordered_json::array();
  for (const auto& f : failed) failedJson.push_back(Utf8(f));
  nlohmann::ordered_json errorsJson = nlohmann::ordered_json::array();
  for (const auto& e : errors) {
    nlohmann::ordered_json j;
    j["category"] = e.Index;
    j["name"] = Utf8(e.Category);
    j["error"] = Utf8(e.Error);
    errorsJson.push_back(std::move(j));
  }
  nlohmann::ordered_json report;
  report["items"] = items;
  report["failed"] = std::move(failedJson);
  report["errors"] = std::move(errorsJson);
  // Because the JSON is ordered, the keys come out in insertion order: items, failed, errors.
  return report.dump(2) + "\n";
}

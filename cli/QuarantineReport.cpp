/*
 * Renders quarantine runs for the console scanner in two shapes. RunLines gives indented wide-text
 * lines for the screen, and QuarantineReportText builds an ordered JSON tree whose keys keep their
 * insertion order. Both spell kinds and states through the same name functions, and the JSON path
 * converts every wide string to UTF-8 first.
 */
#include "cli/QuarantineReport.h"

#include <windows.h>

#include <cstring>

namespace {

// Converts in two passes: the first call only measures the byte count, and the second fills a
// string of that size. Empty input returns early because a zero length makes the measuring call
// fail.
std::string Utf8(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

// Widens byte by byte, which suits only the plain ASCII names returned by the two name functions.
std::wstring Wide(const char* ascii) { return std::wstring(ascii, ascii + strlen(ascii)); }

}  // namespace

const char* QuarantineKindName(TQuarantineKind kind) {
  switch (kind) {
    case TQuarantineKind::qkFile: return "file";
    case TQuarantineKind::qkFolder: return "folder";
    case TQuarantineKind::qkRegKey: return "key";
    case TQuarantineKind::qkRegValue: return "value";
    case TQuarantineKind::qkService: return "service";
  }
  // A value outside the listed enumerators falls out of the switch and is shown as "?".
  return "?";
}

const char* QuarantineStateName(TQuarantineState state) {
  switch (state) {
    case TQuarantineState::qsSaved: return "saved";
    case TQuarantineState::qsRemoved: return "removed";
    case TQuarantineState::qsKept: return "kept";
    case TQuarantineState::qsRestored: return "restored";
    case TQuarantineState::qsDamaged: return "damaged";
  }
  return "?";
}

std::vector<std::wstring> RunLines(const TQuarantineRunInfo& run) {
  std::vector<std::wstring> lines;
  // The head line reads like "run ID  STARTED  3 item(s), 4096 bytes". It gains "(unfinished)"
  // while the run's Finished flag is false.
  lines.push_back(L"run " + run.Id + L"  " + run.Started + L"  " + std::to_wstring(run.Items.size()) + L" item(s), " +
                  std::to_wstring(run.Size) + L" bytes" + (run.Finished ? L"" : L"  (unfinished)"));
  for (const TQuarantineItem& item : run.Items) {
    std::wstring line = L"  " + std::to_wstring(item.Id) + L"  " + Wide(QuarantineStateName(item.State)) + L"  " +
                        Wide(QuarantineKindName(item.Kind)) + L"  " + item.Category + L"  " + item.Path;
    // The arrow and the note are added only when present, so an item that was never restored and
    // has no note ends at its path.
    if (!item.RestoredTo.empty()) line += L"  -> " + item.RestoredTo;
    if (!item.Note.empty()) line += L"  (" + item.Note + L")";
    lines.push_back(std::move(line));
  }
  for (const std::wstring& damage : run.Damage) lines.push_back(L"  damaged: " + damage);
  return lines;
}

std::string QuarantineReportText(const std::vector<TQuarantineRunInfo>& runs) {
  nlohmann::ordered_json out;
  out["runs"] = nlohmann::ordered_json::array();
  for (const TQuarantineRunInfo& run : runs) {
    nlohmann::ordered_json r{{"id", Utf8(run.Id)},     {"started", Utf8(run.Started)},
                             {"finished", run.Finished}, {"size", run.Size},
                             {"items", nlohmann::ordered_json::array()}, {"damage", nlohmann::ordered_json::array()}};
    for (const TQuarantineItem& item : run.Items)
      r["items"].push_back({{"id", item.Id},
                            {"kind", QuarantineKindName(item.Kind)},
                            {"state", QuarantineStateName(item.State)},
                            {"category", Utf8(item.Category)},
                            {"rule", Utf8(item.Rule)},
                            {"path", Utf8(item.Path)},
                            {"time", Utf8(item.Time)},
                            {"size", item.Size},
                            {"sha256", Utf8(item.Sha256)},
                            {"restoredTo", Utf8(item.RestoredTo)},
                            {"note", Utf8(item.Note)}});
    for (const std::wstring& d : run.Damage) r["damage"].push_back(Utf8(d));
    out["runs"].push_back(std::move(r));
  }
  // The replace error handler puts a replacement character in place of invalid UTF-8 instead of
  // throwing, so one malformed name cannot stop the report.
  return out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

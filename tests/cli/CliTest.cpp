/*
 * Checks command-line parsing and the JSON scan report against tables of expected results.
 * ParseCliArgs turns an argument list into a TCliOptions whose Error is empty on success, and its
 * flags are compared only for accepted lists. The report test puts one TFixedCategory into a
 * TAdFixHelper and scans it. It reads the found items back through ReportItems, then serialises
 * them through ReportText, with a list of failed files and of category failures, and parses the
 * result.
 */
#include <gtest/gtest.h>

#include "cli/CliOptions.h"
#include "cli/ScanReport.h"
#include "engine/VexaRegistry.h"

namespace {

struct TArgsCase {
  std::vector<std::wstring> args;
  bool ok, scan, clean, all;
  std::wstring report;
};

TEST(CliOptions, ParsesSwitchesAndRejectsUnusableArguments) {
  // Switches ignore case and may start with / or -, and /report needs a path after it. /all is
  // accepted with /clean but not with /scan. /scan with /clean, a bare word, a misspelled switch
  // and an empty list all fail.
  const TArgsCase cases[] = {
      {{L"/scan"}, true, true, false, false, L""},
      {{L"-SCAN", L"/report", L"C:\\r.json"}, true, true, false, false, L"C:\\r.json"},
      {{L"/clean"}, true, false, true, false, L""},
      {{L"/clean", L"/all", L"/noreboot"}, true, false, true, true, L""},
      {{}, false, false, false, false, L""},
      {{L"/scan", L"/clean"}, false, true, true, false, L""},
      {{L"/scan", L"/all"}, false, true, false, true, L""},
      {{L"/scan", L"/report"}, false, true, false, false, L""},
      {{L"/scan", L"extra"}, false, true, false, false, L""},
      {{L"/scn"}, false, false, false, false, L""},
  };
  for (const auto& c : cases) {
    const TCliOptions o = ParseCliArgs(c.args);
    const std::string label = c.args.empty() ? "(none)" : std::string(c.args[0].begin(), c.args[0].end());
    EXPECT_EQ(o.Error.empty(), c.ok) << label;
    // A rejected list is checked only for its error, and its flags are not compared.
    if (!c.ok) continue;
    EXPECT_EQ(o.Scan, c.scan) << label;
    EXPECT_EQ(o.Clean, c.clean) << label;
    EXPECT_EQ(o.All, c.all) << label;
    EXPECT_EQ(o.ReportFile, c.report) << label;
  }
}

TEST(CliOptions, QuarantineSwitchesTakeTheirRunAndItem) {
  struct TCase {
    std::vector<std::wstring> args;
    bool ok, quarantine, restore, purge;
    std::wstring run;
    int32_t item;
  };
  // /restore needs a run name and takes an optional item number that must be a positive integer.
  // /purge takes a run name or /all in any case. /report goes with /quarantine but not with
  // /restore, and anything after the run of /purge fails.
  const TCase cases[] = {
      {{L"/quarantine"}, true, true, false, false, L"", 0},
      {{L"/quarantine", L"/report", L"q.json"}, true, true, false, false, L"", 0},
      {{L"/restore", L"20261214-101010-000"}, true, false, true, false, L"20261214-101010-000", 0},
      {{L"/restore", L"R", L"12"}, true, false, true, false, L"R", 12},
      {{L"/purge", L"R"}, true, false, false, true, L"R", 0},
      {{L"/purge", L"/ALL"}, true, false, false, true, L"", 0},
      {{L"/restore"}, false, false, false, false, L"", 0},
      {{L"/restore", L"/all"}, false, false, false, false, L"", 0},
      {{L"/restore", L"R", L"x1"}, false, false, false, false, L"", 0},
      {{L"/restore", L"R", L"0"}, false, false, false, false, L"", 0},
      {{L"/purge"}, false, false, false, false, L"", 0},
      {{L"/purge", L"R", L"/scan"}, false, false, false, false, L"", 0},
      {{L"/restore", L"R", L"/report", L"r.json"}, false, false, false, false, L"", 0},
  };
  for (const auto& c : cases) {
    const TCliOptions o = ParseCliArgs(c.args);
    std::string label;
    for (const auto& a : c.args) label += std::string(a.begin(), a.end()) + " ";
    EXPECT_EQ(o.Error.empty(), c.ok) << label;
    if (!c.ok) continue;
    EXPECT_EQ(o.Quarantine, c.quarantine) << label;
    EXPECT_EQ(o.Restore, c.restore) << label;
    EXPECT_EQ(o.Purge, c.purge) << label;
    EXPECT_EQ(o.Run, c.run) << label;
    EXPECT_EQ(o.Item, c.item) << label;
  }
}

// A category that "finds" one item of each kind it is given.
class TFixedCategory : public TBaseExecItem {
public:
  // Each maker is called anew on every scan, so the category adds freshly built items in the order
  // the makers were pushed.
  std::vector<std::function<TLnkItemPtr()>> Makers;

protected:
  // Items are added between DoScanBegin and DoScanEnd, which bracket the scan of this category.
  void DoScan() override {
    DoScanBegin();
    for (auto& make : Makers) AddFoundItem(make());
    DoScanEnd();
  }
  // Fixing does nothing between its begin and end calls, so the items stay as they were found.
  void DoFix() override {
    DoFixBegin();
    DoFixEnd();
  }
};

TEST(ScanReport, ItemsCarryKindKeyUrlAndServiceFields) {
  TAdFixHelper helper(nullptr, nullptr);
  // Thread mode is off here, and the items are read right after Scan returns.
  helper.SetThreadMode(false);
  auto category = std::make_unique<TFixedCategory>();
  category->Makers.push_back([] {
    auto item = std::make_unique<TAdAppItem>();
    item->AdType = adApp;
    item->DisplayName = item->FileName = L"C:\\Temp\\ad\u00e9.exe";
    item->Tip = L"tip \"quoted\"";
    item->Checked = true;
    return item;
  });
  category->Makers.push_back([] {
    auto item = std::make_unique<TAdNameSpace>();
    item->AdType = adIconHandler;
    item->RootKey = HKEY_LOCAL_MACHINE;
    item->Key = L"SOFTWARE\\X\\ShellIconOverlayIdentifiers\\Ad";
    return item;
  });
  category->Makers.push_back([] {
    auto item = std::make_unique<TAdHomePage>();
    item->AdType = adHomepage;
    item->RootKey = HKEY_CURRENT_USER;
    item->Key = L"Software\\Microsoft\\Internet Explorer\\Main";
    item->url = L"http://ads.example/";
    return item;
  });
  category->Makers.push_back([] {
    auto item = std::make_unique<TAdService>();
    item->AdType = adService;
    item->ServiceInfo.ServiceName = L"AdSvc";
    return item;
  });
  helper.AddItem(std::move(category));
  helper.Scan();

  const auto items = ReportItems(helper);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0]["type"], "adApp");
  // The é was stored as one wide character and comes out in the report as its UTF-8 bytes C3 A9.
  EXPECT_EQ(items[0]["file"], "C:\\Temp\\ad\xc3\xa9.exe");
  EXPECT_EQ(items[0]["checked"], true);
  // An application item has no registry key, so its key field is empty. The registry items below
  // get the name of their root joined to the key with a backslash.
  EXPECT_EQ(items[0]["key"], "");
  EXPECT_EQ(items[1]["type"], "adIconHandler");
  EXPECT_EQ(items[1]["key"], "HKEY_LOCAL_MACHINE\\SOFTWARE\\X\\ShellIconOverlayIdentifiers\\Ad");
  EXPECT_EQ(items[2]["url"], "http://ads.example/");
  EXPECT_EQ(items[2]["key"], "HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Main");
  EXPECT_EQ(items[3]["service"], "AdSvc");
  // Every item came from the only category added, whose index is 0.
  for (const auto& item : items) EXPECT_EQ(item["category"], 0);

  // The second argument lists files that could not be deleted. With no category failures given,
  // errors is an empty array rather than missing.
  const auto parsed = nlohmann::json::parse(ReportText(items, {L"C:\\locked.exe"}));
  EXPECT_EQ(parsed["items"].size(), 4u);
  EXPECT_EQ(parsed["items"][0]["tip"], "tip \"quoted\"");
  ASSERT_EQ(parsed["failed"].size(), 1u);
  EXPECT_EQ(parsed["failed"][0], "C:\\locked.exe");
  EXPECT_EQ(parsed["errors"], nlohmann::json::array());

  // A category failure carries its index, its display name and its error text. The non-ASCII text
  // comes out as UTF-8, and the items list is unchanged.
  const auto failedRun = nlohmann::json::parse(
      ReportText(items, {}, {TCategoryFailure{6, L"icon overlay handlers", L"no such table: x \u00e9"}}));
  ASSERT_EQ(failedRun["errors"].size(), 1u);
  EXPECT_EQ(failedRun["errors"][0]["category"], 6);
  EXPECT_EQ(failedRun["errors"][0]["name"], "icon overlay handlers");
  EXPECT_EQ(failedRun["errors"][0]["error"], "no such table: x \xc3\xa9");
  EXPECT_EQ(failedRun["items"].size(), 4u);
}

}  // namespace

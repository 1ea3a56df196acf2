#pragma once
// A test machine with advertising leftovers planted where a real scan looks:
// program files in the configured folders, desktop and Computer namespace
// keys, an icon-overlay handler with its DLL, a running service and changed
// browser start pages. Everything planted is taken away again when the object
// goes, whatever the test did; the machine's own state is put back.

#include <compare>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Handles.h"
#include "tests/support/TestService.h"

// One found item in the terms of the console report.
struct TFoundItem {
  int Category = 0;
  std::string Type, Title, Tip, File, Key, Url, Service;
  bool Checked = false;
  auto operator<=>(const TFoundItem&) const = default;
};
void PrintTo(const TFoundItem& item, std::ostream* os);
// The entries of a report's "items" array, sorted.
std::vector<TFoundItem> FoundItems(const nlohmann::ordered_json& items);

class TPlantedMachine {
public:
  // A clean machine: blank start pages; the machine's own namespace entries
  // are remembered so the rule database can white-list them.
  TPlantedMachine();
  ~TPlantedMachine();
  TPlantedMachine(const TPlantedMachine&) = delete;
  TPlantedMachine& operator=(const TPlantedMachine&) = delete;

  // Plants every leftover; check HasFatalFailure() after it. The service's
  // command line takes serviceArguments after its program.
  void Plant(const std::wstring& serviceArguments = L"");
  // Makes the rule database for this machine (the service row once planted),
  // with the SQL of extraRows added.
  void MakeRuleDatabase(const std::wstring& path, const std::string& key, const std::string& extraRows = "") const;
  // The user's exclusion list: one planted program file by its full path.
  std::vector<std::wstring> Exclusions() const { return {FExcludedFile}; }
  // What a scan of the planted machine lists, sorted.
  std::vector<TFoundItem> Expected() const;

  // Opens the locked program file without sharing, as its running program would.
  TUniqueKernelHandle HoldLockedFile() const;
  const std::wstring& LockedFile() const { return FLockedFile; }

  // Gives the planted files contents, attributes and times of their own and
  // the removable desktop namespace key values of every type and a sub-key,
  // so that a round trip through the quarantine has something to lose.
  void Vary() const;
  // What a restore must give back, as lines: every file and folder under the
  // planted folders (content's hash and size, attributes, creation and write
  // times; folders by attributes), the removable keys with every value's type
  // and bytes, the start pages and the service's configuration.
  std::vector<std::string> State() const;

  // After a fix that handled the recommended items (all: every found item):
  // what it removed is gone, what it was not to touch is still there.
  void ExpectFixed(bool all) const;

private:
  std::wstring Folder(const std::wstring& placeholder) const;
  void PlantFiles();
  void PlantKeys();
  void PlantService(const std::wstring& arguments);
  void CreateKey(HKEY root, const std::wstring& key, const std::wstring& defaultValue = L"");
  void SetStartPages(const std::wstring& user, const std::wstring& machine);

  std::vector<std::function<void()>> FUndo;  // run last to first
  std::wstring FTag;
  std::vector<std::wstring> FOwnNameSpaces;

  std::wstring FTempRoot, FRoamingRoot, FCommonRoot;
  std::wstring FSmallExe, FBigExe, FLibDll, FExcludedFile, FRecycleFile, FLockedFile, FOverlayDll;
  std::wstring FWhiteClsid, FBlackClsid, FMicrosoftClsid, FUnknownClsid, FHandlerClsid;
  std::wstring FOverlayName;
  std::optional<TTestService> FService;
  std::wstring FUserPage, FMachinePage;
};

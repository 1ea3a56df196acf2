// TidewellScan.exe, copied into a folder of its own with a rule database
// encrypted under a key that only its Tidewell.ini names, and an exclusion in
// its config.ini, run on a machine with planted advertising leftovers.

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/MemIniFile.h"
#include "engine/AdFixHelper.h"
#include "tests/e2e/PlantedMachine.h"
#include "tests/engine/RuleDbFixture.h"
#include "tests/support/TestSupport.h"

namespace {

struct TScanRun {
  DWORD ExitCode = 0xFFFFFFFF;
  std::string Out, Err;
  nlohmann::ordered_json Report;  // null when no report was written
};

size_t CountText(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + part.size())) ++n;
  return n;
}

class ConsoleOnPlantedMachine : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(CopyFileW(PathFromExeDir(L"" TW_SCAN_EXE).c_str(), FExe.c_str(), FALSE));
    SetKeySetting(FKey);
  }

  void SetKeySetting(const std::string& key) {
    ASSERT_TRUE(WriteTextFile(FDir / L"Tidewell.ini", "[Database]\r\nKey=" + key + "\r\n"));
  }
  void MakeDatabase() { FMachine.MakeRuleDatabase(FDir / L"Dovozoza.do", FKey); }
  // otherEntries: lines of [Excludes] ahead of the planted machine's own.
  void PlantWithDatabaseAndExclusions(const std::string& otherEntries = "") {
    FMachine.Plant();
    ASSERT_FALSE(HasFatalFailure());
    MakeDatabase();
    ASSERT_FALSE(HasFatalFailure());
    std::string ini = "[Excludes]\r\n" + otherEntries;
    for (const std::wstring& entry : FMachine.Exclusions()) ini += Narrow(entry) + "=\r\n";
    ASSERT_TRUE(WriteTextFile(FDir / L"config.ini", ini));
  }

  TScanRun Run(const std::wstring& args) {
    TScanRun run;
    const std::wstring out = FDir / L"out.txt", err = FDir / L"err.txt", report = FDir / L"report.json";
    DeleteFileW(report.c_str());
    TChildProcess scan;
    EXPECT_TRUE(scan.StartWithOutput(FExe, args, out, err));
    EXPECT_TRUE(scan.WaitExit(120000, run.ExitCode)) << Narrow(args);
    run.Out = ReadAll(out);
    run.Err = ReadAll(err);
    const std::string json = ReadAll(report);
    if (!json.empty()) run.Report = nlohmann::ordered_json::parse(json, nullptr, false);
    return run;
  }
  std::wstring ReportArg() const { return L" /report \"" + FDir / L"report.json" + L"\""; }

  TPlantedMachine FMachine;
  TTempDir FDir;
  const std::wstring FExe = FDir / L"TidewellScan.exe";
  const std::string FKey = "console end-to-end key";
};

std::vector<std::string> Failed(const TScanRun& run) {
  std::vector<std::string> failed;
  if (run.Report.is_object())
    for (const auto& f : run.Report["failed"]) failed.push_back(f.get<std::string>());
  return failed;
}

}  // namespace

TEST_F(ConsoleOnPlantedMachine, ScanReportsThePlantedItemsAndNothingOnACleanMachine) {
  MakeDatabase();
  TScanRun clean = Run(L"/scan" + ReportArg());
  EXPECT_EQ(clean.ExitCode, 0u) << clean.Out << clean.Err;
  ASSERT_TRUE(clean.Report.is_object());
  EXPECT_EQ(FoundItems(clean.Report["items"]), std::vector<TFoundItem>{});
  EXPECT_NE(clean.Out.find("0 item(s) found"), std::string::npos) << clean.Out;

  PlantWithDatabaseAndExclusions();
  ASSERT_FALSE(HasFatalFailure());
  const TScanRun planted = Run(L"/SCAN" + ReportArg());
  EXPECT_EQ(planted.ExitCode, 1u) << planted.Out << planted.Err;
  ASSERT_TRUE(planted.Report.is_object()) << planted.Out << planted.Err;
  EXPECT_EQ(FoundItems(planted.Report["items"]), FMachine.Expected());
  EXPECT_EQ(Failed(planted), std::vector<std::string>{});
  EXPECT_EQ(planted.Err, "");

  // One line per item, and a count per category.
  EXPECT_EQ(CountText("\n" + planted.Out, "\n["), 10u) << planted.Out;
  for (const char* count : {"browser start page: 2 found", "program files: 4 found", "shortcuts: 0 found",
                            "desktop icons: 1 found", "Computer icons: 1 found", "services: 1 found",
                            "icon overlay handlers: 1 found", "10 item(s) found"})
    EXPECT_NE(planted.Out.find(count), std::string::npos) << count << "\n" << planted.Out;
}

TEST_F(ConsoleOnPlantedMachine, ExclusionsCountWhereverTheyStandInALongList) {
  std::string others;
  for (int i = 0; i < 1000; ++i)  // about 100,000 characters of key names
    others += "C:\\Not planted\\" + std::string(80, 'x') + std::to_string(i) + ".exe=\r\n";
  PlantWithDatabaseAndExclusions(others);
  ASSERT_FALSE(HasFatalFailure());
  const TScanRun run = Run(L"/scan" + ReportArg());
  EXPECT_EQ(run.ExitCode, 1u) << run.Out << run.Err;
  ASSERT_TRUE(run.Report.is_object()) << run.Out << run.Err;
  EXPECT_EQ(FoundItems(run.Report["items"]), FMachine.Expected()) << "the excluded file is not listed";
}

TEST_F(ConsoleOnPlantedMachine, BadArgumentsAndAnUnreadableDatabaseEndWithOneLineAndCodeTwo) {
  for (const wchar_t* args : {L"", L"/bogus", L"/scan /clean", L"/scan /all", L"/scan /report", L"scan"}) {
    const TScanRun run = Run(args);
    EXPECT_EQ(run.ExitCode, 2u) << Narrow(args);
    EXPECT_EQ(CountText(run.Err, "\n"), 1u) << Narrow(args) << ": " << run.Err;
    EXPECT_EQ(run.Err.rfind("TidewellScan: ", 0), 0u) << run.Err;
    EXPECT_EQ(run.Out, "") << Narrow(args);
  }

  const std::wstring db = FDir / L"Dovozoza.do";
  struct {
    const char* Label;
    std::string KeySetting;  // empty: no Tidewell.ini, the built-in key
    std::string Database;    // "": made by the test; "-": none
    DWORD ExitCode;
  } cases[] = {
      {"the key from Tidewell.ini", FKey, "", 0},
      {"a wrong key", "not the key", "", 2},
      {"the built-in key", "", "", 2},
      {"a corrupt database", FKey, std::string(8192, 'x'), 2},
      {"no database", FKey, "-", 2},
  };
  for (const auto& c : cases) {
    DeleteFileW((FDir / L"Tidewell.ini").c_str());
    if (!c.KeySetting.empty()) SetKeySetting(c.KeySetting);
    DeleteFileW(db.c_str());
    if (c.Database.empty()) {
      MakeDatabase();
    } else if (c.Database != "-") {
      ASSERT_TRUE(WriteTextFile(db, c.Database));
    }
    ASSERT_FALSE(HasFatalFailure());
    const TScanRun run = Run(L"/scan");
    EXPECT_EQ(run.ExitCode, c.ExitCode) << c.Label << "\n" << run.Out << run.Err;
    EXPECT_EQ(CountText(run.Err, "\n"), c.ExitCode == 2 ? 1u : 0u) << c.Label << ": " << run.Err;
  }
}

TEST_F(ConsoleOnPlantedMachine, CleanAllRemovesEveryItemAndListsTheHeldFileAsFailed) {
  PlantWithDatabaseAndExclusions();
  ASSERT_FALSE(HasFatalFailure());
  const TUniqueKernelHandle held = FMachine.HoldLockedFile();
  ASSERT_TRUE(held);

  const TScanRun run = Run(L"/clean /all /noreboot" + ReportArg());
  EXPECT_EQ(run.ExitCode, 1u) << run.Out << run.Err;
  ASSERT_TRUE(run.Report.is_object()) << run.Out << run.Err;
  EXPECT_EQ(FoundItems(run.Report["items"]), FMachine.Expected()) << "the report lists what the scan found";
  EXPECT_EQ(Failed(run), std::vector<std::string>{Narrow(FMachine.LockedFile())});
  EXPECT_EQ(CountText(run.Out, "could not delete: " + Narrow(FMachine.LockedFile())), 1u) << run.Out;
  EXPECT_NE(run.Out.find("A restart of Windows is needed"), std::string::npos) << "reported, not done";
  FMachine.ExpectFixed(true);
}

TEST_F(ConsoleOnPlantedMachine, CleanFixesOnlyTheRecommendedItems) {
  PlantWithDatabaseAndExclusions();
  ASSERT_FALSE(HasFatalFailure());
  const TUniqueKernelHandle held = FMachine.HoldLockedFile();
  ASSERT_TRUE(held);

  const TScanRun run = Run(L"/clean" + ReportArg());
  EXPECT_EQ(run.ExitCode, 1u) << run.Out << run.Err;
  EXPECT_EQ(Failed(run), std::vector<std::string>{Narrow(FMachine.LockedFile())});
  FMachine.ExpectFixed(false);

  // What is left for the user to decide on is what a scan still lists.
  const TScanRun after = Run(L"/scan" + ReportArg());
  ASSERT_TRUE(after.Report.is_object());
  std::vector<TFoundItem> left;
  for (const TFoundItem& item : FMachine.Expected())
    if (!item.Checked || item.File == Narrow(FMachine.LockedFile())) left.push_back(item);
  EXPECT_EQ(FoundItems(after.Report["items"]), left);
}

TEST_F(ConsoleOnPlantedMachine, CleanReportsAServiceFolderThatStaysWithoutNamingAFile) {
  // A service of its own folder, which its rule says goes with it; a file
  // held open in that folder keeps the folder, and that failure names no file.
  const std::wstring folder = FDir / L"AdSvc";
  const std::wstring exe = folder + L"\\adsvc.exe";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(CopyFileW(PathFromExeDir(L"" TW_SERVICE_EXE).c_str(), exe.c_str(), FALSE));
  ASSERT_TRUE(WriteTextFile(folder + L"\\settings.dat", "x"));
  TTestService service(L"\"" + exe + L"\"");
  ASSERT_TRUE(service.Created());
  ASSERT_TRUE(service.Start());
  FMachine.MakeRuleDatabase(FDir / L"Dovozoza.do", FKey,
                            "INSERT INTO blackservice(name, desc, removedir) VALUES ('" + Narrow(service.Name()) +
                                "', 'Ad service', '1');\n");
  const TUniqueKernelHandle held(CreateFileW((folder + L"\\settings.dat").c_str(), GENERIC_READ, 0, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held);

  const TScanRun run = Run(L"/clean /all" + ReportArg());
  EXPECT_EQ(run.ExitCode, 1u) << run.Out << run.Err;
  EXPECT_TRUE(WaitUntil([&] { return !ServiceExists(service.Name()); }, 5000));
  EXPECT_NE(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES) << "the held file keeps its folder";
  EXPECT_EQ(CountText(run.Out, "could not delete part of an item of services"), 1u) << run.Out;
  EXPECT_NE(run.Out.find("0 removed, 1 could not be deleted"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("A restart of Windows is needed"), std::string::npos) << run.Out;
  EXPECT_EQ(Failed(run), std::vector<std::string>{}) << "the report's list names files only";
}

TEST_F(ConsoleOnPlantedMachine, CleanMachineWithTheShippedRulesListsNothingToRemove) {
  // The shipped file opens with the built-in key: no Tidewell.ini.
  DeleteFileW((FDir / L"Tidewell.ini").c_str());
  ASSERT_TRUE(CopyFileW(HostPath(TW_SHIPPED_DATABASE).c_str(), (FDir / L"Dovozoza.do").c_str(), FALSE));
  const TScanRun run = Run(L"/scan" + ReportArg());
  ASSERT_TRUE(run.Report.is_object()) << run.Out << run.Err;
  EXPECT_EQ(run.Err, "");
  // A changed start page may be listed, never selected; nothing else at all
  // (Wine's own shell folders included).
  for (const TFoundItem& item : FoundItems(run.Report["items"])) {
    EXPECT_EQ(item.Type, "adHomepage") << item.Title << " " << item.Key;
    EXPECT_FALSE(item.Checked) << item.Title;
  }
  EXPECT_LE(run.ExitCode, 1u) << run.Out;
}

TEST_F(ConsoleOnPlantedMachine, ACategoryThatFailsIsNamedAndEndsWithCodeTwo) {
  // A rule file without the icon-handler table: that category cannot decide
  // on the overlay handler registered here, while every other one can.
  FMachine.MakeRuleDatabase(FDir / L"Dovozoza.do", FKey, "DROP TABLE blackiconhandler;\n");
  const std::wstring overlay = std::wstring(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
                                            L"ShellIconOverlayIdentifiers\\TwFail") + NewGuidText();
  HKEY raw = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, overlay.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &raw, nullptr),
            ERROR_SUCCESS);
  TUniqueHKey key(raw);
  struct TRemoveKey {
    std::wstring Path;
    ~TRemoveKey() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, Path.c_str()); }
  } removeKey{overlay};

  const TScanRun run = Run(L"/scan" + ReportArg());
  EXPECT_EQ(run.ExitCode, 2u) << run.Out << run.Err;
  EXPECT_NE(run.Err.find("category \"icon overlay handlers\" failed: no such table: blackiconhandler"),
            std::string::npos)
      << run.Err;
  ASSERT_TRUE(run.Report.is_object()) << run.Out << run.Err;
  ASSERT_EQ(run.Report["errors"].size(), 1u) << run.Report.dump();
  EXPECT_EQ(run.Report["errors"][0]["category"], 6);
  EXPECT_EQ(run.Report["errors"][0]["name"], "icon overlay handlers");
  EXPECT_EQ(run.Report["items"].size(), 0u) << "the other categories still ran on the clean machine";
  EXPECT_NE(run.Out.find("Computer icons: 0 found"), std::string::npos) << run.Out;
}

// A console scan has the program's rule file open while the program stores
// the user's decisions: no decision is lost to it.
TEST_F(ConsoleOnPlantedMachine, RuleWritesSucceedWhileAConsoleScanReadsTheSameFile) {
  MakeDatabase();
  // Files for the scan to walk after it has read its rules (the temporary
  // folder is one of the places it searches).
  TTempDir tree;
  for (int d = 0; d < 20; ++d) {
    const std::wstring folder = tree / (L"d" + std::to_wstring(d));
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    for (int f = 0; f < 150; ++f)
      ASSERT_TRUE(WriteFileBytes(folder + L"\\filler" + std::to_wstring(f) + L".exe", "", 0));
  }
  Db().SetKey(FKey);
  const TMemIniFile config;
  TAdFixHelper helper(&config, nullptr);
  ASSERT_TRUE(helper.LoadConfig(FDir / L"Dovozoza.do"));

  int writesDuringScan = 0, n = 0;
  for (int attempt = 0; attempt < 5 && writesDuringScan == 0; ++attempt) {
    const std::wstring out = FDir / L"out.txt", err = FDir / L"err.txt";
    TChildProcess scan;
    ASSERT_TRUE(scan.StartWithOutput(FExe, L"/scan", out, err));
    // The first category is listed once the console has opened the rules.
    WaitUntil([&] { return ReadAll(out).find("browser start page:") != std::string::npos || !scan.Running(); },
              60000);
    while (scan.Running()) {
      ++n;
      ASSERT_TRUE(helper.AddCustomAdApp(L"C:\\Ads\\during" + std::to_wstring(n) + L".exe", L"", 1)) << n;
      ASSERT_NO_THROW(helper.AddCustomPopupWnd(TPopWinInfo{false, L"Offer", L"OfferWnd", n, n, 1})) << n;
      if (scan.Running()) ++writesDuringScan;
    }
    DWORD code = 0;
    ASSERT_TRUE(scan.WaitExit(60000, code));
    EXPECT_EQ(code, 0u) << ReadAll(out) << ReadAll(err);
  }
  EXPECT_GT(writesDuringScan, 0) << "the console scan ended before a write could be tried";
  std::wstring desc;
  EXPECT_EQ(helper.GetAppOption(L"during1.exe", L"", desc), 1);
  Db().SetDatabaseName(L"");
}

// Undo: a clean of everything, then the restore of its quarantine run, and a
// scan finds every planted item again; a second restore does nothing.
TEST_F(ConsoleOnPlantedMachine, RestoreOfACleanRunBringsBackEveryItem) {
  PlantWithDatabaseAndExclusions();
  ASSERT_FALSE(HasFatalFailure());
  FMachine.Vary();
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<std::string> before = FMachine.State();
  TScanRun clean;
  {
    // The machine's checks after a fix expect the held file to stay.
    const TUniqueKernelHandle held = FMachine.HoldLockedFile();
    ASSERT_TRUE(held);
    clean = Run(L"/clean /all /noreboot");
  }
  ASSERT_EQ(clean.ExitCode, 1u) << clean.Out << clean.Err;
  FMachine.ExpectFixed(true);
  const std::string lead = "Quarantine run: ";
  const size_t at = clean.Out.find(lead);
  ASSERT_NE(at, std::string::npos) << clean.Out;
  const size_t from = at + lead.size();
  const std::string runName = clean.Out.substr(from, clean.Out.find_first_of(" \r\n", from) - from);

  const TScanRun restore = Run(L"/restore " + Widen(runName));
  EXPECT_EQ(restore.ExitCode, 1u) << restore.Out << restore.Err;
  // Byte for byte: contents, attributes and times of files, every value of every key, the service's settings.
  EXPECT_EQ(FMachine.State(), before) << restore.Out;
  const TScanRun scan = Run(L"/scan" + ReportArg());
  ASSERT_TRUE(scan.Report.is_object()) << scan.Out << scan.Err;
  EXPECT_EQ(FoundItems(scan.Report["items"]), FMachine.Expected()) << restore.Out;

  const TScanRun again = Run(L"/restore " + Widen(runName));
  EXPECT_EQ(again.ExitCode, 0u) << again.Out << again.Err;
}

// The engine as the program builds it (the embedded category list, a rule
// database) on a machine with planted advertising leftovers, run on its worker
// thread and reporting to a window.

#include <gtest/gtest.h>

#include "base/MemIniFile.h"
#include "cli/ScanReport.h"
#include "engine/AdFixHelper.h"
#include "tests/e2e/PlantedMachine.h"
#include "tests/engine/RuleDbFixture.h"
#include "tests/support/ProgressWindow.h"
#include "tests/support/TestSupport.h"

namespace {

class EngineOnPlantedMachine : public ::testing::Test {
protected:
  void TearDown() override { Db().SetDatabaseName(L""); }

  // Builds the categories on a fresh rule database for the machine as it is now.
  void Load() {
    FMachine.MakeRuleDatabase(FDbPath, FKey);
    ASSERT_FALSE(HasFatalFailure());
    Db().SetKey(FKey);
    ASSERT_TRUE(FHelper.LoadConfig(FDbPath));
    FHelper.SetExclusionList(FMachine.Exclusions());
    ASSERT_EQ(FHelper.Count(), 7);
  }
  std::vector<TFoundItem> Scan() {
    FHelper.Scan();
    EXPECT_TRUE(FWindow.WaitFinal());
    return FoundItems(ReportItems(FHelper));
  }

  TPlantedMachine FMachine;
  TTempDir FDir;
  const std::wstring FDbPath = FDir / L"rules.do";
  const std::string FKey = "engine end-to-end key";
  TProgressWindow FWindow;
  const TMemIniFile FConfig{ReadTextResource(L"adconfig")};
  TAdFixHelper FHelper{&FConfig, FWindow.Handle()};
};

}  // namespace

TEST_F(EngineOnPlantedMachine, ScanListsExactlyThePlantedItemsAndFixingAllRemovesThem) {
  Load();
  EXPECT_EQ(Scan(), std::vector<TFoundItem>{}) << "the clean machine";

  FMachine.Plant();
  ASSERT_FALSE(HasFatalFailure());
  Load();
  ASSERT_EQ(Scan(), FMachine.Expected());

  const TUniqueKernelHandle held = FMachine.HoldLockedFile();
  ASSERT_TRUE(held);
  for (int32_t c = 0; c < FHelper.Count(); ++c)
    for (int32_t i = 0; i < FHelper.GetItem(c)->Count(); ++i) FHelper.GetItem(c)->Get(i)->Checked = true;
  std::vector<std::wstring> failed;
  FWindow.OnProgress = [&](WPARAM code, LPARAM index) {
    if (code == ProgressDelFail) failed.push_back(FHelper.GetItem(static_cast<int32_t>(index))->GetDelFailFile());
  };
  FHelper.Fix();
  ASSERT_TRUE(FWindow.WaitFinal());

  EXPECT_EQ(failed, std::vector<std::wstring>{FMachine.LockedFile()});
  for (int32_t c = 0; c < FHelper.Count(); ++c) EXPECT_EQ(FHelper.GetItem(c)->Count(), 0) << "category " << c;
  FMachine.ExpectFixed(true);
}

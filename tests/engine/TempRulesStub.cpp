// TEST-ONLY, TEMPORARY: stand-ins for the rule database holder and the rule
// loads that another branch implements, so this test program links before that
// branch is merged. They behave as the real ones do when no database file
// exists (nothing loaded, no rules). Delete this file at the merge.

#include "engine/AdFixHelper.h"
#include "engine/SQLLiteHelper.h"

TSQLLiteHelper& TSQLLiteHelper::Instance() {
  static TSQLLiteHelper* holder = new TSQLLiteHelper();  // lives until the process ends
  return *holder;
}

std::wstring TSQLLiteHelper::DatabaseName() const { return FLastDatabase; }

void TSQLLiteHelper::SetDatabaseName(const std::wstring& value) { FLastDatabase = value; }

void TAdFixHelper::GetAdAppList(TAdAppList&) {}
void TAdFixHelper::LoadBrowsers() {}
void TAdFixHelper::LoadAdServices() {}
void TAdFixHelper::LoadAdIcons() {}

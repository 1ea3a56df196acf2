// TEMPORARY, test-only: stands in for definitions that other parts of the
// engine provide (the orchestrator's constructor, destructor and LoadConfig,
// and the placeholder expansion) until those are merged. Delete this file and
// its target in tests/engine/CMakeLists.txt at merge.

#include "engine/AdFixHelper.h"
#include "engine/EnvironmentStrings.h"
#include "engine/SQLLiteHelper.h"

TAdFixHelper::TAdFixHelper(const TMemIniFile* ConfigFile, HWND ParWin, const std::vector<std::wstring>*)
    : fConfig(ConfigFile), fParWinHandle(ParWin) {
  TSQLLiteHelper::Instance();
}

TAdFixHelper::~TAdFixHelper() = default;

bool TAdFixHelper::LoadConfig(const std::wstring& dbFile) {
  fDatabase = dbFile;
  TSQLLiteHelper::Instance().SetDatabaseName(dbFile);
  LoadBrowsers();
  LoadAdServices();
  LoadAdIcons();
  return true;
}

void CreateEnvironmentStrings() {}

std::wstring ExpandPathVars(const std::wstring& text) {
  wchar_t buf[4096];
  DWORD n = ExpandEnvironmentStringsW(text.c_str(), buf, 4096);
  return (n == 0 || n > 4096) ? text : std::wstring(buf);
}

// twrules.exe <rule database>: prints the user's own rules (user = 1) of a
// Dovozoza.do, one a line, so scripts can check that they are there:
//
//   app<TAB>exe<TAB>cmdline<TAB>option
//   window<TAB>class<TAB>wintitle<TAB>winsize<TAB>option
//
// The key is [Database] Key of Tidewell.ini beside the file, else the default.
// Exit code 0, or 1 when the file cannot be read.

#include <windows.h>

#include <cstdio>
#include <string>

#include "base/FileUtils.h"
#include "engine/SQLLiteHelper.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fwprintf(stderr, L"usage: twrules <rule database>\n");
    return 2;
  }
  const std::wstring file = argv[1];
  const size_t slash = file.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? L"" : file.substr(0, slash + 1);
  try {
    TSQLLiteHelper db;
    db.SetKey(DatabaseKeyFrom(folder + L"Tidewell.ini"));
    db.SetDatabaseName(file);
    if (!db.HasConnection()) throw std::runtime_error("no such file");
    TQueryResult apps = db.Query("SELECT exe, cmdline, option FROM blackadapp WHERE user=1 ORDER BY exe");
    for (size_t i = 0; i < apps.RowCount(); ++i)
      std::wprintf(L"app\t%ls\t%ls\t%lld\n", apps.Text(i, L"exe").c_str(), apps.Text(i, L"cmdline").c_str(),
                   static_cast<long long>(apps.Integer(i, L"option")));
    TQueryResult windows =
        db.Query("SELECT class, wintitle, winsize, option FROM popwindows WHERE user=1 ORDER BY class");
    for (size_t i = 0; i < windows.RowCount(); ++i)
      std::wprintf(L"window\t%ls\t%ls\t%ls\t%lld\n", windows.Text(i, L"class").c_str(),
                   windows.Text(i, L"wintitle").c_str(), windows.Text(i, L"winsize").c_str(),
                   static_cast<long long>(windows.Integer(i, L"option")));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "twrules: %s\n", e.what());
    return 1;
  }
  return 0;
}

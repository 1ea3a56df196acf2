/*
 * Builds the rule database the protection benchmarks load. The file at path is recreated empty,
 * and the shared SQLite helper is cleared and then pointed at it. The rule schema and two
 * generated rule sets then run as one transaction, and the helper is left with no database name
 * again. A failure to create the file returns false before the helper is touched.
 */
#include "bench/BenchClock.h"
#include "bench/ProtectionBenchSupport.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "bench/RuleSchema.h"
#include "engine/SQLLiteHelper.h"

bool MakeBenchRuleDb(const std::wstring& path, int programs, int windows) {
  DeleteFileW(path.c_str());
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  // The helper is one shared instance, so the name and key are cleared before the new path is set
  // and opened.
  TSQLLiteHelper& db = TSQLLiteHelper::Instance();
  db.SetDatabaseName(L"");
  db.SetKey("");
  db.SetDatabaseName(path);
  // The anchor SELECT 0 always yields one row, so programs = 3 gives adprog000000.exe to
  // adprog000002.exe with options 0, 1 and 2, and programs = 0 still inserts one row.
  const std::string sql = ReadRuleSchema() +
                          "BEGIN;"
                          "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
                          std::to_string(programs) +
                          ") INSERT INTO blackadapp(exe, title, option, user) "
                          "SELECT printf('adprog%06d.exe', i), 'Ad Program ' || i, i % 3, 0 FROM n;"
                          "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
                          std::to_string(windows) +
                          ") INSERT INTO popwindows(class, wintitle, winsize, length, high, option, user) "
                          "SELECT printf('AdWnd%06d', i), 'Hot offer ' || i, null, 0, 0, i % 3, 0 FROM n;"
                          "COMMIT;";
  char* error = nullptr;
  // The connection lock is held for the whole batch so no other user of the helper runs between
  // its statements.
  auto connection = db.Lock();
  const bool ok = sqlite3_exec(db.GetDatabase(), sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
  if (!ok) std::fprintf(stderr, "rule database: %s\n", error ? error : "error");
  sqlite3_free(error);
  // Reached on success and on a failed batch alike.
  db.SetDatabaseName(L"");
  return ok;
}



#pragma once
// The SQL that creates the rule database's tables, read from the source tree,
// and the large rule sets the benchmarks fill their own rule files with.

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

inline std::string ReadRuleSchema() {
  std::string path = "Z:" TW_SOURCE_DIR "/resources/rules/schema.sql";
  std::replace(path.begin(), path.end(), '/', '\\');
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

inline bool ExecBenchSql(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return true;
  std::fprintf(stderr, "rule database: %s\n", error ? error : "error");
  sqlite3_free(error);
  return false;
}

// Fills db with rules program rules (a third with a command line) and as many
// window rules (a quarter for any size), one in ten of each a user's.
inline bool FillBenchRules(sqlite3* db, int rules) {
  if (!ExecBenchSql(db, ReadRuleSchema()) || !ExecBenchSql(db, "BEGIN")) return false;
  sqlite3_stmt* app = nullptr;
  sqlite3_stmt* win = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO blackadapp(exe, title, desc, cmdline, removedir, del, option, user) "
                     "VALUES(?, ?, 'An advertising program of the benchmark.', ?, '1', '1', ?, ?)",
                     -1, &app, nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO popwindows(class, wintitle, winsize, length, high, option, user) "
                     "VALUES(?, ?, ?, ?, ?, 1, ?)",
                     -1, &win, nullptr);
  char exe[64], title[64], cls[64], size[32];
  for (int i = 0; i < rules; ++i) {
    std::snprintf(exe, sizeof exe, "adprog%06d.exe", i);
    std::snprintf(title, sizeof title, "Ad Program %d", i);
    sqlite3_bind_text(app, 1, exe, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(app, 2, title, -1, SQLITE_TRANSIENT);
    if (i % 3 == 0)
      sqlite3_bind_text(app, 3, "--popup;--silent;", -1, SQLITE_STATIC);
    else
      sqlite3_bind_null(app, 3);
    sqlite3_bind_int(app, 4, i % 3);
    sqlite3_bind_int(app, 5, i % 10 == 0 ? 1 : 0);
    if (sqlite3_step(app) != SQLITE_DONE) return false;
    sqlite3_reset(app);

    std::snprintf(cls, sizeof cls, "AdWnd%06d", i);
    std::snprintf(title, sizeof title, "Hot offer %d", i);
    std::snprintf(size, sizeof size, "%d*%d", 300 + i % 50, 200 + i % 40);
    sqlite3_bind_text(win, 1, cls, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(win, 2, title, -1, SQLITE_TRANSIENT);
    if (i % 4 == 0)
      sqlite3_bind_null(win, 3);
    else
      sqlite3_bind_text(win, 3, size, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(win, 4, 300 + i % 50);
    sqlite3_bind_int(win, 5, 200 + i % 40);
    sqlite3_bind_int(win, 6, i % 10 == 0 ? 1 : 0);
    if (sqlite3_step(win) != SQLITE_DONE) return false;
    sqlite3_reset(win);
  }
  sqlite3_finalize(app);
  sqlite3_finalize(win);
  return ExecBenchSql(db, "COMMIT");
}

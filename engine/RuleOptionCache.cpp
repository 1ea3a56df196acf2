#include "engine/RuleOptionCache.h"

#include <sqlite3.h>
#include <windows.h>

#include <mutex>

#include "engine/SQLLiteHelper.h"

namespace {

// How often a look-up asks whether another connection wrote: rarely enough
// that the file lock this takes does not show in the look-ups' cost.
constexpr uint64_t OtherWritersCheckMs = 1000;

// rowid order is the order in which the look-up statements meet the rows of
// one key (the indexes keep equal keys in rowid order).
constexpr const char* AllAppRows = "SELECT exe, title, cmdline, user, option FROM blackadapp ORDER BY rowid";
constexpr const char* AppRowsOf = "SELECT exe, title, cmdline, user, option FROM blackadapp WHERE exe=? ORDER BY rowid";
constexpr const char* AllWindowRows = "SELECT class, wintitle, winsize, option FROM popwindows ORDER BY rowid";
constexpr const char* WindowRowsOf =
    "SELECT class, wintitle, winsize, option FROM popwindows WHERE class=? AND wintitle=? ORDER BY rowid";

std::wstring ColumnText(sqlite3_stmt* stmt, int column) {
  const auto* text = static_cast<const wchar_t*>(sqlite3_column_text16(stmt, column));
  if (!text) return {};
  return std::wstring(text, static_cast<size_t>(sqlite3_column_bytes16(stmt, column)) / sizeof(wchar_t));
}

// Every row of a whole table is read straight from the statement: the copy of
// a large rule set is made at the first look-up, so it must not be slow.
// Columns by position: those of AllAppRows / AllWindowRows.
template <typename TOnRow>
void StepRows(TSQLLiteHelper& db, const char* sql, TOnRow onRow) {
  sqlite3* connection = db.GetDatabase();
  sqlite3_stmt* stmt = nullptr;
  int rc = connection ? sqlite3_prepare_v2(connection, sql, -1, &stmt, nullptr) : SQLITE_MISUSE;
  while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    onRow(stmt);
    rc = SQLITE_OK;
  }
  const std::string message = connection ? sqlite3_errmsg(connection) : "No rule database is open";
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) throw EDatabaseError(rc, message);
}

TAppOptionRow AppRow(const TQueryResult& rows, size_t i) {
  TAppOptionRow row;
  row.Exe = rows.Text(i, L"exe");
  row.Title = rows.Text(i, L"title");
  row.CmdLine = rows.Text(i, L"cmdline");
  row.User = rows.Integer(i, L"user") == 1;
  row.Option = static_cast<int32_t>(rows.Integer(i, L"option"));
  return row;
}

TWndOptionRow WindowRow(const TQueryResult& rows, size_t i) {
  TWndOptionRow row;
  if (!rows.IsNull(i, L"winsize")) row.WinSize = rows.Text(i, L"winsize");
  row.Option = static_cast<int32_t>(rows.Integer(i, L"option"));
  return row;
}

// A read transaction that never outlives the load, also when the load fails:
// a transaction left open would keep the file's read lock.
class TReadTransaction {
public:
  explicit TReadTransaction(TSQLLiteHelper& db) : FDb(db) { FDb.Execute("BEGIN"); }
  ~TReadTransaction() {
    try {
      FDb.Execute("COMMIT");
    } catch (const EDatabaseError&) {
      try {
        FDb.Execute("ROLLBACK");
      } catch (const EDatabaseError&) {
      }
    }
  }
  TReadTransaction(const TReadTransaction&) = delete;
  TReadTransaction& operator=(const TReadTransaction&) = delete;

private:
  TSQLLiteHelper& FDb;
};

}  // namespace

std::wstring TRuleOptionCache::WindowKey(const std::wstring& winClass, const std::wstring& title) {
  std::wstring key = winClass;
  key.push_back(L'\0');  // no class name holds a NUL, so the pair stays unambiguous
  key += title;
  return key;
}

void TRuleOptionCache::Load(TSQLLiteHelper& db) {
  auto connection = db.Lock();
  TAppMap apps;
  TWndMap windows;
  int64_t version = 0;
  {
    TReadTransaction read(db);
    StepRows(db, AllAppRows, [&apps](sqlite3_stmt* stmt) {
      TAppOptionRow row;
      row.Exe = ColumnText(stmt, 0);
      row.Title = ColumnText(stmt, 1);
      row.CmdLine = ColumnText(stmt, 2);
      row.User = sqlite3_column_int64(stmt, 3) == 1;
      row.Option = static_cast<int32_t>(sqlite3_column_int64(stmt, 4));
      auto& list = apps[row.Exe];
      list.push_back(std::move(row));
    });
    StepRows(db, AllWindowRows, [&windows](sqlite3_stmt* stmt) {
      TWndOptionRow row;
      if (sqlite3_column_type(stmt, 2) != SQLITE_NULL) row.WinSize = ColumnText(stmt, 2);
      row.Option = static_cast<int32_t>(sqlite3_column_int64(stmt, 3));
      windows[WindowKey(ColumnText(stmt, 0), ColumnText(stmt, 1))].push_back(std::move(row));
    });
    version = db.Query("PRAGMA data_version").Integer(0, L"data_version");
  }
  std::unique_lock lock(FLock);
  FApps.swap(apps);
  FWindows.swap(windows);
  FDataVersion = version;
  FLastCheck = GetTickCount64();
  FLoaded = true;
}

void TRuleOptionCache::Clear() {
  std::unique_lock lock(FLock);
  FApps.clear();
  FWindows.clear();
  FLoaded = false;
}

void TRuleOptionCache::FollowOtherWriters(TSQLLiteHelper& db) {
  const uint64_t now = GetTickCount64();
  if (now - FLastCheck < OtherWritersCheckMs) return;
  // A look-up never waits for the connection: a write of ours may be waiting
  // for another program; the next look-up asks again.
  auto connection = db.TryLock();
  if (!connection.owns_lock()) return;
  FLastCheck = now;
  if (!FLoaded) return;
  if (db.Query("PRAGMA data_version").Integer(0, L"data_version") != FDataVersion) Load(db);
}

void TRuleOptionCache::RefreshApp(TSQLLiteHelper& db, const std::wstring& exe) {
  const TQueryResult rows = db.Query(AppRowsOf, {exe});
  std::vector<TAppOptionRow> list;
  for (size_t i = 0; i < rows.RowCount(); ++i) list.push_back(AppRow(rows, i));
  std::unique_lock lock(FLock);
  if (list.empty())
    FApps.erase(exe);
  else
    FApps[exe] = std::move(list);
}

void TRuleOptionCache::RefreshWindow(TSQLLiteHelper& db, const std::wstring& winClass, const std::wstring& title) {
  const TQueryResult rows = db.Query(WindowRowsOf, {winClass, title});
  std::vector<TWndOptionRow> list;
  for (size_t i = 0; i < rows.RowCount(); ++i) list.push_back(WindowRow(rows, i));
  const std::wstring key = WindowKey(winClass, title);
  std::unique_lock lock(FLock);
  if (list.empty())
    FWindows.erase(key);
  else
    FWindows[key] = std::move(list);
}

bool TRuleOptionCache::FindAppRule(const std::wstring& exe, TAppOptionRow& row) const {
  std::shared_lock lock(FLock);
  const auto it = FApps.find(exe);
  if (it == FApps.end() || it->second.empty()) return false;
  row = it->second.front();
  return true;
}

bool TRuleOptionCache::FindWindowRule(const std::wstring& winClass, const std::wstring& title,
                                  const std::wstring& winSize, int32_t& option) const {
  const std::wstring key = WindowKey(winClass, title);
  std::shared_lock lock(FLock);
  const auto it = FWindows.find(key);
  if (it == FWindows.end()) return false;
  // A rule of exactly this size is the more particular one (a user's answer
  // about this window) and wins over a rule for any size.
  const TWndOptionRow* anySize = nullptr;
  for (const TWndOptionRow& row : it->second) {
    if (row.WinSize && *row.WinSize == winSize) {
      option = row.Option;
      return true;
    }
    if (!row.WinSize && !anySize) anySize = &row;
  }
  if (!anySize) return false;
  option = anySize->Option;
  return true;
}

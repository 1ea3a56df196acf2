#include "engine/SQLLiteHelper.h"

#include <sqlite3.h>

#include <cwchar>

#include "base/DebugLog.h"
#include "base/FileUtils.h"
#include "base/ProfileIni.h"

namespace {
// The build's one key setting (TIDEWELL_DB_KEY), which also encrypted the shipped file.
const unsigned char DefaultKeyBytes[] = {
#include "engine/DatabaseKey.inc"
    0};
}  // namespace

const char* const DefaultDatabaseKey = reinterpret_cast<const char*>(DefaultKeyBytes);

namespace {

// How long a statement waits for another connection's lock on the file.
constexpr int BusyTimeoutMs = 5000;

// The library's own memory comes from a heap of its own. Most of it is the
// decrypted pages a full read of the rules leaves in the page cache, which a
// program going idle gives back (ReleaseMemory): among the program's other
// blocks in the process heap those pages would stay committed, while in a
// heap of their own they empty whole stretches of it, which go back to the
// system.
HANDLE SqliteHeap = nullptr;

void* SqliteMalloc(int bytes) { return HeapAlloc(SqliteHeap, 0, static_cast<SIZE_T>(bytes)); }
void SqliteFree(void* block) { HeapFree(SqliteHeap, 0, block); }
void* SqliteRealloc(void* block, int bytes) { return HeapReAlloc(SqliteHeap, 0, block, static_cast<SIZE_T>(bytes)); }
int SqliteSize(void* block) { return block ? static_cast<int>(HeapSize(SqliteHeap, 0, block)) : 0; }
int SqliteRoundup(int bytes) { return (bytes + 15) & ~15; }
int SqliteHeapInit(void*) { return SQLITE_OK; }
void SqliteHeapShutdown(void*) {}

// Before the library's first use in this process; when something used it
// earlier (another connection of a tool), it keeps the allocator it has.
void UseOwnHeapForSqlite() {
  static const bool once = [] {
    SqliteHeap = HeapCreate(0, 0, 0);
    if (!SqliteHeap) return false;
    static const sqlite3_mem_methods methods = {SqliteMalloc, SqliteFree,     SqliteRealloc,      SqliteSize,
                                                SqliteRoundup, SqliteHeapInit, SqliteHeapShutdown, nullptr};
    return sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
  }();
  (void)once;
}

std::string ToUtf8(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

int BindAll(sqlite3_stmt* stmt, const std::vector<TSqlValue>& params) {
  for (size_t i = 0; i < params.size(); ++i) {
    const int index = static_cast<int>(i) + 1;
    int rc = SQLITE_OK;
    if (const auto* text = std::get_if<std::wstring>(&params[i]))
      rc = sqlite3_bind_text16(stmt, index, text->c_str(), static_cast<int>(text->size() * sizeof(wchar_t)),
                               SQLITE_TRANSIENT);
    else if (const auto* number = std::get_if<int64_t>(&params[i]))
      rc = sqlite3_bind_int64(stmt, index, *number);
    else
      rc = sqlite3_bind_null(stmt, index);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

// One statement prepared on the connection with its parameters bound, ready to
// step; finalised whatever way the run ends. Raises EDatabaseError when there
// is no connection or the statement cannot be prepared or bound.
class TStatement {
public:
  TStatement(sqlite3* db, const std::string& sql, const std::vector<TSqlValue>& params) {
    if (!db) throw EDatabaseError(SQLITE_MISUSE, "No rule database is open");
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &FStmt, nullptr);
    if (rc == SQLITE_OK) rc = BindAll(FStmt, params);
    if (rc != SQLITE_OK) {
      std::string message = sqlite3_errmsg(db);
      sqlite3_finalize(FStmt);  // the destructor does not run for a constructor that throws
      throw EDatabaseError(rc, message);
    }
  }
  ~TStatement() { sqlite3_finalize(FStmt); }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;
  sqlite3_stmt* Get() const { return FStmt; }

private:
  sqlite3_stmt* FStmt = nullptr;
};

// Table and column names never come from outside: statements built with a name
// accept only these pairs.
struct TAllowedColumn {
  const wchar_t* Table;
  const wchar_t* Column;
};
constexpr TAllowedColumn AllowedExistenceColumns[] = {
    {L"whitenamespace", L"clsid"},
    {L"blackiconhandler", L"regstr"},
};

}  // namespace

// ---- TQueryResult ----

std::wstring ColumnText(sqlite3_stmt* stmt, int column) {
  // From the UTF-8 the file holds: the library's own UTF-16 form would be one
  // more allocation and copy for every value.
  const auto* text = sqlite3_column_text(stmt, column);
  if (!text) return {};
  const int bytes = sqlite3_column_bytes(stmt, column);
  std::wstring wide(static_cast<size_t>(bytes), L'\0');
  int i = 0;
  for (; i < bytes && text[i] < 0x80; ++i) wide[static_cast<size_t>(i)] = static_cast<wchar_t>(text[i]);
  if (i == bytes) return wide;
  const auto* utf8 = reinterpret_cast<const char*>(text);
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, bytes, wide.data(), bytes);
  wide.resize(static_cast<size_t>(n > 0 ? n : 0));
  return wide;
}

std::string_view ColumnUtf8(sqlite3_stmt* stmt, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  if (!text) return {};
  return {text, static_cast<size_t>(sqlite3_column_bytes(stmt, column))};
}

int TQueryResult::ColumnIndex(const std::wstring& name) const {
  for (size_t i = 0; i < Columns.size(); ++i)
    if (_wcsicmp(Columns[i].c_str(), name.c_str()) == 0) return static_cast<int>(i);
  throw EDatabaseError(SQLITE_ERROR, "Field '" + ToUtf8(name) + "' not found");
}

std::wstring TQueryResult::Text(size_t row, const std::wstring& column) const {
  const auto& cell = Rows.at(row)[ColumnIndex(column)];
  return cell ? *cell : std::wstring();
}

int64_t TQueryResult::Integer(size_t row, const std::wstring& column) const {
  const auto& cell = Rows.at(row)[ColumnIndex(column)];
  if (!cell) return 0;
  return wcstoll(cell->c_str(), nullptr, 10);
}

bool TQueryResult::IsNull(size_t row, const std::wstring& column) const {
  return !Rows.at(row)[ColumnIndex(column)].has_value();
}

// ---- TSQLLiteHelper ----

TSQLLiteHelper& TSQLLiteHelper::Instance() {
  // Never destroyed: worker threads may still use it while the process ends.
  static TSQLLiteHelper* instance = new TSQLLiteHelper();
  return *instance;
}

TSQLLiteHelper::TSQLLiteHelper() : FKey(DatabaseKey()) {}

TSQLLiteHelper::~TSQLLiteHelper() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  CloseLocked();
}

std::wstring TSQLLiteHelper::DatabaseName() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FLastDatabase;
}

void TSQLLiteHelper::SetDatabaseName(const std::wstring& value) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (value == FLastDatabase) return;
  CloseLocked();
  FLastDatabase = value;
  if (!FLastDatabase.empty()) OpenLocked();
}

void TSQLLiteHelper::SetKey(const std::string& key) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  FKey = key;
}

sqlite3* TSQLLiteHelper::GetDatabase() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (!FDatabase && !FLastDatabase.empty()) OpenLocked();
  return FDatabase;
}

bool TSQLLiteHelper::HasConnection() {
  try {
    return GetDatabase() != nullptr;
  } catch (const EDatabaseError&) {
    return false;
  }
}

void TSQLLiteHelper::OpenLocked() {
  // A missing rules file is no error: there is simply no connection, and every
  // look-up answers "no rule". It is opened without the create flag so that it
  // stays missing rather than turn into an empty database.
  if (!FileExistsEx(FLastDatabase)) return;
  UseOwnHeapForSqlite();
  sqlite3* db = nullptr;
  // Every use of the connection and of its statements holds FLock (see the
  // header), so the library's own lock on each call would only be taken again
  // after ours: the connection is opened without it.
  int rc = sqlite3_open_v2(ToUtf8(FLastDatabase).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc == SQLITE_OK && !FKey.empty()) {
    // The shipped file uses the SQLCipher 4 scheme so that standard tools open it with the key.
    const int cipher = sqlite3mc_cipher_index("sqlcipher");
    if (cipher <= 0 || sqlite3mc_config(db, "cipher", cipher) != cipher ||
        sqlite3mc_config_cipher(db, "sqlcipher", "legacy", 4) != 4)
      rc = SQLITE_ERROR;
    else
      rc = sqlite3_key(db, FKey.data(), static_cast<int>(FKey.size()));
  }
  if (rc != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    DebugLog(L"Rule database open failed (%d)", rc);
    throw EDatabaseError(rc, message);
  }
  FDatabase = db;
  // Another program (a console scan, an update) may be inside a statement on
  // the same file: wait for it rather than fail, and lose no rule write.
  sqlite3_busy_timeout(FDatabase, BusyTimeoutMs);
  // Pages are decrypted as they are read; keeping the decrypted pages of a
  // large rule set in memory saves repeating that while no other program
  // writes. The cache only grows to the size of what is read.
  sqlite3_exec(FDatabase, "PRAGMA cache_size=-32768", nullptr, nullptr, nullptr);
  ++FOpenCount;
}

void TSQLLiteHelper::CloseLocked() {
  FRuleOptions.Clear();
  if (!FDatabase) return;
  if (!sqlite3_get_autocommit(FDatabase)) sqlite3_exec(FDatabase, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close_v2(FDatabase);
  FDatabase = nullptr;
}

void TSQLLiteHelper::RaiseLocked(int code) {
  std::string message = FDatabase ? sqlite3_errmsg(FDatabase) : sqlite3_errstr(code);
  throw EDatabaseError(code, message);
}

void TSQLLiteHelper::StepLocked(sqlite3_stmt* stmt, const std::function<void(sqlite3_stmt*)>& onRow) {
  for (;;) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) RaiseLocked(rc);
    if (onRow) onRow(stmt);
  }
}

void TSQLLiteHelper::ForEachRow(const std::string& sql, const std::vector<TSqlValue>& params,
                                const std::function<void(sqlite3_stmt*)>& onRow) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  TStatement stmt(GetDatabase(), sql, params);
  StepLocked(stmt.Get(), onRow);
}

TQueryResult TSQLLiteHelper::Query(const std::string& sql, const std::vector<TSqlValue>& params) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  TStatement stmt(GetDatabase(), sql, params);

  TQueryResult result;
  const int columns = sqlite3_column_count(stmt.Get());
  result.Columns.reserve(static_cast<size_t>(columns));
  for (int c = 0; c < columns; ++c) {
    const void* name = sqlite3_column_name16(stmt.Get(), c);
    result.Columns.emplace_back(name ? static_cast<const wchar_t*>(name) : L"");
  }
  StepLocked(stmt.Get(), [&result, columns](sqlite3_stmt* row) {
    auto& cells = result.Rows.emplace_back(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
      if (sqlite3_column_type(row, c) == SQLITE_NULL) continue;
      const auto* text = static_cast<const wchar_t*>(sqlite3_column_text16(row, c));
      const int bytes = sqlite3_column_bytes16(row, c);
      cells[static_cast<size_t>(c)].emplace(text ? text : L"", static_cast<size_t>(bytes) / sizeof(wchar_t));
    }
  });
  return result;
}

void TSQLLiteHelper::ReleaseMemory() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (FDatabase) sqlite3_db_release_memory(FDatabase);
}

int TSQLLiteHelper::Execute(const std::string& sql, const std::vector<TSqlValue>& params) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  TStatement stmt(GetDatabase(), sql, params);
  StepLocked(stmt.Get(), nullptr);
  return sqlite3_changes(FDatabase);
}

// ---- The key setting ----

std::string DatabaseKeyFrom(const std::wstring& iniFile) {
  // The private-profile functions read both UTF-16 (with BOM) and ANSI files.
  wchar_t buf[256] = {};
  GetPrivateProfileStringW(L"Database", L"Key", L"", buf, static_cast<DWORD>(std::size(buf)), iniFile.c_str());
  if (buf[0] == L'\0') return DefaultDatabaseKey;
  return ToUtf8(buf);
}

std::string DatabaseKey() {
  const std::wstring path = DeploymentSettingsFile();
  if (!FileExistsEx(path)) return DefaultDatabaseKey;
  return DatabaseKeyFrom(path);
}

// ---- Look-ups of the registry finder ----

TNamespaceItem DbNameSpaceInfo(const std::wstring& clsid) {
  TNamespaceItem item;
  TSQLLiteHelper& db = TSQLLiteHelper::Instance();
  if (!db.HasConnection()) return item;
  TQueryResult rows = db.Query("SELECT title,desc FROM blacknamespace WHERE clsid=? COLLATE NOCASE", {clsid});
  if (rows.RowCount() > 0) {
    item.Title = rows.Text(0, L"title");
    item.Desc = rows.Text(0, L"desc");
  }
  return item;
}

std::wstring DbIconHandlerInfo(const std::wstring& keyName) {
  try {
    TSQLLiteHelper& db = TSQLLiteHelper::Instance();
    if (!db.HasConnection()) return {};
    TQueryResult rows = db.Query("SELECT info FROM blackiconhandler WHERE regstr=?", {keyName});
    return rows.RowCount() > 0 ? rows.Text(0, L"info") : std::wstring();
  } catch (const EDatabaseError&) {
    return {};
  }
}

bool DbRecordExists(const std::wstring& table, const std::wstring& column, const std::wstring& value,
                    bool defaultAnswer) {
  bool allowed = false;
  for (const auto& pair : AllowedExistenceColumns)
    if (table == pair.Table && column == pair.Column) allowed = true;
  if (!allowed) throw EDatabaseError(SQLITE_MISUSE, "Table or column not allowed: " + ToUtf8(table + L"." + column));
  TSQLLiteHelper& db = TSQLLiteHelper::Instance();
  if (!db.HasConnection()) return defaultAnswer;
  // LIMIT 1: only whether a row exists matters.
  const std::string sql = "SELECT * FROM " + ToUtf8(table) + " WHERE " + ToUtf8(column) + "=? LIMIT 1";
  return db.Query(sql, {value}).RowCount() > 0;
}

#pragma once
// The one shared connection to the rule database and the statements the
// engine runs on it. Every use of the connection, from prepare to the last
// step and finalise, holds one lock, so the GUI thread, the scan worker and
// protection's threads can share it. The connection holds no file lock
// between statements, and a statement that meets another program's lock waits
// for it (a few seconds at most), so other programs can read and write the
// rules while we run.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/Items.h"
#include "engine/RuleOptionCache.h"

struct sqlite3;
struct sqlite3_stmt;

// A database error with the library's message (UTF-8) and result code.
class EDatabaseError : public std::runtime_error {
public:
  EDatabaseError(int code, const std::string& message) : std::runtime_error(message), Code(code) {}
  int Code;
};

// A column of the row a statement stands on, as UTF-16 text; NULL reads "".
std::wstring ColumnText(sqlite3_stmt* stmt, int column);
// The column's UTF-8 text as the library holds it (NULL reads ""): valid until the next step.
std::string_view ColumnUtf8(sqlite3_stmt* stmt, int column);

// A value bound to a statement parameter.
using TSqlValue = std::variant<std::nullptr_t, int64_t, std::wstring>;

// All rows of a query, read at once. Columns are found by name without case;
// asking for a column the query did not return raises EDatabaseError.
class TQueryResult {
public:
  std::vector<std::wstring> Columns;
  std::vector<std::vector<std::optional<std::wstring>>> Rows;  // nullopt = NULL

  size_t RowCount() const { return Rows.size(); }
  int ColumnIndex(const std::wstring& name) const;  // raises when missing
  std::wstring Text(size_t row, const std::wstring& column) const;  // NULL reads ""
  int64_t Integer(size_t row, const std::wstring& column) const;    // NULL reads 0
  bool IsNull(size_t row, const std::wstring& column) const;
};

class TSQLLiteHelper {
public:
  // The program's one holder; created by the first orchestrator, lives until the process ends.
  static TSQLLiteHelper& Instance();

  // A holder of its own, for a tool that needs a second connection to a rule file.
  TSQLLiteHelper();
  ~TSQLLiteHelper();
  TSQLLiteHelper(const TSQLLiteHelper&) = delete;
  TSQLLiteHelper& operator=(const TSQLLiteHelper&) = delete;
  std::wstring DatabaseName() const;
  // Same name (with case): nothing. Else closes any open connection, stores
  // the name and, when not empty, opens it with the key. A name of a file that
  // does not exist leaves no connection and raises nothing.
  void SetDatabaseName(const std::wstring& value);
  // The open connection, opening FLastDatabase when none is open (none when the
  // file does not exist); raises the open's errors. The connection has no lock
  // of its own: use it, and every statement made on it, only while holding Lock().
  sqlite3* GetDatabase();
  // True when a connection is open or can be opened (no error raised).
  bool HasConnection();

  // Runs one reading statement with bound parameters and returns every row; raises EDatabaseError.
  TQueryResult Query(const std::string& sql, const std::vector<TSqlValue>& params = {});
  // Runs one reading statement and hands each row to onRow as it is stepped
  // (columns read with sqlite3_column_*), so a large result is never held
  // twice; raises EDatabaseError.
  void ForEachRow(const std::string& sql, const std::vector<TSqlValue>& params,
                  const std::function<void(sqlite3_stmt*)>& onRow);
  // Runs one writing statement; answers the number of changed rows; raises EDatabaseError.
  int Execute(const std::string& sql, const std::vector<TSqlValue>& params = {});
  // Gives back the decrypted pages the connection keeps (they are read again
  // when needed): for a program going idle after reading its whole rule set.
  void ReleaseMemory();

  // Holds the connection's lock for a run of statements that must not interleave
  // with another thread's (a look-up followed by the insert it decides on).
  std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock<std::recursive_mutex>(FLock); }
  // The lock when no other thread holds it; else a lock that owns nothing.
  std::unique_lock<std::recursive_mutex> TryLock() {
    return std::unique_lock<std::recursive_mutex>(FLock, std::try_to_lock);
  }

  // The in-memory copy of the program and window rules for the look-ups of
  // real-time protection; dropped when the connection closes.
  TRuleOptionCache& RuleOptions() { return FRuleOptions; }

  // The key the next open applies; starts as DatabaseKey(). An empty key opens a plain file.
  void SetKey(const std::string& key);

  // How many times a connection was opened (for checking that a repeated name opens once).
  int OpenCount() const { return FOpenCount; }

private:
  void OpenLocked();
  void CloseLocked();
  [[noreturn]] void RaiseLocked(int code);
  // Steps stmt to its end, handing each row to onRow; raises the step's errors.
  void StepLocked(sqlite3_stmt* stmt, const std::function<void(sqlite3_stmt*)>& onRow);

  mutable std::recursive_mutex FLock;
  std::wstring FLastDatabase;
  sqlite3* FDatabase = nullptr;
  std::string FKey;
  int FOpenCount = 0;
  TRuleOptionCache FRuleOptions;
};

// The built-in default of the database key setting.
extern const char* const DefaultDatabaseKey;
// The database key: [Database] Key of Tidewell.ini beside the program, else the default.
std::string DatabaseKey();
// [Database] Key of the given INI file (UTF-16 with BOM or ANSI), else the default.
std::string DatabaseKeyFrom(const std::wstring& iniFile);

// Look-ups of the registry finder on the holder's open rule database (the
// orchestrator opened it once); none of them opens or switches a file.
// Title and description of a namespace class identifier (empty when unknown or no connection).
TNamespaceItem DbNameSpaceInfo(const std::wstring& clsid);
// Description of an icon-overlay key name; empty when unknown or on any error.
std::wstring DbIconHandlerInfo(const std::wstring& keyName);
// Whether table has a row whose column equals value; the default without a connection.
bool DbRecordExists(const std::wstring& table, const std::wstring& column, const std::wstring& value,
                    bool defaultAnswer);

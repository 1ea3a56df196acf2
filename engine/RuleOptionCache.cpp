#include "engine/RuleOptionCache.h"

#include <sqlite3.h>
#include <windows.h>

#include <cstdint>
#include <mutex>
#include <utility>

#include "base/TextUtils.h"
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

constexpr const char* AppRowCeiling = "SELECT max(rowid) AS n FROM blackadapp";
constexpr const char* WindowRowCeiling = "SELECT max(rowid) AS n FROM popwindows";

using TRow = TRuleOptionCache::TRow;
using TRuleTable = TRuleOptionCache::TRuleTable;
constexpr uint32_t NoRow = UINT32_MAX, Gone = UINT32_MAX - 1;

// FNV-1a over both key texts with a separator no text holds between them.
uint32_t KeyHash(std::string_view key1, std::string_view key2) {
  uint64_t h = 14695981039346656037ull;
  const auto mix = [&h](std::string_view text) {
    for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  };
  mix(key1);
  h = (h ^ 0x100u) * 1099511628211ull;
  mix(key2);
  return static_cast<uint32_t>(h ^ (h >> 29));
}

// Slots for a table of keys keys: at most four in five taken. A probe past a
// taken slot reads only that slot's hash, so a full table costs the look-ups
// little, and the slots are a large part of the copy's memory.
size_t SlotCount(size_t keys) {
  size_t size = 16;
  while (size * 4 < keys * 5) size *= 2;
  return size;
}

bool Crowded(size_t usedSlots, size_t slots) { return usedSlots * 5 > slots * 4; }

// How many rows to make room for: the largest rowid, found without a walk, is
// at least the number of rows unless rowids were given by hand.
size_t RowsHint(TSQLLiteHelper& db, const char* sql) {
  constexpr int64_t Most = 1 << 22;
  const int64_t n = db.Query(sql).Integer(0, L"n");
  return static_cast<size_t>(n < 0 ? 0 : n > Most ? Most : n);
}

// Rows by the columns of AllAppRows / AllWindowRows, their texts put into table's pool.
TRow AppRow(TRuleTable& table, sqlite3_stmt* stmt) {
  // cmdline: NULL reads ""
  return table.NewRow(ColumnUtf8(stmt, 0), ColumnUtf8(stmt, 1), ColumnUtf8(stmt, 2),
                      sqlite3_column_int64(stmt, 3) == 1, static_cast<int32_t>(sqlite3_column_int64(stmt, 4)));
}

TRow WindowRow(TRuleTable& table, sqlite3_stmt* stmt) {
  return table.NewRow(ColumnUtf8(stmt, 0), ColumnUtf8(stmt, 1), ColumnUtf8(stmt, 2),
                      sqlite3_column_type(stmt, 2) == SQLITE_NULL, static_cast<int32_t>(sqlite3_column_int64(stmt, 3)));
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

// ---- One table of rows ----

void TRuleTable::Clear() {
  FText.clear();
  FRows.clear();
  FSlots.clear();
  FHashes.clear();
  FUsedSlots = 0;
}

TRow TRuleTable::NewRow(std::string_view key1, std::string_view key2, std::string_view text, bool flag,
                        int32_t option) {
  TRow row;
  row.At = static_cast<uint32_t>(FText.size());
  row.Key1Length = static_cast<uint32_t>(key1.size());
  row.Key2Length = static_cast<uint32_t>(key2.size());
  row.TextLength = static_cast<uint32_t>(text.size());
  row.Option = option;
  row.Flag = flag ? 1 : 0;
  const std::string_view texts[] = {key1, key2, text};
  AppendTexts(FText, texts);
  return row;
}

size_t TRuleTable::Slot(std::string_view key1, std::string_view key2, uint32_t hash, bool& found) const {
  const size_t mask = FSlots.size() - 1;
  size_t firstGone = SIZE_MAX;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const uint32_t head = FSlots[i].Head;
    if (head == NoRow) {
      found = false;
      return firstGone != SIZE_MAX ? firstGone : i;
    }
    if (head == Gone) {
      if (firstGone == SIZE_MAX) firstGone = i;
      continue;
    }
    if (FSlots[i].Hash != hash) continue;
    const TRow& row = FRows[head];
    if (Key1(row) == key1 && (!FTwoKeys || Key2(row) == key2)) {
      found = true;
      return i;
    }
  }
}

void TRuleTable::Grow() {
  size_t keys = 0;
  for (const TSlot& slot : FSlots) keys += slot.Head < Gone ? 1 : 0;
  Rehash((keys + 1) * 2);
}

// Lays the keys out again in a table for at least keys keys.
void TRuleTable::Rehash(size_t keys) {
  const size_t size = SlotCount(keys);
  std::vector<TSlot> old(size, TSlot{NoRow, 0});
  old.swap(FSlots);
  FUsedSlots = 0;
  for (const TSlot& slot : old) {
    if (slot.Head >= Gone) continue;
    size_t i = slot.Hash & (size - 1);
    while (FSlots[i].Head != NoRow) i = (i + 1) & (size - 1);
    FSlots[i] = slot;
    ++FUsedSlots;
  }
}

void TRuleTable::Reserve(size_t rows, size_t textBytes) {
  FRows.reserve(rows);
  FHashes.reserve(rows);
  FText.reserve(textBytes);
}

void TRuleTable::Append(TRow row) {
  row.Next = NoNext;
  FHashes.push_back(KeyHash(Key1(row), FTwoKeys ? Key2(row) : std::string_view()));
  FRows.push_back(row);
}

void TRuleTable::Index() {
  const size_t rows = FRows.size();
  const size_t size = SlotCount(rows + 1);
  FSlots.assign(size, TSlot{NoRow, 0});
  FUsedSlots = 0;
  // Rows go into the table in the order of their home slots, so that the
  // table fills from front to back instead of being read at random for every
  // row: a counting sort on the home slot's top bits, which keeps table order
  // within one home.
  const size_t mask = size - 1;
  unsigned shift = 0;
  while ((size >> shift) > 4096) ++shift;
  std::vector<uint32_t> start((size >> shift) + 1, 0);
  for (const uint32_t hash : FHashes) ++start[((hash & mask) >> shift) + 1];
  for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
  std::vector<uint32_t> order(rows);
  for (size_t r = 0; r < rows; ++r) order[start[(FHashes[r] & mask) >> shift]++] = static_cast<uint32_t>(r);
  // Backwards, so that each row of a key met again is put before the ones
  // already chained, which come later in the table: no walk to the chain's end.
  for (size_t n = rows; n-- > 0;) {
    const uint32_t index = order[n], hash = FHashes[index];
    TRow& row = FRows[index];
    bool found = false;
    const size_t slot = Slot(Key1(row), FTwoKeys ? Key2(row) : std::string_view(), hash, found);
    if (found) {
      row.Next = FSlots[slot].Head;
      FSlots[slot].Head = index;
    } else {
      FSlots[slot] = {index, hash};
      ++FUsedSlots;
    }
  }
  FHashes.clear();
  FHashes.shrink_to_fit();
  // The room a load makes comes from the text a row had at the last load, a
  // guess at the first: a guess far off would be held for as long as the copy.
  if (FText.capacity() - FText.size() > FText.size() / 4) FText.shrink_to_fit();
}

void TRuleTable::Replace(std::string_view key1, std::string_view key2, std::vector<TRow> rows) {
  if (FSlots.empty() || Crowded(FUsedSlots + 1, FSlots.size())) Grow();
  bool found = false;
  const uint32_t hash = KeyHash(key1, key2);
  const size_t slot = Slot(key1, key2, hash, found);
  // The key's former rows stay in the pools unreferenced until the next load.
  if (rows.empty()) {
    if (found) FSlots[slot].Head = Gone;
    return;
  }
  const auto first = static_cast<uint32_t>(FRows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    rows[i].Next = i + 1 < rows.size() ? first + static_cast<uint32_t>(i) + 1 : NoNext;
    FRows.push_back(rows[i]);
  }
  if (!found) FUsedSlots += FSlots[slot].Head == NoRow ? 1 : 0;
  FSlots[slot] = {first, hash};
}

const TRow* TRuleTable::First(std::string_view key1, std::string_view key2) const {
  if (FSlots.empty()) return nullptr;
  bool found = false;
  const size_t slot = Slot(key1, key2, KeyHash(key1, key2), found);
  return found ? &FRows[FSlots[slot].Head] : nullptr;
}

const TRow* TRuleTable::Next(const TRow& row) const { return row.Next == NoNext ? nullptr : &FRows[row.Next]; }

size_t TRuleTable::MemoryBytes() const {
  return FText.capacity() + FRows.capacity() * sizeof(TRow) + FSlots.capacity() * sizeof(TSlot);
}

void TRuleTable::Swap(TRuleTable& other) noexcept {
  FText.swap(other.FText);
  FRows.swap(other.FRows);
  FSlots.swap(other.FSlots);
  FHashes.swap(other.FHashes);
  std::swap(FUsedSlots, other.FUsedSlots);
}

// ---- The copy ----

void TRuleOptionCache::Load(TSQLLiteHelper& db) {
  auto connection = db.Lock();
  TRuleTable apps(false), windows(true);
  int64_t version = 0;
  {
    TReadTransaction read(db);
    const size_t appRows = RowsHint(db, AppRowCeiling), windowRows = RowsHint(db, WindowRowCeiling);
    apps.Reserve(appRows, appRows * FAppTextPerRow);
    windows.Reserve(windowRows, windowRows * FWindowTextPerRow);
    db.ForEachRow(AllAppRows, {}, [&apps](sqlite3_stmt* stmt) { apps.Append(AppRow(apps, stmt)); });
    db.ForEachRow(AllWindowRows, {}, [&windows](sqlite3_stmt* stmt) { windows.Append(WindowRow(windows, stmt)); });
    version = db.Query("PRAGMA data_version").Integer(0, L"data_version");
  }
  apps.Index();
  windows.Index();
  const auto perRow = [](const TRuleTable& table, size_t& figure) {
    if (table.RowCount() == 0) return;
    const size_t bytes = table.TextBytes() / table.RowCount();
    figure = bytes + bytes / 8 + 1;
  };
  std::unique_lock lock(FLock);
  perRow(apps, FAppTextPerRow);
  perRow(windows, FWindowTextPerRow);
  FApps.Swap(apps);
  FWindows.Swap(windows);
  FDataVersion = version;
  FLastCheck = GetTickCount64();
  FLoaded = true;
}

void TRuleOptionCache::Clear() {
  std::unique_lock lock(FLock);
  FApps.Clear();
  FWindows.Clear();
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

namespace {

// The rows of one key read from the file, then put into table under lock.
void RefreshKey(TSQLLiteHelper& db, const char* sql, const std::vector<TSqlValue>& key, bool window,
                std::shared_mutex& lock, TRuleTable& table, std::string_view key1, std::string_view key2) {
  TRuleTable read(window);
  std::vector<TRow> readRows;
  db.ForEachRow(sql, key,
                [&](sqlite3_stmt* stmt) { readRows.push_back(window ? WindowRow(read, stmt) : AppRow(read, stmt)); });
  std::unique_lock hold(lock);
  std::vector<TRow> rows;
  rows.reserve(readRows.size());
  for (const TRow& r : readRows)
    rows.push_back(table.NewRow(read.Key1(r), read.Key2(r), read.Text(r), r.Flag, r.Option));
  table.Replace(key1, key2, std::move(rows));
}

}  // namespace

void TRuleOptionCache::RefreshApp(TSQLLiteHelper& db, const std::wstring& exe) {
  RefreshKey(db, AppRowsOf, {exe}, false, FLock, FApps, WideToUtf8(exe), {});
}

void TRuleOptionCache::RefreshWindow(TSQLLiteHelper& db, const std::wstring& winClass, const std::wstring& title) {
  RefreshKey(db, WindowRowsOf, {winClass, title}, true, FLock, FWindows, WideToUtf8(winClass), WideToUtf8(title));
}

bool TRuleOptionCache::FindAppRule(const std::wstring& exe, TAppOptionRow& row) const {
  const std::string key = WideToUtf8(exe);
  std::shared_lock lock(FLock);
  const TRow* first = FApps.First(key, {});
  if (!first) return false;
  row.Exe = Utf8ToWide(FApps.Key1(*first));
  row.Title = Utf8ToWide(FApps.Key2(*first));
  row.CmdLine = Utf8ToWide(FApps.Text(*first));
  row.User = first->Flag;
  row.Option = first->Option;
  return true;
}

bool TRuleOptionCache::FindWindowRule(const std::wstring& winClass, const std::wstring& title,
                                      const std::wstring& winSize, int32_t& option) const {
  const std::string cls = WideToUtf8(winClass), caption = WideToUtf8(title), size = WideToUtf8(winSize);
  std::shared_lock lock(FLock);
  // A rule of exactly this size is the more particular one (a user's answer
  // about this window) and wins over a rule for any size.
  const TRow* anySize = nullptr;
  for (const TRow* row = FWindows.First(cls, caption); row; row = FWindows.Next(*row)) {
    if (!row->Flag && FWindows.Text(*row) == size) {
      option = row->Option;
      return true;
    }
    if (row->Flag && !anySize) anySize = row;
  }
  if (!anySize) return false;
  option = anySize->Option;
  return true;
}

TRuleOptionCache::TAppNames TRuleOptionCache::AppNames() const {
  std::shared_lock lock(FLock);
  TAppNames names;
  names.Ends.reserve(FApps.RowCount());
  names.User.reserve(FApps.RowCount());
  FApps.ForEachRow([this, &names](const TRow& row) {
    names.Text += FApps.Key1(row);
    names.Ends.push_back(static_cast<uint32_t>(names.Text.size()));
    names.User.push_back(row.Flag);
  });
  return names;
}

size_t TRuleOptionCache::MemoryBytes() const {
  std::shared_lock lock(FLock);
  return FApps.MemoryBytes() + FWindows.MemoryBytes();
}

#pragma once
// An in-memory copy of the columns of the program and window rules that the
// real-time look-ups read. Every watched program start and every new window
// asks for a rule; reading the file for each would take and drop the
// database's file lock every time, which costs far more than the look-up, and
// holding that lock between look-ups would keep every other program (and
// every other copy of ours) from writing. The copy follows our own writes key
// by key and is reloaded when another connection has changed the file.
//
// A rule set can hold hundreds of thousands of rows, so the copy keeps no
// object per row: the texts of all rows stand in one pool of UTF-8 (as the
// file holds them, so a load converts nothing), a row is
// a fixed record of pool references, and an open-addressed table leads from
// a key to the first row of that key (rows of one key are chained in table
// order).

#include <atomic>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

class TSQLLiteHelper;
struct sqlite3_stmt;

// The columns of a blackadapp row that decide a program start.
struct TAppOptionRow {
  std::wstring Exe;
  std::wstring Title;
  std::wstring CmdLine;  // NULL reads ""
  bool User = false;
  int32_t Option = 0;  // NULL reads 0
};

class TRuleOptionCache {
public:
  // Whether a copy is held (it is dropped with the connection).
  bool Loaded() const { return FLoaded; }
  // Loads both tables afresh through db; raises EDatabaseError.
  void Load(TSQLLiteHelper& db);
  void Clear();
  // When another connection has committed since the copy was taken (asked at
  // most once per check interval and only when the connection is free), loads
  // again. Raises EDatabaseError when that load fails.
  void FollowOtherWriters(TSQLLiteHelper& db);

  // Reads the rows of one key again after a write of ours; raises EDatabaseError.
  void RefreshApp(TSQLLiteHelper& db, const std::wstring& exe);
  void RefreshWindow(TSQLLiteHelper& db, const std::wstring& winClass, const std::wstring& title);

  // The first row (in table order) whose exe is exactly exe; false when none.
  bool FindAppRule(const std::wstring& exe, TAppOptionRow& row) const;
  // The option of the first row of that class and caption whose size is
  // winSize or any; false when none.
  bool FindWindowRule(const std::wstring& winClass, const std::wstring& title, const std::wstring& winSize,
                      int32_t& option) const;

  // Bytes held for the copy (pools, records and tables, with their spare room).
  size_t MemoryBytes() const;

  // A text of the pool: where it starts and how many bytes it has.
  struct TTextRef {
    uint32_t At = 0;
    uint32_t Length = 0;
  };
  // One row: its key texts, the texts it answers with, its option, and the
  // next row of the same key (NoRow at the end).
  struct TRow {
    TTextRef Key1, Key2, Text;  // programs: exe (the key), title, cmdline; windows: class and caption (the key), size
    int32_t Option = 0;
    uint32_t Next = 0;
    bool Flag = false;  // programs: a user's rule; windows: the size is NULL (any size)
  };
  // The rows of one table and the table from key to its first row.
  class TRuleTable {
  public:
    // Keyed by Key1 alone, or by Key1 and Key2.
    explicit TRuleTable(bool twoKeys) : FTwoKeys(twoKeys) {}
    void Clear();
    // Room for about rows rows holding about textBytes bytes of text, made before a load.
    void Reserve(size_t rows, size_t textBytes);
    // Adds a row at the end of the table; it is found once Index() has run.
    void Append(TRow row);
    // Makes the key table for every row appended, rows of one key chained in table order.
    void Index();
    // Bytes of text held.
    size_t TextBytes() const { return FText.size(); }
    size_t RowCount() const { return FRows.size(); }
    // Replaces the rows of the key by rows (all of that key, texts in this pool); none removes the key.
    void Replace(std::string_view key1, std::string_view key2, std::vector<TRow> rows);
    // The first row of the key, or nullptr.
    const TRow* First(std::string_view key1, std::string_view key2) const;
    const TRow* Next(const TRow& row) const;
    std::string_view View(TTextRef ref) const { return {FText.data() + ref.At, ref.Length}; }
    TTextRef Store(std::string_view text);
    size_t MemoryBytes() const;
    void Swap(TRuleTable& other) noexcept;

  private:
    size_t Slot(std::string_view key1, std::string_view key2, uint32_t hash, bool& found) const;
    void Grow();
    void Rehash(size_t size);

    bool FTwoKeys;
    std::vector<char> FText;
    std::vector<TRow> FRows;
    // A slot keeps its key's hash beside the key's first row, so that a probe
    // past other keys reads neither their rows nor their texts.
    struct TSlot {
      uint32_t Head;  // first row of a key, NoRow for an empty slot, Gone for a removed key
      uint32_t Hash;
    };
    std::vector<TSlot> FSlots;
    size_t FUsedSlots = 0;         // keys and removed keys
    std::vector<uint32_t> FHashes;  // of the rows appended since the last Index()
  };

private:
  mutable std::shared_mutex FLock;
  TRuleTable FApps{false};
  TRuleTable FWindows{true};
  std::atomic<bool> FLoaded{false};
  // Text bytes a row of each table had at the last load, a little more: the
  // room a load makes (a pool that grows while loading copies itself). Under
  // the connection's lock.
  size_t FAppTextPerRow = 48, FWindowTextPerRow = 40;
  int64_t FDataVersion = 0;             // under the connection's lock
  std::atomic<uint64_t> FLastCheck{0};  // tick of the last look for other writers
};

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

#include "engine/TextPool.h"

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

  // The exe of every program rule held and whether it is a user's rule, in no
  // particular order, copied out so that the caller works without the lock.
  struct TAppNames {
    std::string Text;            // the names one after another, UTF-8
    std::vector<uint32_t> Ends;  // where each name ends in Text
    std::vector<bool> User;
    size_t size() const { return Ends.size(); }
    std::string_view operator[](size_t i) const {
      const uint32_t start = i == 0 ? 0 : Ends[i - 1];
      return {Text.data() + start, Ends[i] - start};
    }
  };
  TAppNames AppNames() const;

  // Bytes held for the copy (pools, records and tables, with their spare room).
  size_t MemoryBytes() const;

  // One row: its three texts, one after another in the pool from At
  // (programs: exe (the key), title, cmdline; windows: class and caption (the
  // key), size), its option, and the next row of the same key (NoNext at the end).
  struct TRow {
    uint32_t At = 0;
    uint32_t Key1Length = 0, Key2Length = 0, TextLength = 0;
    int32_t Option = 0;
    uint32_t Next : 31 = 0;
    uint32_t Flag : 1 = 0;  // programs: a user's rule; windows: the size is NULL (any size)
  };
  static constexpr uint32_t NoNext = 0x7FFFFFFF;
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
    // Makes the key table for every row appended, rows of one key chained in
    // table order, and gives back pool room far beyond the text held.
    void Index();
    // Bytes of text held.
    size_t TextBytes() const { return FText.size(); }
    size_t RowCount() const { return FRows.size(); }
    // Replaces the rows of the key by rows (all of that key, texts in this pool); none removes the key.
    void Replace(std::string_view key1, std::string_view key2, std::vector<TRow> rows);
    // The first row of the key, or nullptr.
    const TRow* First(std::string_view key1, std::string_view key2) const;
    const TRow* Next(const TRow& row) const;
    // Calls onRow for every row a key leads to (rows of replaced keys are left out).
    template <typename F>
    void ForEachRow(F onRow) const {
      for (const TSlot& slot : FSlots)
        for (uint32_t r = slot.Head; r < FRows.size(); r = FRows[r].Next) onRow(FRows[r]);
    }
    // A row with its flag and option whose three texts are put at the pool's end.
    TRow NewRow(std::string_view key1, std::string_view key2, std::string_view text, bool flag, int32_t option);
    std::string_view Key1(const TRow& row) const { return {FText.data() + row.At, row.Key1Length}; }
    std::string_view Key2(const TRow& row) const { return {FText.data() + row.At + row.Key1Length, row.Key2Length}; }
    std::string_view Text(const TRow& row) const {
      return {FText.data() + row.At + row.Key1Length + row.Key2Length, row.TextLength};
    }
    size_t MemoryBytes() const;
    void Swap(TRuleTable& other) noexcept;

  private:
    size_t Slot(std::string_view key1, std::string_view key2, uint32_t hash, bool& found) const;
    void Grow();
    void Rehash(size_t size);

    bool FTwoKeys;
    TTextPool FText;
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

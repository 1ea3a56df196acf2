#pragma once
// An in-memory copy of the columns of the program and window rules that the
// real-time look-ups read. Every watched program start and every new window
// asks for a rule; reading the file for each would take and drop the
// database's file lock every time, which costs far more than the look-up, and
// holding that lock between look-ups would keep every other program (and
// every other copy of ours) from writing. The copy follows our own writes key
// by key and is reloaded when another connection has changed the file.

#include <atomic>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

class TSQLLiteHelper;

// The columns of a blackadapp row that decide a program start.
struct TAppOptionRow {
  std::wstring Exe;
  std::wstring Title;
  std::wstring CmdLine;  // NULL reads ""
  bool User = false;
  int32_t Option = 0;  // NULL reads 0
};

// The columns of a popwindows row that decide a window, beside its class and caption.
struct TWndOptionRow {
  std::optional<std::wstring> WinSize;  // nullopt: any size
  int32_t Option = 0;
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

private:
  using TAppMap = std::unordered_map<std::wstring, std::vector<TAppOptionRow>>;
  using TWndMap = std::unordered_map<std::wstring, std::vector<TWndOptionRow>>;
  static std::wstring WindowKey(const std::wstring& winClass, const std::wstring& title);

  mutable std::shared_mutex FLock;
  TAppMap FApps;
  TWndMap FWindows;
  std::atomic<bool> FLoaded{false};
  int64_t FDataVersion = 0;           // under the connection's lock
  std::atomic<uint64_t> FLastCheck{0};  // tick of the last look for other writers
};

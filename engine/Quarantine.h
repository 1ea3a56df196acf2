#pragma once
// The quarantine: whatever a fix removes is first kept here, so that a run or
// a single item can be put back.
//
// One folder per fix run under the quarantine root, holding the run's
// manifest (manifest.jsonl, one JSON record a line, appended and flushed) and
// the saved content under items\. Each item goes through three steps: its
// record with everything needed to put it back is appended (and flushed
// before anything that only the record keeps is removed), then it is removed
// (a file or folder is moved into the run's folder with a write through, which
// is its save and its removal in one; registry data and service settings live
// in the record itself), then a "removed" record follows. A run killed at any moment leaves every
// item in place or saved; the next start looks at each item whose outcome is
// missing and writes it (CompleteUnfinished).
//
// Saved files are stored without their names' extensions (a file as
// items\<n>, the files of a folder with ".twq" added), so nothing in the store
// can be started or opened by a double click, and no rule of ours matches it.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

enum class TQuarantineKind : uint8_t { qkFile, qkFolder, qkRegKey, qkRegValue, qkService };

// What became of an item.
enum class TQuarantineState : uint8_t {
  qsSaved,     // saved, the outcome of the removal not written (a run that did not finish)
  qsRemoved,   // removed from its place, kept here
  qsKept,      // still in its place (the removal failed or never happened)
  qsRestored,  // put back
  qsDamaged,   // its record or its content cannot be used
};

struct TQuarantineItem {
  int32_t Id = 0;
  TQuarantineKind Kind = TQuarantineKind::qkFile;
  TQuarantineState State = TQuarantineState::qsSaved;
  std::wstring Category;  // the category that removed it
  std::wstring Rule;      // the item's title (the rule that matched)
  std::wstring Path;      // where it came from: a path, "HKEY_...\key", "HKEY_...\key\\value", a service name
  std::wstring Time;      // when it was saved (UTC, ISO 8601)
  uint64_t Size = 0;      // bytes of saved content
  std::wstring Sha256;    // of a file's content (lower-case hex); empty for other kinds
  std::wstring RestoredTo;  // where a restore put it, when that is not Path
  std::wstring Note;        // why it is kept or damaged
};

struct TQuarantineRunInfo {
  std::wstring Id;      // the run's folder name, also its name on the command line
  std::wstring Folder;  // full path with a trailing backslash
  std::wstring Started;
  bool Finished = false;  // the run ended, or a later start completed its manifest
  uint64_t Size = 0;      // bytes of the run's folder
  std::vector<TQuarantineItem> Items;
  std::vector<std::wstring> Damage;  // manifest lines that could not be read
};

// The outcome of putting one item back.
struct TRestoreResult {
  int32_t Id = 0;
  std::wstring Path;  // where it was put (beside the original place when that is taken)
  enum TOutcome : uint8_t { roRestored, roRestoredBeside, roAlreadyRestored, roNotRemoved, roFailed } Outcome = roFailed;
  std::wstring Note;
};

// One fix run's part of the quarantine. Made by TQuarantine::BeginRun; the
// fix pass's thread uses it alone.
class TQuarantineRun {
public:
  ~TQuarantineRun();
  TQuarantineRun(const TQuarantineRun&) = delete;
  TQuarantineRun& operator=(const TQuarantineRun&) = delete;

  const std::wstring& Id() const { return FId; }
  const std::wstring& Folder() const { return FFolder; }
  // The category and rule written with the items that follow.
  void SetContext(const std::wstring& category, const std::wstring& rule);

  // Each saves the thing, removes it and answers whether it is gone from its
  // place. A thing that is not there answers true and records nothing.
  // A file whose move fails is tried once more when beforeRetry (ending the
  // programs that hold it) answers true.
  bool RemoveFile(const std::wstring& path, const std::function<bool()>& beforeRetry = nullptr);
  bool RemoveFolder(const std::wstring& path);
  // view: KEY_WOW64_64KEY, KEY_WOW64_32KEY or 0, the view the key is seen in.
  bool RemoveRegKey(HKEY root, const std::wstring& key, REGSAM view);
  // Saves the value (or that it was missing) and writes the text value newText in its place.
  bool ReplaceRegValue(HKEY root, const std::wstring& key, const std::wstring& value, REGSAM view,
                       const std::wstring& newText);
  // Saves the service's configuration and key, then remove() (which stops and deletes it);
  // answers remove's answer.
  bool RemoveService(const std::wstring& name, const std::function<bool()>& remove);
  // A file that is in use: saved by a copy now and deleted when Windows restarts.
  bool RemoveFileAtRestart(const std::wstring& path);

  // Ends the run: its manifest gets its last record.
  void Finish();
  int32_t ItemCount() const { return FNextId - 1; }

  // Called after each step of each item with the step's name ("saved",
  // "removed"): where a test ends the process to see what a killed fix leaves.
  std::function<void(const char* step)> OnStep;

private:
  friend class TQuarantine;
  TQuarantineRun(std::wstring id, std::wstring folder);
  bool Open();
  bool Append(const std::string& line, bool flush);
  void Step(const char* step) {
    if (OnStep) OnStep(step);
  }
  int32_t NewId() { return FNextId++; }
  std::string ItemHead(int32_t id, const char* kind, const std::wstring& path);
  void Outcome(int32_t id, bool removed, const std::wstring& note = {});
  // Adds the seal to each file of a folder moved into the store (also to the
  // rest of a folder whose sealing was cut short).
  static void SealFolder(const std::wstring& stored, const std::vector<std::pair<std::wstring, bool>>& entries);

  std::wstring FId, FFolder;
  HANDLE FManifest = INVALID_HANDLE_VALUE;  // owned: open without write sharing while the run lives
  int32_t FNextId = 1;
  std::wstring FCategory, FRule;
  bool FFinished = false;
  int32_t FUnflushed = 0;                    // file records written since the last flush
  static constexpr int32_t FlushEvery = 64;  // file records flushed together
};

struct TQuarantineLimits {
  int32_t KeepDays = 30;
  uint64_t MaxMegabytes = 1024;
};

class TMemIniFile;
// [Quarantine] KeepDays and MaxMB of the user's Config.ini; the defaults
// where missing or negative.
TQuarantineLimits ReadQuarantineLimits(const TMemIniFile& config);

class TQuarantine {
public:
  // root: the folder that holds the runs (created when needed).
  explicit TQuarantine(std::wstring root);
  // %ProgramData%\Tidewell\Quarantine\ of this machine.
  static std::wstring DefaultRoot();
  const std::wstring& Root() const { return FRoot; }
  // Whether a path lies in the quarantine (the scan never enters it).
  bool Holds(const std::wstring& path) const;

  // A new run; null when its folder or manifest cannot be made.
  std::unique_ptr<TQuarantineRun> BeginRun();

  // Every run, oldest first. A manifest that cannot be read gives a run with
  // its damage listed; nothing here changes the store.
  std::vector<TQuarantineRunInfo> Runs() const;
  bool ReadRun(const std::wstring& id, TQuarantineRunInfo& run) const;
  // Writes the outcome of every item of every run that was ended before its
  // end (a killed fix); a run still going on in another process is left alone.
  // Answers how many runs were completed.
  int32_t CompleteUnfinished();

  // Puts back one item (itemId > 0) or the whole run (itemId 0, last item
  // first). An item already put back is left alone; a place that is taken now
  // gets the item beside it under a free name. False when the run is unknown.
  bool Restore(const std::wstring& runId, int32_t itemId, std::vector<TRestoreResult>& results);
  // Deletes a run with its content.
  bool Purge(const std::wstring& runId);
  // Runs older than the limit's days go, then the oldest runs until the rest
  // fit the size limit; never keepRunId. Answers the ids purged.
  std::vector<std::wstring> ApplyLimits(const TQuarantineLimits& limits, const std::wstring& keepRunId,
                                        FILETIME now);

private:
  std::wstring FRoot;
};

// One line for what became of an item a restore looked at.
std::wstring RestoreLine(const TRestoreResult& result);

// SHA-256 of a file's content as lower-case hex; empty when it cannot be read.
std::wstring FileSha256(const std::wstring& path);

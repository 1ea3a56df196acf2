#pragma once
// The scan and fix orchestrator: the ordered categories, the runs over them on
// a worker thread, the progress messages, and the rule look-ups and edits.

#include <windows.h>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/Handles.h"
#include "base/MemIniFile.h"
#include "engine/AdAppList.h"
#include "engine/ExclusionIndex.h"
#include "engine/Items.h"
#include "engine/Quarantine.h"
#include "engine/TextList.h"

// Progress message sent with SendMessage to ParWinHandle.
constexpr UINT WM_TW_ADFIX_PROGRESS = 0x0FB8;
enum : WPARAM {
  ProgressScanBegin = 1,
  ProgressScanEnd = 2,
  ProgressUpdate = 3,
  ProgressFixBegin = 4,
  ProgressFixEnd = 5,
  ProgressDelFail = 6,
};
// lParam that marks the run as a whole.
constexpr LPARAM ProgressWholeRun = 1001;

using TPopWinList = std::vector<std::unique_ptr<TPopWinInfo>>;

struct TScanProgramRules;

// A category whose scan or fix pass ended with an error.
struct TCategoryFailure {
  int32_t Index = -1;     // the category's index
  std::wstring Category;  // its name (CategoryName)
  std::wstring Error;     // the error's text
};

// The text of the error being handled; call inside a catch block.
std::wstring CurrentErrorText();

// Base of every scan category.
class TBaseExecItem {
public:
  TBaseExecItem();
  virtual ~TBaseExecItem();
  TBaseExecItem(const TBaseExecItem&) = delete;
  TBaseExecItem& operator=(const TBaseExecItem&) = delete;

  void Scan();
  void Fix();
  void Stop() { fTerminated = true; }
  void ClearItems();
  bool hasCheckedItem() const;
  std::wstring GetDelFailFile() const;
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  TLnkItem* Get(int32_t Index) const;
  const TAdTypeInfo& TypeInfo() const { return fTypeInfo; }
  int32_t ItemIndex() const { return fItemIndex; }
  bool Working() const { return fWorking; }
  // Frees the item and takes it out of the list; false when this category does not hold it.
  bool RemoveItem(TLnkItem* AItem);

  TScanAndFixEvent FixBeginEvent, FixEndEvent, ScanBeginEvent, ScanEndEvent, UpdateEvent, DelFailEvent,
      AddItemEvent;

protected:
  virtual void DoFix() = 0;
  virtual void DoScan() = 0;
  // Whether this category's scan pass lists by the program rules: a scan
  // reads them once when it starts if any of its categories does.
  virtual bool ListsByProgramRules() const { return false; }
  // The program rules the running scan read when it started; null outside a
  // scan run by the orchestrator. Raises the error that read met.
  TScanProgramRules* ScanProgramRules() const;

  void AddFoundItem(TLnkItemPtr item);
  void DoFixBegin();
  void DoScanBegin();
  void DoScanEnd();
  void DoFixEnd();
  void DoUpdate();
  void DoDelFail();
  // The removals of a fix pass: through the run's quarantine when there is
  // one, else for good. Each answers whether the thing is gone from its place.
  void SetRemovalContext(const TLnkItem& item);
  bool RemoveFilePath(const std::wstring& path, const std::function<bool()>& beforeRetry = nullptr);
  bool RemoveFolderPath(const std::wstring& path);
  bool RemoveRegistryKey(HKEY root, const std::wstring& key);
  // The fix run's part of the quarantine; null without one.
  TQuarantineRun* QuarantineRun() const;
  // Records that this pass failed with the error being handled (inside a
  // catch block), for a category that ends its pass itself after an error.
  void ReportFailure();
  // The fix pass's step: frees the item at index and takes it out of the list.
  void DeleteItemAt(int32_t index);
  // The fix pass of a category that handles only selected items: from the last
  // item to the first while not stopped, each selected item is fixed, freed,
  // taken out of the list, and an update sent. With nameCurrent false no item
  // is current while it is fixed, so a failure report names no file.
  template <typename TItem, typename TFixFn>
  void FixCheckedItems(TFixFn fix, bool nameCurrent = true) {
    DoFixBegin();
    for (int32_t i = Count() - 1; i >= 0 && !fTerminated; --i) {
      auto* item = static_cast<TItem*>(Get(i));
      if (!item->Checked) continue;
      fCurItemIndex = nameCurrent ? i : -1;
      SetRemovalContext(*item);
      fix(*item);
      DeleteItemAt(i);
      DoUpdate();
    }
    DoFixEnd();
  }

  friend class TAdFixHelper;

  TAdFixHelper* fOwner = nullptr;
  const std::vector<TAdIconInfo>* fAdIconList = nullptr;   // shared, not owned
  const std::vector<TServiceInfo>* fAdServices = nullptr;  // shared, not owned
  std::vector<TLnkItemPtr> fItems;
  TTextList fBrowsers;
  std::atomic<bool> fWorking{false};      // set by the worker, read by the window
  const TTextList* fExclusion = nullptr;  // the orchestrator's list, not owned
  const TExclusionIndex* fExclusionIndex = nullptr;  // the orchestrator's index of that list, not owned
  std::vector<std::wstring> fInsertExClusion{L"microsoft", L"office", L"windows"};
  TAdTypeInfo fTypeInfo;
  int32_t fItemIndex = -1;
  std::atomic<bool> fTerminated{false};
  std::wstring fDataBase;
  int32_t fCurItemIndex = -1;
};

// A short English name of a category, for logs, progress and reports.
std::wstring CategoryName(const TBaseExecItem& category);

class TWorkThread;

// While a run is going on (Busy), the run's data cannot be changed: the
// operations that would change the categories, their items or the exclusion
// list answer false (or -1) and change nothing.
class TAdFixHelper {
public:
  // ConfigFile: the scan configuration (not owned; read by LoadConfig only).
  TAdFixHelper(const TMemIniFile* ConfigFile, HWND ParWin, const std::vector<std::wstring>* Exclusion = nullptr);
  ~TAdFixHelper();
  TAdFixHelper(const TAdFixHelper&) = delete;
  TAdFixHelper& operator=(const TAdFixHelper&) = delete;

  bool LoadConfig(const std::wstring& dbFile);
  int32_t AddItem(std::unique_ptr<TBaseExecItem> Item);
  bool ClearItems();
  bool ClearExecItems();
  // Start a run; a call while a run is going on is ignored.
  void Scan();
  void Fix();
  // Asks the running pass to end early: no further category starts.
  void Stop();
  bool RemoveItem(TLnkItem* AItem);
  TBaseExecItem* GetItem(int32_t Index) const;  // raises std::out_of_range outside the list
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }

  bool SetExclusionList(const std::vector<std::wstring>& Value);
  const TTextList& ExclusionList() const { return fExclusionList; }
  const TExclusionIndex& ExclusionIndex() const { return fExclusionIndex; }
  HWND ParWinHandle() const { return fParWinHandle; }
  void SetParWinHandle(HWND h) { fParWinHandle = h; }
  bool ThreadMode() const { return fThreadMode; }
  void SetThreadMode(bool v) { fThreadMode = v; }
  // The worker writes CurString between progress messages while the window may
  // read it on its own timer, so both sides take the lock.
  std::wstring CurString() const {
    std::lock_guard lock(fCurStringLock);
    return fCurString;
  }
  void SetCurString(const std::wstring& s) {
    std::lock_guard lock(fCurStringLock);
    fCurString = s;
  }
  bool Busy() const { return fBusy; }
  // Whether a progress message with these values is the one this
  // orchestrator is sending right now. True once per message sent: another
  // process can send the window the same message, and neither that nor a
  // second look at ours counts.
  bool TakeProgress(WPARAM code, LPARAM index);
  bool Aborted() const { return fAborted; }
  const std::wstring& Database() const { return fDatabase; }
  const TTextList& Browsers() const { return fBrowsers; }
  const std::vector<TAdIconInfo>& AdIconList() const { return fAdIconList; }
  const std::vector<TServiceInfo>& AdServices() const { return fAdServices; }
  // Where fixes keep what they remove; null: removals are for good. The
  // orchestrator starts with the machine's quarantine.
  void SetQuarantine(std::shared_ptr<TQuarantine> quarantine) { fQuarantine = std::move(quarantine); }
  const std::shared_ptr<TQuarantine>& Quarantine() const { return fQuarantine; }
  void SetQuarantineLimits(const TQuarantineLimits& limits) { fQuarantineLimits = limits; }
  // The quarantine run of the last fix that removed anything; empty when none.
  std::wstring LastQuarantineRun() const {
    std::lock_guard lock(fFailuresLock);
    return fLastQuarantineRun;
  }
  // The categories whose pass failed in the last run, in run order.
  std::vector<TCategoryFailure> Failures() const;

  // Starts a worker thread running proc(param); answers its handle, or null
  // when no thread could be started (the run then happens on the caller's thread).
  using TThreadStarter = std::function<HANDLE(LPTHREAD_START_ROUTINE proc, void* param)>;
  void SetThreadStarter(TThreadStarter starter) { fThreadStarter = std::move(starter); }

  TAddAdTypeEvent OnAddType;

  // Rule look-ups and edits.
  bool LoadCustomAdApp(const std::wstring& filename);
  int32_t GetAppOption(const std::wstring& ImageFile, const std::wstring& CommandLine, std::wstring& desc);
  // Whether any program rule names the file's name: a program without one is
  // never ended or asked about, whatever its command line, so a caller can
  // leave the command line unread.
  bool HasAppRule(const std::wstring& ImageFile);
  bool AddCustomAdApp(const std::wstring& ImageFile, const std::wstring& CommandLine, int32_t block);
  bool RemoveCustomAdApp(const std::wstring& ImageFile, const std::wstring& CommandLine);
  void GetAdAppList(TAdAppList& ret);
  bool LoadCustomPopWnd(const std::wstring& filename);
  int32_t GetPopWndOption(const TPopWinInfo& info);
  bool AddCustomPopupWnd(const TPopWinInfo& info);
  bool RemoveCustomPopupWnd(const TPopWinInfo& info);
  bool GetPopWinList(TPopWinList& ret);
  // Takes the in-memory copy of the program and window rules now, so that the
  // first program start or window asked about after protection starts does not
  // wait for it. False when there is no rule database or it cannot be read.
  bool LoadRuleOptions();
  // The same two look-ups answered from the in-memory copy alone, for a thread
  // that must never wait: they neither touch the file nor wait for the
  // connection, and answer no rule while no copy is held. LoadRuleOptions, run
  // elsewhere, takes the copy and follows other writers.
  int32_t CachedAppOption(const std::wstring& ImageFile, const std::wstring& CommandLine, std::wstring& desc);
  int32_t CachedPopWndOption(const TPopWinInfo& info);

  // The three loads at start, in this order (called by LoadConfig).
  void LoadBrowsers();
  void LoadAdServices();
  void LoadAdIcons();

  // Run bodies; the worker thread calls them.
  void DoScanAll();
  void DoFixAll();

private:
  friend class TWorkThread;
  friend class TBaseExecItem;
  void SendProgress(WPARAM code, LPARAM index);
  bool BeginRun();
  void StartRun(TWorkType job);
  bool StartWorker(TWorkType job);
  void RunJob(TWorkType job);
  void ClearCategoryItems();
  void RecordFailure(int32_t index, const std::wstring& error);
  // Reads the program rules for the scan that starts, when a category lists by them.
  void ReadScanRules();
  // Ends the fix's quarantine run: an empty one goes, else the limits are applied.
  void EndQuarantineRun();

  std::vector<std::unique_ptr<TBaseExecItem>> fItems;
  const TMemIniFile* fConfig = nullptr;
  std::atomic<HWND> fParWinHandle{nullptr};
  std::atomic<bool> fThreadMode{true};
  std::atomic<int32_t> fCurItemIndex{-1};
  std::wstring fDatabase;
  std::atomic<size_t> fAppTextPerRule{64};  // bytes of text a program rule had at the last read
  // While a scan runs: the program rules it read when it started, or the
  // error that read met. A large rule set is not held between scans.
  std::unique_ptr<TScanProgramRules> fScanRules;
  std::exception_ptr fScanRulesError;
  TTextList fBrowsers;
  std::vector<TAdIconInfo> fAdIconList;
  std::vector<TServiceInfo> fAdServices;
  std::atomic<bool> fBusy{false};
  std::atomic<bool> fAborted{false};
  TTextList fExclusionList;
  TExclusionIndex fExclusionIndex;  // of fExclusionList, built once for every category
  std::wstring fCurString;
  mutable std::mutex fCurStringLock;
  // The progress message on its way to the window, until it is taken or answered.
  struct TSentProgress {
    WPARAM Code = 0;
    LPARAM Index = 0;
    bool Pending = false;
  };
  TSentProgress fSentProgress;
  std::mutex fSentProgressLock;
  // Held while a run begins and while the run's data is changed, so a change
  // and the start of a run never overlap.
  std::recursive_mutex fRunLock;
  TThreadStarter fThreadStarter;
  std::vector<std::shared_ptr<TWorkThread>> fWorkers;  // the destructor waits for them
  mutable std::mutex fFailuresLock;
  std::vector<TCategoryFailure> fFailures;
  std::shared_ptr<TQuarantine> fQuarantine;
  TQuarantineLimits fQuarantineLimits;
  std::unique_ptr<TQuarantineRun> fQuarantineRun;  // while a fix runs
  std::wstring fLastQuarantineRun;                 // under fFailuresLock
};

// Worker thread of one run. The thread and the orchestrator share this
// record, so a thread that starts late, or never, never reaches a freed
// orchestrator: whichever comes first decides whether the run happens.
class TWorkThread {
public:
  enum : int { PhaseWaiting, PhaseRunning, PhaseGivenUp };
  TWorkThread(TAdFixHelper* owner, TWorkType job) : fOwner(owner), fWorkType(job) {}
  // param: a new std::shared_ptr<TWorkThread>, freed by the thread.
  static DWORD WINAPI ThreadProc(void* param);

  std::atomic<int> fPhase{PhaseWaiting};
  TUniqueKernelHandle fHandle;
  TAdFixHelper* fOwner;
  TWorkType fWorkType;
};

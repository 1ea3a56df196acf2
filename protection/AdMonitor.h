#pragma once
// The coordinator of real-time protection: owns the scan/fix orchestrator, a
// message-only window for the pop-up protocol, the process-start monitor while
// protection runs, and the hook installer binding. It decides from the rules
// and asks the user through callbacks, which are skipped when unset.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/MemIniFile.h"
#include "base/Window.h"
#include "engine/AdFixHelper.h"
#include "protection/DevicePort.h"
#include "protection/PopWndProtocol.h"
#include "protection/PostedObjects.h"
#include "protection/ProcessMonitor.h"
#include "protection/SerialWorker.h"
#include "protection/ThreadCalls.h"
#include "protection/UserModePort.h"

enum TMonitorLogType : uint8_t { mltProcess = 0, mltFile = 1, mltPopWnd = 2 };

// deny starts at 0; the receiver sets 1 (deny, remember as black) or 2 (allow, remember as white).
using TProcessNotify = std::function<void(const std::wstring& FileName, int32_t& deny, const std::wstring& desc)>;
using TLogNotify = std::function<void(TMonitorLogType _type, const std::wstring& msg)>;

// Private message of a file notice to the coordinator's window: wParam is a
// notice made by NotifyFile.
constexpr UINT WM_TW_FILENOTICE = 2200;

// A file notice on its way to the window's thread.
struct TFileNotice {
  std::wstring FileName;
};

// The coordinator answers the hooked programs on a thread of its own, which
// never waits for the user, the main window, the rule database's file or a
// lock another thread holds: every hooked program waits for its answer before
// its window shows, and every watched program start waits for its decision.
// Answers come from the in-memory copy of the rules; the writes they lead to
// go to a worker thread; the callbacks run on the thread that made the
// coordinator (the main thread), posted to it, never sent.
class TAdMonitor {
public:
  // AppFile and WndFile: the user's custom rule import files. dbFile: the rule
  // database; empty means Dovozoza.do in the program's folder. The rules are
  // read by LoadRules, not here: a program shows its window first.
  TAdMonitor(HWND wnd, const std::wstring& AppFile, const std::wstring& WndFile, const std::wstring& dbFile = {});
  ~TAdMonitor();
  TAdMonitor(const TAdMonitor&) = delete;
  TAdMonitor& operator=(const TAdMonitor&) = delete;

  // Opens the rule database, builds the scan's categories, imports the
  // user's rule files and takes the in-memory copy the coordinator answers
  // from. Before it, nothing is blocked and a scan has no categories.
  void LoadRules();
  // Switches protection on. The process part runs first; a failing window
  // hook then raises std::system_error, which the caller reports.
  void StartMonitor();
  // Switches protection off; the program starts still open are allowed.
  void StopMonitor();
  void AddMoniteProcess(const std::wstring& processname, const std::wstring& cmdline, int32_t op);
  void RemoveMoniteProcess(const std::wstring& processname, const std::wstring& CmdLine);
  // Ends every running program whose rule says block. Safe on a worker thread:
  // it reaches the rules only through the database's own lock.
  void KillRuningProcess();
  // Hands a file notice to the coordinator (from any thread of this process).
  void NotifyFile(const std::wstring& fileName);
  // Waits until the rule writes queued so far (the users' answers) are stored.
  void FlushRuleWrites();

  // The coordinator's message-only window, on the coordinator's thread.
  HWND Handle() const { return FHandle; }
  UINT MsgID() const { return FMsgID; }
  TProcessMonitor* PMonitor() const { return FPMonitor.get(); }

  // Set and called on the thread that made the coordinator.
  TProcessNotify OnProcessNotify;
  TProcessNotify OnFileNotify;
  TLogNotify OnLog;
  // The program's one orchestrator.
  std::unique_ptr<TAdFixHelper> Helper;
  // Where the process monitor reaches the driver (or, without one, the user-mode
  // watcher); tests plug a simulated driver in.
  std::function<std::unique_ptr<TDevicePort>()> DevicePortFactory = CreateProcessStartPort;

private:
  using TCall = TThreadCalls::TCall;

  // ---- The coordinator's thread ----
  void RunCoordinator(HANDLE ready) noexcept;
  LRESULT HandleMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT AnswerQuery(HWND wnd);
  void StoreAnswer(HWND wnd, int32_t op);
  void DecideStart(PProcNotifyData data, bool& deny);
  void AnswerStart(uint64_t cookie, bool deny, const std::wstring& imageFile);
  void HandleFileNotice(WPARAM notice);
  // Lets the worker follow the rule database's other writers.
  void QueueRuleRefresh();
  // Runs a call on the coordinator's thread and waits for it (from the main thread).
  void OnCoordinator(TCall call);

  // ---- The main thread ----
  // Runs a call on the main thread later (from any thread).
  void OnMain(TCall call);
  void AskStart(uint64_t cookie, const std::wstring& path, const std::wstring& commandLine,
                const std::wstring& desc, const std::wstring& imageFile);
  void FileNoticeOnMain(const std::wstring& fileName);
  void Log(TMonitorLogType type, const std::wstring& msg);

  // Declared first, gone last: the worker and the threads use the rest.
  TThreadCalls FMainCalls;
  TThreadCalls FCoordinatorCalls;
  THandlerWindow FMainWindow;
  HWND FHandle = nullptr;
  UINT FMsgID = 0;
  std::thread FThread;
  const std::wstring FAppFile, FWndFile, FDbFile;
  const TMemIniFile FConfig;  // the scan's categories, which Helper reads on LoadRules
  std::unique_ptr<TProcessMonitor> FPMonitor;  // made and freed on the coordinator's thread
  THookInstaller FHook;
  // The windows answered "ask" (given a hint bar) and not yet answered by the
  // user, with their process: the bar's answer is taken once, and only for these.
  std::map<HWND, DWORD> FHinted;
  std::atomic<bool> FRefreshQueued{false};
  TPostedObjects<TFileNotice> FFileNotices;
  std::unique_ptr<TSerialWorker> FWriter;
};

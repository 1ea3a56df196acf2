#pragma once
// The coordinator of real-time protection: owns the scan/fix orchestrator, a
// message-only window for the pop-up protocol, the process-start monitor while
// protection runs, and the hook installer binding. It decides from the rules
// and asks the user through callbacks, which are skipped when unset.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Window.h"
#include "engine/AdFixHelper.h"
#include "protection/DevicePort.h"
#include "protection/PopWndProtocol.h"
#include "protection/PostedObjects.h"
#include "protection/ProcessMonitor.h"
#include "protection/UserModePort.h"

enum TMonitorLogType : uint8_t { mltProcess = 0, mltFile = 1, mltPopWnd = 2 };

// deny starts at 0; the receiver sets 1 (deny, remember as black) or 2 (allow, remember as white).
using TProcessNotify = std::function<void(const std::wstring& FileName, int32_t& deny, const std::wstring& desc)>;
using TLogNotify = std::function<void(TMonitorLogType _type, const std::wstring& msg)>;

// Private message of a file notice: wParam is a notice made by NotifyFile.
constexpr UINT WM_TW_FILENOTICE = 2200;

// A file notice on its way to the window's thread.
struct TFileNotice {
  std::wstring FileName;
};

class TAdMonitor {
public:
  // AppFile and WndFile: the user's custom rule import files. dbFile: the rule
  // database; empty means Dovozoza.do in the program's folder.
  TAdMonitor(HWND wnd, const std::wstring& AppFile, const std::wstring& WndFile, const std::wstring& dbFile = {});
  ~TAdMonitor();
  TAdMonitor(const TAdMonitor&) = delete;
  TAdMonitor& operator=(const TAdMonitor&) = delete;

  // Switches protection on. The process part runs first; a failing window
  // hook then raises std::system_error, which the caller reports.
  void StartMonitor();
  void StopMonitor();
  void AddMoniteProcess(const std::wstring& processname, const std::wstring& cmdline, int32_t op);
  void RemoveMoniteProcess(const std::wstring& processname, const std::wstring& CmdLine);
  // Ends every running program whose rule says block. Safe on a worker thread:
  // it reaches the rules only through the database's own lock.
  void KillRuningProcess();
  // Hands a file notice to the window's thread (from any thread of this process).
  void NotifyFile(const std::wstring& fileName);

  HWND Handle() const { return FWindow.Handle(); }
  UINT MsgID() const { return FMsgID; }
  TProcessMonitor* PMonitor() const { return FPMonitor.get(); }

  TProcessNotify OnProcessNotify;
  TProcessNotify OnFileNotify;
  TLogNotify OnLog;
  // The program's one orchestrator.
  std::unique_ptr<TAdFixHelper> Helper;
  // Where the process monitor reaches the driver (or, without one, the user-mode
  // watcher); tests plug a simulated driver in.
  std::function<std::unique_ptr<TDevicePort>()> DevicePortFactory = CreateProcessStartPort;

private:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT AnswerQuery(HWND wnd);
  void StoreAnswer(HWND wnd, int32_t op);
  void DecideStart(PProcNotifyData data, bool& deny);
  void HandleFileNotice(WPARAM notice);
  void Log(TMonitorLogType type, const std::wstring& msg);

  THandlerWindow FWindow{[this](HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
    return HandleMessage(msg, wParam, lParam);
  }};
  UINT FMsgID = 0;
  std::unique_ptr<TProcessMonitor> FPMonitor;
  THookInstaller FHook;
  // A monitor stopped while one of its notices is still being decided lives on
  // until the decision has returned.
  int FDeciding = 0;
  std::vector<std::unique_ptr<TProcessMonitor>> FRetired;
  TPostedObjects<TFileNotice> FFileNotices;
};

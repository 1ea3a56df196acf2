#include "protection/AdMonitor.h"

#include <tlhelp32.h>

#include <exception>
#include <iterator>
#include <system_error>

#include "base/DebugLog.h"
#include "base/FileUtils.h"
#include "base/MemIniFile.h"
#include "base/SysInfo.h"
#include "base/TextUtils.h"
#include "engine/SQLLiteHelper.h"
#include "protection/ProcessHelpers.h"

namespace {

// A call handed to the main thread or to the coordinator's thread (see TThreadCalls).
constexpr UINT WM_TW_CALL = WM_APP + 0x62;
// More remembered hint bars than this: the ones whose windows are gone are forgotten.
constexpr size_t HintedKept = 256;

std::wstring FileNamePart(const std::wstring& path) {
  const size_t sep = path.find_last_of(L"\\/:");
  return sep == std::wstring::npos ? path : path.substr(sep + 1);
}

// The path a start is decided on: lower case, without the driver's "\??\".
std::wstring DecisionPath(const std::wstring& imageFile) {
  std::wstring path = LowerCase(imageFile);
  if (path.rfind(L"\\??\\", 0) == 0) path.erase(0, 4);
  return path;
}

DWORD WindowProcess(HWND wnd) {
  DWORD pid = 0;
  return GetWindowThreadProcessId(wnd, &pid) ? pid : 0;
}

}  // namespace

// ---- Construction ----

TAdMonitor::TAdMonitor(HWND wnd, const std::wstring& AppFile, const std::wstring& WndFile,
                       const std::wstring& dbFile)
    : FMainWindow([this](HWND window, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == WM_TW_CALL && FMainCalls.Run(wParam)) return 1;
        return DefWindowProcW(window, msg, wParam, lParam);
      }),
      FAppFile(AppFile),
      FWndFile(WndFile),
      FDbFile(dbFile.empty() ? ProgramFolder() + L"Dovozoza.do" : dbFile),
      FConfig(ReadTextResource(L"adconfig")) {
  InitSysModule();
  FMainWindow.Create(L"TAdMonitorMain", 0, 0, HWND_MESSAGE);
  FMsgID = PopWndMonitorMessage();
  Helper = std::make_unique<TAdFixHelper>(&FConfig, wnd);
  FWriter = std::make_unique<TSerialWorker>();
  TUniqueKernelHandle ready(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!ready) return;
  try {
    FThread = std::thread([this, event = ready.Get()] { RunCoordinator(event); });
    WaitForSingleObject(ready.Get(), INFINITE);
  } catch (const std::system_error& e) {
    DebugLog(L"TAdMonitor: no thread for the coordinator: %hs", e.what());
  }
}

void TAdMonitor::LoadRules() {
  try {
    Helper->LoadConfig(FDbFile);
    Helper->LoadCustomAdApp(FAppFile);
    Helper->LoadCustomPopWnd(FWndFile);
    // The coordinator answers from the in-memory copy alone: take it now.
    Helper->LoadRuleOptions();
  } catch (const std::exception& e) {
    // Without the rules nothing is blocked; scanning still reports its own errors.
    DebugLog(L"TAdMonitor: loading the rules failed: %hs", e.what());
  }
}

TAdMonitor::~TAdMonitor() {
  try {
    StopMonitor();
  } catch (...) {
  }
  if (FThread.joinable()) {
    if (!FCoordinatorCalls.Post(FHandle, WM_TW_CALL, [] { PostQuitMessage(0); }))
      DebugLog(L"TAdMonitor: the coordinator could not be asked to end");
    FThread.join();
  }
  // The users' answers already given are stored before the rules go.
  FWriter.reset();
  FMainCalls.Clear();
}

void TAdMonitor::RunCoordinator(HANDLE ready) noexcept {
  THandlerWindow window([this](HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return HandleMessage(wnd, msg, wParam, lParam);
  });
  if (window.Create(NonLocalizable::AdMonitorClass, 0, 0, HWND_MESSAGE)) {
    // Lets processes of lower integrity reach us with the query and WM_COPYDATA.
    using TChangeWindowMessageFilter = BOOL(WINAPI*)(UINT, DWORD);
    if (auto filter = reinterpret_cast<TChangeWindowMessageFilter>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "ChangeWindowMessageFilter")))) {
      filter(FMsgID, MSGFLT_ADD);
      filter(WM_COPYDATA, MSGFLT_ADD);
    }
    FHandle = window.Handle();
  }
  SetEvent(ready);
  if (!FHandle) return;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  // A monitor still running goes with its window's thread; its open starts are allowed.
  FPMonitor.reset();
}

void TAdMonitor::OnCoordinator(TCall call) {
  if (!FCoordinatorCalls.Send(FHandle, WM_TW_CALL, std::move(call)))
    DebugLog(L"TAdMonitor: the coordinator is not there");
}

void TAdMonitor::OnMain(TCall call) {
  if (!FMainCalls.Post(FMainWindow.Handle(), WM_TW_CALL, std::move(call)))
    DebugLog(L"TAdMonitor: the main thread could not be reached");
}

void TAdMonitor::FlushRuleWrites() { FWriter->Drain(); }

// ---- Messages of the coordinator's window ----

LRESULT TAdMonitor::HandleMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == FMsgID && FMsgID != 0) {
    switch (wParam) {
      case PopWndQuery:
        return AnswerQuery(WindowFromParam(lParam));
      case PopWndIntercept:
        StoreAnswer(WindowFromParam(lParam), OptionBlock);
        return 0;
      case PopWndIgnore:
        StoreAnswer(WindowFromParam(lParam), OptionAllow);
        return 0;
      default:  // the nudge, our own stop broadcast, anything else
        return 0;
    }
  }
  switch (msg) {
    case WM_COPYDATA: {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      return data && data->dwData == 1 ? -1 : 0;
    }
    case WM_TW_FILENOTICE:
      HandleFileNotice(wParam);
      return 0;
    case WM_TW_CALL:
      return FCoordinatorCalls.Run(wParam) ? 1 : 0;
  }
  return DefWindowProcW(wnd, msg, wParam, lParam);
}

LRESULT TAdMonitor::AnswerQuery(HWND wnd) {
  const DWORD pid = WindowProcess(wnd);
  if (pid == 0) return OptionNoRule;
  TPopWinInfo info;
  FillPopWinInfo(wnd, info);
  const int32_t option = Helper->CachedPopWndOption(info);
  QueueRuleRefresh();
  if (option == OptionBlock) {
    Log(mltPopWnd, info.WinClass);
    PostMessageW(wnd, WM_CLOSE, 0, 0);
  } else if (option == OptionAsk) {
    if (FHinted.size() >= HintedKept)
      for (auto it = FHinted.begin(); it != FHinted.end();) it = IsWindow(it->first) ? std::next(it) : FHinted.erase(it);
    FHinted[wnd] = pid;
  }
  return static_cast<LRESULT>(option);
}

void TAdMonitor::StoreAnswer(HWND wnd, int32_t op) {
  // Only the bar of a window we answered "ask" may answer, once: any other
  // sender could otherwise allow its own pop-ups or block other programs' windows.
  const auto it = FHinted.find(wnd);
  if (it == FHinted.end()) return;
  const DWORD pid = it->second;
  FHinted.erase(it);
  if (WindowProcess(wnd) != pid) return;  // the handle went to another window
  TPopWinInfo info;
  FillPopWinInfo(wnd, info);
  info.user = true;
  info.op = op;
  FWriter->Queue([this, info] {
    try {
      if (!Helper->AddCustomPopupWnd(info)) DebugLog(L"TAdMonitor: the window rule was not stored");
    } catch (const std::exception& e) {
      DebugLog(L"TAdMonitor: storing the window rule failed: %hs", e.what());
    }
  });
}

void TAdMonitor::QueueRuleRefresh() {
  if (FRefreshQueued.exchange(true)) return;
  FWriter->Queue([this] {
    FRefreshQueued = false;
    Helper->LoadRuleOptions();
  });
}

// ---- Process starts ----

void TAdMonitor::DecideStart(PProcNotifyData data, bool& deny) {
  // Old systems give no command line with the notice; the new process's own is the one that matters.
  if (data->CommandLine.empty() && IsXPFamily()) data->CommandLine = GetPebCommandLine(data->ProcessID);
  const std::wstring path = DecisionPath(data->ImageFile);
  std::wstring desc;
  const int32_t option = Helper->CachedAppOption(path, data->CommandLine, desc);
  QueueRuleRefresh();
  deny = option == OptionBlock;
  if (option == OptionAsk) {
    // The user is asked on the main thread; the start waits for that answer, not this thread.
    data->Held = true;
    OnMain([this, cookie = data->Cookie, path, commandLine = data->CommandLine, desc, image = data->ImageFile] {
      AskStart(cookie, path, commandLine, desc, image);
    });
    return;
  }
  if (deny) Log(mltProcess, data->ImageFile);
}

void TAdMonitor::AskStart(uint64_t cookie, const std::wstring& path, const std::wstring& commandLine,
                          const std::wstring& desc, const std::wstring& imageFile) {
  int32_t answer = 0;
  if (OnProcessNotify) OnProcessNotify(path, answer, desc);
  const bool deny = answer == OptionBlock;
  if (answer == OptionBlock || answer == OptionAllow) {
    FWriter->Queue([this, path, commandLine, answer] {
      if (!Helper->AddCustomAdApp(path, commandLine, answer)) DebugLog(L"TAdMonitor: the program rule was not stored");
    });
  }
  if (FHandle)
    FCoordinatorCalls.Post(FHandle, WM_TW_CALL, [this, cookie, deny, imageFile] { AnswerStart(cookie, deny, imageFile); });
}

void TAdMonitor::AnswerStart(uint64_t cookie, bool deny, const std::wstring& imageFile) {
  // A monitor stopped meanwhile has allowed the start already.
  if (FPMonitor && FPMonitor->Answer(cookie, deny) && deny) Log(mltProcess, imageFile);
}

void TAdMonitor::StartMonitor() {
  // Both kinds of question are answered from the in-memory rules: take them
  // before the first one can come.
  Helper->LoadRuleOptions();
  if (!FPMonitor && FHandle) {
    // The watched names come from that copy too: the rule file is read once.
    const TRuleOptionCache::TAppNames names = TSQLLiteHelper::Instance().RuleOptions().AppNames();
    std::unique_ptr<TDevicePort> port = DevicePortFactory ? DevicePortFactory() : CreateDriverPort();
    // The monitor's window, where its notices are decided, belongs to the coordinator's thread.
    OnCoordinator([this, &port] {
      FPMonitor = std::make_unique<TProcessMonitor>(std::move(port));
      FPMonitor->OnMoniteNotify = [this](PProcNotifyData data, bool& deny) { DecideStart(data, deny); };
    });
    if (FPMonitor) {
      for (size_t i = 0; i < names.size(); ++i) {
        const std::wstring exe = Utf8ToWide(names[i]);
        if (!FPMonitor->AddMalFileName(names.User[i] ? FileNamePart(exe) : exe))
          DebugLog(L"CBTHook 添加程序名错误  error=%d %ls ", static_cast<int>(GetLastError()), exe.c_str());
      }
      FPMonitor->StartMonitor();
    }
  }
  // Every rule is read by now; what the reads left in the page cache is not needed idle.
  TSQLLiteHelper::Instance().ReleaseMemory();
  if (!FHook.Bind() || !FHandle) return;
  // The hook is set from the coordinator's thread: a hook the system runs on
  // the installing thread for programs of the other architecture needs a thread that always answers.
  std::exception_ptr failure;
  OnCoordinator([this, &failure] {
    try {
      FHook.SetHook(FHandle);
    } catch (...) {
      failure = std::current_exception();
    }
  });
  if (failure) std::rethrow_exception(failure);
  FHook.StartCompanion();
}

void TAdMonitor::StopMonitor() {
  FHook.Stop();
  if (!FPMonitor) return;
  OnCoordinator([this] { FPMonitor.reset(); });
}

void TAdMonitor::AddMoniteProcess(const std::wstring& processname, const std::wstring& cmdline, int32_t op) {
  // The driver matches file names, as StartMonitor gives them.
  if (FPMonitor) FPMonitor->AddMalFileName(FileNamePart(processname));
  Helper->AddCustomAdApp(processname, cmdline, op);
}

void TAdMonitor::RemoveMoniteProcess(const std::wstring& processname, const std::wstring& CmdLine) {
  try {
    Helper->RemoveCustomAdApp(processname, CmdLine);
  } catch (const std::exception& e) {
    DebugLog(L"TAdMonitor: removing the program rule failed: %hs", e.what());
  }
  std::wstring desc;
  if (FPMonitor && Helper->GetAppOption(processname, CmdLine, desc) == OptionNoRule)
    FPMonitor->RemoveMalFileName(FileNamePart(processname));
}

void TAdMonitor::KillRuningProcess() {
  TUniqueKernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  const DWORD self = GetCurrentProcessId();
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
    const DWORD pid = entry.th32ProcessID;
    if (pid == 0 || pid == 4 || pid == self) continue;
    const std::wstring path = GetProcessImagePath(pid);
    // Reading a command line costs a WMI query (and its libraries): only the
    // programs whose name has a rule are asked for theirs.
    if (path.empty() || !Helper->HasAppRule(path)) continue;
    const std::wstring commandLine = GetProcessCommandLine(pid);
    std::wstring desc;
    if (Helper->GetAppOption(path, commandLine, desc) == OptionBlock) KillProcessById(pid);
  }
}

// ---- File notices ----

void TAdMonitor::NotifyFile(const std::wstring& fileName) {
  FFileNotices.Post(Handle(), WM_TW_FILENOTICE, std::make_unique<TFileNotice>(TFileNotice{fileName}));
}

void TAdMonitor::HandleFileNotice(WPARAM wParam) {
  std::unique_ptr<TFileNotice> notice = FFileNotices.Take(wParam);
  if (!notice) return;
  OnMain([this, file = notice->FileName] { FileNoticeOnMain(file); });
}

void TAdMonitor::FileNoticeOnMain(const std::wstring& fileName) {
  if (!OnFileNotify) return;
  int32_t answer = 0;
  OnFileNotify(fileName, answer, L"");
  if (answer != 1) return;
  SetFileAttributesW(fileName.c_str(), FILE_ATTRIBUTE_NORMAL);
  // Counted and logged only when the file is really gone.
  if (NtDeleteFilePath(fileName) && GetFileAttributesW(fileName.c_str()) == INVALID_FILE_ATTRIBUTES)
    Log(mltFile, fileName);
  else
    DebugLog(L"TAdMonitor: the file could not be deleted: %ls", fileName.c_str());
}

// ---- Log ----

void TAdMonitor::Log(TMonitorLogType type, const std::wstring& msg) {
  if (GetWindowThreadProcessId(FMainWindow.Handle(), nullptr) != GetCurrentThreadId()) {
    OnMain([this, type, msg] { Log(type, msg); });
    return;
  }
  if (OnLog) OnLog(type, msg);
}

#include "protection/AdMonitor.h"

#include <tlhelp32.h>

#include <system_error>

#include "base/DebugLog.h"
#include "base/FileUtils.h"
#include "base/MemIniFile.h"
#include "base/SysInfo.h"
#include "base/TextUtils.h"
#include "engine/SQLLiteHelper.h"
#include "protection/ProcessHelpers.h"

namespace {

// Frees the monitors retired during a decision, once no decision runs.
constexpr UINT WM_TW_FREERETIRED = WM_APP + 0x61;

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

}  // namespace

// ---- Construction ----

TAdMonitor::TAdMonitor(HWND wnd, const std::wstring& AppFile, const std::wstring& WndFile,
                       const std::wstring& dbFile) {
  InitSysModule();
  if (FWindow.Create(NonLocalizable::AdMonitorClass, 0, 0, HWND_MESSAGE)) {
    FMsgID = PopWndMonitorMessage();
    // Lets processes of lower integrity reach us with the query and WM_COPYDATA.
    using TChangeWindowMessageFilter = BOOL(WINAPI*)(UINT, DWORD);
    if (auto filter = reinterpret_cast<TChangeWindowMessageFilter>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "ChangeWindowMessageFilter")))) {
      filter(FMsgID, MSGFLT_ADD);
      filter(WM_COPYDATA, MSGFLT_ADD);
    }
  }
  TMemIniFile config(ReadTextResource(L"adconfig"));
  Helper = std::make_unique<TAdFixHelper>(&config, wnd);
  try {
    Helper->LoadConfig(dbFile.empty() ? ProgramFolder() + L"Dovozoza.do" : dbFile);
    Helper->LoadCustomAdApp(AppFile);
    Helper->LoadCustomPopWnd(WndFile);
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
  FRetired.clear();
}

// ---- Messages ----

LRESULT TAdMonitor::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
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
    case WM_TW_FREERETIRED:
      if (FDeciding == 0) FRetired.clear();
      return 0;
  }
  return DefWindowProcW(Handle(), msg, wParam, lParam);
}

LRESULT TAdMonitor::AnswerQuery(HWND wnd) {
  TPopWinInfo info;
  FillPopWinInfo(wnd, info);
  int32_t option = OptionNoRule;
  // The asking program waits for this answer: a failing look-up leaves the window alone.
  try {
    option = Helper->GetPopWndOption(info);
  } catch (const std::exception& e) {
    DebugLog(L"TAdMonitor: window rule look-up failed: %hs", e.what());
    option = OptionNoRule;
  }
  if (option == OptionBlock) {
    PostMessageW(wnd, WM_CLOSE, 0, 0);
    Log(mltPopWnd, info.WinClass);
  }
  return static_cast<LRESULT>(option);
}

void TAdMonitor::StoreAnswer(HWND wnd, int32_t op) {
  TPopWinInfo info;
  FillPopWinInfo(wnd, info);
  info.user = true;
  info.op = op;
  try {
    Helper->AddCustomPopupWnd(info);
  } catch (const std::exception& e) {
    DebugLog(L"TAdMonitor: storing the window rule failed: %hs", e.what());
  }
}

void TAdMonitor::Log(TMonitorLogType type, const std::wstring& msg) {
  if (OnLog) OnLog(type, msg);
}

// ---- Process starts ----

void TAdMonitor::DecideStart(PProcNotifyData data, bool& deny) {
  ++FDeciding;
  struct TDepth {
    TAdMonitor& Self;
    ~TDepth() {
      if (--Self.FDeciding == 0 && !Self.FRetired.empty()) PostMessageW(Self.Handle(), WM_TW_FREERETIRED, 0, 0);
    }
  } depth{*this};

  // Old systems give no command line with the notice; the new process's own is the one that matters.
  if (data->CommandLine.empty() && IsXPFamily()) data->CommandLine = GetProcessCommandLine(data->ProcessID);
  const std::wstring path = DecisionPath(data->ImageFile);
  std::wstring desc;
  const int32_t option = Helper->GetAppOption(path, data->CommandLine, desc);
  deny = false;
  switch (option) {
    case OptionAsk:
      if (OnProcessNotify) {
        int32_t answer = 0;
        OnProcessNotify(path, answer, desc);
        if (answer == OptionBlock || answer == OptionAllow) {
          deny = answer == OptionBlock;
          Helper->AddCustomAdApp(path, data->CommandLine, answer);
        }
      }
      break;
    case OptionBlock:
      deny = true;
      break;
    default:
      break;
  }
  if (deny) Log(mltProcess, data->ImageFile);
}

void TAdMonitor::StartMonitor() {
  // Both kinds of question are answered from the in-memory rules: take them
  // before the first one can come.
  Helper->LoadRuleOptions();
  if (!FPMonitor) {
    TAdAppList rules;
    try {
      Helper->GetAdAppList(rules);
    } catch (const std::exception& e) {
      DebugLog(L"TAdMonitor: reading the program rules failed: %hs", e.what());
    }
    FPMonitor = std::make_unique<TProcessMonitor>(DevicePortFactory ? DevicePortFactory() : CreateDriverPort());
    FPMonitor->OnMoniteNotify = [this](PProcNotifyData data, bool& deny) { DecideStart(data, deny); };
    for (const auto& rule : rules) {
      const std::wstring name = rule->user ? FileNamePart(rule->exeName) : rule->exeName;
      if (!FPMonitor->AddMalFileName(name))
        DebugLog(L"CBTHook 添加程序名错误  error=%d %ls ", static_cast<int>(GetLastError()), rule->exeName.c_str());
    }
    rules.clear();
    FPMonitor->StartMonitor();
  }
  FHook.Install(Handle());
}

void TAdMonitor::StopMonitor() {
  FHook.Stop();
  if (!FPMonitor) return;
  if (FDeciding > 0) {
    // A decision of this monitor is still on the stack (a question to the user).
    FPMonitor->StopMonitor();
    FRetired.push_back(std::move(FPMonitor));
    return;
  }
  FPMonitor.reset();
}

void TAdMonitor::AddMoniteProcess(const std::wstring& processname, const std::wstring& cmdline, int32_t op) {
  if (FPMonitor) FPMonitor->AddMalFileName(processname);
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
    FPMonitor->RemoveMalFileName(processname);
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
    if (path.empty()) continue;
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
  if (!OnFileNotify) return;
  int32_t answer = 0;
  OnFileNotify(notice->FileName, answer, L"");
  if (answer == 1) {
    SetFileAttributesW(notice->FileName.c_str(), FILE_ATTRIBUTE_NORMAL);
    NtDeleteFilePath(notice->FileName);
    Log(mltFile, notice->FileName);
  }
}

// tw_startwatch_probe.exe [starts]: which ways of noticing a program start
// exist on this system, and how soon each one notices a start. Run it in the
// test prefix with a display. Every figure is from CreateProcess being called
// for a small window program (twwindow.exe, copied as twprobeme.exe), beside
// the time that program takes to show its first window, which a hold must beat.
//
// 1. The program's first window, unwatched.
// 2. WMI process-start events: the answer to the event queries, and when one
//    runs, the time to its event.
// 3. Image-file execution options: whether a "Debugger" value for the
//    program's name runs instead of the program.
// 4. A job object's completion port: the time to its new-process message for
//    a start inside the job (only a job's own children are seen).
// 5. Reading the process list: the cost of one NtQuerySystemInformation call
//    and of one toolhelp snapshot (a poll's price).

#include <windows.h>

#include <tlhelp32.h>
#include <wbemidl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "bench/BenchStats.h"

namespace {

constexpr wchar_t ShownEvent[] = L"twprobe-shown";
constexpr wchar_t DebuggerEvent[] = L"twprobe-debugger";
constexpr wchar_t ProbeName[] = L"twprobeme.exe";

std::wstring ExeDir() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir = path;
  return dir.substr(0, dir.find_last_of(L'\\') + 1);
}

// Starts the probe program; its window sets ShownEvent. Null on failure.
HANDLE StartProbe(const std::wstring& exe) {
  std::wstring commandLine = L"\"" + exe + L"\" " + ShownEvent;
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return nullptr;
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

void EndProbe(HANDLE process) {
  if (!process) return;
  TerminateProcess(process, 0);
  WaitForSingleObject(process, 5000);
  CloseHandle(process);
}

// Ends every process of the name (a debugger started in the program's place).
void EndAllNamed(const wchar_t* name) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W e{};
  e.dwSize = sizeof(e);
  for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e))
    if (_wcsicmp(e.szExeFile, name) == 0) EndProbe(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, e.th32ProcessID));
  CloseHandle(snap);
}

void FirstWindow(const std::wstring& exe, HANDLE shown, int starts) {
  std::vector<double> times;
  for (int i = 0; i < starts; ++i) {
    ResetEvent(shown);
    const double t0 = NowUs();
    HANDLE p = StartProbe(exe);
    if (p && WaitForSingleObject(shown, 30000) == WAIT_OBJECT_0) times.push_back(NowUs() - t0);
    EndProbe(p);
  }
  PrintPercentiles("unwatched: CreateProcess call to first window", times);
}

void WmiEvents(const std::wstring& exe, int starts) {
  const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                       EOAC_NONE, nullptr);
  IWbemLocator* locator = nullptr;
  IWbemServices* services = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                reinterpret_cast<void**>(&locator));
  if (SUCCEEDED(hr)) {
    BSTR ns = SysAllocString(L"ROOT\\CIMV2");
    hr = locator->ConnectServer(ns, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services);
    SysFreeString(ns);
  }
  std::printf("WMI: connect to ROOT\\CIMV2: 0x%08lX\n", static_cast<unsigned long>(hr));
  if (SUCCEEDED(hr)) {
    CoSetProxyBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                      RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    for (const wchar_t* query : {L"SELECT * FROM __InstanceCreationEvent WITHIN 0.1 WHERE TargetInstance ISA "
                                 L"'Win32_Process'",
                                 L"SELECT * FROM Win32_ProcessStartTrace"}) {
      BSTR language = SysAllocString(L"WQL");
      BSTR text = SysAllocString(query);
      IEnumWbemClassObject* events = nullptr;
      hr = services->ExecNotificationQuery(language, text, WBEM_FLAG_RETURN_IMMEDIATELY | WBEM_FLAG_FORWARD_ONLY,
                                           nullptr, &events);
      SysFreeString(language);
      SysFreeString(text);
      std::printf("WMI: %ls: 0x%08lX\n", query, static_cast<unsigned long>(hr));
      if (FAILED(hr) || !events) continue;
      std::vector<double> times;
      int missed = 0;
      for (int i = 0; i < starts; ++i) {
        const double t0 = NowUs();
        HANDLE p = StartProbe(exe);
        IWbemClassObject* event = nullptr;
        ULONG returned = 0;
        if (SUCCEEDED(events->Next(5000, 1, &event, &returned)) && returned == 1) {
          times.push_back(NowUs() - t0);
          event->Release();
        } else {
          ++missed;
        }
        EndProbe(p);
      }
      PrintPercentiles("WMI: CreateProcess call to the event", times);
      std::printf("WMI: starts without an event within 5 s: %d of %d\n", missed, starts);
      events->Release();
    }
    services->Release();
  }
  if (locator) locator->Release();
  if (SUCCEEDED(init)) CoUninitialize();
}

void ExecutionOptions(const std::wstring& exe, HANDLE shown) {
  const std::wstring key =
      std::wstring(L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\") + ProbeName;
  HKEY k = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr) !=
      ERROR_SUCCESS) {
    std::printf("IFEO: the key cannot be written (administrator rights needed): %lu\n", GetLastError());
    return;
  }
  // The debugger is the same window program with another event: whichever event is set says what ran.
  const std::wstring debugger = L"\"" + ExeDir() + L"twwindow.exe\" " + DebuggerEvent;
  RegSetValueExW(k, L"Debugger", 0, REG_SZ, reinterpret_cast<const BYTE*>(debugger.c_str()),
                 static_cast<DWORD>((debugger.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(k);
  HANDLE debuggerShown = CreateEventW(nullptr, TRUE, FALSE, DebuggerEvent);
  ResetEvent(shown);
  HANDLE p = StartProbe(exe);
  HANDLE both[] = {shown, debuggerShown};
  const DWORD which = p ? WaitForMultipleObjects(2, both, FALSE, 30000) : WAIT_FAILED;
  std::printf("IFEO: a Debugger value for %ls: %s\n", ProbeName,
              which == WAIT_OBJECT_0       ? "ignored (the program itself ran)"
              : which == WAIT_OBJECT_0 + 1 ? "honoured (the debugger ran in its place)"
                                           : "neither showed a window");
  EndProbe(p);
  EndAllNamed(L"twwindow.exe");
  CloseHandle(debuggerShown);
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
}

void ProcessListCost() {
  using TQuery = LONG(NTAPI*)(ULONG, PVOID, ULONG, PULONG);
  const auto query = reinterpret_cast<TQuery>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  std::vector<BYTE> buffer(4 << 20);
  std::vector<double> nt, toolhelp;
  for (int i = 0; i < 50; ++i) {
    ULONG needed = 0;
    double t0 = NowUs();
    if (query && query(5 /* SystemProcessInformation */, buffer.data(), static_cast<ULONG>(buffer.size()), &needed) == 0)
      nt.push_back(NowUs() - t0);
    t0 = NowUs();
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W e{};
    e.dwSize = sizeof(e);
    for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e)) {
    }
    CloseHandle(snap);
    toolhelp.push_back(NowUs() - t0);
  }
  PrintPercentiles("process list: one NtQuerySystemInformation", nt);
  PrintPercentiles("process list: one toolhelp snapshot walked", toolhelp);
}

// Last: it puts this process in the job for good.
void JobPort(const std::wstring& exe, HANDLE shown, int starts) {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  JOBOBJECT_ASSOCIATE_COMPLETION_PORT link{reinterpret_cast<PVOID>(1), port};
  if (!job || !port || !SetInformationJobObject(job, JobObjectAssociateCompletionPortInformation, &link, sizeof(link)) ||
      !AssignProcessToJobObject(job, GetCurrentProcess())) {
    std::printf("job: cannot be set up: %lu\n", GetLastError());
    return;
  }
  std::vector<double> times, windows;
  int beforeWindow = 0;
  for (int i = 0; i < starts; ++i) {
    ResetEvent(shown);
    const double t0 = NowUs();
    HANDLE p = StartProbe(exe);
    const DWORD pid = p ? GetProcessId(p) : 0;
    for (;;) {
      DWORD message = 0;
      ULONG_PTR key = 0;
      LPOVERLAPPED data = nullptr;
      if (!GetQueuedCompletionStatus(port, &message, &key, &data, 5000)) break;
      if (message == JOB_OBJECT_MSG_NEW_PROCESS && static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(data)) == pid) {
        times.push_back(NowUs() - t0);
        beforeWindow += WaitForSingleObject(shown, 0) == WAIT_TIMEOUT ? 1 : 0;
        break;
      }
    }
    EndProbe(p);
  }
  PrintPercentiles("job: CreateProcess call to its new-process message", times);
  std::printf("job: message before the first window in %d of %d starts\n", beforeWindow, starts);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int starts = argc > 1 ? _wtoi(argv[1]) : 20;
  const std::wstring exe = ExeDir() + ProbeName;
  if (!CopyFileW((ExeDir() + L"twwindow.exe").c_str(), exe.c_str(), FALSE)) {
    std::printf("twwindow.exe cannot be copied: %lu\n", GetLastError());
    return 1;
  }
  HANDLE shown = CreateEventW(nullptr, TRUE, FALSE, ShownEvent);
  FirstWindow(exe, shown, starts);
  WmiEvents(exe, starts);
  ExecutionOptions(exe, shown);
  ProcessListCost();
  JobPort(exe, shown, starts);
  std::printf("WH_CBT: not probed here; a global CBT hook runs in a program only at its first window's creation,\n"
              "after its start-up code, and only in programs that load user32.\n");
  CloseHandle(shown);
  DeleteFileW(exe.c_str());
  return 0;
}

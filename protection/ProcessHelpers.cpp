/*
 * Reads what the protection needs to know about another process (its image path and its command
 * line) and ends processes. The image path comes from the first module's file name when the
 * process can be opened for reading. Otherwise it comes from the kernel's device path, which
 * DevicePathToDosPath turns into a drive-letter path. The command line comes from WMI first,
 * through one connection kept per thread, and from the process's parameter block when WMI gives
 * nothing. GetWindowProcessInfo combines both for the process that owns a window, and
 * KillProcessById asks that process's top-level windows to close before terminating it.
 */
#include "protection/ProcessHelpers.h"

#include <psapi.h>
#include <shellapi.h>
#include <wbemidl.h>
#include <winternl.h>

#include <cwchar>
#include <vector>

#include "base/Handles.h"
#include "base/TextUtils.h"

std::wstring DevicePathToDosPath(const std::wstring& path) {
  // "\Device\<volume>\rest": the device part ends at the second backslash after the first character.
  const size_t first = path.find(L'\\', 1);
  if (first == std::wstring::npos) return {};
  const size_t second = path.find(L'\\', first + 1);
  if (second == std::wstring::npos) return {};
  // For "\Device\HarddiskVolume2\x\y.exe", first is 7 and second is 23, so device is
  // "\Device\HarddiskVolume2" and rest is "\x\y.exe", which is appended to the drive that maps to
  // device.
  const std::wstring device = path.substr(0, second);
  const std::wstring rest = path.substr(second);
  wchar_t target[1000];
  // Letters are tried from A to Z and the first drive whose target matches the device wins; a
  // volume with no letter gives an empty result.
  for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
    const wchar_t drive[3] = {letter, L':', L'\0'};
    if (QueryDosDeviceW(drive, target, 1000) && SameText(target, device)) return std::wstring(drive) + rest;
  }
  return {};
}

std::wstring GetProcessImagePath(DWORD processId) {
  // Query and read rights are tried first because EnumProcessModules reads the process's memory;
  // when they are refused, limited query rights still serve GetProcessImageFileNameW below.
  TUniqueKernelHandle process(
      OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
  if (!process) process.Set(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) return {};
  wchar_t path[MAX_PATH + 1] = {};
  HMODULE module = nullptr;
  DWORD needed = 0;
  // The first module enumerated is the executable itself; with only limited rights this call fails
  // and the kernel path route is taken.
  if (EnumProcessModules(process.Get(), &module, sizeof(module), &needed)) {
    const DWORD n = GetModuleFileNameExW(process.Get(), module, path, MAX_PATH);
    if (n > 0) return std::wstring(path, n);
  }
  // This form is a "\Device\..." path, so it still has to be mapped to a drive letter.
  const DWORD n = GetProcessImageFileNameW(process.Get(), path, MAX_PATH);
  if (n == 0) return {};
  return DevicePathToDosPath(std::wstring(path, n));
}

namespace {

// One WMI connection per thread: connecting costs about a quarter of a second.
struct TWmiConnection {
  // Declared before Services, Com is destroyed after it, so the WMI proxy is released before Com's
  // destructor runs.
  TComInit Com{COINIT_MULTITHREADED};
  TComPtr<IWbemServices> Services;
  // Set on the first attempt whether or not it succeeds: a thread whose connection failed does not
  // retry, and every later call returns null at once.
  bool Tried = false;
};

IWbemServices* ThreadWmi() {
  thread_local TWmiConnection connection;
  if (!connection.Tried) {
    connection.Tried = true;
    TComPtr<IWbemLocator> locator;
    if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                locator.PutVoid())))
      return nullptr;
    BSTR space = SysAllocString(L"ROOT\\CIMV2");
    const HRESULT hr = locator->ConnectServer(space, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                              connection.Services.Put());
    SysFreeString(space);
    if (FAILED(hr)) {
      connection.Services.Reset();
      return nullptr;
    }
    // The proxy impersonates the calling thread, with authentication on each call, so queries run
    // under the caller's identity.
    CoSetProxyBlanket(connection.Services.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                      RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
  }
  // Null after a failed first attempt, because Services was reset or never filled.
  return connection.Services.Get();
}

}  // namespace

std::wstring GetWmiProcessCommandLine(DWORD processId) {
  // Every failure, including an exception, gives an empty string, which GetProcessCommandLine
  // takes as the cue to read the parameter block instead.
  try {
    IWbemServices* services = ThreadWmi();
    if (!services) return {};
    wchar_t query[128];
    // The query text is 79 characters before the ID and a 32-bit ID adds at most 10 digits, so it
    // fits in 128.
    std::swprintf(query, std::size(query),
                  L"SELECT ProcessId,CommandLine,ExecutablePath FROM Win32_Process where processid=%lu",
                  static_cast<unsigned long>(processId));
    BSTR language = SysAllocString(L"WQL");
    BSTR text = SysAllocString(query);
    TComPtr<IEnumWbemClassObject> results;
    // The call returns before results exist; the Next below, with WBEM_INFINITE, then waits for
    // the first object.
    const HRESULT hr = services->ExecQuery(language, text, WBEM_FLAG_RETURN_IMMEDIATELY, nullptr, results.Put());
    SysFreeString(language);
    SysFreeString(text);
    if (FAILED(hr) || !results) return {};
    TComPtr<IWbemClassObject> object;
    ULONG count = 0;
    // Only the first object is read; a process that no longer exists yields none, which gives
    // empty.
    if (results->Next(static_cast<LONG>(WBEM_INFINITE), 1, object.Put(), &count) != S_OK || count == 0) return {};
    VARIANT value;
    VariantInit(&value);
    std::wstring commandLine;
    // A property value that is not a non-null BSTR, such as a null value, leaves the result empty.
    if (SUCCEEDED(object->Get(L"CommandLine", 0, &value, nullptr, nullptr)) && value.vt == VT_BSTR &&
        value.bstrVal)
      commandLine.assign(value.bstrVal, SysStringLen(value.bstrVal));
    VariantClear(&value);
    return commandLine;
  } catch (...) {
    return {};
  }
}

std::wstring GetPebCommandLine(DWORD processId) {
  // There is no limited-rights fallback here because reading the parameter block needs
  // PROCESS_VM_READ.
  TUniqueKernelHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
  if (!process) return {};
#if !defined(_WIN64)
  // A 32-bit program under WOW64 sees only its own kind of parameter block.
  BOOL selfWow = FALSE, targetWow = FALSE;
  if (IsWow64Process(GetCurrentProcess(), &selfWow) && selfWow &&
      IsWow64Process(process.Get(), &targetWow) && !targetWow)
    return {};
#endif
  using TNtQueryInformationProcess = LONG(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
  // Looked up once per run; a function-local static is initialised once even when several threads
  // call.
  static const auto query = reinterpret_cast<TNtQueryInformationProcess>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  if (!query) return {};
  PROCESS_BASIC_INFORMATION basic{};
  // Zero is STATUS_SUCCESS; any other status, or a null block address, gives empty.
  if (query(process.Get(), ProcessBasicInformation, &basic, sizeof(basic), nullptr) != 0 || !basic.PebBaseAddress)
    return {};
  auto read = [&](const void* at, void* into, size_t size) {
    SIZE_T done = 0;
    // A partial read counts as a failure, so a half-copied structure is never used.
    return ReadProcessMemory(process.Get(), at, into, size, &done) && done == size;
  };
  PEB peb{};
  if (!read(basic.PebBaseAddress, &peb, sizeof(peb)) || !peb.ProcessParameters) return {};
  RTL_USER_PROCESS_PARAMETERS parameters{};
  if (!read(peb.ProcessParameters, &parameters, sizeof(parameters))) return {};
  const UNICODE_STRING& line = parameters.CommandLine;
  if (!line.Buffer || line.Length == 0) return {};
  // Length is in bytes and has no terminator: 20 bytes become 10 characters.
  std::wstring text(line.Length / sizeof(wchar_t), L'\0');
  if (!read(line.Buffer, text.data(), text.size() * sizeof(wchar_t))) return {};
  return text;
}

std::wstring GetProcessCommandLine(DWORD processId) {
  std::wstring commandLine = GetWmiProcessCommandLine(processId);
  // An empty WMI result, whether from a failed query or a truly empty line, falls back to the
  // parameter block.
  if (commandLine.empty()) commandLine = GetPebCommandLine(processId);
  return commandLine;
}

bool KillProcessById(DWORD processId) {
  // The walk covers all top-level windows; next is fetched before acting so the walk can go on
  // even when the current window closes.
  HWND wnd = GetWindow(GetDesktopWindow(), GW_CHILD);
  while (wnd) {
    HWND next = GetWindow(wnd, GW_HWNDNEXT);
    DWORD owner = 0;
    GetWindowThreadProcessId(wnd, &owner);
    // Only parentless windows of the target are asked, up to 10 times 20 ms apart (about 200 ms
    // per window), stopping once the window is gone.
    if (owner == processId && !GetParent(wnd)) {
      // A short pause between the requests gives the program its chance to close in order.
      for (int i = 0; i < 10 && IsWindow(wnd); ++i) {
        PostMessageW(wnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        Sleep(20);
      }
    }
    wnd = next;
  }
  TUniqueKernelHandle process(OpenProcess(PROCESS_ALL_ACCESS, FALSE, processId));
  // A process that is already gone counts as ended; one we may not open does not.
  if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;
  if (TerminateProcess(process.Get(), 0)) return true;
  // It may have closed on its own after the requests.
  return WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0;
}

void GetWindowProcessInfo(HWND wnd, std::wstring& path, std::wstring& params) {
  DWORD processId = 0;
  GetWindowThreadProcessId(wnd, &processId);
  path = LowerCase(GetProcessImagePath(processId));
  const std::wstring commandLine = GetProcessCommandLine(processId);
  int count = 0;
  // An empty line is not split, because CommandLineToArgvW given an empty string returns the
  // current program's path.
  LPWSTR* args = commandLine.empty() ? nullptr : CommandLineToArgvW(commandLine.c_str(), &count);
  // When splitting fails the whole line is kept as the parameters.
  if (!args || count == 0) {
    params = commandLine;
  } else {
    std::wstring joined;
    // Argument 0, the program, is dropped and the rest are rejoined with single spaces, so quoting
    // is lost: a.exe "x y" z gives x y z.
    for (int i = 1; i < count; ++i) {
      if (i > 1) joined += L' ';
      joined += args[i];
    }
    params = Trim(joined);
  }
  if (args) LocalFree(args);
}

#include "tests/support/TestSupport.h"

#include <objbase.h>
#include <shlwapi.h>

#include <algorithm>

#include "base/FileUtils.h"

std::wstring NewGuidText() {
  GUID g;
  CoCreateGuid(&g);
  wchar_t buf[64];
  StringFromGUID2(g, buf, 64);
  return buf;
}

TTempDir::TTempDir() {
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  FPath = IncludeTrailingBackslash(tmp) + L"tw-" + NewGuidText() + L"\\";
  CreateDirectoryW(FPath.c_str(), nullptr);
}

TTempDir::~TTempDir() { ShellDeletePath(FPath.substr(0, FPath.size() - 1)); }

TTestRegKey::TTestRegKey(HKEY root) : FRoot(root), FSubKey(L"Software\\TidewellTest\\" + NewGuidText()) {
  HKEY key = nullptr;
  RegCreateKeyExW(FRoot, FSubKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (key) RegCloseKey(key);
}

TTestRegKey::~TTestRegKey() { RegDeleteTreeW(FRoot, FSubKey.c_str()); }

TChildProcess::~TChildProcess() {
  if (Running()) {
    TerminateProcess(FProcess.Get(), 1);
    // Its handles (a named mutex, say) are gone only once it has ended.
    WaitForSingleObject(FProcess.Get(), 30000);
  }
}

bool TChildProcess::Start(const std::wstring& exe, const std::wstring& args) {
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  return Launch(exe, args, si, false);
}

bool TChildProcess::StartWithOutput(const std::wstring& exe, const std::wstring& args, const std::wstring& outFile,
                                    const std::wstring& errFile) {
  // Inheritable so the child gets its own copies; ours close when this returns.
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  auto create = [&](const std::wstring& path) {
    return TUniqueKernelHandle(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  };
  TUniqueKernelHandle out = create(outFile), err = create(errFile);
  if (!out || !err) return false;
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nullptr;
  si.hStdOutput = out.Get();
  si.hStdError = err.Get();
  return Launch(exe, args, si, true);
}

bool TChildProcess::Launch(const std::wstring& exe, const std::wstring& args, STARTUPINFOW& si, bool inheritHandles) {
  std::wstring commandLine = L"\"" + exe + L"\"";
  if (!args.empty()) commandLine += L" " + args;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, inheritHandles, 0, nullptr, nullptr, &si,
                      &pi))
    return false;
  TUniqueKernelHandle thread(pi.hThread);
  FProcess.Set(pi.hProcess);
  FPid = pi.dwProcessId;
  return true;
}

bool TChildProcess::WaitExit(DWORD timeoutMs, DWORD& exitCode) {
  if (!FProcess || WaitForSingleObject(FProcess.Get(), timeoutMs) != WAIT_OBJECT_0) return false;
  return GetExitCodeProcess(FProcess.Get(), &exitCode) != FALSE;
}

bool TChildProcess::Running() const {
  return FProcess && WaitForSingleObject(FProcess.Get(), 0) == WAIT_TIMEOUT;
}

HWND FindTopLevelWindow(const std::wstring& className, DWORD pid, bool visibleOnly) {
  struct TQuery {
    const std::wstring* className;
    DWORD pid;
    bool visibleOnly;
    HWND found;
  } query{&className, pid, visibleOnly, nullptr};
  EnumWindows(
      [](HWND hwnd, LPARAM lParam) -> BOOL {
        auto* q = reinterpret_cast<TQuery*>(lParam);
        wchar_t name[256];
        if (!GetClassNameW(hwnd, name, 256) || *q->className != name) return TRUE;
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        if (q->pid != 0 && owner != q->pid) return TRUE;
        if (q->visibleOnly && !IsWindowVisible(hwnd)) return TRUE;
        q->found = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&query));
  return query.found;
}

bool WriteFileBytes(const std::wstring& path, const void* data, size_t size) {
  TUniqueKernelHandle f(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) return false;
  DWORD written = 0;
  return WriteFile(f.Get(), data, static_cast<DWORD>(size), &written, nullptr) && written == size;
}

bool WriteTextFile(const std::wstring& path, const std::string& utf8) {
  return WriteFileBytes(path, utf8.data(), utf8.size());
}

std::wstring ExeDir() {
  wchar_t buf[MAX_PATH];
  GetModuleFileNameW(nullptr, buf, MAX_PATH);
  PathRemoveFileSpecW(buf);
  return IncludeTrailingBackslash(buf);
}

std::wstring PathFromExeDir(const std::wstring& relative) {
  std::wstring joined = ExeDir() + relative;
  std::replace(joined.begin(), joined.end(), L'/', L'\\');
  wchar_t full[MAX_PATH * 2];
  DWORD n = GetFullPathNameW(joined.c_str(), static_cast<DWORD>(std::size(full)), full, nullptr);
  if (n == 0 || n >= std::size(full)) return joined;
  return full;
}

std::string Narrow(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

std::wstring Widen(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::wstring CopyProgramOffline(const std::wstring& exe, const std::wstring& folder) {
  const std::wstring from = exe.substr(0, exe.find_last_of(L"\\/") + 1);
  const std::wstring to = IncludeTrailingBackslash(folder);
  const auto copyFiles = [](const std::wstring& src, const std::wstring& dst, const wchar_t* pattern) {
    WIN32_FIND_DATAW fd;
    TUniqueFindHandle find(FindFirstFileExW((src + pattern).c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch,
                                            nullptr, 0));
    if (!find) return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      if (!CopyFileW((src + fd.cFileName).c_str(), (dst + fd.cFileName).c_str(), FALSE)) return false;
    } while (FindNextFileW(find.Get(), &fd));
    return true;
  };
  CreateDirectoryW(to.c_str(), nullptr);
  CreateDirectoryW((to + L"Languages").c_str(), nullptr);
  for (const wchar_t* pattern : {L"*.exe", L"*.dll", L"*.do"})
    if (!copyFiles(from, to, pattern)) return {};
  if (!copyFiles(from + L"Languages\\", to + L"Languages\\", L"*.ini")) return {};
  if (!WriteTextFile(to + L"Tidewell.ini", OfflineServicesIni)) return {};
  return to + exe.substr(exe.find_last_of(L"\\/") + 1);
}

bool RemoveTree(const std::wstring& folder) {
  const std::wstring dir = IncludeTrailingBackslash(folder);
  WIN32_FIND_DATAW fd;
  TUniqueFindHandle find(FindFirstFileExW((dir + L"*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                                          FIND_FIRST_EX_LARGE_FETCH));
  if (find) {
    do {
      const std::wstring name = fd.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = dir + name;
      const bool isDir = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      if (isDir && !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        RemoveTree(path);
      } else if (isDir) {
        RemoveDirectoryW(path.c_str());
      } else {
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(find.Get(), &fd));
    find.Close();
  }
  return RemoveDirectoryW(dir.c_str()) || GetFileAttributesW(dir.c_str()) == INVALID_FILE_ATTRIBUTES;
}

#pragma once
// Shared test fixtures: a fresh temporary folder and a private registry key per
// test, child processes that never outlive their test, and window look-ups.

#include <windows.h>

#include <string>

#include "base/Handles.h"

// A new empty folder under the temporary directory, removed with its contents afterwards.
class TTempDir {
public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::wstring& Path() const { return FPath; }  // with a trailing backslash
  std::wstring operator/(const std::wstring& name) const { return FPath + name; }

private:
  std::wstring FPath;
};

// <root>\Software\TidewellTest\<GUID> (HKEY_CURRENT_USER unless told), deleted afterwards.
class TTestRegKey {
public:
  explicit TTestRegKey(HKEY root = HKEY_CURRENT_USER);
  ~TTestRegKey();
  TTestRegKey(const TTestRegKey&) = delete;
  TTestRegKey& operator=(const TTestRegKey&) = delete;
  const std::wstring& SubKey() const { return FSubKey; }  // below the root
  HKEY Root() const { return FRoot; }

private:
  HKEY FRoot;
  std::wstring FSubKey;
};

// A process started by a test. Whatever happens in the test, the process is
// ended (exit code 1) and its handles released when the object goes.
class TChildProcess {
public:
  TChildProcess() = default;
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // Starts exe with the given argument text (may be empty); false when it cannot start.
  bool Start(const std::wstring& exe, const std::wstring& args);
  // As Start, with the child's standard output and error written to new files.
  bool StartWithOutput(const std::wstring& exe, const std::wstring& args, const std::wstring& outFile,
                       const std::wstring& errFile);
  // Waits at most timeoutMs for the process to end; true and its exit code when it did.
  bool WaitExit(DWORD timeoutMs, DWORD& exitCode);
  bool Running() const;
  DWORD Pid() const { return FPid; }
  HANDLE Handle() const { return FProcess.Get(); }

private:
  bool Launch(const std::wstring& exe, const std::wstring& args, STARTUPINFOW& si, bool inheritHandles);
  TUniqueKernelHandle FProcess;
  DWORD FPid = 0;
};

// Dispatches this thread's messages until cond() is true or timeoutMs have
// passed; cond()'s last answer. For tests whose own windows must keep answering.
template <typename TCond>
bool PumpUntil(TCond cond, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (cond()) return true;
    if (GetTickCount64() >= end) return cond();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

// Dispatches this thread's messages for a while.
inline void PumpFor(DWORD ms) {
  PumpUntil([] { return false; }, ms);
}

// Asks cond() every 20 ms until it is true or timeoutMs have passed; its last answer.
template <typename TCond>
bool WaitUntil(TCond cond, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    if (cond()) return true;
    if (GetTickCount64() >= end) return cond();
    Sleep(20);
  }
}

// The first top-level window of the class owned by the process (any process
// when pid is 0), only visible ones when asked. Message-only windows are never
// top-level, so they are not found (plain FindWindowW finds them under Wine).
HWND FindTopLevelWindow(const std::wstring& className, DWORD pid, bool visibleOnly);

std::wstring NewGuidText();
// Writes bytes to a file; true on success.
bool WriteFileBytes(const std::wstring& path, const void* data, size_t size);
bool WriteTextFile(const std::wstring& path, const std::string& utf8);
// The folder of the running test program, with a trailing backslash.
std::wstring ExeDir();
// A path given relative to the test program's folder (either slash), made absolute.
std::wstring PathFromExeDir(const std::wstring& relative);
std::string Narrow(const std::wstring& w);
std::wstring Widen(const std::string& s);  // from UTF-8
// The deployment settings (Tidewell.ini beside the program) that keep a
// started Tidewell.exe off the network: every service address is empty, which
// turns that service off. A test adds its own sections after it.
constexpr char OfflineServicesIni[] = "[Services]\nUpdate=\nNews=\nFeedback=\n";
// Copies the programs, libraries and rule database of the program's folder
// and its Languages\*.ini into folder and writes OfflineServicesIni there as
// Tidewell.ini; the copied program's path, empty on failure.
std::wstring CopyProgramOffline(const std::wstring& exe, const std::wstring& folder);
// Deletes a folder's files and sub-folders and then the folder, without
// following folder links; true when it is gone.
bool RemoveTree(const std::wstring& folder);

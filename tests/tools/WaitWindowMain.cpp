// twwait.exe <window class> [timeout ms]: waits until a visible top-level
// window of the class exists and its process is idle. Scripts use it where the
// windows of a Wine virtual desktop are not X windows and xdotool cannot see them.
// Exit code 0 when the window showed, 1 on time-out, 2 on bad arguments.

#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "base/Handles.h"
#include "tests/support/TestSupport.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2 || !*argv[1]) {
    std::fwprintf(stderr, L"usage: twwait <window class> [timeout ms]\n");
    return 2;
  }
  const DWORD timeoutMs = argc > 2 ? static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)) : 30000;
  HWND found = nullptr;
  WaitUntil([&] { return (found = FindTopLevelWindow(argv[1], 0, true)) != nullptr; }, timeoutMs);
  if (!found) {
    std::fwprintf(stderr, L"twwait: no visible window of class %ls after %lu ms\n", argv[1], timeoutMs);
    return 1;
  }
  // Let the first paint happen before anyone looks at the screen.
  DWORD pid = 0;
  GetWindowThreadProcessId(found, &pid);
  TUniqueKernelHandle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid));
  if (process) WaitForInputIdle(process.Get(), 5000);
  std::wprintf(L"twwait: window %p of process %lu is visible\n", static_cast<void*>(found), pid);
  return 0;
}

// twsleep.exe [milliseconds [event]]: a console process that only waits (60 s
// unless told), so tests have a real process of a given file to find and end.
// With an event name it sets that event once it runs.

#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  const DWORD ms = argc > 1 ? static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10)) : 60000;
  if (argc > 2)
    if (HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2])) {
      SetEvent(ready);
      CloseHandle(ready);
    }
  Sleep(ms);
  return 0;
}

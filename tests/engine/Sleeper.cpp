// A program that only waits, for tests that need a running process of a given
// file. With an event name as its argument it sets that event once it runs.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc > 1)
    if (HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[1])) {
      SetEvent(ready);
      CloseHandle(ready);
    }
  Sleep(120000);
  return 0;
}

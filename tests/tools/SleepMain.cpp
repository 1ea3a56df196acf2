// twsleep.exe [milliseconds]: a console process that only waits (60 s unless
// told), so tests have a real process to find and end by name.

#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  const DWORD ms = argc > 1 ? static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10)) : 60000;
  Sleep(ms);
  return 0;
}

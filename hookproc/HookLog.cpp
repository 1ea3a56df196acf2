#include "hookproc/HookLog.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <string>

void HookLog(const wchar_t* format, ...) noexcept {
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  const int n = _vscwprintf(format, measure);
  va_end(measure);
  try {
    if (n >= 0) {
      std::wstring line(static_cast<size_t>(n) + 1, L'\0');
      if (_vsnwprintf(line.data(), line.size(), format, args) == n) OutputDebugStringW(line.c_str());
    }
  } catch (...) {
    // Out of memory: the line is lost, the host program goes on.
  }
  va_end(args);
}

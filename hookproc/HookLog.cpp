#include "hookproc/HookLog.h"

#include <windows.h>

#include <cstdarg>
#include <string>

#include "base/FormatText.h"

void HookLog(const wchar_t* format, ...) noexcept {
  va_list args;
  va_start(args, format);
  try {
    std::wstring line;
    if (FormatTextV(line, format, args)) OutputDebugStringW(line.c_str());
  } catch (...) {
    // Out of memory: the line is lost, the host program goes on.
  }
  va_end(args);
}

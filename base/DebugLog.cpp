#include "base/DebugLog.h"

#include <windows.h>

#include <cstdarg>
#include <string>

#include "base/FormatText.h"

void DebugLog(const wchar_t* text) {
  std::wstring line = text ? text : L"";
  line += L"\r\n";
  OutputDebugStringW(line.c_str());
}

void DebugLogFormat(const wchar_t* format, ...) {
  if (!format) return;
  // Lines can hold long paths and command lines: the buffer is sized to the text.
  std::wstring line;
  va_list args;
  va_start(args, format);
  const bool formatted = FormatTextV(line, format, args);
  va_end(args);
  if (formatted) {
    line += L"\r\n";
    OutputDebugStringW(line.c_str());
  } else {
    OutputDebugStringW(format);
  }
}

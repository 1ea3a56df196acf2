#pragma once
// Lines for the debugger output.

// Writes a line to the debugger output. With arguments the text is a printf
// format (use %ls for wide strings); if formatting fails the text goes out as it is.
void DebugLog(const wchar_t* text);
void DebugLogFormat(const wchar_t* format, ...);
template <typename... TArgs>
void DebugLog(const wchar_t* format, TArgs... args) {
  DebugLogFormat(format, args...);
}

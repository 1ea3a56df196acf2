/*
 * Measures the formatted length on a copy of the argument list, formats into a buffer one longer
 * for the terminator, then trims that off.
 */
#include "base/FormatText.h"

#include <cstdio>

bool FormatTextV(std::wstring& text, const wchar_t* format, va_list args, int maxChars) {
  if (!format) return false;
  va_list measure;
  va_copy(measure, args);
  const int n = _vscwprintf(format, measure);
  va_end(measure);
  if (n < 0 || n > maxChars) return false;
  text.resize(static_cast<size_t>(n) + 1);
  const bool formatted = _vsnwprintf(text.data(), text.size(), format, args) == n;
  text.resize(static_cast<size_t>(n));
  return formatted;
}

#pragma once
// printf-style wide text in a buffer sized to the result. In a file of its own
// so that the hook library can take it without the rest of the helpers.

#include <cstdarg>
#include <string>

// Formats into text; false (text unspecified) when the format fails or the
// result would be longer than maxChars.
bool FormatTextV(std::wstring& text, const wchar_t* format, va_list args, int maxChars = 1 << 20);

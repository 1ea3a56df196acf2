#pragma once
// Debug lines of the hook library: printf-formatted wide text, sized to fit,
// written to the debugger as it is (no line end added).

void HookLog(const wchar_t* format, ...) noexcept;

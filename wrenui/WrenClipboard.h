#pragma once
// Unicode text on the system clipboard (CF_UNICODETEXT).

#include <windows.h>

#include <string>

// Replaces the clipboard's contents with text; false when the clipboard
// could not be opened (another program holds it) or memory ran out.
bool WrenSetClipboardText(HWND owner, const std::wstring& text);
// The clipboard's text; false when there is none.
bool WrenGetClipboardText(HWND owner, std::wstring& text);

#pragma once
// Opening the system's registry editor at a key: the window automation part.
// The strokes it types and the editor's LastKey setting are built by the
// registry code of the engine (engine/VexaRegistry.h).

#include <string>

// Opens the system's registry editor at a key given as "HKEY_...\\path" and
// selects the value name in it. False when the key does not open or names
// another root, or when no editor window can be had.
bool JumpToRegKey(const std::wstring& keyPath, const std::wstring& valueName);

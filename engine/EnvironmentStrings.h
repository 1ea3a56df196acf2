#pragma once
// The table of folder placeholders ("%appdata%", "%PROGRAM_FILESX86%", ...)
// built once at start, and their expansion.

#include <string>
#include <vector>

struct TEnvironmentStringRec {
  std::wstring Name;
  std::wstring Value;
};

class TEnvironmentStrings {
public:
  TEnvironmentStrings();  // builds the table from the shell's folders and the environment
  std::wstring ExpandPath(const std::wstring& Path) const;
  int PathCount() const { return static_cast<int>(PathList.size()); }

  std::vector<TEnvironmentStringRec> PathList;

protected:
  struct TNoBuild {};
  explicit TEnvironmentStrings(TNoBuild) {}
  void AddRec(const std::wstring& name, const std::wstring& value);  // first name wins
};

// The program's one table is built on first use (module start-up asks for it
// with CreateEnvironmentStrings, so the cost falls there).
void CreateEnvironmentStrings();
// ExpandPath on the program's table.
std::wstring ExpandPathVars(const std::wstring& text);
// Whether folder (case and a trailing backslash ignored) is one of the program
// table's folders, such as the desktop or the Startup folder.
bool IsPlaceholderFolder(const std::wstring& folder);
// Replaces every occurrence of token in text by value, comparing without regard to case.
std::wstring ReplaceTextNoCase(const std::wstring& text, const std::wstring& token, const std::wstring& value);

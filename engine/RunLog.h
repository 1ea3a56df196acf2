#pragma once
// One readable log per scan or clean: a UTF-8 text file under
// %ProgramData%\Tidewell\Logs, named by what ran and when.

#include <windows.h>

#include <string>

#include "base/Handles.h"
#include "engine/Items.h"

class TRunLog {
public:
  // kind: "scan" or "clean". folder: where logs go (DefaultFolder() for the machine's).
  TRunLog(const std::wstring& folder, const std::wstring& kind);
  static std::wstring DefaultFolder();
  bool Ok() const { return FFile.IsValid(); }
  const std::wstring& Path() const { return FPath; }
  // The head: the date, the program's version and the rule database's file.
  void Head(const std::wstring& program, const std::wstring& database);
  void Line(const std::wstring& text);

private:
  std::wstring FPath;
  TUniqueKernelHandle FFile;
};

// "adApp", "adLnk", ... for an item kind.
const char* AdTypeName(TADType type);
// Root name, "\\" and key path for registry kinds; empty otherwise.
std::wstring ItemRegistryKey(const TLnkItem& item);
// One line for a found item: its category's index, kind, title and where it is.
std::wstring ItemLine(int32_t categoryIndex, const TLnkItem& item);

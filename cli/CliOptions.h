#pragma once
// Command line of the console scanner.

#include <string>
#include <vector>

struct TCliOptions {
  bool Scan = false;      // /scan
  bool Clean = false;     // /clean
  bool All = false;       // /all: fix every found item, not only the recommended ones
  bool NoReboot = false;  // /noreboot: accepted; a restart is never done anyway
  std::wstring ReportFile;  // /report FILE
  std::wstring Error;       // not empty when the arguments are unusable
};

// Switches start with "/" or "-" and ignore case.
TCliOptions ParseCliArgs(const std::vector<std::wstring>& args);

extern const wchar_t CliUsage[];

#pragma once
// Command line of the console scanner.

#include <cstdint>
#include <string>
#include <vector>

struct TCliOptions {
  bool Scan = false;      // /scan
  bool Clean = false;     // /clean
  bool All = false;       // /all: fix every found item, not only the recommended ones
  bool NoReboot = false;  // /noreboot: accepted; a restart is never done anyway
  bool Quarantine = false;  // /quarantine: list the quarantine's runs
  bool Restore = false;     // /restore RUN [ITEM]
  bool Purge = false;       // /purge RUN | /purge /all
  std::wstring Run;         // the run of /restore or /purge; empty with /purge /all
  int32_t Item = 0;         // the item of /restore; 0: the whole run
  std::wstring ReportFile;  // /report FILE
  std::wstring Error;       // not empty when the arguments are unusable
};

// Switches start with "/" or "-" and ignore case.
TCliOptions ParseCliArgs(const std::vector<std::wstring>& args);

extern const wchar_t CliUsage[];

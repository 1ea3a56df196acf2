// TidewellScan: the scan and clean engine of Tidewell on the command line,
// for administrators and for end-to-end checks.
//
// Exit codes: 0 nothing found, 1 items found (or removed), 2 error (also when
// a category could not be scanned or cleaned: a failed category must never
// look like a clean machine).

#include <windows.h>
#include <shlwapi.h>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/FileUtils.h"
#include "base/Handles.h"
#include "base/MemIniFile.h"
#include "base/SysInfo.h"
#include "cli/CliOptions.h"
#include "cli/QuarantineReport.h"
#include "cli/ScanReport.h"
#include "cli/ScanRunner.h"
#include "engine/EnvironmentStrings.h"
#include "engine/ExcludesSection.h"
#include "engine/Quarantine.h"
#include "engine/RunLog.h"
#include "engine/SQLLiteHelper.h"

namespace {

constexpr int ExitNothingFound = 0;
constexpr int ExitFound = 1;
constexpr int ExitError = 2;

// Writes to a console as text, or as UTF-8 when the handle is redirected.
void WriteText(HANDLE handle, bool isConsole, const std::wstring& text) {
  DWORD written = 0;
  if (isConsole) {
    WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), n, nullptr, nullptr);
  WriteFile(handle, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

bool IsConsoleHandle(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != FALSE;
}

class TConsoleOut {
public:
  TConsoleOut() : FHandle(GetStdHandle(STD_OUTPUT_HANDLE)), FIsConsole(IsConsoleHandle(FHandle)) {}
  bool IsConsole() const { return FIsConsole; }

  void Line(const std::wstring& text) {
    ClearStatus();
    WriteText(FHandle, FIsConsole, text + L"\r\n");
  }
  // A status line overwritten in place; shown only on a real console.
  void Status(const std::wstring& text) {
    if (!FIsConsole) return;
    std::wstring shown = text.size() > 78 ? text.substr(0, 75) + L"..." : text;
    const size_t width = shown.size();
    if (width < FStatusWidth) shown.append(FStatusWidth - width, L' ');
    WriteText(FHandle, true, L"\r" + shown);
    FStatusWidth = width;
  }
  void ClearStatus() {
    if (!FIsConsole || FStatusWidth == 0) return;
    WriteText(FHandle, true, L"\r" + std::wstring(FStatusWidth, L' ') + L"\r");
    FStatusWidth = 0;
  }

private:
  HANDLE FHandle;
  bool FIsConsole;
  size_t FStatusWidth = 0;
};

void ErrorLine(const std::wstring& text) {
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  WriteText(err, IsConsoleHandle(err), L"TidewellScan: " + text + L"\r\n");
}

std::wstring Widen(const char* s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring w(n > 0 ? static_cast<size_t>(n - 1) : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), n);
  return w;
}

std::wstring ProgramDir() {
  wchar_t buf[MAX_PATH * 2] = {};
  GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(std::size(buf)));
  PathRemoveFileSpecW(buf);
  return IncludeTrailingBackslash(buf);
}

// The user's exclusion list: the entries of [Excludes] in Config.ini of the
// data folder (the program folder when it holds config.ini, else the roaming
// application-data folder + "Tidewell\\"). The file is read once and parsed
// here: asking the system for the section's keys reads the whole file again
// for every buffer size tried, which a list of many thousand lines makes slow.
TMemIniFile LoadUserConfig() {
  std::wstring config = ProgramDir() + L"config.ini";
  if (!FileExistsEx(config)) config = AppDataDir + L"Tidewell\\Config.ini";
  if (!FileExistsEx(config)) return TMemIniFile();
  std::vector<std::wstring> lines;
  // A list that cannot be read would let a clean remove what the user excluded.
  if (!ReadTextFileLines(config, lines)) throw std::runtime_error("the exclusion list of config.ini cannot be read");
  return TMemIniFile(lines);
}

bool WriteReport(const std::wstring& path, const std::string& json) {
  TUniqueKernelHandle f(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  return f && WriteFile(f.Get(), json.data(), static_cast<DWORD>(json.size()), &written, nullptr) &&
         written == json.size();
}

int TotalItems(const TAdFixHelper& helper) {
  int total = 0;
  for (int32_t c = 0; c < helper.Count(); ++c) total += helper.GetItem(c)->Count();
  return total;
}

// Each found item is printed once its category has ended.
void PrintCategory(TConsoleOut& out, const TAdFixHelper& helper, int32_t index) {
  const TBaseExecItem* category = helper.GetItem(index);
  for (int32_t i = 0; i < category->Count(); ++i) out.Line(ItemLine(index, *category->Get(i)));
  out.Line(L"  " + CategoryName(*category) + L": " + std::to_wstring(category->Count()) + L" found");
}

// /quarantine, /restore and /purge. Exit code 0: nothing listed, restored or
// purged; 1: something was; 2: an unknown run or item, or an item that could
// not be put back (each named on standard error).
int RunQuarantine(const TCliOptions& options) {
  TConsoleOut out;
  TQuarantine quarantine(TQuarantine::DefaultRoot());
  quarantine.CompleteUnfinished();  // a clean that was killed gets its outcomes first
  if (options.Quarantine) {
    const std::vector<TQuarantineRunInfo> runs = quarantine.Runs();
    for (const TQuarantineRunInfo& run : runs)
      for (const std::wstring& line : RunLines(run)) out.Line(line);
    out.Line(std::to_wstring(runs.size()) + L" run(s) in " + quarantine.Root());
    if (!options.ReportFile.empty() && !WriteReport(options.ReportFile, QuarantineReportText(runs))) {
      ErrorLine(L"cannot write the report: " + options.ReportFile);
      return ExitError;
    }
    return runs.empty() ? ExitNothingFound : ExitFound;
  }
  if (options.Purge) {
    std::vector<std::wstring> ids;
    if (options.Run.empty())
      for (const TQuarantineRunInfo& run : quarantine.Runs()) ids.push_back(run.Id);
    else
      ids.push_back(options.Run);
    int purged = 0;
    bool failed = false;
    for (const std::wstring& id : ids) {
      if (quarantine.Purge(id)) {
        out.Line(L"purged " + id);
        ++purged;
      } else {
        ErrorLine(L"cannot purge run " + id + L" (unknown, in use or not deletable)");
        failed = true;
      }
    }
    if (failed) return ExitError;
    return purged > 0 ? ExitFound : ExitNothingFound;
  }
  std::vector<TRestoreResult> results;
  if (!quarantine.Restore(options.Run, options.Item, results)) {
    ErrorLine(options.Item ? L"no item " + std::to_wstring(options.Item) + L" in run " + options.Run + L", or the run is in use"
                           : L"no run " + options.Run + L", or it is in use");
    return ExitError;
  }
  bool failed = false, restored = false;
  for (const TRestoreResult& r : results) {
    out.Line(RestoreLine(r));
    if (r.Outcome == TRestoreResult::roFailed) {
      ErrorLine(L"item " + std::to_wstring(r.Id) + L" not restored: " + r.Path + L" (" + r.Note + L")");
      failed = true;
    }
    restored |= r.Outcome == TRestoreResult::roRestored || r.Outcome == TRestoreResult::roRestoredBeside;
  }
  if (failed) return ExitError;
  return restored ? ExitFound : ExitNothingFound;
}

int Run(const TCliOptions& options) {
  if (options.Quarantine || options.Restore || options.Purge) return RunQuarantine(options);
  TConsoleOut out;
  const std::wstring dbFile = ProgramDir() + L"Dovozoza.do";
  if (!FileExistsEx(dbFile)) {
    ErrorLine(L"rule database not found: " + dbFile);
    return ExitError;
  }

  const TMemIniFile config(ReadTextResource(L"adconfig"));
  const TMemIniFile userConfig = LoadUserConfig();
  const std::vector<std::wstring> exclusions = ReadExcludesSection(userConfig);
  TAdFixHelper helper(&config, nullptr, &exclusions);
  helper.SetQuarantineLimits(ReadQuarantineLimits(userConfig));
  TRunLog log(TRunLog::DefaultFolder(), options.Clean ? L"clean" : L"scan");
  log.Head(ProgramFileName(), dbFile);
  try {
    helper.LoadConfig(dbFile);
  } catch (const EDatabaseError& e) {
    ErrorLine(L"rule database unreadable: " + Widen(e.what()));
    return ExitError;
  }

  TScanRunner runner(helper);
  int examined = 0;
  runner.OnProgress = [&](WPARAM code, LPARAM index) {
    if (index == ProgressWholeRun) return;
    const auto i = static_cast<int32_t>(index);
    if (code == ProgressScanBegin) {
      examined = 0;
      out.Status(L"Scanning " + CategoryName(*helper.GetItem(i)) + L"...");
    } else if (code == ProgressUpdate && out.IsConsole()) {
      ++examined;
      out.Status(L"Scanning " + CategoryName(*helper.GetItem(i)) + L": " + std::to_wstring(examined) + L"  " +
                 helper.CurString());
    } else if (code == ProgressScanEnd) {
      PrintCategory(out, helper, i);
      const TBaseExecItem* category = helper.GetItem(i);
      for (int32_t n = 0; n < category->Count(); ++n)
        log.Line(L"found " + ItemLine(i, *category->Get(n)) + L" (" + CategoryName(*category) + L", " +
                 (category->Get(n)->Checked || options.All ? L"selected" : L"not selected") + L")");
    } else if (code == ProgressDelFail) {
      // Not every failure names a file: a service whose folder stays names none.
      const std::wstring file = helper.GetItem(i)->GetDelFailFile();
      const std::wstring line = file.empty() ? L"could not delete part of an item of " + CategoryName(*helper.GetItem(i))
                                             : L"could not delete: " + file;
      out.Line(line);
      log.Line(L"failed: " + line);
    }
  };
  runner.RunScan();
  out.ClearStatus();
  std::vector<TCategoryFailure> failures = helper.Failures();

  const int found = TotalItems(helper);
  out.Line(std::to_wstring(found) + L" item(s) found");
  // The report lists what the scan found; a fix takes the handled items out of the lists.
  const auto reportItems = ReportItems(helper);

  if (options.Clean && found > 0) {
    bool restartNeeded = false;
    int selected = 0;
    for (int32_t c = 0; c < helper.Count(); ++c) {
      TBaseExecItem* category = helper.GetItem(c);
      for (int32_t i = 0; i < category->Count(); ++i) {
        TLnkItem* item = category->Get(i);
        if (options.All) item->Checked = true;
        selected += item->Checked ? 1 : 0;
      }
      // Icon-overlay handlers stay loaded by the shell until Windows restarts.
      if (category->TypeInfo().AdType == adIconHandler && category->hasCheckedItem()) restartNeeded = true;
    }
    out.Line(L"Removing " + std::to_wstring(selected) + L" item(s)...");
    runner.RunFix();
    out.ClearStatus();
    for (const TCategoryFailure& f : helper.Failures()) failures.push_back(f);
    const std::wstring summary = std::to_wstring(selected - runner.FailCount) + L" removed, " +
                                 std::to_wstring(runner.FailCount) + L" could not be deleted";
    out.Line(summary);
    log.Line(summary);
    const std::wstring run = helper.LastQuarantineRun();
    if (!run.empty()) {
      const std::wstring line = L"Quarantine run: " + run + L" (undo with TidewellScan /restore " + run + L")";
      out.Line(line);
      log.Line(line);
    }
    if (restartNeeded || runner.FailCount > 0)
      out.Line(L"A restart of Windows is needed to finish the removal (not done by this tool).");
  }

  for (const TCategoryFailure& f : failures) {
    ErrorLine(L"category \"" + f.Category + L"\" failed: " + f.Error);
    log.Line(L"failed: category \"" + f.Category + L"\": " + f.Error);
  }
  if (log.Ok())
    out.Line(L"Log: " + log.Path());
  else
    ErrorLine(L"cannot write the log in " + TRunLog::DefaultFolder());
  if (!options.ReportFile.empty() &&
      !WriteReport(options.ReportFile, ReportText(reportItems, runner.Failed, failures))) {
    ErrorLine(L"cannot write the report: " + options.ReportFile);
    return ExitError;
  }
  if (!failures.empty()) return ExitError;
  return found > 0 ? ExitFound : ExitNothingFound;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  InitSysModule();
  CreateEnvironmentStrings();
  std::vector<std::wstring> args(argv + 1, argv + argc);
  const TCliOptions options = ParseCliArgs(args);
  if (!options.Error.empty()) {
    // One line, so a calling script can show or log it as it is.
    ErrorLine(options.Error + L" (" + CliUsage + L")");
    return ExitError;
  }
  TComInit com;
  try {
    return Run(options);
  } catch (const std::exception& e) {
    ErrorLine(L"error: " + Widen(e.what()));
  } catch (...) {
    ErrorLine(L"unexpected error");
  }
  return ExitError;
}

/*
 * Carries out the package's setup steps with Win32 window, process, file and scheduler calls and
 * the rule database helper. Every path test lowercases both sides and matches the folder as a
 * prefix ending in a backslash. Stopping collects the main windows of programs whose image lies in
 * the folder, asks each to exit, waits on one shared deadline, then terminates whatever still runs
 * from the folder and counts again. Releasing polls module snapshots of other processes until none
 * holds a file from the folder, then deletes the hook files or schedules them for restart. Merging
 * reopens the saved and the new database with one key and copies user rows table by table inside
 * one transaction.
 */
#include "installer/SetupActions.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cwctype>
#include <vector>

#include "app/LogonTask.h"
#include "app/Startup.h"
#include "base/DebugLog.h"
#include "base/FileUtils.h"
#include "base/Handles.h"
#include "base/TextUtils.h"
#include "engine/SQLLiteHelper.h"
#include "protection/ProcessHelpers.h"
#include "wire/PopWndWire.h"

namespace NonLocalizable {
inline constexpr wchar_t RuleDatabase[] = L"Dovozoza.do";
inline constexpr wchar_t DeploymentSettings[] = L"Tidewell.ini";
inline constexpr wchar_t DataFolder[] = L"Tidewell";
}  // namespace NonLocalizable

namespace {

// How long a program asked to exit gets before it is ended, and how long an
// ended one gets to go.
constexpr DWORD ExitWaitMs = 10000;
constexpr DWORD TerminateWaitMs = 5000;
// How long hooked programs get to let go of the hook installers once the
// hooks are gone.
constexpr DWORD ReleaseWaitMs = 10000;

// With the closing backslash, the prefix test matches whole folder names only: "c:\app\" takes
// "c:\app\x.exe" but not "c:\apps\x.exe".
std::wstring LowerFolder(const std::wstring& folder) { return LowerCase(IncludeTrailingBackslash(folder)); }

bool IsInFolder(const std::wstring& path, const std::wstring& lowerFolder) {
  // rfind from position 0 only tests whether lowerFolder is a prefix; an empty path never counts
  // as inside.
  return !path.empty() && LowerCase(path).rfind(lowerFolder, 0) == 0;
}

// Waits for every process at most until the deadline; the handles stay open.
void WaitForAll(const std::vector<TUniqueKernelHandle>& processes, DWORD ms) {
  // One deadline is shared by the whole list, so n processes wait at most ms together, not n times
  // ms; once it has passed, the remaining handles are only polled with a zero timeout.
  const ULONGLONG deadline = GetTickCount64() + ms;
  for (const TUniqueKernelHandle& process : processes) {
    const ULONGLONG now = GetTickCount64();
    WaitForSingleObject(process.Get(), now >= deadline ? 0 : static_cast<DWORD>(deadline - now));
  }
}

struct TWindowSearch {
  std::wstring LowerFolder;
  std::vector<HWND> Windows;
};

BOOL CALLBACK CollectMainWindow(HWND wnd, LPARAM param) {
  auto* search = reinterpret_cast<TWindowSearch*>(param);
  wchar_t cls[64] = {};
  if (GetClassNameW(wnd, cls, static_cast<int>(std::size(cls))) == 0) return TRUE;
  if (wcscmp(cls, NonLocalizable::MainWindowClass) != 0) return TRUE;
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  // Only windows of the expected class whose process image lies in the folder are kept, so a copy
  // of the program installed elsewhere is left running.
  if (IsInFolder(GetProcessImagePath(pid), search->LowerFolder)) search->Windows.push_back(wnd);
  return TRUE;
}

// Whether another process has a module from the folder loaded (a hooked
// program still holding a hook installer). Processes whose modules cannot be
// listed (a 64-bit one seen from a 32-bit setup) are not asked.
bool FolderModulesLoaded(const std::wstring& lowerFolder) {
  TUniqueKernelHandle processes(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!processes) return false;
  PROCESSENTRY32W process{};
  process.dwSize = sizeof(process);
  for (BOOL ok = Process32FirstW(processes.Get(), &process); ok; ok = Process32NextW(processes.Get(), &process)) {
    if (process.th32ProcessID == GetCurrentProcessId() || process.th32ProcessID == 0) continue;
    TUniqueKernelHandle modules(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process.th32ProcessID));
    // A process whose modules cannot be listed is skipped; it never makes the folder count as
    // held.
    if (!modules) continue;
    MODULEENTRY32W module{};
    module.dwSize = sizeof(module);
    for (BOOL more = Module32FirstW(modules.Get(), &module); more; more = Module32NextW(modules.Get(), &module))
      if (IsInFolder(module.szExePath, lowerFolder)) return true;
  }
  return false;
}

// An empty list also results when the process snapshot fails, and StopInstalledPrograms then reads
// that as nothing running.
std::vector<DWORD> ProcessesInFolder(const std::wstring& lowerFolder) {
  std::vector<DWORD> found;
  TUniqueKernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return found;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL ok = Process32FirstW(snapshot.Get(), &entry); ok; ok = Process32NextW(snapshot.Get(), &entry)) {
    if (entry.th32ProcessID == GetCurrentProcessId()) continue;
    if (IsInFolder(GetProcessImagePath(entry.th32ProcessID), lowerFolder)) found.push_back(entry.th32ProcessID);
  }
  return found;
}

// A column name of our schema as statement text; empty for anything but a
// plain identifier, which our tables never hold.
std::string Identifier(const std::wstring& name) {
  std::string id;
  for (wchar_t c : name) {
    // Any character outside ASCII letters, digits and underscore empties the whole result, so a
    // caller tests for empty and skips the column rather than pasting its text into SQL;
    // "WinTitle" gives "wintitle", "win title" gives "".
    if (!(iswalnum(c) || c == L'_') || c > 0x7f) return {};
    id.push_back(static_cast<char>(towlower(c)));
  }
  return id;
}

std::vector<std::string> TableColumns(TSQLLiteHelper& db, const std::string& table) {
  std::vector<std::string> columns;
  TQueryResult info = db.Query("PRAGMA table_info(" + table + ")");
  for (size_t i = 0; i < info.RowCount(); ++i) columns.push_back(Identifier(info.Text(i, L"name")));
  return columns;
}

TSqlValue ValueOf(const std::optional<std::wstring>& text) {
  // A missing value becomes SQL NULL rather than empty text, so a NULL key column binds as NULL
  // and still matches through IS.
  if (!text) return nullptr;
  return *text;
}

// One table's user rules. keyColumns name a rule; a rule already in the new
// file gets the user's option (and, where the program's own update marks it,
// the user's flag).
struct TUserRuleTable {
  const char* Name;
  std::vector<std::string> KeyColumns;
  bool MarkUpdatedAsUser;
};

void CarryUserRules(TSQLLiteHelper& from, TSQLLiteHelper& to, const TUserRuleTable& table) {
  const std::string name = table.Name;
  const std::vector<std::string> target = TableColumns(to, name);
  TQueryResult rows = from.Query("SELECT * FROM " + name + " WHERE user=1");
  for (size_t r = 0; r < rows.RowCount(); ++r) {
    std::string where;
    std::vector<TSqlValue> keys;
    for (const std::string& column : table.KeyColumns) {
      where += (where.empty() ? "" : " AND ") + column + " IS ?";
      keys.push_back(ValueOf(rows.Rows[r][rows.ColumnIndex(std::wstring(column.begin(), column.end()))]));
    }
    TQueryResult existing = to.Query("SELECT rowid FROM " + name + " WHERE " + where, keys);
    const TSqlValue option = ValueOf(rows.Rows[r][rows.ColumnIndex(L"option")]);
    // A rule the new file already holds keeps its row and only takes the user's option; its other
    // columns stay as installed.
    if (existing.RowCount() > 0) {
      // The option comes first because it fills the SET placeholder, which precedes the WHERE
      // placeholders.
      std::vector<TSqlValue> params{option};
      params.insert(params.end(), keys.begin(), keys.end());
      to.Execute("UPDATE " + name + " SET option=?" + (table.MarkUpdatedAsUser ? ", user=1" : "") + " WHERE " + where,
                 params);
      continue;
    }
    std::string columns, marks;
    std::vector<TSqlValue> values;
    // Only columns that the new table also has are inserted, so a column missing from the new
    // schema is left out and one that is new keeps its default.
    for (size_t c = 0; c < rows.Columns.size(); ++c) {
      const std::string column = Identifier(rows.Columns[c]);
      if (column.empty() || std::find(target.begin(), target.end(), column) == target.end()) continue;
      columns += (columns.empty() ? "" : ", ") + column;
      marks += marks.empty() ? "?" : ", ?";
      values.push_back(ValueOf(rows.Rows[r][c]));
    }
    to.Execute("INSERT INTO " + name + "(" + columns + ") VALUES(" + marks + ")", values);
  }
}

}  // namespace

bool StopInstalledPrograms(const std::wstring& folder) {
  TWindowSearch search{LowerFolder(folder), {}};
  EnumWindows(CollectMainWindow, reinterpret_cast<LPARAM>(&search));
  std::vector<TUniqueKernelHandle> asked;
  for (HWND wnd : search.Windows) {
    DWORD pid = 0;
    GetWindowThreadProcessId(wnd, &pid);
    // The handle is opened before the exit request so the process can still be waited for once its
    // window is gone; a failed open only leaves that process out of the wait.
    TUniqueKernelHandle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
    DWORD_PTR ignored = 0;
    // The program exits inside the handler: the send may end without an answer.
    SendMessageTimeoutW(wnd, WM_TW_EXIT, 0, 0, SMTO_ABORTIFHUNG, ExitWaitMs, &ignored);
    if (process) asked.push_back(std::move(process));
  }
  WaitForAll(asked, ExitWaitMs);

  std::vector<TUniqueKernelHandle> ended;
  // The process list is taken afresh, so it also finds programs from the folder that had no main
  // window to ask.
  for (DWORD pid : ProcessesInFolder(search.LowerFolder)) {
    TUniqueKernelHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
    if (!process) continue;
    DebugLog(L"Setup: ending process %lu", pid);
    // The result of the terminate call is not checked; the recount at the end decides what is
    // returned.
    TerminateProcess(process.Get(), 1);
    ended.push_back(std::move(process));
  }
  WaitForAll(ended, TerminateWaitMs);

  return ProcessesInFolder(search.LowerFolder).empty();
}

bool ReleaseFolder(const std::wstring& folder) {
  const std::wstring dir = IncludeTrailingBackslash(folder);
  const std::wstring lowerFolder = LowerCase(dir);
  const ULONGLONG deadline = GetTickCount64() + ReleaseWaitMs;
  while (FolderModulesLoaded(lowerFolder) && GetTickCount64() < deadline) Sleep(200);
  bool released = true;
  for (const wchar_t* name : {PopWndWire::InstallerFile, PopWndWire::CompanionFile, PopWndWire::HookLibrary64File,
                              PopWndWire::HookLibrary32File}) {
    const std::wstring file = dir + name;
    // A file that is already gone or deletes now counts as released; a held one is scheduled for
    // deletion at restart and makes the result false.
    if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES || DeleteFileW(file.c_str())) continue;
    released = false;
    DeleteFileOnReboot(file);
  }
  if (released) RemoveDirectoryW(folder.c_str());  // only when nothing else is left in it
  else DeleteFileOnReboot(folder);
  return released;
}

bool RemoveLogonTasks(const std::wstring& folder) {
  // Only a successful initialization, S_FALSE included, is balanced by CoUninitialize below; a
  // failed one is not treated as fatal here.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  bool removed = false;
  {
    TLogonTaskEnvironment env;
    env.ProgramFolder = folder;
    TLogonTask task(env);
    // Which scheduler made it depends on the Windows version at the time it
    // was made: remove it from both.
    const bool current = task.SetLogonTask(false);
    const bool legacy = task.SetLogonTaskLegacy(false);
    // Both removals run even when the first fails; the result is true only when both succeed.
    removed = current && legacy;
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return removed;
}

bool SaveUserRules(const std::wstring& folder, const std::wstring& savedFile) {
  const std::wstring database = IncludeTrailingBackslash(folder) + NonLocalizable::RuleDatabase;
  // No database in the folder means nothing to save, which counts as success.
  if (!FileExistsEx(database)) return true;
  return CopyFileW(database.c_str(), savedFile.c_str(), FALSE) != 0;
}

bool MergeUserRules(const std::wstring& folder, const std::wstring& savedFile) {
  if (!FileExistsEx(savedFile)) return true;
  const std::wstring dir = IncludeTrailingBackslash(folder);
  const std::wstring database = dir + NonLocalizable::RuleDatabase;
  if (!FileExistsEx(database)) return false;
  // The saved copy is opened with the same key, read from the newly installed settings file.
  const std::string key = DatabaseKeyFrom(dir + NonLocalizable::DeploymentSettings);
  try {
    TSQLLiteHelper from, to;
    from.SetKey(key);
    to.SetKey(key);
    from.SetDatabaseName(savedFile);
    to.SetDatabaseName(database);
    // BEGIN IMMEDIATE takes the write lock at once, so either both tables are carried or neither
    // is.
    to.Execute("BEGIN IMMEDIATE");
    try {
      CarryUserRules(from, to, {"blackadapp", {"exe", "cmdline"}, false});
      CarryUserRules(from, to, {"popwindows", {"class", "wintitle", "winsize"}, true});
      to.Execute("COMMIT");
    } catch (...) {
      // Any exception rolls the transaction back before being rethrown to the logging handler
      // below.
      to.Execute("ROLLBACK");
      throw;
    }
  } catch (const std::exception& e) {
    DebugLog(L"Setup: user rules not carried: %hs", e.what());
    return false;
  }
  // The saved file is deleted only after a successful commit; on failure it is kept.
  DeleteFileW(savedFile.c_str());
  return true;
}

bool RemoveUserData() {
  wchar_t appData[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData))) return false;
  const std::wstring data = IncludeTrailingBackslash(appData) + NonLocalizable::DataFolder;
  if (GetFileAttributesW(data.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
  ShellDeletePath(data);
  // Success is judged by the folder being gone afterwards, not by the result of the delete call.
  return GetFileAttributesW(data.c_str()) == INVALID_FILE_ATTRIBUTES;
}

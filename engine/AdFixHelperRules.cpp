// The rule look-ups and edits of the orchestrator, the one-time import files
// and the three lists loaded at start. Every value goes to SQLite as a bound
// parameter, so a quote in a window title or program name is plain text.

#include <string>
#include <vector>

#include "app/sys/SysUtils.h"
#include "engine/AdFixHelper.h"
#include "engine/EnvironmentStrings.h"
#include "engine/SQLLiteHelper.h"

namespace {

namespace Sql {
constexpr const char* Browsers = "SELECT exe,title FROM browsers";
constexpr const char* Services = "SELECT name,desc,removedir FROM blackservice";
constexpr const char* Icons = "SELECT traget,argument FROM blackicon";
constexpr const char* AllApps = "SELECT * FROM blackadapp";
constexpr const char* AllPopWindows = "SELECT * FROM popwindows";
constexpr const char* AppByExe = "SELECT * FROM blackadapp where exe=?";
constexpr const char* PopWindowByKey =
    "SELECT * FROM popwindows where class=? and wintitle=? and (winsize=? or winsize is null)";
constexpr const char* InsertApp =
    "insert into blackadapp(exe, removedir, del, cmdline, folder, option, user) values(?, 0, 0, ?, ?, ?, 1)";
constexpr const char* UpdateAppOption = "update blackadapp set option=? where exe=?";
constexpr const char* InsertPopWindow =
    "insert into popwindows(class, wintitle, winsize, length, high, option, user) values(?, ?, ?, ?, ?, ?, 1)";
constexpr const char* UpdatePopWindow =
    "update popwindows set option=?, user=1 where class=? and wintitle=? and winsize=?";
constexpr const char* DeleteUserApp = "delete from blackadapp where exe=? and user=1 and (cmdline=? or cmdline is null)";
constexpr const char* ForgetAppOption =
    "update blackadapp set option = null where exe=? and (cmdline=? or cmdline is null)";
constexpr const char* DeletePopWindow = "delete from popwindows where class=? and wintitle=? and winsize=?";
}  // namespace Sql

std::wstring ExtractFileName(const std::wstring& path) {
  const size_t sep = path.find_last_of(L"\\/:");
  return sep == std::wstring::npos ? path : path.substr(sep + 1);
}

// The folder part without its trailing backslash.
std::wstring ExtractFileDir(const std::wstring& path) {
  const size_t sep = path.find_last_of(L"\\/:");
  if (sep == std::wstring::npos) return {};
  std::wstring dir = path.substr(0, sep + 1);
  if (dir.size() > 1 && (dir.back() == L'\\' || dir.back() == L'/')) dir.pop_back();
  return dir;
}

std::wstring WinSize(const TPopWinInfo& info) {
  return std::to_wstring(info.width) + L"*" + std::to_wstring(info.height);
}

// A shipped rule's command-line condition: every phrase followed by ";" must
// occur in the command line; a condition without ";" must occur whole. Text
// after the last ";" is not a phrase: it was never terminated.
bool CommandLinePhrasesMatch(const std::wstring& condition, const std::wstring& commandLine) {
  if (condition.find(L';') == std::wstring::npos) return commandLine.find(condition) != std::wstring::npos;
  size_t start = 0;
  for (size_t semi; (semi = condition.find(L';', start)) != std::wstring::npos; start = semi + 1) {
    const std::wstring phrase = condition.substr(start, semi - start);
    if (commandLine.find(phrase) == std::wstring::npos) return false;
  }
  return true;
}

// The option of a program start; raises the database's errors.
int32_t AppOption(const std::wstring& ImageFile, const std::wstring& CommandLine, std::wstring& desc) {
  TSQLLiteHelper& db = TSQLLiteHelper::Instance();
  if (!db.HasConnection()) return OptionNoRule;
  const std::wstring name = LowerCase(ExtractFileName(ImageFile));
  TQueryResult rows = db.Query(Sql::AppByExe, {name});
  if (rows.RowCount() == 0) return OptionNoRule;
  // Only the first row decides: a user's rule beside a shipped one of the same name is never reached.
  const std::wstring exe = rows.Text(0, L"exe");
  const std::wstring cmdline = rows.Text(0, L"cmdline");
  const bool user = rows.Integer(0, L"user") == 1;
  const int32_t option = static_cast<int32_t>(rows.Integer(0, L"option"));
  desc = rows.Text(0, L"title");
  if (exe != name) return OptionNoRule;
  if (user) return cmdline == CommandLine ? option : OptionNoRule;
  if (cmdline.empty()) return option;
  return CommandLinePhrasesMatch(cmdline, CommandLine) ? option : OptionNoRule;
}

int32_t PopWndOption(const TPopWinInfo& info) {
  TSQLLiteHelper& db = TSQLLiteHelper::Instance();
  if (!db.HasConnection()) return OptionNoRule;
  TQueryResult rows = db.Query(Sql::PopWindowByKey, {info.WinClass, info.Title, WinSize(info)});
  if (rows.RowCount() == 0) return OptionNoRule;
  return static_cast<int32_t>(rows.Integer(0, L"option"));
}

void InsertPopWindow(TSQLLiteHelper& db, const TPopWinInfo& info) {
  db.Execute(Sql::InsertPopWindow, {info.WinClass, info.Title, WinSize(info), int64_t{info.width},
                                    int64_t{info.height}, int64_t{info.op}});
}

// Points the shared holder at the orchestrator's database when the file exists.
bool UseDatabaseFile(const std::wstring& path) {
  if (path.empty() || !FileExistsEx(path)) return false;
  TSQLLiteHelper::Instance().SetDatabaseName(path);
  return true;
}

std::vector<std::wstring> IniSectionNames(const std::wstring& file) {
  std::vector<wchar_t> buf(4096);
  for (;;) {
    DWORD n = GetPrivateProfileSectionNamesW(buf.data(), static_cast<DWORD>(buf.size()), file.c_str());
    if (n + 2 < buf.size()) break;
    buf.resize(buf.size() * 4);
  }
  std::vector<std::wstring> names;
  for (const wchar_t* p = buf.data(); *p; p += wcslen(p) + 1) names.emplace_back(p);
  return names;
}

std::wstring IniString(const std::wstring& file, const std::wstring& section, const wchar_t* key) {
  std::vector<wchar_t> buf(1024);
  for (;;) {
    DWORD n = GetPrivateProfileStringW(section.c_str(), key, L"", buf.data(), static_cast<DWORD>(buf.size()),
                                       file.c_str());
    if (n + 1 < buf.size()) return std::wstring(buf.data(), n);
    buf.resize(buf.size() * 4);
  }
}

int32_t IniInteger(const std::wstring& file, const std::wstring& section, const wchar_t* key) {
  const std::wstring text = Trim(IniString(file, section, key));
  if (text.empty()) return 0;
  wchar_t* end = nullptr;
  const long value = wcstol(text.c_str(), &end, 10);
  return (end && *end == L'\0') ? static_cast<int32_t>(value) : 0;
}

void DeleteImportFile(const std::wstring& file) {
  SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!DeleteFileW(file.c_str())) DebugLog(L"Could not delete %ls (%lu)", file.c_str(), GetLastError());
}

}  // namespace

// ---- Program rules ----

int32_t TAdFixHelper::GetAppOption(const std::wstring& ImageFile, const std::wstring& CommandLine,
                                   std::wstring& desc) {
  // Protection asks this at every watched program start; a database fault there
  // means no rule rather than an error thrown into the decision path.
  try {
    return AppOption(ImageFile, CommandLine, desc);
  } catch (const EDatabaseError& e) {
    DebugLog(L"GetAppOption: %hs", e.what());
    return OptionNoRule;
  }
}

bool TAdFixHelper::AddCustomAdApp(const std::wstring& ImageFile, const std::wstring& CommandLine, int32_t block) {
  TSQLLiteHelper& db = TSQLLiteHelper::Instance();
  if (!db.HasConnection()) return false;
  const std::wstring name = LowerCase(ExtractFileName(ImageFile));
  const std::wstring folder = ExtractFileDir(ImageFile);
  try {
    // The look-up and the write it decides on run as one, or two threads could both insert.
    auto lock = db.Lock();
    std::wstring desc;
    if (AppOption(name, CommandLine, desc) == OptionNoRule)
      db.Execute(Sql::InsertApp, {name, CommandLine, folder, int64_t{block}});
    else
      db.Execute(Sql::UpdateAppOption, {int64_t{block}, name});
    return true;
  } catch (const EDatabaseError& e) {
    DebugLog(L"AddCustomAdApp: %hs", e.what());
    return false;
  }
}

bool TAdFixHelper::RemoveCustomAdApp(const std::wstring& ImageFile, const std::wstring& CommandLine) {
  TSQLLiteHelper& db = TSQLLiteHelper::Instance();
  if (!db.HasConnection()) return false;
  auto lock = db.Lock();
  db.Execute(Sql::DeleteUserApp, {ImageFile, CommandLine});
  db.Execute(Sql::ForgetAppOption, {ImageFile, CommandLine});
  return true;
}

void TAdFixHelper::GetAdAppList(TAdAppList& ret) {
  if (!UseDatabaseFile(fDatabase)) return;
  TQueryResult rows = TSQLLiteHelper::Instance().Query(Sql::AllApps);
  ret.reserve(ret.size() + rows.RowCount());
  const int exe = rows.ColumnIndex(L"exe"), title = rows.ColumnIndex(L"title"), desc = rows.ColumnIndex(L"desc"),
            cmdline = rows.ColumnIndex(L"cmdline"), removedir = rows.ColumnIndex(L"removedir"),
            del = rows.ColumnIndex(L"del"), folder = rows.ColumnIndex(L"folder"),
            express = rows.ColumnIndex(L"express"), option = rows.ColumnIndex(L"option"),
            user = rows.ColumnIndex(L"user");
  // A rule list can be large: the texts are moved out of the result, not copied.
  for (auto& row : rows.Rows) {
    auto text = [&row](int column) { return row[column] ? std::move(*row[column]) : std::wstring(); };
    auto number = [&row](int column) { return row[column] ? wcstoll(row[column]->c_str(), nullptr, 10) : 0; };
    auto info = std::make_unique<TAdAppInfo>();
    info->exeName = text(exe);
    info->Title = text(title);
    info->Desc = text(desc);
    info->params = text(cmdline);
    info->RemoveDir = text(removedir) == L"1";
    info->CanDel = text(del) == L"1";
    info->folder = text(folder);
    info->express = text(express);
    info->block = static_cast<int32_t>(number(option));
    info->user = number(user) == 1;
    ret.push_back(std::move(info));
  }
}

bool TAdFixHelper::LoadCustomAdApp(const std::wstring& filename) {
  if (!FileExistsEx(filename)) return true;
  if (!TSQLLiteHelper::Instance().HasConnection()) return true;
  // The file holds the user's own decisions: it goes only once every one of
  // them is stored. Importing again later is harmless, as a program that has a
  // rule only gets its option set again.
  bool allStored = true;
  for (const std::wstring& section : IniSectionNames(filename))
    if (!AddCustomAdApp(IniString(filename, section, L"filename"), IniString(filename, section, L"params"),
                        IniInteger(filename, section, L"block")))
      allStored = false;
  if (allStored) DeleteImportFile(filename);
  return true;
}

// ---- Window rules ----

int32_t TAdFixHelper::GetPopWndOption(const TPopWinInfo& info) { return PopWndOption(info); }

bool TAdFixHelper::AddCustomPopupWnd(const TPopWinInfo& info) {
  TSQLLiteHelper& db = TSQLLiteHelper::Instance();
  if (!db.HasConnection()) return false;
  auto lock = db.Lock();
  if (PopWndOption(info) == OptionNoRule)
    InsertPopWindow(db, info);
  else
    db.Execute(Sql::UpdatePopWindow, {int64_t{info.op}, info.WinClass, info.Title, WinSize(info)});
  return true;
}

bool TAdFixHelper::RemoveCustomPopupWnd(const TPopWinInfo& info) {
  TSQLLiteHelper& db = TSQLLiteHelper::Instance();
  if (!db.HasConnection()) return false;
  db.Execute(Sql::DeletePopWindow, {info.WinClass, info.Title, WinSize(info)});
  return true;
}

bool TAdFixHelper::GetPopWinList(TPopWinList& ret) {
  if (!UseDatabaseFile(fDatabase)) return true;
  TQueryResult rows = TSQLLiteHelper::Instance().Query(Sql::AllPopWindows);
  ret.reserve(ret.size() + rows.RowCount());
  for (size_t i = 0; i < rows.RowCount(); ++i) {
    auto info = std::make_unique<TPopWinInfo>();
    info->Title = rows.Text(i, L"wintitle");
    info->WinClass = rows.Text(i, L"class");
    info->width = static_cast<int32_t>(rows.Integer(i, L"length"));
    info->height = static_cast<int32_t>(rows.Integer(i, L"high"));
    info->user = rows.Integer(i, L"user") == 1;
    info->op = static_cast<int32_t>(rows.Integer(i, L"option"));
    ret.push_back(std::move(info));
  }
  return true;
}

bool TAdFixHelper::LoadCustomPopWnd(const std::wstring& filename) {
  TSQLLiteHelper& db = TSQLLiteHelper::Instance();
  if (!db.HasConnection() || !FileExistsEx(filename)) return true;
  for (const std::wstring& section : IniSectionNames(filename)) {
    TPopWinInfo info;
    info.WinClass = IniString(filename, section, L"clsname");
    info.Title = IniString(filename, section, L"title");
    info.width = IniInteger(filename, section, L"width");
    info.height = IniInteger(filename, section, L"height");
    info.op = IniInteger(filename, section, L"op");
    // A rule without a width was never a real window; the file goes as a whole below.
    if (info.width == 0) continue;
    InsertPopWindow(db, info);
  }
  DeleteImportFile(filename);
  return true;
}

// ---- Lists loaded at start ----

void TAdFixHelper::LoadBrowsers() {
  if (!FileExistsEx(fDatabase)) return;
  fBrowsers.Clear();
  TSQLLiteHelper::Instance().SetDatabaseName(fDatabase);
  TQueryResult rows = TSQLLiteHelper::Instance().Query(Sql::Browsers);
  for (size_t i = 0; i < rows.RowCount(); ++i) {
    const std::wstring exe = rows.Text(i, L"exe");
    fBrowsers.Add(exe);
    fBrowsers.SetValue(exe, rows.Text(i, L"title"));
  }
}

void TAdFixHelper::LoadAdServices() {
  if (!FileExistsEx(fDatabase)) return;
  fAdServices.clear();
  TSQLLiteHelper::Instance().SetDatabaseName(fDatabase);
  TQueryResult rows = TSQLLiteHelper::Instance().Query(Sql::Services);
  for (size_t i = 0; i < rows.RowCount(); ++i) {
    TServiceInfo info;
    info.ServiceName = rows.Text(i, L"name");
    info.ServiceDesc = rows.Text(i, L"desc");
    info.RemoveDir = rows.Text(i, L"removedir") == L"1";
    fAdServices.push_back(std::move(info));
  }
}

void TAdFixHelper::LoadAdIcons() {
  if (!FileExistsEx(fDatabase)) return;
  fAdIconList.clear();
  TSQLLiteHelper::Instance().SetDatabaseName(fDatabase);
  TQueryResult rows = TSQLLiteHelper::Instance().Query(Sql::Icons);
  for (size_t i = 0; i < rows.RowCount(); ++i) {
    TAdIconInfo info;
    info.exeName = LowerCase(ExpandPathVars(rows.Text(i, L"traget")));
    info.params = LowerCase(ExpandPathVars(rows.Text(i, L"argument")));
    fAdIconList.push_back(std::move(info));
  }
}

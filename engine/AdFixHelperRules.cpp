// The rule look-ups and edits of the orchestrator, the one-time import files
// and the three lists loaded at start. Every value goes to SQLite as a bound
// parameter, so a quote in a window title or program name is plain text.

#include <sqlite3.h>

#include <string>
#include <vector>

#include "base/DebugLog.h"
#include "base/FileUtils.h"
#include "base/TextUtils.h"
#include "engine/AdFixHelper.h"
#include "engine/EnvironmentStrings.h"
#include "engine/SQLLiteHelper.h"

namespace {

namespace Sql {
constexpr const char* Browsers = "SELECT exe,title FROM browsers";
constexpr const char* Services = "SELECT name,desc,removedir FROM blackservice";
constexpr const char* Icons = "SELECT traget,argument FROM blackicon";
constexpr const char* AllApps =
    "SELECT exe, title, desc, cmdline, removedir, del, folder, express, option, user FROM blackadapp";
constexpr const char* AllPopWindows = "SELECT * FROM popwindows";
// The largest rowid, found without a walk: at least the number of rows.
constexpr const char* AppRowCeiling = "SELECT max(rowid) AS n FROM blackadapp";
constexpr const char* AppByExe = "SELECT * FROM blackadapp where exe=?";
constexpr const char* PopWindowOfSize =
    "SELECT count(*) AS n FROM popwindows where class=? and wintitle=? and winsize=?";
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

// The option of a program start by the first rule of its name.
int32_t AppRuleOption(const TAppOptionRow& rule, const std::wstring& name, const std::wstring& CommandLine,
                      std::wstring& desc) {
  // Only the first row decides: a user's rule beside a shipped one of the same name is never reached.
  desc = rule.Title;
  if (rule.Exe != name) return OptionNoRule;
  if (rule.User) return rule.CmdLine == CommandLine ? rule.Option : OptionNoRule;
  if (rule.CmdLine.empty()) return rule.Option;
  return CommandLinePhrasesMatch(rule.CmdLine, CommandLine) ? rule.Option : OptionNoRule;
}

// The file's own answer, for a write that decides on it; raises the database's errors.
int32_t StoredAppOption(TSQLLiteHelper& db, const std::wstring& name, const std::wstring& CommandLine) {
  TQueryResult rows = db.Query(Sql::AppByExe, {name});
  if (rows.RowCount() == 0) return OptionNoRule;
  TAppOptionRow rule;
  rule.Exe = rows.Text(0, L"exe");
  rule.Title = rows.Text(0, L"title");
  rule.CmdLine = rows.Text(0, L"cmdline");
  rule.User = rows.Integer(0, L"user") == 1;
  rule.Option = static_cast<int32_t>(rows.Integer(0, L"option"));
  std::wstring desc;
  return AppRuleOption(rule, name, CommandLine, desc);
}

// Whether a rule names exactly this window's class, caption and size. A rule
// without size matches the window too, but updating it by size would change
// nothing, so the user's answer gets a row of its own then.
bool HasPopWindowOfSize(TSQLLiteHelper& db, const TPopWinInfo& info) {
  return db.Query(Sql::PopWindowOfSize, {info.WinClass, info.Title, WinSize(info)}).Integer(0, L"n") > 0;
}

// The look-ups answer from the in-memory copy of the rules, loading it on
// first use; false when there is no connection. Raises the database's errors.
bool UseRuleOptions(TSQLLiteHelper& db) {
  TRuleOptionCache& options = db.RuleOptions();
  if (options.Loaded()) {
    options.FollowOtherWriters(db);
    return true;
  }
  auto lock = db.Lock();
  if (!db.HasConnection()) return false;
  if (!options.Loaded()) options.Load(db);
  return true;
}

// After a write, the copy takes the rows of the written key from the file
// again, also when the write failed halfway; when even that fails, the whole
// copy goes and the next look-up loads it afresh.
template <typename TRefresh>
class TRefreshAfterWrite {
public:
  TRefreshAfterWrite(TSQLLiteHelper& db, TRefresh refresh) : FDb(db), FRefresh(refresh) {}
  ~TRefreshAfterWrite() {
    if (!FDb.RuleOptions().Loaded()) return;
    try {
      FRefresh(FDb.RuleOptions());
    } catch (const EDatabaseError&) {
      FDb.RuleOptions().Clear();
    }
  }
  TRefreshAfterWrite(const TRefreshAfterWrite&) = delete;
  TRefreshAfterWrite& operator=(const TRefreshAfterWrite&) = delete;

private:
  TSQLLiteHelper& FDb;
  TRefresh FRefresh;
};

auto RefreshAppAfterWrite(TSQLLiteHelper& db, const std::wstring& exe) {
  return TRefreshAfterWrite(db, [&db, exe](TRuleOptionCache& options) { options.RefreshApp(db, exe); });
}

auto RefreshWindowAfterWrite(TSQLLiteHelper& db, const TPopWinInfo& info) {
  return TRefreshAfterWrite(db, [&db, cls = info.WinClass, title = info.Title](TRuleOptionCache& options) {
    options.RefreshWindow(db, cls, title);
  });
}

void InsertPopWindow(TSQLLiteHelper& db, const TPopWinInfo& info) {
  auto refresh = RefreshWindowAfterWrite(db, info);
  db.Execute(Sql::InsertPopWindow, {info.WinClass, info.Title, WinSize(info), int64_t{info.width},
                                    int64_t{info.height}, int64_t{info.op}});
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
    TSQLLiteHelper& db = TSQLLiteHelper::Instance();
    if (!UseRuleOptions(db)) return OptionNoRule;
    const std::wstring name = LowerCase(ExtractFileName(ImageFile));
    TAppOptionRow rule;
    if (!db.RuleOptions().FindAppRule(name, rule)) return OptionNoRule;
    return AppRuleOption(rule, name, CommandLine, desc);
  } catch (const EDatabaseError& e) {
    DebugLog(L"GetAppOption: %hs", e.what());
    return OptionNoRule;
  }
}

bool TAdFixHelper::HasAppRule(const std::wstring& ImageFile) {
  try {
    TSQLLiteHelper& db = TSQLLiteHelper::Instance();
    if (!UseRuleOptions(db)) return false;
    TAppOptionRow rule;
    return db.RuleOptions().FindAppRule(LowerCase(ExtractFileName(ImageFile)), rule);
  } catch (const EDatabaseError& e) {
    DebugLog(L"HasAppRule: %hs", e.what());
    return false;
  }
}

bool TAdFixHelper::AddCustomAdApp(const std::wstring& ImageFile, const std::wstring& CommandLine, int32_t block) {
  TSQLLiteHelper& db = TSQLLiteHelper::Instance();
  if (!db.HasConnection()) return false;
  const std::wstring name = LowerCase(ExtractFileName(ImageFile));
  const std::wstring folder = ExtractFileDir(ImageFile);
  try {
    // The look-up and the write it decides on run as one, or two threads could
    // both insert; the look-up asks the file, which another program may have changed.
    auto lock = db.Lock();
    auto refresh = RefreshAppAfterWrite(db, name);
    if (StoredAppOption(db, name, CommandLine) == OptionNoRule)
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
  auto refresh = RefreshAppAfterWrite(db, ImageFile);
  db.Execute(Sql::DeleteUserApp, {ImageFile, CommandLine});
  db.Execute(Sql::ForgetAppOption, {ImageFile, CommandLine});
  return true;
}

void TAdFixHelper::GetAdAppList(TAdAppList& ret) {
  TSQLLiteHelper& db = TSQLLiteHelper::Instance();
  if (!db.HasConnection()) return;
  // A rule list can be large: each row's texts go straight from the statement
  // into the list's pool, with room made once from the largest rowid and the
  // text a rule had at the last read (growing the pool later would copy it).
  const int64_t hint = db.Query(Sql::AppRowCeiling).Integer(0, L"n");
  if (hint > 0 && hint < (1 << 22))
    ret.reserve(static_cast<size_t>(hint), static_cast<size_t>(hint) * fAppTextPerRule.load());
  const size_t rowsBefore = ret.size(), bytesBefore = ret.TextBytes();
  db.ForEachRow(Sql::AllApps, {}, [&ret](sqlite3_stmt* row) {
    const auto isOne = [row](int column) {
      const unsigned char* text = sqlite3_column_text(row, column);
      return text && text[0] == '1' && text[1] == '\0';
    };
    const std::string_view texts[TAdAppList::TextCount] = {ColumnUtf8(row, 0), ColumnUtf8(row, 1),
                                                           ColumnUtf8(row, 2), ColumnUtf8(row, 3),
                                                           ColumnUtf8(row, 6), ColumnUtf8(row, 7)};
    ret.AddUtf8(texts, {sqlite3_column_int64(row, 9) == 1, isOne(4), isOne(5),
                        static_cast<int32_t>(sqlite3_column_int64(row, 8))});
  });
  if (const size_t rows = ret.size() - rowsBefore) {
    const size_t perRule = (ret.TextBytes() - bytesBefore) / rows;
    fAppTextPerRule = perRule + perRule / 8 + 1;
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

bool TAdFixHelper::LoadRuleOptions() {
  try {
    return UseRuleOptions(TSQLLiteHelper::Instance());
  } catch (const EDatabaseError& e) {
    DebugLog(L"LoadRuleOptions: %hs", e.what());
    return false;
  }
}

int32_t TAdFixHelper::GetPopWndOption(const TPopWinInfo& info) {
  TSQLLiteHelper& db = TSQLLiteHelper::Instance();
  if (!UseRuleOptions(db)) return OptionNoRule;
  int32_t option = OptionNoRule;
  db.RuleOptions().FindWindowRule(info.WinClass, info.Title, WinSize(info), option);
  return option;
}

int32_t TAdFixHelper::CachedAppOption(const std::wstring& ImageFile, const std::wstring& CommandLine,
                                      std::wstring& desc) {
  const TRuleOptionCache& options = TSQLLiteHelper::Instance().RuleOptions();
  if (!options.Loaded()) return OptionNoRule;
  const std::wstring name = LowerCase(ExtractFileName(ImageFile));
  TAppOptionRow rule;
  if (!options.FindAppRule(name, rule)) return OptionNoRule;
  return AppRuleOption(rule, name, CommandLine, desc);
}

int32_t TAdFixHelper::CachedPopWndOption(const TPopWinInfo& info) {
  const TRuleOptionCache& options = TSQLLiteHelper::Instance().RuleOptions();
  int32_t option = OptionNoRule;
  if (options.Loaded()) options.FindWindowRule(info.WinClass, info.Title, WinSize(info), option);
  return option;
}

bool TAdFixHelper::AddCustomPopupWnd(const TPopWinInfo& info) {
  TSQLLiteHelper& db = TSQLLiteHelper::Instance();
  if (!db.HasConnection()) return false;
  auto lock = db.Lock();
  if (!HasPopWindowOfSize(db, info)) {
    InsertPopWindow(db, info);
  } else {
    auto refresh = RefreshWindowAfterWrite(db, info);
    db.Execute(Sql::UpdatePopWindow, {int64_t{info.op}, info.WinClass, info.Title, WinSize(info)});
  }
  return true;
}

bool TAdFixHelper::RemoveCustomPopupWnd(const TPopWinInfo& info) {
  TSQLLiteHelper& db = TSQLLiteHelper::Instance();
  if (!db.HasConnection()) return false;
  auto lock = db.Lock();
  auto refresh = RefreshWindowAfterWrite(db, info);
  db.Execute(Sql::DeletePopWindow, {info.WinClass, info.Title, WinSize(info)});
  return true;
}

bool TAdFixHelper::GetPopWinList(TPopWinList& ret) {
  TSQLLiteHelper& db = TSQLLiteHelper::Instance();
  if (!db.HasConnection()) return true;
  TQueryResult rows = db.Query(Sql::AllPopWindows);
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
  TSQLLiteHelper& db = TSQLLiteHelper::Instance();
  if (!db.HasConnection()) return;
  fBrowsers.Clear();
  TQueryResult rows = db.Query(Sql::Browsers);
  for (size_t i = 0; i < rows.RowCount(); ++i) {
    const std::wstring exe = rows.Text(i, L"exe");
    fBrowsers.Add(exe);
    fBrowsers.SetValue(exe, rows.Text(i, L"title"));
  }
}

void TAdFixHelper::LoadAdServices() {
  TSQLLiteHelper& db = TSQLLiteHelper::Instance();
  if (!db.HasConnection()) return;
  fAdServices.clear();
  TQueryResult rows = db.Query(Sql::Services);
  for (size_t i = 0; i < rows.RowCount(); ++i) {
    TServiceInfo info;
    info.ServiceName = rows.Text(i, L"name");
    info.ServiceDesc = rows.Text(i, L"desc");
    info.RemoveDir = rows.Text(i, L"removedir") == L"1";
    fAdServices.push_back(std::move(info));
  }
}

void TAdFixHelper::LoadAdIcons() {
  TSQLLiteHelper& db = TSQLLiteHelper::Instance();
  if (!db.HasConnection()) return;
  fAdIconList.clear();
  TQueryResult rows = db.Query(Sql::Icons);
  for (size_t i = 0; i < rows.RowCount(); ++i) {
    TAdIconInfo info;
    info.exeName = LowerCase(ExpandPathVars(rows.Text(i, L"traget")));
    info.params = LowerCase(ExpandPathVars(rows.Text(i, L"argument")));
    fAdIconList.push_back(std::move(info));
  }
}

#include "engine/FileFinder.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <intshcut.h>
#include <psapi.h>
#include <shlwapi.h>
#include <tlhelp32.h>

#include <memory>
#include <optional>
#include <unordered_set>

#include <boost/regex.hpp>

#include "app/sys/Handles.h"
#include "app/sys/SysUtils.h"
#include "engine/EnvironmentStrings.h"
#include "engine/FileScanIndex.h"
#include "engine/PathMatch.h"

namespace {

// A blocking cross-thread SendMessage costs about 210 µs under Wine; one per
// examined file would make the messages, not the disk, the cost of a scan. The
// window repaints the current path from CurString on its own timer, so during
// the walk an update goes out at most this often. The fix pass is not spaced.
constexpr ULONGLONG ScanProgressSpacingMs = 30;

constexpr DWORD ProcessExitWaitMs = 5000;

const boost::regex_constants::syntax_option_type RegexFlags = boost::regex::perl | boost::regex::icase;

// A pattern that does not compile is left out rather than failing the scan.
std::optional<boost::wregex> CompileRegex(const std::wstring& pattern) {
  try {
    return boost::wregex(pattern, RegexFlags);
  } catch (...) {
    return std::nullopt;
  }
}

bool RegexFound(const boost::wregex& re, const std::wstring& text) {
  try {
    return boost::regex_search(text, re);
  } catch (...) {
    return false;  // too complex to decide counts as no match
  }
}

std::wstring WithoutTrailingBackslash(const std::wstring& path) {
  if (path.size() > 1 && path.back() == L'\\') return path.substr(0, path.size() - 1);
  return path;
}

bool PathPresent(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool DirectoryPresent(const std::wstring& path) {
  const DWORD attr = GetFileAttributesW(path.c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring LongPath(const std::wstring& path) {
  wchar_t buf[MAX_PATH * 2];
  const DWORD n = GetLongPathNameW(path.c_str(), buf, static_cast<DWORD>(std::size(buf)));
  return (n > 0 && n < std::size(buf)) ? std::wstring(buf, n) : path;
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return SameText(a, b) || SameText(LongPath(a), LongPath(b));
}

// Turns the 32-bit program's file-system redirection off for this thread while
// it lives, so the walk and the deletes see the real system folders.
class TRedirectionOff {
public:
  TRedirectionOff() : FOff(DisableWow64Redirection()) {}
  bool Active() const { return FOff; }
  ~TRedirectionOff() {
    if (FOff) RevertWow64Redirection();
  }
  TRedirectionOff(const TRedirectionOff&) = delete;
  TRedirectionOff& operator=(const TRedirectionOff&) = delete;

private:
  bool FOff;
};

// The shell objects load their libraries on first use; with redirection off a
// 32-bit program would be handed the 64-bit ones. Reading a shortcut turns it
// back on for the moment.
class TRedirectionPause {
public:
  explicit TRedirectionPause(bool active) : FActive(active && RevertWow64Redirection()) {}
  ~TRedirectionPause() {
    if (FActive) DisableWow64Redirection();
  }
  TRedirectionPause(const TRedirectionPause&) = delete;
  TRedirectionPause& operator=(const TRedirectionPause&) = delete;

private:
  bool FActive;
};

struct TDirEntry {
  std::wstring Name;
  std::wstring LowerName;
  DWORD Attributes;
  bool IsDirectory() const { return (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
};

// One listing per folder serves every mask and the sub-folder pass; the masks
// are matched here, against the long names, without regard to case.
bool ListFolder(const std::wstring& folder, std::vector<TDirEntry>& entries) {
  entries.clear();
  WIN32_FIND_DATAW fd;
  TUniqueFindHandle find(FindFirstFileExW((folder + L"*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch,
                                          nullptr, FIND_FIRST_EX_LARGE_FETCH));
  if (!find) return false;
  do {
    const wchar_t* n = fd.cFileName;
    if (n[0] == L'.' && (n[1] == 0 || (n[1] == L'.' && n[2] == 0))) continue;
    entries.push_back({n, LowerCase(n), fd.dwFileAttributes});
  } while (FindNextFileW(find.Get(), &fd));
  return true;
}

bool MaskMatches(const std::wstring& lowerMask, const std::wstring& lowerName) {
  // As in the system's own listing, "*.*" also takes names without a dot.
  if (lowerMask == L"*" || lowerMask == L"*.*") return true;
  return WildcardMatch(lowerName, lowerMask);
}

struct TTargetState {
  bool Skip = false;                      // PathMatch does not compile
  std::optional<boost::wregex> PathMatch;
  std::vector<boost::wregex> Phrases;     // phrases that compiled
};

}  // namespace

// The state of one scan pass: tables built once, then read for every file.
struct TFileScan {
  TAppRuleIndex Rules;
  TExclusionIndex Exclusions;
  std::vector<TTargetState> Targets;
  std::unordered_set<std::wstring> Listed;  // DisplayName of every item added
  ULONGLONG LastUpdate = 0;
  bool RedirectionOff = false;
};

namespace {

// Whether a shortcut read into info points at advertising: a phrase found in its
// arguments or target, or a black-listed target (with matching arguments).
bool IsAdShortcut(const TLINK_FILE_INFO& info, const std::vector<boost::wregex>& phrases,
                  const std::vector<TAdIconInfo>* icons) {
  for (const auto& re : phrases)
    if (RegexFound(re, info.Arguments) || RegexFound(re, info.Filename)) return true;
  if (!icons) return false;
  const std::wstring target = LowerCase(info.Filename), args = LowerCase(info.Arguments);
  for (const auto& icon : *icons)
    if (WildcardMatch(target, icon.exeName) && (icon.params.empty() || WildcardMatch(args, icon.params))) return true;
  return false;
}

void ResetLinkInfo(TLINK_FILE_INFO& info) {
  info = TLINK_FILE_INFO{};
  info.IconIndex = -1;
  info.HotKey = 0;
}

}  // namespace

bool ReadLnkFile(const std::wstring& path, TLINK_FILE_INFO& info) {
  ResetLinkInfo(info);
  TComPtr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.PutVoid())))
    return false;
  TComPtr<IPersistFile> file;
  if (FAILED(link.As(file)) || FAILED(file->Load(path.c_str(), STGM_READ))) return false;

  wchar_t buf[INFOTIPSIZE + 1] = {};
  if (SUCCEEDED(link->GetPath(buf, MAX_PATH, nullptr, 0)) && buf[0]) {
    info.Filename = buf;
  } else {
    // No file-system path: a shell item such as a web page; take its parsing name.
    PIDLIST_ABSOLUTE pidl = nullptr;
    if (SUCCEEDED(link->GetIDList(&pidl)) && pidl) {
      PWSTR name = nullptr;
      if (SUCCEEDED(SHGetNameFromIDList(pidl, SIGDN_DESKTOPABSOLUTEPARSING, &name)) && name) {
        info.Filename = name;
        CoTaskMemFree(name);
      }
      CoTaskMemFree(pidl);
    }
  }
  buf[0] = 0;
  if (SUCCEEDED(link->GetWorkingDirectory(buf, MAX_PATH))) info.WorkDirectory = buf;
  buf[0] = 0;
  int iconIndex = 0;
  if (SUCCEEDED(link->GetIconLocation(buf, MAX_PATH, &iconIndex))) {
    info.IconLocation = buf;
    info.IconIndex = iconIndex;
  }
  buf[0] = 0;
  if (SUCCEEDED(link->GetArguments(buf, INFOTIPSIZE))) info.Arguments = buf;
  buf[0] = 0;
  if (SUCCEEDED(link->GetDescription(buf, INFOTIPSIZE))) info.Description = buf;
  WORD hotKey = 0;
  if (SUCCEEDED(link->GetHotkey(&hotKey))) info.HotKey = hotKey;
  return true;
}

bool ReadUrlFile(const std::wstring& path, TLINK_FILE_INFO& info) {
  ResetLinkInfo(info);
  if (!PathPresent(path)) return false;
  TComPtr<IUniformResourceLocatorW> url;
  if (SUCCEEDED(CoCreateInstance(CLSID_InternetShortcut, nullptr, CLSCTX_INPROC_SERVER, IID_IUniformResourceLocatorW,
                                 url.PutVoid()))) {
    TComPtr<IPersistFile> file;
    PWSTR text = nullptr;
    if (SUCCEEDED(url.As(file)) && SUCCEEDED(file->Load(path.c_str(), STGM_READ)) &&
        SUCCEEDED(url->GetURL(&text)) && text) {
      info.Filename = text;
      CoTaskMemFree(text);
    }
  }
  wchar_t buf[MAX_PATH * 2] = {};
  GetPrivateProfileStringW(L"InternetShortcut", L"IconFile", L"", buf, static_cast<DWORD>(std::size(buf)),
                           path.c_str());
  info.IconLocation = buf;
  info.IconIndex = static_cast<int32_t>(GetPrivateProfileIntW(L"InternetShortcut", L"IconIndex", 0, path.c_str()));
  return true;
}

int32_t TerminateProcessesOfFile(const std::wstring& path) {
  const std::wstring name = PathFindFileNameW(path.c_str());
  TUniqueKernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot || name.empty()) return 0;
  int32_t ended = 0;
  PROCESSENTRY32W pe{};
  pe.dwSize = sizeof(pe);
  for (BOOL more = Process32FirstW(snapshot.Get(), &pe); more; more = Process32NextW(snapshot.Get(), &pe)) {
    if (pe.th32ProcessID == GetCurrentProcessId()) continue;
    // The snapshot's name narrows the list; only the full image path decides,
    // so a program of the same name elsewhere is left running.
    if (!SameText(PathFindFileNameW(pe.szExeFile), name)) continue;
    TUniqueKernelHandle process(OpenProcess(
        PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, FALSE, pe.th32ProcessID));
    if (!process) process.Set(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                          pe.th32ProcessID));
    if (!process) continue;
    wchar_t image[MAX_PATH * 2] = {};
    DWORD size = static_cast<DWORD>(std::size(image));
    if (!QueryFullProcessImageNameW(process.Get(), 0, image, &size))
      size = GetModuleFileNameExW(process.Get(), nullptr, image, static_cast<DWORD>(std::size(image)));
    if (size == 0 || !SamePath(std::wstring(image, size), path)) continue;
    if (TerminateProcess(process.Get(), 0)) {
      // The image stays locked until the process is really gone.
      WaitForSingleObject(process.Get(), ProcessExitWaitMs);
      ++ended;
    }
  }
  return ended;
}

TFileFinder::TFileFinder(const std::wstring& TranName, const std::wstring& Title, TADType AdType) {
  fTypeInfo.TranName = TranName;
  fTypeInfo.Title = Title;
  fTypeInfo.AdType = AdType;
}

TFileFinder::~TFileFinder() = default;

void TFileFinder::DoScan() {
  DoScanBegin();
  TComInit com;  // the shortcut readers are COM objects; before redirection goes off
  TRedirectionOff redirection;
  try {
    TFileScan scan;
    scan.RedirectionOff = redirection.Active();
    scan.Rules.Build(fAdAppList);
    scan.Exclusions.Build(fExclusion ? fExclusion->Names() : std::vector<std::wstring>{});
    scan.LastUpdate = GetTickCount64();
    scan.Targets.resize(fTargets.size());
    for (size_t t = 0; t < fTargets.size(); ++t) {
      TTargetState& state = scan.Targets[t];
      if (!fTargets[t].PathMatch.empty()) {
        state.PathMatch = CompileRegex(fTargets[t].PathMatch);
        state.Skip = !state.PathMatch;  // a limit that cannot be read must not widen the search
      }
      for (const auto& phrase : fTargets[t].Phrases)
        if (auto re = CompileRegex(phrase)) state.Phrases.push_back(std::move(*re));
    }

    for (size_t t = 0; t < fTargets.size() && !fTerminated; ++t) {
      if (scan.Targets[t].Skip) continue;
      TAdTargeInfo target = fTargets[t];  // matching writes the rule's text into the copy
      for (const auto& local : target.Locals) {
        if (fTerminated) break;
        const std::wstring lowerLocal = LowerCase(local);
        if (local.empty() || lowerLocal.find(L"recycle") != std::wstring::npos ||
            scan.Exclusions.AnyMatches(IncludeTrailingBackslash(lowerLocal)))
          continue;
        SearchFolder(scan, IncludeTrailingBackslash(local), target, t);
      }
    }
  } catch (...) {
    // An error ends the walk; the window still gets this category's end.
  }
  DoScanEnd();
}

void TFileFinder::SearchFolder(TFileScan& scan, const std::wstring& folder, TAdTargeInfo& target, size_t targetIndex) {
  std::vector<TDirEntry> entries;
  if (!ListFolder(folder, entries)) return;  // missing or unreadable: nothing here
  const std::wstring lowerFolder = LowerCase(folder);
  TExclusionIndex::TCandidates inFolder;
  scan.Exclusions.ForFolder(lowerFolder, inFolder);
  const TExclusionIndex::TCandidates& byName = scan.Exclusions.NameCandidates();

  // An entry is examined unless its name or path is excluded or its name holds
  // "recycle" (the folder itself was tested before it was entered).
  std::wstring lowerPath;
  auto accepted = [&](const TDirEntry& e) {
    if (e.LowerName.find(L"recycle") != std::wstring::npos) return false;
    if (inFolder.empty() && byName.empty()) return true;
    if (TExclusionIndex::AnyMatches(byName, e.LowerName)) return false;
    lowerPath.assign(lowerFolder).append(e.LowerName);
    if (TExclusionIndex::AnyMatches(inFolder, lowerPath)) return false;
    lowerPath.push_back(L'\\');
    return !TExclusionIndex::AnyMatches(inFolder, lowerPath);
  };

  const TTargetState& state = scan.Targets[targetIndex];
  if (!state.PathMatch || RegexFound(*state.PathMatch, folder)) {
    for (const auto& mask : target.Masks) {
      const std::wstring lowerMask = LowerCase(mask);
      for (const auto& e : entries) {
        if (fTerminated) return;
        if (e.IsDirectory() || !MaskMatches(lowerMask, e.LowerName) || !accepted(e)) continue;
        const std::wstring path = folder + e.Name;
        if (fOwner) fOwner->SetCurString(path);
        if (target.AdType == adApp)
          HandleAppEntry(scan, folder, e.Name, e.LowerName, target);
        else if (target.AdType == adLnk)
          HandleLnkEntry(scan, path, lowerMask, targetIndex);
        SendScanProgress(scan);
      }
    }
  }

  for (const auto& e : entries) {
    if (fTerminated) return;
    if (!e.IsDirectory() || !accepted(e)) continue;
    // Junctions and directory symbolic links are not followed: a link that
    // points back up the tree would keep the walk going for ever, and what a
    // link points at is searched where it really lies.
    if (e.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
    SearchFolder(scan, folder + e.Name + L"\\", target, targetIndex);
  }
}

void TFileFinder::HandleAppEntry(TFileScan& scan, const std::wstring& folder, const std::wstring& name,
                                 const std::wstring& lowerName, TAdTargeInfo& target) {
  const TAdAppInfo* rule = scan.Rules.Find(lowerName);
  if (!rule) return;
  target.DefaultDesc = rule->Desc;
  target.RemoveFolder = rule->RemoveDir;
  std::wstring path = folder + name;
  // The same file reached through two configured folders is listed once.
  if (!scan.Listed.insert(path).second) return;
  auto item = std::make_unique<TAdAppItem>();
  item->DisplayName = path;
  item->FileName = std::move(path);
  item->Tip = target.DefaultDesc;
  item->TipTran = target.AdTargetTran;
  item->FolderPath = folder;
  item->RemoveFolder = target.RemoveFolder;
  item->Checked = target.IsRecommended;
  item->AdType = adApp;
  AddFoundItem(std::move(item));
}

void TFileFinder::HandleLnkEntry(TFileScan& scan, const std::wstring& path, const std::wstring& lowerMask,
                                 size_t targetIndex) {
  TRedirectionPause pause(scan.RedirectionOff);
  TLINK_FILE_INFO info;
  if (lowerMask == L"*.lnk") {
    if (ReadLnkFile(path, info)) {
      // Shortcuts are read and tested but never listed: this category offers
      // no shortcut for removal, whatever the test says.
      (void)IsAdShortcut(info, scan.Targets[targetIndex].Phrases, fAdIconList);
    }
  } else if (lowerMask == L"*.url") {
    ReadUrlFile(path, info);
  }
}

void TFileFinder::SendScanProgress(TFileScan& scan) {
  const ULONGLONG now = GetTickCount64();
  if (now - scan.LastUpdate < ScanProgressSpacingMs) return;
  scan.LastUpdate = now;
  DoUpdate();
}

void TFileFinder::DoFix() {
  DoFixBegin();
  for (int32_t i = Count() - 1; i >= 0 && !fTerminated; --i) {
    TLnkItem* item = Get(i);
    if (item->Checked) {
      fCurItemIndex = i;
      if (auto* app = dynamic_cast<TAdAppItem*>(item); app && app->AdType == adApp) FixAppItem(*app);
      DeleteItemAt(i);
    }
    DoUpdate();
  }
  DoFixEnd();
}

void TFileFinder::FixAppItem(TAdAppItem& item) {
  bool failed = false;
  {
    TRedirectionOff redirection;
    const std::wstring& file = item.FileName;
    if (!DeleteFileForce(file) && TerminateProcessesOfFile(file) > 0) DeleteFileForce(file);
    failed = PathPresent(file);
  }
  if (failed) DoDelFail();

  if (!item.RemoveFolder) return;
  const std::wstring folder = WithoutTrailingBackslash(item.FolderPath);
  // A configured search folder, a drive root or a well-known folder (the
  // desktop, the Startup folder ...) is never removed as a program's own
  // folder: it holds far more than the one program.
  if (folder.empty() || IsSearchRoot(folder) || !DirectoryPresent(folder) || !IsFolderRemovable(folder)) return;
  const bool removed = ShellDeletePath(folder) && !DirectoryPresent(folder);
  if (!removed && !failed) DoDelFail();  // one report per item: the window names the file either way
}

bool TFileFinder::IsSearchRoot(const std::wstring& folder) const {
  const std::wstring f = IncludeTrailingBackslash(folder);
  if (f.size() <= 3 || PathIsRootW(f.c_str()) || IsPlaceholderFolder(f)) return true;
  for (const auto& target : fTargets)
    for (const auto& local : target.Locals)
      if (SameText(IncludeTrailingBackslash(local), f)) return true;
  return false;
}


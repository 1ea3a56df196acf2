#include "engine/FileFinder.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <intshcut.h>
#include <psapi.h>
#include <shlwapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_set>

#include <boost/regex.hpp>

#include "base/FileUtils.h"
#include "base/Handles.h"
#include "base/TextUtils.h"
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

// Lists a folder once for every mask and the sub-folder pass: each entry's
// long name to onEntry(name, attributes). False when it cannot be listed.
template <typename TOnEntry>
bool ListFolder(const std::wstring& folder, TOnEntry onEntry) {
  WIN32_FIND_DATAW fd;
  const std::wstring pattern = folder + L"*";
  TUniqueFindHandle find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                                          FIND_FIRST_EX_LARGE_FETCH));
  // A system that refuses the faster listing still lists the plain way.
  if (!find && GetLastError() == ERROR_INVALID_PARAMETER) find.Set(FindFirstFileW(pattern.c_str(), &fd));
  if (!find) return false;
  do {
    const wchar_t* n = fd.cFileName;
    if (n[0] == L'.' && (n[1] == 0 || (n[1] == L'.' && n[2] == 0))) continue;
    onEntry(n, fd.dwFileAttributes);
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

// The files of one listed folder, as the walking thread hands them on: their
// names one after another in one text, in listing order.
struct TFolderListing {
  std::wstring Folder;  // with its trailing backslash
  std::wstring Names;
  std::vector<uint32_t> Ends;  // where each name ends in Names
};

// Folder listings on their way from the walking thread to the matching one.
// A thread woken costs far more than a folder's listing, so the matching side
// is woken for a batch of listings (or the walk's end), and the walk, which
// runs at most MostAhead listings ahead so a huge tree is never held whole,
// only when there is room again.
class TListingQueue {
public:
  TListingQueue() = default;
  TListingQueue(const TListingQueue&) = delete;
  TListingQueue& operator=(const TListingQueue&) = delete;

  // Hands a listing on; false once the matching side has stopped taking them.
  bool Push(TFolderListing&& listing) {
    TSrwHold hold(FLock);
    while (FItems.size() >= MostAhead && !FStopped) SleepConditionVariableSRW(&FRoom, &FLock, INFINITE, 0);
    if (FStopped) return false;
    FItems.push_back(std::move(listing));
    if (FItems.size() == Batch) WakeConditionVariable(&FReady);
    return true;
  }
  // Moves the listings waiting into out (emptied first), waiting for a batch;
  // false once the walk has ended and every listing was taken.
  bool TakeAll(std::deque<TFolderListing>& out) {
    out.clear();
    TSrwHold hold(FLock);
    while (FItems.size() < Batch && !FEnded) SleepConditionVariableSRW(&FReady, &FLock, INFINITE, 0);
    if (FItems.empty()) return false;
    const bool full = FItems.size() >= MostAhead;
    out.swap(FItems);
    if (full) WakeConditionVariable(&FRoom);
    return true;
  }
  // The walk has ended, with the error that ended it if any.
  void End(std::exception_ptr error) {
    TSrwHold hold(FLock);
    FEnded = true;
    FError = std::move(error);
    WakeConditionVariable(&FReady);
  }
  // The matching side takes no more.
  void Stop() {
    TSrwHold hold(FLock);
    FStopped = true;
    WakeConditionVariable(&FRoom);
  }
  std::exception_ptr Error() {
    TSrwHold hold(FLock);
    return FError;
  }

private:
  static constexpr size_t Batch = 16, MostAhead = 1024;
  struct TSrwHold {
    explicit TSrwHold(SRWLOCK& lock) : Lock(lock) { AcquireSRWLockExclusive(&Lock); }
    ~TSrwHold() { ReleaseSRWLockExclusive(&Lock); }
    SRWLOCK& Lock;
  };
  SRWLOCK FLock = SRWLOCK_INIT;
  CONDITION_VARIABLE FReady = CONDITION_VARIABLE_INIT, FRoom = CONDITION_VARIABLE_INIT;
  std::deque<TFolderListing> FItems;
  bool FEnded = false, FStopped = false;
  std::exception_ptr FError;
};

// The state of one scan pass: tables built once, then read for every file.
struct TFileScan {
  TScanProgramRules* Rules = nullptr;  // the scan's program rules; null for shortcuts only
  std::vector<TTargetState> Targets;
  std::unordered_set<std::wstring> Listed;  // DisplayName of every item added
  ULONGLONG LastUpdate = 0;
  // The walk's redirection switch: the shell objects that read a shortcut
  // load their libraries, which a 32-bit program must get from its own
  // folders, so it is suspended for them.
  TWow64RedirectionOff* Redirection = nullptr;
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
    TCoTaskMem<ITEMIDLIST> pidl;
    if (SUCCEEDED(link->GetIDList(pidl.Put())) && pidl) {
      TCoTaskMem<wchar_t> name;
      if (SUCCEEDED(SHGetNameFromIDList(pidl.Get(), SIGDN_DESKTOPABSOLUTEPARSING, name.Put())) && name)
        info.Filename = name.Get();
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
    TCoTaskMem<wchar_t> text;
    if (SUCCEEDED(url.As(file)) && SUCCEEDED(file->Load(path.c_str(), STGM_READ)) &&
        SUCCEEDED(url->GetURL(text.Put())) && text)
      info.Filename = text.Get();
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

bool TFileFinder::ListsByProgramRules() const {
  return std::any_of(fTargets.begin(), fTargets.end(), [](const TAdTargeInfo& t) { return t.AdType == adApp; });
}

TScanProgramRules* TFileFinder::ProgramRules() { return ScanProgramRules(); }

void TFileFinder::DoScan() {
  DoScanBegin();
  TComInit com;  // the shortcut readers are COM objects; before redirection goes off
  TWow64RedirectionOff redirection;
  try {
    TFileScan scan;
    scan.Redirection = &redirection;
    // Shortcuts are matched by their own lists: the program rules serve only program files.
    if (ListsByProgramRules()) scan.Rules = ProgramRules();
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
        if (local.empty() || lowerLocal.find(L"recycle") != std::wstring::npos || InQuarantine(local) ||
            Excluded(IncludeTrailingBackslash(lowerLocal)))
          continue;
        SearchTree(scan, IncludeTrailingBackslash(local), target, t);
      }
    }
  } catch (...) {
    // An error ends the walk; the window still gets this category's end, and
    // the run learns that this category did not finish.
    ReportFailure();
  }
  DoScanEnd();
}

void TFileFinder::SearchTree(TFileScan& scan, const std::wstring& folder, TAdTargeInfo& target, size_t targetIndex) {
  TListingQueue queue;
  std::thread walker([this, &folder, &queue] {
    std::exception_ptr error;
    try {
      const TWow64RedirectionOff redirection;  // it is a switch of each thread
      ListTree(folder, queue);
    } catch (...) {
      error = std::current_exception();
    }
    queue.End(std::move(error));
  });
  // However the matching ends, the walk is stopped and waited for before its queue goes.
  struct TJoin {
    TListingQueue& Queue;
    std::thread& Walker;
    ~TJoin() {
      Queue.Stop();
      Walker.join();
    }
  } join{queue, walker};

  std::deque<TFolderListing> batch;
  while (!fTerminated && queue.TakeAll(batch))
    for (const TFolderListing& listing : batch) {
      if (fTerminated) return;
      MatchFolder(scan, listing, target, targetIndex);
    }
  if (const std::exception_ptr error = queue.Error()) std::rethrow_exception(error);
}

bool TFileFinder::Accepted(const std::wstring& lowerFolder, const std::wstring& lowerName,
                           std::wstring& scratch) const {
  // An entry is examined unless its name or path is excluded or its name holds "recycle".
  if (lowerName.find(L"recycle") != std::wstring::npos) return false;
  if (!fExclusionIndex || fExclusionIndex->Empty()) return true;
  if (Excluded(lowerName)) return false;
  scratch.assign(lowerFolder).append(lowerName);
  if (Excluded(scratch)) return false;
  scratch.push_back(L'\\');
  return !Excluded(scratch);
}

// The walking thread: each folder's files go to the queue before its
// sub-folders are entered, so the matching meets the files in the order a
// single-threaded walk would.
void TFileFinder::ListTree(const std::wstring& folder, TListingQueue& queue) const {
  if (fTerminated) return;
  TFolderListing listing;
  listing.Folder = folder;
  std::vector<std::wstring> subFolders;
  const bool listed = ListFolder(folder, [&](const wchar_t* name, DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      // Junctions and directory symbolic links are not followed: a link that
      // points back up the tree would keep the walk going for ever, and what a
      // link points at is searched where it really lies.
      if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) subFolders.emplace_back(name);
      return;
    }
    listing.Names.append(name);
    listing.Ends.push_back(static_cast<uint32_t>(listing.Names.size()));
  });
  if (!listed) return;  // missing or unreadable: nothing here
  if (!queue.Push(std::move(listing))) return;

  const std::wstring lowerFolder = LowerCase(folder);
  std::wstring scratch;
  for (const std::wstring& name : subFolders) {
    if (fTerminated) return;
    if (!Accepted(lowerFolder, LowerCase(name), scratch)) continue;
    // What our own fixes have put away is never found again.
    if (InQuarantine(folder + name)) continue;
    ListTree(folder + name + L"\\", queue);
  }
}

void TFileFinder::MatchFolder(TFileScan& scan, const TFolderListing& listing, TAdTargeInfo& target,
                              size_t targetIndex) {
  const std::wstring& folder = listing.Folder;
  const TTargetState& state = scan.Targets[targetIndex];
  if (state.PathMatch && !RegexFound(*state.PathMatch, folder)) return;

  const std::wstring lowerFolder = LowerCase(folder);
  std::vector<std::wstring> names(listing.Ends.size()), lowerNames(listing.Ends.size());
  for (size_t i = 0, from = 0; i < listing.Ends.size(); from = listing.Ends[i++]) {
    names[i].assign(listing.Names, from, listing.Ends[i] - from);
    lowerNames[i] = LowerCase(names[i]);
  }
  std::wstring scratch;
  for (const auto& mask : target.Masks) {
    const std::wstring lowerMask = LowerCase(mask);
    for (size_t i = 0; i < names.size(); ++i) {
      if (fTerminated) return;
      if (!MaskMatches(lowerMask, lowerNames[i]) || !Accepted(lowerFolder, lowerNames[i], scratch)) continue;
      const std::wstring path = folder + names[i];
      if (fOwner) fOwner->SetCurString(path);
      if (target.AdType == adApp)
        HandleAppEntry(scan, folder, names[i], lowerNames[i], target);
      else if (target.AdType == adLnk)
        HandleLnkEntry(scan, path, lowerMask, targetIndex);
      SendScanProgress(scan);
    }
  }
}

void TFileFinder::HandleAppEntry(TFileScan& scan, const std::wstring& folder, const std::wstring& name,
                                 const std::wstring& lowerName, TAdTargeInfo& target) {
  if (!scan.Rules) return;
  const uint32_t found = scan.Rules->Index.Find(lowerName);
  if (found == TAppRuleIndex::None) return;
  const TAdAppRule rule = scan.Rules->List[found];
  target.DefaultDesc = Utf8ToWide(rule.Desc);
  target.RemoveFolder = rule.RemoveDir;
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
  struct TPause {
    TWow64RedirectionOff* Switch;
    ~TPause() {
      if (Switch) Switch->Resume();
    }
  } pause{scan.Redirection};
  if (pause.Switch) pause.Switch->Suspend();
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
      SetRemovalContext(*item);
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
    const TWow64RedirectionOff redirection;
    const std::wstring& file = item.FileName;
    RemoveFilePath(file, [&file] { return TerminateProcessesOfFile(file) > 0; });
    failed = PathPresent(file);
  }
  if (failed) DoDelFail();

  if (!item.RemoveFolder) return;
  const std::wstring folder = WithoutTrailingBackslash(item.FolderPath);
  // A configured search folder, a drive root or a well-known folder (the
  // desktop, the Startup folder ...) is never removed as a program's own
  // folder: it holds far more than the one program.
  if (folder.empty() || IsSearchRoot(folder) || !DirectoryPresent(folder) || !IsFolderRemovable(folder)) return;
  const bool removed = RemoveFolderPath(folder) && !DirectoryPresent(folder);
  if (!removed && !failed) DoDelFail();  // one report per item: the window names the file either way
}

bool TFileFinder::InQuarantine(const std::wstring& path) const {
  return fOwner && fOwner->Quarantine() && fOwner->Quarantine()->Holds(path);
}

bool TFileFinder::Excluded(const std::wstring& lowerText) const {
  return fExclusionIndex && fExclusionIndex->AnyMatches(lowerText);
}

bool TFileFinder::IsSearchRoot(const std::wstring& folder) const {
  const std::wstring f = IncludeTrailingBackslash(folder);
  if (f.size() <= 3 || PathIsRootW(f.c_str()) || IsPlaceholderFolder(f)) return true;
  for (const auto& target : fTargets)
    for (const auto& local : target.Locals)
      if (SameText(IncludeTrailingBackslash(local), f)) return true;
  return false;
}


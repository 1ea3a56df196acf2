#include "protection/UserModePort.h"

#include <winternl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "base/Handles.h"
#include "base/SysUtils.h"
#include "base/TextUtils.h"
#include "engine/PathMatch.h"
#include "protection/ProcessHelpers.h"

namespace {

// How often the process list is read while names are watched. A small
// program takes well over 100 ms from its start to its first window, so a
// start is held long before it can show anything; a shorter period costs
// more of a core for every watched minute (one read is a few milliseconds
// under Wine, far less on Windows).
constexpr DWORD PollMs = 40;
// A new process has no image name for its first few milliseconds (seen under
// Wine); while one is waiting for its name the list is read again this soon.
constexpr DWORD UnnamedPollMs = 5;
// How long a new process is waited for, read again at the quick pace: its
// name, and, when watched, its command line.
constexpr DWORD ReadyWaitMs = 200;
// A watched process whose command line has not come by then is waited for
// longer only while it has had less than this much processor time since the
// watch first found it without one: on a loaded machine it may not have run
// at all yet, and while it has not run it has done nothing a hold would
// prevent. After that, or at the latest after ParamsWaitMs, it is held
// without a command line.
constexpr ULONGLONG ParamsCpuMs = 100;
constexpr DWORD ParamsWaitMs = 2000;
// A process still without a name after that (a loaded machine can keep a
// starting process that long before it has one) is read again at the usual
// pace until this age; only then is it left alone.
constexpr DWORD NameWaitMs = 10000;

std::wstring FileNamePart(const std::wstring& path) {
  const size_t sep = path.find_last_of(L"\\/:");
  return sep == std::wstring::npos ? path : path.substr(sep + 1);
}

bool IsPattern(const std::wstring& name) { return name.find_first_of(L"*?") != std::wstring::npos; }

// The system time in the units of a process's creation time.
LONGLONG SystemTimeNow() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return static_cast<LONGLONG>(static_cast<ULONGLONG>(now.dwHighDateTime) << 32 | now.dwLowDateTime);
}

// ---- ntdll ----

// The part of SYSTEM_PROCESS_INFORMATION that is read here.
struct TProcessEntry {
  ULONG NextEntryOffset;
  ULONG NumberOfThreads;
  LARGE_INTEGER Reserved[3];
  LARGE_INTEGER CreateTime;
  LARGE_INTEGER UserTime;
  LARGE_INTEGER KernelTime;
  UNICODE_STRING ImageName;
  LONG BasePriority;
  HANDLE UniqueProcessId;
  HANDLE InheritedFromUniqueProcessId;
};

constexpr ULONG SystemProcessInformationClass = 5;
constexpr UINT RefusedExitCode = 0xC0000022;  // STATUS_ACCESS_DENIED
constexpr LONG StatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);

struct TNtFunctions {
  using TQuerySystemInformation = LONG(NTAPI*)(ULONG, PVOID, ULONG, PULONG);
  using TProcessCall = LONG(NTAPI*)(HANDLE);
  TQuerySystemInformation QuerySystemInformation = nullptr;
  TProcessCall SuspendProcess = nullptr;
  TProcessCall ResumeProcess = nullptr;

  TNtFunctions() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) return;
    QuerySystemInformation = reinterpret_cast<TQuerySystemInformation>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQuerySystemInformation")));
    SuspendProcess =
        reinterpret_cast<TProcessCall>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtSuspendProcess")));
    ResumeProcess =
        reinterpret_cast<TProcessCall>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtResumeProcess")));
  }
  bool Complete() const { return QuerySystemInformation && SuspendProcess && ResumeProcess; }
};

const TNtFunctions& Nt() {
  static const TNtFunctions functions;
  return functions;
}

std::wstring ImagePathOf(HANDLE process) {
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    DWORD size = static_cast<DWORD>(path.size());
    if (QueryFullProcessImageNameW(process, 0, path.data(), &size)) {
      path.resize(size);
      return path;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    path.resize(32768);
  }
  return {};
}

// One new process seen in the list.
struct TSeenStart {
  DWORD ProcessId;
  DWORD ParentId;
  std::wstring Name;  // as the list gives it; empty while the system has not named it yet
};

// ---- The user-mode port ----

class TUserModePort : public TDevicePort {
public:
  ~TUserModePort() override { Close(); }

  bool Open(const wchar_t*) override {
    if (FOpen) return true;
    if (!Nt().Complete()) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return false;
    }
    FWake.Set(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    FOpen = FWake.IsValid();
    return FOpen;
  }
  bool IsOpen() const override { return FOpen; }

  bool Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override {
    if (returned) *returned = 0;
    if (!FOpen) return Fail(ERROR_INVALID_HANDLE);
    const auto* bytes = static_cast<const uint8_t*>(in);
    switch (code) {
      case ProcessDriver::AddName:
      case ProcessDriver::RemoveName: {
        std::wstring name;
        if (!DecodeName(bytes, inSize, name)) return Fail(ERROR_INVALID_PARAMETER);
        return code == ProcessDriver::AddName ? AddName(name) : RemoveName(name);
      }
      case ProcessDriver::StartNotices:
        if (!bytes || inSize < 8) return Fail(ERROR_INVALID_PARAMETER);
        uint32_t event;
        std::memcpy(&event, bytes + 4, sizeof(event));
        return StartNotices(reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(event)));
      case ProcessDriver::StopNotices:
        StopNotices();
        return true;
      case ProcessDriver::FetchNotice:
        return FetchNotice(static_cast<uint8_t*>(out), outSize, returned);
      case ProcessDriver::AnswerNotice: {
        if (!bytes || inSize < ProcessDriver::AnswerSize) return Fail(ERROR_INVALID_PARAMETER);
        uint64_t cookie = 0;
        for (int i = 0; i < 8; ++i) cookie |= static_cast<uint64_t>(bytes[i]) << (8 * i);
        return Answer(cookie, bytes[8] != 0);
      }
    }
    return Fail(ERROR_INVALID_FUNCTION);
  }

  void Close() override {
    StopNotices();
    FOpen = false;
  }

private:
  struct THeld {
    TUniqueKernelHandle Process;
    TProcNotifyData Notice;
  };

  static bool Fail(DWORD error) {
    SetLastError(error);
    return false;
  }

  // The name buffer is 2n+3 bytes; its count byte holds only n's low 8 bits,
  // so the length comes from the size.
  static bool DecodeName(const uint8_t* bytes, DWORD size, std::wstring& name) {
    if (!bytes || size < 3 || size % 2 == 0) return false;
    const size_t n = (size - 3) / 2;
    name.resize(n);
    for (size_t i = 0; i < n; ++i) name[i] = static_cast<wchar_t>(bytes[1 + 2 * i] | bytes[2 + 2 * i] << 8);
    return !name.empty();
  }

  bool AddName(const std::wstring& name) {
    bool wasEmpty;
    {
      std::lock_guard<std::mutex> lock(FLock);
      wasEmpty = FNames.Empty();
      FNames.Add(name);
      if (wasEmpty) FWatchSince = SystemTimeNow();
    }
    // The watcher sleeps without a time-out while nothing is watched.
    if (wasEmpty) SetEvent(FWake.Get());
    return true;
  }

  bool RemoveName(const std::wstring& name) {
    std::lock_guard<std::mutex> lock(FLock);
    return FNames.Remove(name) || Fail(ERROR_NOT_FOUND);
  }

  bool StartNotices(HANDLE event) {
    if (FWatcher.joinable()) return true;
    TUniqueKernelHandle own;
    if (!DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), own.Put(), EVENT_MODIFY_STATE, FALSE, 0))
      return false;
    {
      std::lock_guard<std::mutex> lock(FLock);
      FEvent = std::move(own);
      FWatchSince = SystemTimeNow();
    }
    FStop = false;
    FWatcher = std::thread([this] { Watch(); });
    return true;
  }

  // Ends the watcher and lets every start still held run: without an answer
  // nothing may stay suspended.
  void StopNotices() {
    if (FWatcher.joinable()) {
      FStop = true;
      SetEvent(FWake.Get());
      FWatcher.join();
    }
    std::map<uint64_t, THeld> held;
    {
      std::lock_guard<std::mutex> lock(FLock);
      held.swap(FHeld);
      FQueue.clear();
      FEvent.Close();
    }
    for (auto& entry : held) Nt().ResumeProcess(entry.second.Process.Get());
  }

  bool FetchNotice(uint8_t* out, DWORD outSize, DWORD* returned) {
    if (!out || outSize < ProcessDriver::NoticeSize) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::lock_guard<std::mutex> lock(FLock);
    if (FQueue.empty()) return Fail(ERROR_NO_MORE_ITEMS);
    const uint64_t cookie = FQueue.front();
    FQueue.pop_front();
    const std::vector<uint8_t> notice = ProcessDriver::EncodeNotice(FHeld.at(cookie).Notice);
    std::memcpy(out, notice.data(), notice.size());
    if (returned) *returned = static_cast<DWORD>(notice.size());
    // One signal fetches one notice: the rest need signals of their own.
    if (!FQueue.empty() && FEvent) SetEvent(FEvent.Get());
    return true;
  }

  bool Answer(uint64_t cookie, bool deny) {
    THeld held;
    {
      std::lock_guard<std::mutex> lock(FLock);
      auto found = FHeld.find(cookie);
      if (found == FHeld.end()) return Fail(ERROR_NOT_FOUND);  // unknown, or answered already
      held = std::move(found->second);
      FHeld.erase(found);
      FQueue.erase(std::remove(FQueue.begin(), FQueue.end(), cookie), FQueue.end());
    }
    // A held process that ended meanwhile makes both calls harmless. A refused
    // start ends with "access denied", as a start the driver refuses: a starter
    // still waiting in CreateProcess (a start can be held that early) gets that error.
    if (deny) return TerminateProcess(held.Process.Get(), RefusedExitCode) != FALSE ||
                     WaitForSingleObject(held.Process.Get(), 0) == WAIT_OBJECT_0;
    return Nt().ResumeProcess(held.Process.Get()) >= 0;
  }

  bool Watching() {
    std::lock_guard<std::mutex> lock(FLock);
    return !FNames.Empty();
  }

  // Every process held once stays pinned (an open handle keeps its ID from
  // being used again) until it ends: it is never held a second time.
  bool Pinned(DWORD processId) {
    auto found = FPinned.find(processId);
    if (found == FPinned.end()) return false;
    if (WaitForSingleObject(found->second.Get(), 0) == WAIT_TIMEOUT) return true;
    FPinned.erase(found);
    return false;
  }
  void Pin(DWORD processId, HANDLE process) {
    TUniqueKernelHandle pin;
    if (DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), pin.Put(), SYNCHRONIZE, FALSE, 0))
      FPinned[processId] = std::move(pin);
  }
  void DropEndedPins() {
    for (auto at = FPinned.begin(); at != FPinned.end();)
      at = WaitForSingleObject(at->second.Get(), 0) == WAIT_TIMEOUT ? std::next(at) : FPinned.erase(at);
  }
  // Milliseconds since the watcher first saw the process (0 the first time).
  DWORD Age(DWORD processId) {
    const DWORD now = GetTickCount();
    auto seen = FFirstSeen.emplace(processId, TFirstSight{now}).first;
    return now - seen->second.Tick;
  }
  // Milliseconds of processor time the process has had since the watcher
  // first asked (0 the first time, and when its times cannot be read).
  ULONGLONG CpuSinceFirstAsked(DWORD processId, HANDLE process) {
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(process, &created, &ended, &kernel, &user)) return 0;
    const auto value = [](const FILETIME& t) { return ULARGE_INTEGER{{t.dwLowDateTime, t.dwHighDateTime}}.QuadPart; };
    const ULONGLONG cpuMs = (value(kernel) + value(user)) / 10000;
    TFirstSight& seen = FFirstSeen.emplace(processId, TFirstSight{GetTickCount()}).first->second;
    if (!seen.CpuKnown) seen.CpuKnown = true, seen.CpuMs = cpuMs;
    return cpuMs - seen.CpuMs;
  }
  // Whether a watched process without a command line yet is given more time
  // to fill it in (see ReadyWaitMs).
  bool WaitForParameters(DWORD processId, HANDLE process) {
    if (!CanReadParameters(process)) return false;
    const DWORD age = Age(processId);
    const ULONGLONG cpu = CpuSinceFirstAsked(processId, process);
    return age < ReadyWaitMs || (age < ParamsWaitMs && cpu < ParamsCpuMs);
  }
  static bool CanReadParameters(HANDLE process) {
#if defined(_WIN64)
    (void)process;
    return true;
#else
    BOOL selfWow = FALSE, targetWow = FALSE;
    return !(IsWow64Process(GetCurrentProcess(), &selfWow) && selfWow && IsWow64Process(process, &targetWow) &&
             !targetWow);
#endif
  }

  bool Watched(const std::wstring& fileName) {
    std::lock_guard<std::mutex> lock(FLock);
    return FNames.Matches(fileName);
  }

  void Watch() noexcept {
    try {
      std::map<DWORD, LONGLONG> known;
      bool baseline = false;
      while (!FStop) {
        if (!Watching()) {
          // Nothing to watch: no reading of the list at all until a name comes.
          known.clear();
          baseline = false;
          WaitForSingleObject(FWake.Get(), INFINITE);
          continue;
        }
        bool waiting = false, soon = false;
        for (const TSeenStart& start : NewProcesses(known, !baseline))
          if (!Consider(start)) {
            // Not ready yet: looked at again on the next read, which comes
            // sooner while the process is young.
            known.erase(start.ProcessId);
            waiting = true;
            soon = soon || Age(start.ProcessId) < ReadyWaitMs;
          }
        if (!waiting) FFirstSeen.clear();
        DropEndedPins();
        baseline = true;
        WaitForSingleObject(FWake.Get(), soon ? UnnamedPollMs : PollMs);
      }
    } catch (...) {
      DebugLog(L"User-mode program-start watch: unexpected error; starts are no longer held");
    }
  }

  // Reads the process list and answers the processes not in known; known
  // becomes the list (by ID, with the creation time: an ID used again is a new
  // start). On the first read, only processes created since the watch began
  // count as new: a start made just before that read is held too.
  std::vector<TSeenStart> NewProcesses(std::map<DWORD, LONGLONG>& known, bool firstRead) {
    std::vector<TSeenStart> starts;
    LONGLONG since;
    {
      std::lock_guard<std::mutex> lock(FLock);
      since = FWatchSince;
    }
    ULONG needed = 0;
    LONG status;
    while ((status = Nt().QuerySystemInformation(SystemProcessInformationClass, FList.data(),
                                                  static_cast<ULONG>(FList.size()), &needed)) ==
           StatusInfoLengthMismatch)
      FList.resize(std::max<size_t>(FList.size() * 2, needed + 64 * 1024));
    if (status < 0) return starts;
    std::map<DWORD, LONGLONG> now;
    const DWORD self = GetCurrentProcessId();
    for (size_t at = 0; at + sizeof(TProcessEntry) <= FList.size();) {
      TProcessEntry entry;
      std::memcpy(&entry, FList.data() + at, sizeof(entry));
      const auto id = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(entry.UniqueProcessId));
      now[id] = entry.CreateTime.QuadPart;
      auto old = known.find(id);
      const bool isNew = firstRead ? entry.CreateTime.QuadPart >= since
                                   : (old == known.end() || old->second != entry.CreateTime.QuadPart) &&
                                         !FPinned.count(id);
      if (isNew && id != 0 && id != 4 && id != self) {
        std::wstring name;
        if (entry.ImageName.Buffer && entry.ImageName.Length)
          name.assign(entry.ImageName.Buffer, entry.ImageName.Length / sizeof(wchar_t));
        starts.push_back({id, static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(entry.InheritedFromUniqueProcessId)),
                          std::move(name)});
      }
      if (entry.NextEntryOffset == 0) break;
      at += entry.NextEntryOffset;
    }
    known.swap(now);
    return starts;
  }

  // Holds a new process whose image name is watched and queues its notice.
  // False when the process has no name yet, so it cannot be told.
  bool Consider(const TSeenStart& start) {
    // The list's name is not trusted to rule a process out: a starting
    // process can show another name there for a moment (seen under Wine).
    TUniqueKernelHandle process(OpenProcess(
        PROCESS_SUSPEND_RESUME | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
        start.ProcessId));
    if (!process) {
      if (!start.Name.empty())
        DebugLog(L"User-mode program-start watch: %ls (%u) cannot be held, error=%u", start.Name.c_str(),
                 static_cast<unsigned>(start.ProcessId), static_cast<unsigned>(GetLastError()));
      return true;
    }
    std::wstring image = ImagePathOf(process.Get());
    const bool gone = WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0;
    if (image.empty()) return gone || Age(start.ProcessId) >= NameWaitMs;  // not named yet: looked at again
    if (gone || !Watched(FileNamePart(image))) return true;
    // A new process's parameter block may be filled a moment after its name
    // (under Wine, by the process itself): wait for it a little, unheld, so
    // that the notice carries the command line.
    std::wstring commandLine = GetPebCommandLine(start.ProcessId);
    if (commandLine.empty() && WaitForParameters(start.ProcessId, process.Get())) return false;
    if (Pinned(start.ProcessId) || Nt().SuspendProcess(process.Get()) < 0) return true;
    Pin(start.ProcessId, process.Get());
    TProcNotifyData notice;
    notice.ParentID = start.ParentId;
    notice.ProcessID = start.ProcessId;
    notice.ImageFile = std::move(image);
    notice.CommandLine = commandLine.empty() ? GetPebCommandLine(start.ProcessId) : std::move(commandLine);
#if !defined(_WIN64)
    // A 32-bit program cannot read a 64-bit process's parameter block; WMI can.
    if (notice.CommandLine.empty()) notice.CommandLine = GetWmiProcessCommandLine(start.ProcessId);
#endif
    std::lock_guard<std::mutex> lock(FLock);
    if (!FEvent) {
      // Notices stopped meanwhile: nothing will answer this one.
      Nt().ResumeProcess(process.Get());
      return true;
    }
    notice.Cookie = ++FLastCookie;
    FHeld[notice.Cookie] = THeld{std::move(process), std::move(notice)};
    FQueue.push_back(FLastCookie);
    SetEvent(FEvent.Get());
    return true;
  }

  bool FOpen = false;
  TUniqueKernelHandle FWake;  // a name came, or the watcher is to end
  std::atomic<bool> FStop{false};
  std::thread FWatcher;
  // The watcher thread's own: its buffer for the process list, the processes
  // it held (pinned) and those it is waiting to be ready, by first sight.
  std::vector<uint8_t> FList = std::vector<uint8_t>(256 * 1024);
  std::map<DWORD, TUniqueKernelHandle> FPinned;
  struct TFirstSight {
    DWORD Tick;
    bool CpuKnown = false;
    ULONGLONG CpuMs = 0;
  };
  std::map<DWORD, TFirstSight> FFirstSeen;

  std::mutex FLock;  // guards what follows
  TWatchedNames FNames;
  TUniqueKernelHandle FEvent;  // our copy of the monitor's event, while notices are on
  std::map<uint64_t, THeld> FHeld;
  std::deque<uint64_t> FQueue;  // held starts not yet fetched, oldest first
  uint64_t FLastCookie = 0;
  LONGLONG FWatchSince = 0;  // when notices began, or names came to an empty list
};

// The driver when its device opens, else the user-mode port.
class TProcessStartPort : public TDevicePort {
public:
  bool Open(const wchar_t* name) override {
    if (FPort && FPort->IsOpen()) return true;
    FPort = CreateDriverPort();
    if (FPort->Open(name)) {
      DebugLog(L"Program-start blocking: kernel driver %ls", name);
      return true;
    }
    FPort = CreateUserModePort();
    if (FPort->Open(name)) {
      DebugLog(L"Program-start blocking: user mode (no driver at %ls)", name);
      return true;
    }
    FPort.reset();
    DebugLog(L"Program-start blocking: none (no driver, user mode unavailable)");
    return false;
  }
  bool IsOpen() const override { return FPort && FPort->IsOpen(); }
  bool Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override {
    if (!FPort) {
      if (returned) *returned = 0;
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    return FPort->Control(code, in, inSize, out, outSize, returned);
  }
  void Close() override {
    if (FPort) FPort->Close();
  }

private:
  std::unique_ptr<TDevicePort> FPort;
};

}  // namespace

// ---- Watched names ----

namespace {

constexpr uint32_t NoName = UINT32_MAX;

uint32_t NameHash(std::string_view key) { return static_cast<uint32_t>(std::hash<std::string_view>()(key)); }

}  // namespace

size_t TWatchedNames::FindExact(std::string_view key, uint32_t hash) const {
  const size_t mask = FExactSlots.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const TExact& slot = FExactSlots[i];
    if (slot.At == NoName) return i;
    if (slot.Hash == hash && std::string_view(FExactText).substr(slot.At, slot.Length) == key) return i;
  }
}

// Doubles the table (at most half full), laying the names out again by their hashes.
void TWatchedNames::GrowExact() {
  std::vector<TExact> old(std::max<size_t>(16, FExactSlots.size() * 2), TExact{NoName, 0, 0, 0});
  old.swap(FExactSlots);
  const size_t mask = FExactSlots.size() - 1;
  for (const TExact& slot : old) {
    if (slot.At == NoName) continue;
    size_t i = slot.Hash & mask;
    while (FExactSlots[i].At != NoName) i = (i + 1) & mask;
    FExactSlots[i] = slot;
  }
}

void TWatchedNames::Add(const std::wstring& name) {
  const std::wstring lower = LowerCase(FileNamePart(name));
  if (lower.empty()) return;
  if (!IsPattern(lower)) {
    const std::string key = WideToUtf8(lower);
    if (key.size() > UINT32_MAX - 1 - FExactText.size()) throw std::length_error("too many watched names");
    if ((FExactNames + 1) * 2 > FExactSlots.size()) GrowExact();
    const uint32_t hash = NameHash(key);
    TExact& slot = FExactSlots[FindExact(key, hash)];
    if (slot.At == NoName) {
      slot = {static_cast<uint32_t>(FExactText.size()), static_cast<uint32_t>(key.size()), hash, 0};
      FExactText += key;
      ++FExactNames;
    }
    if (slot.Count++ == 0) ++FExactWatched;
    return;
  }
  auto found = FindPattern(lower);
  if (found != FPatterns.end())
    ++found->second;
  else
    FPatterns.emplace_back(lower, 1);
}

bool TWatchedNames::Remove(const std::wstring& name) {
  const std::wstring lower = LowerCase(FileNamePart(name));
  if (!IsPattern(lower)) {
    if (FExactSlots.empty()) return false;
    const std::string key = WideToUtf8(lower);
    TExact& slot = FExactSlots[FindExact(key, NameHash(key))];
    if (slot.At == NoName || slot.Count == 0) return false;
    if (--slot.Count == 0) --FExactWatched;
    return true;
  }
  auto found = FindPattern(lower);
  if (found == FPatterns.end()) return false;
  if (--found->second == 0) FPatterns.erase(found);
  return true;
}

bool TWatchedNames::Matches(const std::wstring& fileName) const {
  const std::wstring lower = LowerCase(fileName);
  if (!FExactSlots.empty()) {
    const std::string key = WideToUtf8(lower);
    const TExact& slot = FExactSlots[FindExact(key, NameHash(key))];
    if (slot.At != NoName && slot.Count > 0) return true;
  }
  return std::any_of(FPatterns.begin(), FPatterns.end(),
                     [&](const std::pair<std::wstring, int>& p) { return WildcardMatch(lower, p.first); });
}

std::vector<std::pair<std::wstring, int>>::iterator TWatchedNames::FindPattern(const std::wstring& pattern) {
  return std::find_if(FPatterns.begin(), FPatterns.end(),
                      [&](const std::pair<std::wstring, int>& p) { return p.first == pattern; });
}

// ---- Notice buffer ----

std::vector<uint8_t> ProcessDriver::EncodeNotice(const TProcNotifyData& data) {
  std::vector<uint8_t> buffer(NoticeSize, 0);
  for (int i = 0; i < 8; ++i) buffer[4 + i] = static_cast<uint8_t>(data.Cookie >> (8 * i));
  std::memcpy(buffer.data() + 12, &data.ParentID, 4);
  std::memcpy(buffer.data() + 16, &data.ProcessID, 4);
  // Offset 0 means "none", so the strings start one code unit into the area.
  size_t at = StringArea + 2;
  auto put = [&](const std::wstring& text, size_t offsetField) {
    if (text.empty() || at + 2 > NoticeSize) return;
    const size_t room = (NoticeSize - at) / 2 - 1;  // code units before the terminating zero
    const size_t units = std::min(text.size(), room);
    const auto offset = static_cast<uint32_t>(at - StringArea);
    std::memcpy(buffer.data() + offsetField, &offset, 4);
    for (size_t i = 0; i < units; ++i) {
      buffer[at + 2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
      buffer[at + 2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(text[i]) >> 8);
    }
    at += 2 * (units + 1);
  };
  put(data.ImageFile, 24);
  put(data.CommandLine, 20);
  return buffer;
}

std::unique_ptr<TDevicePort> CreateUserModePort() { return std::make_unique<TUserModePort>(); }

std::unique_ptr<TDevicePort> CreateProcessStartPort() { return std::make_unique<TProcessStartPort>(); }

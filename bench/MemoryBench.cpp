// Memory of Tidewell.exe idle in the tray with protection on: private bytes
// and working set once they have settled, with the shipped rules and with a
// rule file of 100,000 program and 100,000 window rules, beside a bare
// window program; and what each rule costs.
//
// Each committed private region of 1 MB or more is named by what the
// process's own records say it is: a thread's stack (from the thread's
// environment block), a heap (from the process's heap list) or a large block
// of one (the heap's list of large blocks leads into it), else "other".
//
//   tw_memory_bench [rules [other Tidewell.exe]]      (default 100000 of each kind)
//
// With another build of Tidewell.exe, it is measured in the same run with the
// shipped rules, each started twice in turns.

#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/Startup.h"
#include "base/FileUtils.h"
#include "bench/BenchClock.h"
#include "bench/RuleSchema.h"
#include "engine/SQLLiteHelper.h"
#include "tests/support/TestSupport.h"

namespace {

struct TRegion {
  double MB = 0;
  std::string What;
};

struct TMemory {
  double PrivateMB = 0, WorkingSetMB = 0;
  bool Settled = false;
  // Committed private memory by region: each region of 1 MB or more (the
  // heap gives every large block a region of its own), largest first, and the
  // sum of the smaller ones (the heap's small blocks, stacks).
  std::vector<TRegion> LargeRegions;
  double SmallRegionsMB = 0;
  // The libraries loaded: under Wine a library's written pages count as private memory.
  std::vector<std::string> Modules;
  double RegionsMB() const {
    double mb = SmallRegionsMB;
    for (const TRegion& large : LargeRegions) mb += large.MB;
    return mb;
  }
};

template <typename T>
bool ReadFrom(HANDLE process, uintptr_t at, T& value) {
  SIZE_T done = 0;
  return ReadProcessMemory(process, reinterpret_cast<const void*>(at), &value, sizeof(value), &done) &&
         done == sizeof(value);
}

uintptr_t AllocationBaseOf(HANDLE process, uintptr_t at) {
  MEMORY_BASIC_INFORMATION info{};
  if (!at || VirtualQueryEx(process, reinterpret_cast<const void*>(at), &info, sizeof(info)) != sizeof(info)) return 0;
  return reinterpret_cast<uintptr_t>(info.AllocationBase);
}

// The owners the process's records name, by allocation base: its threads'
// stacks (the first thread listed is the main one) and its heaps (heap 0 is the
// process heap).
std::map<uintptr_t, std::string> NamedAllocations(HANDLE process, DWORD pid) {
  std::map<uintptr_t, std::string> named;
  using TQueryThread = LONG(NTAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);
  using TQueryProcess = LONG(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const auto queryThread =
      reinterpret_cast<TQueryThread>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryInformationThread")));
  const auto queryProcess =
      reinterpret_cast<TQueryProcess>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryInformationProcess")));
  if (!queryThread || !queryProcess) return named;

  struct TThreadBasic {
    LONG ExitStatus;
    PVOID TebBaseAddress;
    CLIENT_ID ClientId;
    KAFFINITY AffinityMask;
    LONG Priority, BasePriority;
  };
  const TUniqueKernelHandle threads(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  int index = 0;
  for (BOOL more = Thread32First(threads.Get(), &entry); more; more = Thread32Next(threads.Get(), &entry)) {
    if (entry.th32OwnerProcessID != pid) continue;
    const TUniqueKernelHandle thread(OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID));
    TThreadBasic basic{};
    NT_TIB tib{};
    if (!thread || queryThread(thread.Get(), 0 /* ThreadBasicInformation */, &basic, sizeof(basic), nullptr) != 0 ||
        !ReadFrom(process, reinterpret_cast<uintptr_t>(basic.TebBaseAddress), tib))
      continue;
    const uintptr_t stack = AllocationBaseOf(process, reinterpret_cast<uintptr_t>(tib.StackBase) - 1);
    if (stack)
      named[stack] = (index == 0 ? "stack of the main thread" : "stack of thread " + std::to_string(index));
    ++index;
  }

  // Where the process environment block keeps the process heap and its heap list.
  constexpr uintptr_t ProcessHeapAt = sizeof(void*) == 8 ? 0x30 : 0x18;
  constexpr uintptr_t HeapCountAt = sizeof(void*) == 8 ? 0xE8 : 0x88;
  constexpr uintptr_t HeapListAt = sizeof(void*) == 8 ? 0xF0 : 0x90;
  PROCESS_BASIC_INFORMATION info{};
  ULONG heapCount = 0;
  uintptr_t heapList = 0, processHeap = 0;
  if (queryProcess(process, ProcessBasicInformation, &info, sizeof(info), nullptr) != 0) return named;
  const auto peb = reinterpret_cast<uintptr_t>(info.PebBaseAddress);
  if (ReadFrom(process, peb + ProcessHeapAt, processHeap))
    if (const uintptr_t base = AllocationBaseOf(process, processHeap)) named.emplace(base, "heap 0");
  if (!ReadFrom(process, peb + HeapCountAt, heapCount) || !ReadFrom(process, peb + HeapListAt, heapList)) return named;
  for (ULONG i = 0; i < std::min<ULONG>(heapCount, 64); ++i) {
    uintptr_t heap = 0;
    if (!ReadFrom(process, heapList + i * sizeof(void*), heap)) continue;
    if (const uintptr_t base = AllocationBaseOf(process, heap)) named.emplace(base, "heap " + std::to_string(i));
  }
  return named;
}

// A heap's large block begins with its place in the heap's list of them: a
// block whose neighbour is a heap (the list's head) or a block already named
// is that heap's.
std::string LargeBlockOwner(HANDLE process, uintptr_t base, const std::map<uintptr_t, std::string>& named) {
  uintptr_t links[2] = {};
  if (!ReadFrom(process, base, links)) return {};
  for (const uintptr_t link : links) {
    const auto it = named.find(AllocationBaseOf(process, link));
    if (it == named.end() || AllocationBaseOf(process, link) == base) continue;
    const std::string& owner = it->second;
    if (owner.rfind("heap ", 0) == 0) return "large block of " + owner;
    if (owner.rfind("large block of ", 0) == 0) return owner;
  }
  return {};
}

void ReadModules(HANDLE process, TMemory& memory) {
  HMODULE modules[512];
  DWORD bytes = 0;
  if (!EnumProcessModules(process, modules, sizeof(modules), &bytes)) return;
  for (DWORD i = 0; i < std::min<DWORD>(bytes / sizeof(HMODULE), 512); ++i) {
    wchar_t name[MAX_PATH] = L"";
    if (GetModuleBaseNameW(process, modules[i], name, MAX_PATH)) memory.Modules.push_back(Narrow(name));
  }
}

void ReadRegions(HANDLE process, DWORD pid, TMemory& memory) {
  std::map<uintptr_t, std::string> named = NamedAllocations(process, pid);
  std::vector<std::pair<uintptr_t, double>> large;
  MEMORY_BASIC_INFORMATION info{};
  for (const char* at = nullptr; VirtualQueryEx(process, at, &info, sizeof(info)) == sizeof(info);
       at = static_cast<const char*>(info.BaseAddress) + info.RegionSize) {
    if (info.State != MEM_COMMIT || info.Type != MEM_PRIVATE) continue;
    const double mb = info.RegionSize / 1048576.0;
    if (mb >= 1.0)
      large.emplace_back(reinterpret_cast<uintptr_t>(info.AllocationBase), mb);
    else
      memory.SmallRegionsMB += mb;
  }
  // Blocks that lead only to other blocks are named once those are.
  for (bool more = true; more;) {
    more = false;
    for (const auto& [base, mb] : large)
      if (!named.count(base))
        if (std::string owner = LargeBlockOwner(process, base, named); !owner.empty()) {
          named[base] = std::move(owner);
          more = true;
        }
  }
  for (const auto& [base, mb] : large) {
    const auto it = named.find(base);
    memory.LargeRegions.push_back(TRegion{mb, it == named.end() ? "other" : it->second});
  }
  std::sort(memory.LargeRegions.begin(), memory.LargeRegions.end(),
            [](const TRegion& a, const TRegion& b) { return a.MB > b.MB; });
}

TMemory MemoryOf(HANDLE process) {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof(counters);
  if (!GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof(counters)))
    return {};
  const SIZE_T priv = counters.PrivateUsage ? counters.PrivateUsage : counters.PagefileUsage;  // Wine fills the latter
  TMemory memory;
  memory.PrivateMB = priv / 1048576.0;
  memory.WorkingSetMB = counters.WorkingSetSize / 1048576.0;
  return memory;
}

// The figures once private bytes have moved less than 64 KB for three seconds
// (at most a minute): start-up and the rule load are over by then.
TMemory SettledMemory(HANDLE process) {
  constexpr double QuietMB = 64.0 / 1024, QuietMs = 3000;
  TMemory last = MemoryOf(process);
  double quietSince = NowMs();
  for (const double end = NowMs() + 60000; NowMs() < end;) {
    Sleep(250);
    const TMemory now = MemoryOf(process);
    if (std::abs(now.PrivateMB - last.PrivateMB) > QuietMB) {
      last = now;
      quietSince = NowMs();
    } else if (NowMs() - quietSince >= QuietMs) {
      last = now;
      last.Settled = true;
      break;
    }
  }
  return last;
}

// A program started with arguments, measured idle once its window of windowClass
// shows, then asked to end with endMessage posted to that window.
TMemory IdleMemoryOf(const std::wstring& exe, const std::wstring& arguments, const wchar_t* windowClass,
                     UINT endMessage) {
  TChildProcess process;
  if (!process.Start(exe, arguments)) return {};
  HWND window = nullptr;
  WaitUntil([&] { return (window = FindTopLevelWindow(windowClass, process.Pid(), false)) != nullptr; }, 60000);
  TMemory memory = window ? SettledMemory(process.Handle()) : TMemory{};
  if (window) {
    ReadRegions(process.Handle(), process.Pid(), memory);
    ReadModules(process.Handle(), memory);
  }
  if (window) PostMessageW(window, endMessage, 0, 0);
  DWORD code = 0;
  process.WaitExit(20000, code);
  return memory;
}

// Tidewell.exe started into the tray with protection on.
TMemory IdleInTray(const std::wstring& exe) {
  return IdleMemoryOf(exe, NonLocalizable::StartTrayOption, NonLocalizable::MainWindowClass, WM_TW_EXIT);
}

int64_t RuleCount(const std::wstring& database) {
  TSQLLiteHelper& db = TSQLLiteHelper::Instance();
  db.SetDatabaseName(database);
  const int64_t n = db.Query("SELECT (SELECT count(*) FROM blackadapp) + (SELECT count(*) FROM popwindows) AS n")
                        .Integer(0, L"n");
  db.SetDatabaseName(L"");
  return n;
}

// A rule file of rules program and rules window rules, encrypted with the built-in key like the shipped one.
bool MakeLargeRuleFile(const std::wstring& path, int rules) {
  DeleteFileW(path.c_str());
  if (!WriteTextFile(path, "")) return false;
  TSQLLiteHelper& db = TSQLLiteHelper::Instance();
  db.SetDatabaseName(path);
  bool filled = false;
  {
    auto connection = db.Lock();
    filled = FillBenchRules(db.GetDatabase(), rules);
  }
  db.SetDatabaseName(L"");
  return filled;
}

void Print(const char* what, const TMemory& m) {
  std::printf("  %-44s private %7.1f MB   working set %7.1f MB%s\n", what, m.PrivateMB, m.WorkingSetMB,
              m.Settled ? "" : "   (not settled within a minute)");
  std::printf("  %-44s committed private regions %.1f MB: %.1f MB in regions under 1 MB; larger:\n", "",
              m.RegionsMB(), m.SmallRegionsMB);
  for (const TRegion& region : m.LargeRegions) std::printf("  %-44s   %5.1f MB %s\n", "", region.MB, region.What.c_str());
  std::printf("  %-44s libraries (%zu):", "", m.Modules.size());
  for (const std::string& name : m.Modules) std::printf(" %s", name.c_str());
  std::printf("\n");
}

// The program's folder as shipped in folder, with the settings of protection
// on and no update check; other, when given, in place of our Tidewell.exe.
// The program's path, or empty when the folder could not be made.
std::wstring MakeProgramFolder(const std::wstring& folder, const std::wstring& other) {
  const std::wstring exe = CopyProgramOffline(PathFromExeDir(L"" TW_TIDEWELL_EXE), folder);
  if (exe.empty() || (!other.empty() && !CopyFileW(other.c_str(), exe.c_str(), FALSE)) ||
      !WriteTextFile(folder + L"\\config.ini", "[General]\r\nReal-time=1\r\nCheckUpdate=0\r\n"))
    return {};
  return exe;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int rules = argc > 1 ? std::max(1, _wtoi(argv[1])) : 100000;
  const std::wstring other = argc > 2 ? argv[2] : L"";
  TTempDir dir;
  const std::wstring exe = MakeProgramFolder(dir / L"program", L"");
  const std::wstring otherExe = other.empty() ? std::wstring() : MakeProgramFolder(dir / L"other", other);
  if (exe.empty() || (!other.empty() && otherExe.empty())) {
    std::printf("could not make the program's folder\n");
    return 1;
  }
  const std::wstring database = dir / L"program\\Dovozoza.do";
  const std::wstring shippedCopy = dir / L"shipped.do";
  CopyFileW(database.c_str(), shippedCopy.c_str(), FALSE);
  const int64_t shippedRules = RuleCount(shippedCopy);

  const TMemory bare = IdleMemoryOf(PathFromExeDir(L"" TW_TARGET_EXE), L"\"" + (dir / L"target.log") + L"\"",
                                    L"TwTargetControl", WM_CLOSE);
  TMemory shipped = IdleInTray(exe), otherShipped;
  if (!other.empty()) {
    // Two turns each: what differs between the builds shows beside what differs between runs.
    otherShipped = IdleInTray(otherExe);
    const TMemory first = std::exchange(shipped, IdleInTray(exe)), otherFirst = otherShipped;
    otherShipped = IdleInTray(otherExe);
    std::printf("shipped rules, private MB in turns: this build %.1f, %.1f; the other %.1f, %.1f\n", first.PrivateMB,
                shipped.PrivateMB, otherFirst.PrivateMB, otherShipped.PrivateMB);
  }
  const std::wstring large = dir / L"large.do";
  if (!MakeLargeRuleFile(large, rules) || !CopyFileW(large.c_str(), database.c_str(), FALSE)) {
    std::printf("could not make the large rule file\n");
    return 1;
  }
  const int64_t largeRules = RuleCount(database);
  const TMemory many = IdleInTray(exe);

  std::printf("memory idle (settled), protection on, started into the tray:\n");
  Print("bare window program", bare);
  const std::string shippedWhat = "Tidewell.exe, shipped rules (" + std::to_string(shippedRules) + ")";
  const std::string manyWhat = "Tidewell.exe, " + std::to_string(largeRules) + " rules";
  Print(shippedWhat.c_str(), shipped);
  if (!other.empty()) {
    std::printf("  the other build: %ls\n", other.c_str());
    Print("other Tidewell.exe, shipped rules", otherShipped);
    std::printf("  this build against the other, shipped rules: private %.2fx, working set %.2fx\n",
                shipped.PrivateMB / otherShipped.PrivateMB, shipped.WorkingSetMB / otherShipped.WorkingSetMB);
  }
  Print(manyWhat.c_str(), many);
  std::printf("  Tidewell.exe with the shipped rules against the bare program: private %.2fx, working set %.2fx\n",
              shipped.PrivateMB / bare.PrivateMB, shipped.WorkingSetMB / bare.WorkingSetMB);
  const double added = static_cast<double>(largeRules - shippedRules);
  if (added > 0)
    std::printf("  per rule: private %.0f bytes, working set %.0f bytes, committed private regions %.0f bytes "
                "(goal <= ~100)\n",
                (many.PrivateMB - shipped.PrivateMB) * 1048576.0 / added,
                (many.WorkingSetMB - shipped.WorkingSetMB) * 1048576.0 / added,
                (many.RegionsMB() - shipped.RegionsMB()) * 1048576.0 / added);
  return 0;
}

// The hook's tax on every program on the desktop: a program sends a message
// to its own window and creates and shows a window, unhooked, under one empty
// global hook of each kind that could serve the installers (WH_CALLWNDPROC,
// WH_CBT, a WinEvent hook for window creation and showing, in the hooked
// program's context and out of it), and under Tidewell's protection (the
// coordinator in this program, the installers and the real hook library
// beside it). The program is this one, started again as a probe; it also gives
// its memory in each state, whether the hook's library was loaded into it and
// which modules it holds, with the size of each one's image.
//
// The states take turns in rounds (each round starting one state further on),
// so a build that loads the machine for a while weighs on every state alike;
// each figure is the median over the rounds, with the lowest and highest
// beside it, and the probe's own CPU time beside the wall clock.
//
//   tw_hooktax_bench [rounds]      (default 7; needs a display: run it as the tests run)
//
// Needs, beside itself: HookRelay.dll, HookRelay_x64.dll, PopWatchProc64.dll
// and twemptyhook.dll.

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "base/Handles.h"
#include "bench/ProtectionBenchSupport.h"
#include "protection/AdMonitor.h"
#include "wire/PopWndWire.h"

namespace {

constexpr wchar_t ProbeClass[] = L"TwHookTaxProbe";
constexpr wchar_t EmptyHookFile[] = L"twemptyhook.dll";
constexpr wchar_t CompanionClass[] = L"TwHookRelayCompanion";

std::wstring ExePath() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

std::wstring ExeFolder() {
  const std::wstring s = ExePath();
  return s.substr(0, s.find_last_of(L'\\') + 1);
}

LRESULT CALLBACK ProbeProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_APP) return 1;
  return DefWindowProcW(wnd, msg, wParam, lParam);
}

// Wall time per run (the median of `rounds` batches of `runs`) and this
// thread's CPU time per run over all the batches, both in microseconds.
struct TTimed {
  double Wall = 0, Cpu = 0;
};

TTimed TimeBatches(int rounds, int runs, const std::function<void(int)>& step) {
  const double cpu0 = ThreadCpuMs();
  const double wall = MedianBatchUs(rounds, runs, step);
  return {wall, (ThreadCpuMs() - cpu0) * 1000.0 / (rounds * runs)};
}

// The probe: times its own messages and windows and writes the figures, then
// the names of its modules, to out. `library` is the hook's module to look for.
int Probe(const std::wstring& out, const std::wstring& library) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = ProbeProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = ProbeClass;
  RegisterClassExW(&wc);
  const HWND own = CreateWindowExW(0, ProbeClass, L"Tax probe", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                   nullptr, wc.hInstance, nullptr);
  if (!own) return 1;
  const auto createShow = [&wc](int) {
    const HWND w = CreateWindowExW(0, ProbeClass, L"Tax probe", WS_OVERLAPPEDWINDOW, 40, 40, 240, 120, nullptr,
                                   nullptr, wc.hInstance, nullptr);
    ShowWindow(w, SW_SHOWNOACTIVATE);
    DestroyWindow(w);
  };
  // Warm: the first shown window loads what the hook brings in.
  for (int i = 0; i < 3; ++i) createShow(i);
  // Batches of about 5 ms each, however much a message costs in this state.
  const auto sendOne = [own](int) { SendMessageW(own, WM_APP, 0, 0); };
  const double t0 = NowUs();
  for (int i = 0; i < 20; ++i) sendOne(i);
  const double perSend = std::max(0.01, (NowUs() - t0) / 20);
  const TTimed send = TimeBatches(21, std::clamp(static_cast<int>(5000 / perSend), 10, 50000), sendOne);
  const TTimed create = TimeBatches(7, 6, createShow);
  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof(memory);
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof(memory));
  if (!memory.PrivateUsage) memory.PrivateUsage = memory.PagefileUsage;  // Wine fills only the latter
  const bool loaded = GetModuleHandleW(library.c_str()) != nullptr;
  std::wofstream file{std::filesystem::path(out)};
  file << send.Wall << L' ' << send.Cpu << L' ' << create.Wall << L' ' << create.Cpu << L' ' << memory.PrivateUsage
       << L' ' << memory.WorkingSetSize << L' ' << loaded << L'\n';
  HMODULE modules[512];
  DWORD bytes = 0;
  if (EnumProcessModules(GetCurrentProcess(), modules, sizeof(modules), &bytes)) {
    for (DWORD i = 0; i < std::min<DWORD>(bytes / sizeof(HMODULE), 512); ++i) {
      wchar_t name[MAX_PATH];
      MODULEINFO info{};
      if (GetModuleBaseNameW(GetCurrentProcess(), modules[i], name, MAX_PATH) &&
          GetModuleInformation(GetCurrentProcess(), modules[i], &info, sizeof(info)))
        file << CharLowerW(name) << L' ' << info.SizeOfImage << L'\n';
    }
  }
  DestroyWindow(own);
  return 0;
}

struct TFigures {
  double Send = 0, SendCpu = 0, Create = 0, CreateCpu = 0;
  double Private = 0, WorkingSet = 0;
  bool Library = false;
  std::map<std::wstring, DWORD> Modules;  // name: size of its image
};

// Starts the probe and waits for its figures, keeping this thread's messages
// moving (an out-of-context WinEvent hook is served from them).
bool RunProbe(const std::wstring& library, TFigures& f) {
  const std::wstring out = ExeFolder() + L"hooktax-probe.txt";
  DeleteFileW(out.c_str());
  std::wstring command = L"\"" + ExePath() + L"\" --probe \"" + out + L"\" " + library;
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  const TUniqueKernelHandle process(pi.hProcess), thread(pi.hThread);
  if (!Pump([&] { return WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0; }, 120000)) {
    TerminateProcess(process.Get(), 1);
    return false;
  }
  std::wifstream in{std::filesystem::path(out)};
  if (!(in >> f.Send >> f.SendCpu >> f.Create >> f.CreateCpu >> f.Private >> f.WorkingSet >> f.Library)) return false;
  std::wstring name;
  for (DWORD size = 0; in >> name >> size;) f.Modules[name] = size;
  return true;
}

// One state of the probe's desktop: what sets it up and what ends it.
struct TState {
  const char* Label;
  const wchar_t* Library;  // the module the state's hook brings into the probe
  std::function<bool()> Begin;
  std::function<void()> End;
  std::vector<TFigures> Rounds;
};

// Median of one figure over the rounds, with the lowest and the highest.
struct TSpread {
  double Median = 0, Low = 0, High = 0;
};

TSpread Spread(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  return {Median(v), v.front(), v.back()};
}

template <typename TPick>
TSpread SpreadOf(const TState& s, TPick pick) {
  std::vector<double> v;
  for (const TFigures& f : s.Rounds) v.push_back(pick(f));
  return Spread(v);
}

// The ratio of a figure in state a to state b, round by round (the two probes
// of a round ran side by side); rounds where either was below the clock's
// resolution are left out.
template <typename TPick>
TSpread RatioOf(const TState& a, const TState& b, TPick pick) {
  std::vector<double> v;
  for (size_t i = 0; i < a.Rounds.size() && i < b.Rounds.size(); ++i)
    if (pick(a.Rounds[i]) > 0 && pick(b.Rounds[i]) > 0) v.push_back(pick(a.Rounds[i]) / pick(b.Rounds[i]));
  return Spread(v);
}

void PrintRow(const TState& s) {
  const TSpread send = SpreadOf(s, [](const TFigures& f) { return f.Send; });
  const TSpread sendCpu = SpreadOf(s, [](const TFigures& f) { return f.SendCpu; });
  const TSpread create = SpreadOf(s, [](const TFigures& f) { return f.Create / 1000.0; });
  const TSpread createCpu = SpreadOf(s, [](const TFigures& f) { return f.CreateCpu / 1000.0; });
  const TSpread priv = SpreadOf(s, [](const TFigures& f) { return f.Private / 1048576.0; });
  const TSpread ws = SpreadOf(s, [](const TFigures& f) { return f.WorkingSet / 1048576.0; });
  int loaded = 0;
  for (const TFigures& f : s.Rounds) loaded += f.Library;
  std::printf("%-30s %8.2f [%7.2f-%7.2f] %8.2f   %6.1f [%5.1f-%5.1f] %6.1f   %6.2f %6.2f   %d/%zu\n", s.Label,
              send.Median, send.Low, send.High, sendCpu.Median, create.Median, create.Low, create.High,
              createCpu.Median, priv.Median, ws.Median, loaded, s.Rounds.size());
}

// "1.23x [1.01-1.50]", or "-" where a figure was below the clock's resolution.
void PrintSpreadRatio(const TSpread& r) {
  if (r.Median > 0) std::printf("%.3gx [%.3g-%.3g]", r.Median, r.Low, r.High);
  else std::printf("-");
}

void PrintRatio(const char* label, const TState& a, const TState& b, double goal) {
  std::printf("%-46s sent message ", label);
  PrintSpreadRatio(RatioOf(a, b, [](const TFigures& f) { return f.Send; }));
  std::printf(" (CPU ");
  PrintSpreadRatio(RatioOf(a, b, [](const TFigures& f) { return f.SendCpu; }));
  std::printf("), create+show ");
  PrintSpreadRatio(RatioOf(a, b, [](const TFigures& f) { return f.Create; }));
  if (goal > 0) std::printf("  (goal <= %.2fx)", goal);
  std::printf("\n");
}

// Sets a global hook of `kind` from the empty hook library; the handle in `hook`.
bool SetEmptyHook(HMODULE dll, int kind, const char* export_name, HHOOK& hook) {
  const auto proc = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(dll, export_name)));
  hook = proc ? SetWindowsHookExW(kind, proc, dll, 0) : nullptr;
  return hook != nullptr;
}

LONG gOutOfContextEvents = 0;

void CALLBACK CountWinEvent(HWINEVENTHOOK, DWORD, HWND, LONG object, LONG, DWORD, DWORD) {
  if (object == OBJID_WINDOW) ++gOutOfContextEvents;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc > 3 && std::wstring(argv[1]) == L"--probe") return Probe(argv[2], argv[3]);
  const int rounds = argc > 1 ? std::max(1, _wtoi(argv[1])) : 7;
  const std::wstring folder = ExeFolder();
  const HMODULE empty = LoadLibraryW((folder + EmptyHookFile).c_str());
  if (!empty) {
    std::fprintf(stderr, "tw_hooktax_bench: cannot load twemptyhook.dll\n");
    return 1;
  }
  const std::wstring db = folder + L"tw_hooktax_bench.do";
  if (!MakeBenchRuleDb(db, 1000, 1000)) return 1;

  HHOOK hook = nullptr;
  HWINEVENTHOOK eventHook = nullptr;
  std::unique_ptr<TAdMonitor> monitor;
  const auto unhook = [&] {
    if (hook) UnhookWindowsHookEx(hook);
    hook = nullptr;
  };
  const auto unhookEvents = [&] {
    if (eventHook) UnhookWinEvent(eventHook);
    eventHook = nullptr;
  };
  const auto eventRange = [](DWORD flags, HMODULE dll, WINEVENTPROC proc) {
    return SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_SHOW, dll, proc, 0, 0, flags | WINEVENT_SKIPOWNPROCESS);
  };
  std::vector<TState> states;
  states.push_back({"unhooked", PopWndWire::HookLibraryFile, [] { return true; }, [] {}, {}});
  states.push_back({"empty WH_CALLWNDPROC", EmptyHookFile,
                    [&] { return SetEmptyHook(empty, WH_CALLWNDPROC, "EmptyCallWndProc", hook); }, unhook, {}});
  states.push_back({"empty WH_CBT", EmptyHookFile, [&] { return SetEmptyHook(empty, WH_CBT, "EmptyCbtProc", hook); },
                    unhook, {}});
  states.push_back({"empty WinEvent, in context", EmptyHookFile,
                    [&] {
                      const auto proc = reinterpret_cast<WINEVENTPROC>(
                          reinterpret_cast<void*>(GetProcAddress(empty, "EmptyWinEventProc")));
                      eventHook = proc ? eventRange(WINEVENT_INCONTEXT, empty, proc) : nullptr;
                      return eventHook != nullptr;
                    },
                    unhookEvents, {}});
  states.push_back({"empty WinEvent, out of context", EmptyHookFile,
                    [&] {
                      eventHook = eventRange(WINEVENT_OUTOFCONTEXT, nullptr, CountWinEvent);
                      return eventHook != nullptr;
                    },
                    unhookEvents, {}});
  states.push_back({"Tidewell's protection", PopWndWire::HookLibraryFile,
                    [&] {
                      monitor = std::make_unique<TAdMonitor>(nullptr, L"", L"", db);
                      monitor->LoadRules();
                      monitor->DevicePortFactory = [] { return std::unique_ptr<TDevicePort>(); };
                      try {
                        monitor->StartMonitor();
                      } catch (const std::exception& e) {
                        std::fprintf(stderr, "tw_hooktax_bench: protection: %s\n", e.what());
                        return false;
                      }
                      // The companion sets its hook once rundll32 has started it.
                      if (!Pump([] { return FindWindowW(CompanionClass, nullptr) != nullptr; }, 20000)) return false;
                      Pump([] { return false; }, 300);
                      return true;
                    },
                    [&] {
                      monitor->StopMonitor();
                      monitor.reset();
                      // The next state starts once the companion's hook is gone.
                      Pump([] { return FindWindowW(CompanionClass, nullptr) == nullptr; }, 20000);
                    },
                    {}});

  const size_t n = states.size();
  for (int r = 0; r < rounds; ++r) {
    for (size_t k = 0; k < n; ++k) {
      TState& s = states[(r + k) % n];
      TFigures f;
      const bool ok = s.Begin() && RunProbe(s.Library, f);
      s.End();
      if (!ok) {
        std::fprintf(stderr, "tw_hooktax_bench: the probe did not run (%s)\n", s.Label);
        DeleteFileW(db.c_str());
        return 1;
      }
      s.Rounds.push_back(std::move(f));
    }
    std::fprintf(stderr, "round %d of %d done\n", r + 1, rounds);
  }
  DeleteFileW(db.c_str());

  const TState& none = states[0];
  const TState& callWnd = states[1];
  const TState& cbt = states[2];
  const TState& ours = states[n - 1];
  std::printf("%d rounds; each figure the median over the rounds [lowest-highest]; CPU: the probe thread's own\n",
              rounds);
  std::printf("%-30s %-29s %-8s   %-23s %-6s   %6s %6s   %s\n", "the probe program", "sent message, us wall",
              "us CPU", "create+show, ms wall", "ms CPU", "priv MB", "WS MB", "hook's library loaded");
  for (const TState& s : states) PrintRow(s);
  PrintRatio("protection against the empty WH_CBT:", ours, cbt, 1.10);
  PrintRatio("protection against the empty WH_CALLWNDPROC:", ours, callWnd, 1.10);
  PrintRatio("protection against unhooked:", ours, none, 0);
  PrintRatio("empty WH_CALLWNDPROC against unhooked:", callWnd, none, 0);
  std::printf("out-of-context WinEvent calls received for the probes' windows: %ld\n", gOutOfContextEvents);
  std::printf("modules protection brought into the probe (size of image):");
  for (const auto& [name, size] : ours.Rounds.back().Modules)
    if (!none.Rounds.back().Modules.count(name)) std::printf(" %ls %.0f KB", name.c_str(), size / 1024.0);
  std::printf("\n");
  return 0;
}

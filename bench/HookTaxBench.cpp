// The hook's tax on every program on the desktop: a program sends a message
// to its own window and creates and shows a window, unhooked, under one empty
// global WH_CALLWNDPROC hook, and under Tidewell's protection (the coordinator
// in this program, the installers and the real hook library beside it). The
// program is this one, started again as a probe; it also gives its memory in
// each state and whether the hook library was loaded into it.
//
//   tw_hooktax_bench            (needs a display: run it as the tests run)
//
// Needs, beside itself: HookRelay.dll, HookRelay_x64.dll, PopWatchProc64.dll
// and twemptyhook.dll.

#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/Handles.h"
#include "bench/ProtectionBenchSupport.h"
#include "protection/AdMonitor.h"
#include "wire/PopWndWire.h"

namespace {

constexpr wchar_t ProbeClass[] = L"TwHookTaxProbe";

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

// The probe: times its own messages and windows and writes the figures to out.
int Probe(const std::wstring& out) {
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
  for (int i = 0; i < 5; ++i) createShow(i);
  const double send = MedianBatchUs(21, 500, [own](int) { SendMessageW(own, WM_APP, 0, 0); });
  const double create = MedianBatchUs(11, 20, createShow);
  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof(memory);
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof(memory));
  const bool library = GetModuleHandleW(PopWndWire::HookLibraryFile) != nullptr;
  if (!memory.PrivateUsage) memory.PrivateUsage = memory.PagefileUsage;  // Wine fills only the latter
  std::ofstream(std::filesystem::path(out)) << send << ' ' << create << ' ' << memory.PrivateUsage << ' ' << memory.WorkingSetSize << ' ' << library
      << '\n';
  DestroyWindow(own);
  return 0;
}

struct TFigures {
  double Send = 0, Create = 0;
  size_t Private = 0, WorkingSet = 0;
  bool Library = false;
};

// Starts the probe and waits for its figures, keeping this thread's messages moving.
bool RunProbe(TFigures& f) {
  const std::wstring out = ExeFolder() + L"hooktax-probe.txt";
  DeleteFileW(out.c_str());
  std::wstring command = L"\"" + ExePath() + L"\" --probe \"" + out + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  const TUniqueKernelHandle process(pi.hProcess), thread(pi.hThread);
  if (!Pump([&] { return WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0; }, 120000)) {
    TerminateProcess(process.Get(), 1);
    return false;
  }
  std::ifstream in{std::filesystem::path(out)};
  return static_cast<bool>(in >> f.Send >> f.Create >> f.Private >> f.WorkingSet >> f.Library);
}

void PrintRow(const char* label, const TFigures& f) {
  std::printf("%-28s %10.2f us %12.1f us %10.0f KB %10.0f KB   %s\n", label, f.Send, f.Create, f.Private / 1024.0,
              f.WorkingSet / 1024.0, f.Library ? "loaded" : "-");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc > 2 && std::wstring(argv[1]) == L"--probe") return Probe(argv[2]);
  const std::wstring folder = ExeFolder();
  TFigures none, empty, ours;
  if (!RunProbe(none)) {
    std::fprintf(stderr, "tw_hooktax_bench: the probe did not run\n");
    return 1;
  }

  {
    const HMODULE dll = LoadLibraryW((folder + L"twemptyhook.dll").c_str());
    const auto proc = dll ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(dll, "EmptyCallWndProc")))
                          : nullptr;
    const HHOOK hook = proc ? SetWindowsHookExW(WH_CALLWNDPROC, proc, dll, 0) : nullptr;
    if (!hook || !RunProbe(empty)) {
      std::fprintf(stderr, "tw_hooktax_bench: the empty hook did not run\n");
      return 1;
    }
    UnhookWindowsHookEx(hook);
  }

  const std::wstring db = folder + L"tw_hooktax_bench.do";
  if (!MakeBenchRuleDb(db, 1000, 1000)) return 1;
  {
    TAdMonitor monitor(nullptr, L"", L"", db);
    monitor.LoadRules();
    monitor.DevicePortFactory = [] { return std::unique_ptr<TDevicePort>(); };
    try {
      monitor.StartMonitor();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "tw_hooktax_bench: protection: %s\n", e.what());
      return 1;
    }
    // The companion sets its hook once rundll32 has started it.
    Pump([] { return FindWindowW(L"TwHookRelayCompanion", nullptr) != nullptr; }, 20000);
    Pump([] { return false; }, 500);
    if (!RunProbe(ours)) {
      std::fprintf(stderr, "tw_hooktax_bench: the probe did not run under protection\n");
      return 1;
    }
    monitor.StopMonitor();
  }
  DeleteFileW(db.c_str());

  std::printf("%-28s %13s %15s %13s %13s   %s\n", "the probe program", "sent message", "create+show", "private",
              "working set", "hook library");
  PrintRow("unhooked", none);
  PrintRow("one empty global hook", empty);
  PrintRow("Tidewell's protection", ours);
  std::printf("protection against the empty hook: sent message %.2fx, create+show %.2fx (goal <= 1.10x)\n",
              ours.Send / empty.Send, ours.Create / empty.Create);
  std::printf("the empty hook against unhooked: sent message %.1fx, create+show %.2fx\n", empty.Send / none.Send,
              empty.Create / none.Create);
  return 0;
}

// The main window's two costs a user feels:
//  1. start of Tidewell.exe to its visible main window (warm: the program ran
//     just before), beside the start of a bare window program to its first
//     window, so the process start of the machine shows as well;
//  2. the scan's end message to the result list drawn, for 500 found items
//     and for 50, in this process on the real window, with the icon cache
//     cold (first list) and warm (the same items again).
//
// tw_mainwindow_bench [runs [other Tidewell.exe to compare]]

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "app/Startup.h"
#include "base/FileUtils.h"
#include "base/Handles.h"
#include "bench/BenchClock.h"
#include "bench/BenchStats.h"
#include "tests/support/TestSupport.h"

namespace {

// One start: milliseconds from CreateProcess to a window of the class
// (visible when asked), and the CPU time the process had used by then; -1
// when no window came.
struct TStartSample {
  double WallMs = -1, CpuMs = -1;
};

TStartSample StartToWindow(const std::wstring& exe, const std::wstring& args, const wchar_t* cls, bool visible) {
  TChildProcess process;
  TStartSample sample;
  const double start = NowMs();
  if (!process.Start(exe, args)) return sample;
  HWND found = nullptr;
  WaitUntil([&] { return (found = FindTopLevelWindow(cls, process.Pid(), visible)) != nullptr; }, 30000);
  if (found) {
    sample.WallMs = NowMs() - start;
    sample.CpuMs = ProcessCpuMs(process.Handle());
    PostMessageW(found, visible ? WM_TW_EXIT : WM_CLOSE, 0, 0);
  }
  DWORD code = 0;
  process.WaitExit(10000, code);  // one still running is ended with its owner
  return sample;
}

// "label   median wall ms (CPU ms)   each run's wall ms".
void PrintStarts(const char* label, const std::vector<TStartSample>& samples) {
  std::vector<double> wall, cpu;
  for (const TStartSample& s : samples) {
    wall.push_back(s.WallMs);
    cpu.push_back(s.CpuMs);
  }
  std::printf("  %-34s %8.1f ms wall %8.1f ms CPU   runs:", label, Median(wall), Median(cpu));
  for (const double ms : wall) std::printf(" %.0f", ms);
  std::printf("\n");
}

// The trace of one start: the "Start-up: ..." lines of the debugger output,
// and the libraries loaded before the main window showed and after it, each
// with the time it came (since the process was started).
struct TStartupTrace {
  std::vector<std::string> Lines;
  std::vector<std::string> LoadedBeforeShow, LoadedAfterShow;
};

// The file name of a library from its load event's file handle.
std::string LoadedLibraryName(HANDLE file) {
  wchar_t path[MAX_PATH] = L"";
  if (!file || !GetFinalPathNameByHandleW(file, path, MAX_PATH, FILE_NAME_NORMALIZED)) return "?";
  const std::wstring full = path;
  return Narrow(full.substr(full.find_last_of(L"\\/") + 1));
}

// Starts exe as its debugger and gathers its start-up trace until the start's
// work after the first paint is done (its "running programs swept" line), then ends it.
TStartupTrace StartupTraceOf(const std::wstring& exe) {
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  std::wstring command = L"\"" + exe + L"\"";
  TStartupTrace trace;
  const double started = NowMs();
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS, nullptr, nullptr,
                      &si, &pi))
    return trace;
  const TUniqueKernelHandle process(pi.hProcess), thread(pi.hThread);
  bool shown = false, done = false, exitSent = false;
  for (const double end = NowMs() + 30000; NowMs() < end;) {
    DEBUG_EVENT e{};
    if (WaitForDebugEvent(&e, 20)) {
      DWORD status = DBG_CONTINUE;
      if (e.dwDebugEventCode == OUTPUT_DEBUG_STRING_EVENT) {
        const OUTPUT_DEBUG_STRING_INFO& info = e.u.DebugString;
        const size_t unit = info.fUnicode ? 2 : 1;
        std::vector<char> buffer(info.nDebugStringLength * unit + 2, '\0');
        ReadProcessMemory(process.Get(), info.lpDebugStringData, buffer.data(), info.nDebugStringLength * unit, nullptr);
        std::string text = info.fUnicode ? Narrow(reinterpret_cast<const wchar_t*>(buffer.data())) : buffer.data();
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (text.rfind("Start-up:", 0) == 0) trace.Lines.push_back(text);
        shown = shown || text.find("window shown") != std::string::npos;
        done = done || text.find("running programs swept") != std::string::npos;
      } else if (e.dwDebugEventCode == EXCEPTION_DEBUG_EVENT) {
        if (e.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) status = DBG_EXCEPTION_NOT_HANDLED;
      } else if (e.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT) {
        CloseHandle(e.u.CreateProcessInfo.hFile);
      } else if (e.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT) {
        char at[32];
        std::snprintf(at, sizeof(at), "@%.0f", NowMs() - started);
        (shown ? trace.LoadedAfterShow : trace.LoadedBeforeShow).push_back(LoadedLibraryName(e.u.LoadDll.hFile) + at);
        CloseHandle(e.u.LoadDll.hFile);
      }
      ContinueDebugEvent(e.dwProcessId, e.dwThreadId, status);
      if (e.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) break;
    }
    if (shown && done && !exitSent)
      if (const HWND main = FindTopLevelWindow(NonLocalizable::MainWindowClass, pi.dwProcessId, true)) {
        PostMessageW(main, WM_TW_EXIT, 0, 0);
        exitSent = true;
      }
  }
  return trace;
}

void PrintLibraries(const char* title, const std::vector<std::string>& names) {
  std::printf("  %s (%zu):", title, names.size());
  for (const std::string& name : names) std::printf(" %s", name.c_str());
  std::printf("\n");
}

// A category that lists count programs whose icons come from distinct files.
class TListedPrograms : public TBaseExecItem {
public:
  TListedPrograms(std::vector<std::wstring> files, int count) : FFiles(std::move(files)), FCount(count) {
    fTypeInfo.AdType = adApp;
  }

protected:
  void DoScan() override {
    DoScanBegin();
    for (int i = 0; i < FCount; ++i) {
      auto item = std::make_unique<TAdAppItem>();
      item->AdType = adApp;
      item->FileName = FFiles[static_cast<size_t>(i) % FFiles.size()];
      item->DisplayName = item->FileName;
      item->Tip = L"Shows advertisements " + std::to_wstring(i);
      item->Checked = i % 3 != 0;
      AddFoundItem(std::move(item));
    }
    DoScanEnd();
  }
  void DoFix() override {}

private:
  std::vector<std::wstring> FFiles;
  int FCount;
};

// Start to window: the program's folder as shipped (rule database, languages,
// hook libraries), copied so its settings stay there, with the shipped
// settings (protection on) and its services off: no benchmark reaches the
// network. other, when given, is another build of Tidewell.exe started in a
// copy of the same folder, interleaved with the rest. False when a folder
// could not be copied.
bool MeasureStart(int runs, const std::wstring& other) {
  TTempDir dir, otherDir;
  const std::wstring exe = CopyProgramOffline(PathFromExeDir(L"" TW_TIDEWELL_EXE), dir.Path());
  const std::wstring otherExe =
      other.empty() ? std::wstring() : CopyProgramOffline(PathFromExeDir(L"" TW_TIDEWELL_EXE), otherDir.Path());
  const std::string config = "[General]\r\nAutoUpdate=0\r\n";
  if (exe.empty() || !WriteTextFile(dir / L"config.ini", config) ||
      (!other.empty() && (otherExe.empty() || !CopyFileW(other.c_str(), otherExe.c_str(), FALSE) ||
                          !WriteTextFile(otherDir / L"config.ini", config)))) {
    std::printf("the program's folder could not be copied\n");
    return false;
  }
  std::vector<TStartSample> app, bare, otherApp;
  StartToWindow(exe, L"", NonLocalizable::MainWindowClass, true);  // warms the disk cache
  if (!other.empty()) StartToWindow(otherExe, L"", NonLocalizable::MainWindowClass, true);
  for (int i = 0; i < runs; ++i) {
    app.push_back(StartToWindow(exe, L"", NonLocalizable::MainWindowClass, true));
    bare.push_back(StartToWindow(PathFromExeDir(L"" TW_TARGET_EXE), L"\"" + (dir / L"target.log") + L"\"",
                                 L"TwTargetControl", false));
    if (!other.empty()) otherApp.push_back(StartToWindow(otherExe, L"", NonLocalizable::MainWindowClass, true));
  }
  const auto medianWall = [](const std::vector<TStartSample>& samples) {
    std::vector<double> wall;
    for (const TStartSample& s : samples) wall.push_back(s.WallMs);
    return Median(wall);
  };
  std::printf("start to window (median of %d, warm, interleaved):\n", runs);
  PrintStarts("Tidewell.exe main window visible", app);
  PrintStarts("bare window program, first window", bare);
  std::printf("  ratio %.2fx (goal <= 1.50x)\n", medianWall(app) / medianWall(bare));
  if (!other.empty()) {
    std::printf("  the other build: %ls\n", other.c_str());
    PrintStarts("other Tidewell.exe, window visible", otherApp);
    std::printf("  its ratio %.2fx; this build against it %.2fx\n", medianWall(otherApp) / medianWall(bare),
                medianWall(app) / medianWall(otherApp));
  }
  // The companion of the start just ended stays a moment after it (until it
  // takes the stop broadcast): while its hook is set, a program starting
  // loads it with its first window. The trace is of a start without it.
  const double companionWait = NowMs();
  const bool companionGone =
      WaitUntil([] { return FindWindowW(L"TwHookRelayCompanion", nullptr) == nullptr; }, 10000);
  std::printf("start-up trace (since the process was created; under a debugger, so slower; the last start's hook "
              "companion %s after %.0f ms):\n",
              companionGone ? "gone" : "still there", NowMs() - companionWait);
  const TStartupTrace trace = StartupTraceOf(exe);
  for (const std::string& line : trace.Lines) std::printf("  %s\n", line.c_str());
  PrintLibraries("libraries loaded before the window showed", trace.LoadedBeforeShow);
  PrintLibraries("libraries loaded after it, until the start-up's work was done", trace.LoadedAfterShow);
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int runs = argc > 1 ? std::max(1, _wtoi(argv[1])) : 5;

  if (!MeasureStart(runs, argc > 2 ? argv[2] : L"")) return 1;

  // 2. A scan of listed programs to the list drawn, on the real window in this process.
  std::vector<std::wstring> icons;
  const std::wstring windows = IncludeTrailingBackslash(GetWindowsDir());
  for (const wchar_t* name : {L"notepad.exe", L"regedit.exe", L"explorer.exe", L"winhlp32.exe", L"hh.exe"})
    if (FileExistsEx(windows + name)) icons.push_back(windows + name);
  if (icons.empty()) icons.push_back(ProgramFileName());
  static TFrmTidewellMain form;  // ends the process when it goes, as in the program
  if (!form.Create()) return 1;
  form.Show();
  // The start's work after the first paint (the rules) is done before the lists.
  PumpPending();
  TAdFixHelper* helper = form.Monitor()->Helper.get();
  helper->SetThreadMode(false);
  helper->ClearExecItems();  // only the listed programs: no scan of this machine
  std::printf("scan of the listed programs to list drawn (median of %d; icons from %zu files):\n", runs, icons.size());
  for (const int count : {50, 500}) {
    helper->AddItem(std::make_unique<TListedPrograms>(icons, count));
    std::vector<double> cold, warm;
    helper->SetParWinHandle(form.Handle());
    for (int i = 0; i < runs; ++i) {
      for (int pass = 0; pass < 2; ++pass) {
        form.lstfiles->Clear();  // as a scan's start does
        const double start = NowMs();
        // On this thread: the window takes the run's own progress messages only.
        helper->Scan();
        form.RePaintDirectForm();
        (pass == 0 && i == 0 ? cold : warm).push_back(NowMs() - start);
      }
    }
    std::printf("  %3d rows   first list %8.1f ms   later lists %8.1f ms\n", count, Median(cold), Median(warm));
    form.lstfiles->Clear();
    helper->ClearExecItems();
  }
  std::fflush(stdout);
  ExitProcess(0);
}

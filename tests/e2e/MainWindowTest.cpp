// The real Tidewell.exe, copied with its own rule database and config.ini,
// driven with real mouse and keyboard input on a machine with planted
// advertising leftovers: scan, ignore, untick, fix twice (the failure list
// and the reboot question), open a location, exit. What the user would see
// is read back from the screen (rows, colours), from disk, the registry and
// Config.ini. Screenshots of every state are kept under build/.

#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/Startup.h"
#include "base/FileUtils.h"
#include "base/TextUtils.h"
#include "engine/Quarantine.h"
#include "engine/RunLog.h"
#include "protection/ProcessHelpers.h"
#include "tests/app/IniFiles.h"
#include "tests/e2e/PlantedMachine.h"
#include "tests/support/TestService.h"
#include "tests/support/TestSupport.h"
#include "tests/wrenui/GuiSupport.h"

namespace {

constexpr DWORD StartTimeoutMs = 30000, ScanTimeoutMs = 120000;

// Where things are in the main window at 96 dpi: the work frame starts inside
// the shadow and border (13) and under the caption (56).
constexpr int FrameLeft = 13, FrameTop = 13 + 56;
constexpr int ListTop = 63, RowHeight = 40, TreatmentLeft = 560, TreatmentWidth = 150, ListWidth = 900;
constexpr POINT ScanButton{752 + 65, 12 + 19}, RescanLink{746 - 20, 20 + 11};
constexpr COLORREF Orange = RGB(228, 113, 0), Red = RGB(177, 21, 6), Green = RGB(49, 109, 30);

double ScreenFactor() {
  const HDC dc = GetDC(nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return dpi / 96.0;
}

class TMainWindow {
public:
  explicit TMainWindow(HWND hwnd) : FHwnd(hwnd), FFactor(ScreenFactor()) {}
  int Sc(int v) const { return static_cast<int>(std::lround(v * FFactor)); }
  // A point of the work frame (96-dpi units) on the screen.
  POINT At(int x, int y) const {
    RECT wr{};
    GetWindowRect(FHwnd, &wr);
    return POINT{wr.left + Sc(FrameLeft) + Sc(x), wr.top + Sc(FrameTop) + Sc(y)};
  }
  // A point of the window (96-dpi units) on the screen.
  POINT OnWindow(int x, int y) const {
    RECT wr{};
    GetWindowRect(FHwnd, &wr);
    return POINT{wr.left + Sc(x), wr.top + Sc(y)};
  }
  // The row's rectangle on the screen.
  RECT Row(int row) const {
    const POINT top = At(0, ListTop);
    return RECT{top.x, top.y + row * Sc(RowHeight), top.x + Sc(ListWidth), top.y + (row + 1) * Sc(RowHeight)};
  }
  bool HasColor(const RECT& screen, COLORREF color) const { return ScreenHasColor(screen, color); }
  // The middle of the pixels of a link's blue (its colour, its hot colour, and
  // their blends with the white behind) in a screen area; none: {-1, -1}.
  POINT LinkInk(const RECT& screen) const {
    TWrenBitmap32 shot;
    if (!GrabScreen(screen, shot)) return POINT{-1, -1};
    RECT box{INT_MAX, INT_MAX, -1, -1};
    for (int y = 0; y < shot.Height(); ++y)
      for (int x = 0; x < shot.Width(); ++x) {
        const uint32_t p = Rgb(shot, x, y);
        const int r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (b >= r + 50 && b >= g + 20)
          box = RECT{std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x),
                     std::max<LONG>(box.bottom, y)};
      }
    if (box.right < 0) return POINT{-1, -1};
    return POINT{screen.left + (box.left + box.right) / 2, screen.top + (box.top + box.bottom) / 2};
  }
  // Rows shown: each row draws its treatment in orange.
  int RowCount() const {
    int n = 0;
    for (; n < 10; ++n) {
      const RECT r = Row(n);
      const RECT treatment{r.left + Sc(TreatmentLeft), r.top, r.left + Sc(TreatmentLeft + TreatmentWidth), r.bottom};
      if (!HasColor(treatment, Orange)) break;
    }
    return n;
  }
  // The row's image: something other than the list's white (or the hot/selected tint) left of the texts.
  bool RowHasImage(int row) const {
    const RECT r = Row(row);
    TWrenBitmap32 shot;
    if (!GrabScreen(RECT{r.left + Sc(26), r.top + Sc(4), r.left + Sc(58), r.bottom - Sc(4)}, shot)) return false;
    int colored = 0;
    for (int y = 0; y < shot.Height(); ++y)
      for (int x = 0; x < shot.Width(); ++x) {
        const uint32_t p = Rgb(shot, x, y);
        const int r8 = p >> 16, g8 = (p >> 8) & 0xFF, b8 = p & 0xFF;
        colored += std::max({r8, g8, b8}) - std::min({r8, g8, b8}) > 40 || std::max({r8, g8, b8}) < 160;
      }
    return colored > 20;
  }
  // The row's check box is filled in the list's blue when ticked.
  bool RowTicked(int row) const {
    const RECT r = Row(row);
    const int mid = (r.top + r.bottom) / 2;
    return HasColor(RECT{r.left + Sc(8), mid - Sc(7), r.left + Sc(22), mid + Sc(7)}, RGB(30, 136, 229));
  }
  std::vector<bool> Ticks(int rows) const {
    std::vector<bool> ticks;
    for (int row = 0; row < rows; ++row) ticks.push_back(RowTicked(row));
    return ticks;
  }
  // The pixels of the row's image.
  std::vector<uint32_t> RowImage(int row) const {
    const RECT r = Row(row);
    TWrenBitmap32 shot;
    std::vector<uint32_t> pixels;
    if (!GrabScreen(RECT{r.left + Sc(26), r.top + Sc(4), r.left + Sc(58), r.bottom - Sc(4)}, shot)) return pixels;
    for (int y = 0; y < shot.Height(); ++y)
      for (int x = 0; x < shot.Width(); ++x) pixels.push_back(Rgb(shot, x, y));
    return pixels;
  }
  RECT Strip() const {
    const POINT a = At(80, 9), b = At(80 + 612, 9 + 45);
    return RECT{a.x, a.y, b.x, b.y};
  }
  void Click(POINT p, bool right = false) const { ClickAt(p.x, p.y, right); }
  void ClickRowAt(int row, int x, bool right = false) const {
    const RECT r = Row(row);
    ClickAt(r.left + Sc(x), (r.top + r.bottom) / 2, right);
  }
  void ClickIgnore(int row) const {
    const RECT r = Row(row);
    ClickAt(r.right - Sc(60), (r.top + r.bottom) / 2);
  }
  void Screenshot(const std::wstring& name) const {
    RECT wr{};
    GetWindowRect(FHwnd, &wr);
    SaveScreenRect(wr, name);
  }

private:
  HWND FHwnd;
  double FFactor;
};

std::wstring ReadExcludes(const std::wstring& configFile) {
  std::wstring buffer(32768, L'\0');
  const DWORD n = GetPrivateProfileSectionW(L"Excludes", buffer.data(), static_cast<DWORD>(buffer.size()),
                                            configFile.c_str());
  buffer.resize(n);
  return buffer;
}

bool KeyExists(const std::string& rootAndKey) {
  const std::wstring path = Widen(rootAndKey);
  const size_t slash = path.find(L'\\');
  const std::wstring root = path.substr(0, slash), key = path.substr(slash + 1);
  const HKEY hroot = root == L"HKEY_LOCAL_MACHINE" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  HKEY h = nullptr;
  if (RegOpenKeyExW(hroot, key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

// Explorer processes started to show a file, as (pid, command line).
std::vector<std::pair<DWORD, std::wstring>> SelectingExplorers() {
  std::vector<std::pair<DWORD, std::wstring>> found;
  const TUniqueKernelHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W e{};
  e.dwSize = sizeof(e);
  for (BOOL ok = Process32FirstW(snap.Get(), &e); ok; ok = Process32NextW(snap.Get(), &e)) {
    if (!SameText(e.szExeFile, L"explorer.exe")) continue;
    const std::wstring cmd = GetProcessCommandLine(e.th32ProcessID);
    if (cmd.find(L"/select,") != std::wstring::npos) found.emplace_back(e.th32ProcessID, cmd);
  }
  return found;
}

// Loads the text spy (tests/tools/TextSpyMain.cpp) into the running program:
// from then on each text it draws is a line of drawn-texts.txt beside it.
bool LoadTextSpy(HANDLE process) {
  const std::wstring dll = PathFromExeDir(L"" TW_TEXTSPY_DLL);
  const size_t bytes = (dll.size() + 1) * sizeof(wchar_t);
  void* remote = VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!remote || !WriteProcessMemory(process, remote, dll.c_str(), bytes, nullptr)) return false;
  const auto load = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW")));
  const TUniqueKernelHandle thread(CreateRemoteThread(process, nullptr, 0, load, remote, 0, nullptr));
  DWORD loaded = 0;
  const bool ok = thread && WaitForSingleObject(thread.Get(), 10000) == WAIT_OBJECT_0 &&
                  GetExitCodeThread(thread.Get(), &loaded) && loaded != 0;
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  return ok;
}

// The texts drawn since the spy came in, one a line.
std::vector<std::wstring> DrawnTexts(const std::wstring& file) {
  std::ifstream in(std::filesystem::path(file), std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  std::vector<std::wstring> lines;
  std::istringstream text(all.str());
  for (std::string line; std::getline(text, line);) lines.push_back(Widen(line));
  return lines;
}

bool HasCjk(const std::wstring& text) {
  for (const wchar_t c : text)
    if ((c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF)) return true;
  return false;
}

class MainWindowOnPlantedMachine : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    ASSERT_TRUE(CopyFileW(PathFromExeDir(L"" TW_TIDEWELL_EXE).c_str(), Exe().c_str(), FALSE));
    ASSERT_TRUE(WriteTextFile(FDir / L"Tidewell.ini", OfflineServicesIni + ("[Database]\r\nKey=" + FKey + "\r\n")));
    FMachine.Plant(FServiceArguments);
    ASSERT_FALSE(HasFatalFailure());
    FMachine.MakeRuleDatabase(FDir / L"Dovozoza.do", FKey);
    ASSERT_FALSE(HasFatalFailure());
    std::wstring config = L"[General]\r\nReal-time=0\r\nCheckUpdate=0\r\n";
    if (English()) {
      CreateDirectoryW((FDir / L"Languages").c_str(), nullptr);
      const std::wstring shipped = PathFromExeDir(L"" TW_TIDEWELL_EXE);
      const std::wstring english = shipped.substr(0, shipped.find_last_of(L'\\') + 1) + L"Languages\\English.ini";
      ASSERT_TRUE(CopyFileW(english.c_str(), (FDir / L"Languages\\English.ini").c_str(), FALSE));
      config += L"Lang=English\r\n";
    }
    config += L"[Excludes]\r\n";
    for (const std::wstring& entry : FMachine.Exclusions()) config += entry + L"=\r\n";
    ASSERT_TRUE(WriteUtf16File(ConfigFile(), config));
  }
  void TearDown() override {
    // A file window opened after the test looked (a second one, or one whose
    // command line was not readable yet) must not outlive it either: it would
    // hold the test's output open.
    for (const auto& entry : SelectingExplorers()) FExplorers.push_back(entry);
    for (const auto& [pid, cmd] : FExplorers)
      if (const TUniqueKernelHandle p(OpenProcess(PROCESS_TERMINATE, FALSE, pid)); p) TerminateProcess(p.Get(), 0);
  }

  bool English() const { return std::string(GetParam()) == "English"; }
  std::wstring Exe() const { return FDir / L"Tidewell.exe"; }
  std::wstring ConfigFile() const { return FDir / L"config.ini"; }
  std::wstring Shot(const std::wstring& state) const {
    return L"main-" + Widen(GetParam()) + L"-" + std::to_wstring(static_cast<int>(std::lround(ScreenFactor() * 100))) +
           L"-" + state;
  }
  HWND WaitWindow(const std::wstring& cls, DWORD timeoutMs = ScanTimeoutMs) {
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindTopLevelWindow(cls, FProcess.Pid(), true)) != nullptr; }, timeoutMs);
    return found;
  }
  // Starts the program and waits for its main window, brought to the front.
  HWND StartMainWindow() {
    if (!FProcess.Start(Exe(), L"")) return nullptr;
    const HWND main = WaitWindow(NonLocalizable::MainWindowClass, StartTimeoutMs);
    if (main) SetForegroundWindow(main);
    return main;
  }
  // Clicks Scan and waits until the strip turns red with what was found.
  static bool ScanFinds(const TMainWindow& window) {
    window.Click(window.At(ScanButton.x, ScanButton.y));
    const bool found = WaitUntil([&] { return window.HasColor(window.Strip(), Red); }, ScanTimeoutMs);
    PumpFor(500);
    return found;
  }
  void SaveWindow(HWND hwnd, const std::wstring& state) {
    RECT wr{};
    GetWindowRect(hwnd, &wr);
    PumpFor(300);
    SaveScreenRect(wr, Shot(state));
  }

  std::wstring FServiceArguments;
  TPlantedMachine FMachine;
  TTempDir FDir;
  const std::string FKey = "main window end-to-end key";
  TChildProcess FProcess;
  std::vector<std::pair<DWORD, std::wstring>> FExplorers;
};

TEST_P(MainWindowOnPlantedMachine, ScanIgnoreUntickFixTwiceOpenLocationAndExit) {
  const std::vector<TFoundItem> expected = FMachine.Expected();
  ASSERT_EQ(expected.size(), 10u);
  // The planted programs carry an icon (this program's own); the library does not.
  int withIcon = 0;
  for (const TFoundItem& item : expected)
    if (item.Type == "adApp" && item.File.ends_with(".exe"))
      withIcon += CopyFileW(PathFromExeDir(L"" TW_TIDEWELL_EXE).c_str(), Widen(item.File).c_str(), FALSE) ? 1 : 0;
  ASSERT_EQ(withIcon, 3);
  ASSERT_EQ(expected[8].Type, "adService");
  ASSERT_EQ(expected[9].Type, "adIconHandler");

  const HWND main = StartMainWindow();
  ASSERT_NE(main, nullptr);
  const TMainWindow window(main);
  ASSERT_TRUE(LoadTextSpy(FProcess.Handle()));
  PumpFor(500);
  window.Screenshot(Shot(L"1-start"));
  EXPECT_EQ(window.RowCount(), 0);

  // Scan: the strip turns red with the count, one row per found item, each with its image.
  ASSERT_TRUE(ScanFinds(window)) << "scan end";
  window.Screenshot(Shot(L"2-scanned"));
  ASSERT_EQ(window.RowCount(), 10);
  for (int row = 0; row < 10; ++row) EXPECT_TRUE(window.RowHasImage(row)) << row;
  // Rows 2-5 are the four programs: the three with the icon show it alike, the
  // library without one shows the built-in picture.
  std::vector<std::vector<uint32_t>> images;
  for (int row = 2; row <= 5; ++row) images.push_back(window.RowImage(row));
  int alike = 0;
  for (size_t a = 0; a < images.size(); ++a)
    for (size_t b = a + 1; b < images.size(); ++b) alike += images[a] == images[b] ? 1 : 0;
  EXPECT_EQ(alike, 3) << "three equal icons, one other picture";

  // Ticked as found: the recommended items. Invert Select from the list's
  // menu flips every row, and again puts them back.
  std::vector<bool> found;
  for (const TFoundItem& item : expected) found.push_back(item.Checked);
  EXPECT_EQ(window.Ticks(10), found);
  std::vector<bool> flipped(found);
  flipped.flip();
  for (const std::vector<bool>* want : {&flipped, &found}) {
    window.ClickRowAt(0, 300, true);
    ASSERT_NE(WaitWindow(L"TWrenMenuForm", 10000), nullptr);
    PumpFor(300);
    PressKey(VK_UP);  // the last item: Invert Select
    PressKey(VK_RETURN);
    EXPECT_TRUE(WaitUntil([&] { return window.Ticks(10) == *want; }, 5000));
  }

  // Ignore on the service row: its name goes into [Excludes] at once and the row goes.
  const std::wstring service = Widen(expected[8].Service);
  window.ClickIgnore(8);
  EXPECT_TRUE(WaitUntil([&] { return ReadExcludes(ConfigFile()).find(service + L"=") != std::wstring::npos; }, 5000))
      << Narrow(ReadExcludes(ConfigFile()));
  EXPECT_TRUE(WaitUntil([&] { return window.RowCount() == 9; }, 5000));
  window.Screenshot(Shot(L"3-ignored"));

  // Untick the icon-overlay handler (now row 8) and fix: no reboot question;
  // the file held open is reported in the failure window.
  const TUniqueKernelHandle held = FMachine.HoldLockedFile();
  ASSERT_TRUE(held);
  window.ClickRowAt(8, 15);
  PumpFor(500);
  window.Click(window.At(ScanButton.x, ScanButton.y));
  HWND failures = nullptr;
  ASSERT_TRUE(WaitUntil(
      [&] {
        EXPECT_EQ(FindTopLevelWindow(L"TWrenMsgForm", FProcess.Pid(), true), nullptr) << "no reboot question";
        return (failures = FindTopLevelWindow(L"TFrmFailList", FProcess.Pid(), true)) != nullptr;
      },
      ScanTimeoutMs))
      << "failure window";
  SaveWindow(failures, L"4-failures");
  PostMessageW(failures, WM_CLOSE, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(failures); }, 10000));
  ASSERT_TRUE(WaitUntil([&] { return window.HasColor(window.Strip(), Green); }, 10000)) << "fix end";
  PumpFor(500);
  window.Screenshot(Shot(L"5-fixed"));

  for (const TFoundItem& item : expected) {
    if (item.Type != "adApp") continue;
    EXPECT_EQ(FileExistsEx(Widen(item.File)), Widen(item.File) == FMachine.LockedFile())
        << item.File;
  }
  EXPECT_TRUE(KeyExists(expected[9].Key)) << "the unticked handler stays";
  EXPECT_TRUE(KeyExists(expected[6].Key)) << "not ticked by default";
  EXPECT_TRUE(ServiceExists(service)) << "ignored";

  // Left: the two start pages and the two namespace entries (not ticked) and
  // the unticked handler; what failed went from the list with the fix.
  EXPECT_EQ(window.RowCount(), 5);

  // Scan again by the rescan link: the held file is back (the service stays
  // ignored), and the handler is ticked again as found.
  window.Click(window.At(RescanLink.x, RescanLink.y));
  ASSERT_TRUE(WaitUntil([&] { return window.HasColor(window.Strip(), Red); }, ScanTimeoutMs)) << "second scan end";
  PumpFor(500);
  ASSERT_EQ(window.RowCount(), 6);

  // Open location on the held program's row (row 2, after the two start pages).
  window.ClickRowAt(2, 300, true);
  ASSERT_NE(WaitWindow(L"TWrenMenuForm", 10000), nullptr);
  PumpFor(300);
  PressKey(VK_DOWN);
  PressKey(VK_RETURN);
  EXPECT_TRUE(WaitUntil([&] { return !(FExplorers = SelectingExplorers()).empty(); }, 15000));
  for (const auto& [pid, cmd] : FExplorers)
    EXPECT_NE(cmd.find(L"/n,/select,\"" + FMachine.LockedFile() + L"\""), std::wstring::npos) << Narrow(cmd);
  SetForegroundWindow(main);
  PumpFor(500);

  // Fix with the handler ticked: the reboot question (answered No), then the
  // failure window with the held file's line of both fixes.
  window.Click(window.At(ScanButton.x, ScanButton.y));
  const HWND question = WaitWindow(L"TWrenMsgForm");
  ASSERT_NE(question, nullptr) << "reboot question";
  SaveWindow(question, L"6-reboot-question");
  // No: the first button, which has the focus. A key sent before the box
  // has the keyboard is lost, so it is sent again until the box goes.
  for (int attempt = 0; attempt < 5 && IsWindowVisible(question); ++attempt) {
    SetForegroundWindow(question);
    PumpFor(300);
    PressKey(VK_RETURN);
    WaitUntil([&] { return !IsWindowVisible(question); }, 3000);
  }
  failures = WaitWindow(L"TFrmFailList");
  ASSERT_NE(failures, nullptr) << "the held file fails again";
  SaveWindow(failures, L"7-failures-again");
  PostMessageW(failures, WM_CLOSE, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(failures); }, 10000));
  EXPECT_TRUE(WaitUntil([&] { return !KeyExists(expected[9].Key); }, 10000)) << "the ticked handler goes";
  EXPECT_TRUE(IsWindow(main) && FProcess.Running()) << "No: no restart";
  PumpFor(500);
  window.Screenshot(Shot(L"8-fixed-again"));

  // Every row, strip, button and question drawn since the start speaks the
  // interface's language: in English not one Chinese character.
  const std::vector<std::wstring> drawn = DrawnTexts(FDir / L"drawn-texts.txt");
  ASSERT_FALSE(drawn.empty());
  const auto drew = [&](const std::wstring& text) {
    return std::any_of(drawn.begin(), drawn.end(), [&](const std::wstring& d) { return d.find(text) != d.npos; });
  };
  size_t chinese = 0;
  for (const std::wstring& text : drawn) {
    chinese += HasCjk(text) ? 1 : 0;
    if (English()) {
      EXPECT_FALSE(HasCjk(text)) << Narrow(text);
    }
  }
  if (English()) {
    // The start page's row: its title and its tip (which leads its line).
    std::string explorer;
    for (const std::wstring& text : drawn)
      if (text.find(L"Explorer") != text.npos) explorer += Narrow(text) + "\n";
    EXPECT_TRUE(drew(L"Internet Explorer start page")) << explorer;
    EXPECT_TRUE(drew(L"The start page of Internet Explorer")) << explorer;  // the line may be cut short
  } else {
    EXPECT_TRUE(drew(L"IE首页")) << "the spy reads Chinese where it is drawn";
    EXPECT_GT(chinese, 10u);
  }

  ASSERT_TRUE(PostMessageW(main, WM_TW_EXIT, 0, 0));
  DWORD exitCode = 99;
  ASSERT_TRUE(FProcess.WaitExit(StartTimeoutMs, exitCode));
  EXPECT_EQ(exitCode, 0u);
}

// Processes whose command line names a path (without regard to case), as (pid, command line).
std::vector<std::pair<DWORD, std::wstring>> ProcessesNaming(const std::wstring& path) {
  std::vector<std::pair<DWORD, std::wstring>> found;
  std::wstring wanted = LowerCase(path);
  while (!wanted.empty() && wanted.back() == L'\\') wanted.pop_back();
  const TUniqueKernelHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W e{};
  e.dwSize = sizeof(e);
  for (BOOL ok = Process32FirstW(snap.Get(), &e); ok; ok = Process32NextW(snap.Get(), &e)) {
    const std::wstring cmd = GetProcessCommandLine(e.th32ProcessID);
    if (LowerCase(cmd).find(wanted) != std::wstring::npos) found.emplace_back(e.th32ProcessID, cmd);
  }
  return found;
}

// The files of a folder whose names start with prefix, by name.
std::vector<std::wstring> FilesStarting(const std::wstring& folder, const std::wstring& prefix) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW fd{};
  const HANDLE find = FindFirstFileW((IncludeTrailingBackslash(folder) + prefix + L"*").c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return names;
  do names.push_back(fd.cFileName);
  while (FindNextFileW(find, &fd));
  FindClose(find);
  return names;
}

std::string ReadWhole(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Fix on the planted machine with an older run in the quarantine and a size
// limit of 0 MB: the older run goes, the fix's own stays. Undo in the strip
// puts every removed item back off the window's thread; the strip then says
// so, offers no second Undo, and a click where the link was changes nothing.
// A rescan finds everything again. The scan, the clean and the undo each
// leave a log, and the system menu opens the log folder.
TEST_P(MainWindowOnPlantedMachine, UndoInTheStripPutsTheFixBackOnceAndTheRunsLeaveLogs) {
  const std::vector<TFoundItem> expected = FMachine.Expected();
  ASSERT_EQ(expected.size(), 10u);
  const std::wstring service = Widen(expected[8].Service);
  TQuarantine quarantine(TQuarantine::DefaultRoot());
  std::wstring older;
  {
    TTempDir temp;
    ASSERT_TRUE(WriteTextFile(temp / L"old.exe", "an older fix's file"));
    std::unique_ptr<TQuarantineRun> run = quarantine.BeginRun();
    ASSERT_TRUE(run);
    ASSERT_TRUE(run->RemoveFile(temp / L"old.exe"));
    run->Finish();
    older = run->Id();
  }
  ASSERT_TRUE(WriteUtf16File(ConfigFile(), ReadUtf16File(ConfigFile()) + L"[Quarantine]\r\nMaxMB=0\r\n"));
  const std::wstring logs = TRunLog::DefaultFolder();
  const auto logsBefore = [&](const wchar_t* kind) { return FilesStarting(logs, kind).size(); };
  const size_t scanLogs = logsBefore(L"scan-"), cleanLogs = logsBefore(L"clean-"), restoreLogs = logsBefore(L"restore-");

  const HWND main = StartMainWindow();
  ASSERT_NE(main, nullptr);
  const TMainWindow window(main);
  PumpFor(500);
  ASSERT_TRUE(ScanFinds(window)) << "scan end";
  ASSERT_EQ(window.RowCount(), 10);

  // Fix what is ticked as found; the held file fails, the handler asks for a restart (No).
  {
    const TUniqueKernelHandle held = FMachine.HoldLockedFile();
    ASSERT_TRUE(held);
    window.Click(window.At(ScanButton.x, ScanButton.y));
    const HWND question = WaitWindow(L"TWrenMsgForm");
    ASSERT_NE(question, nullptr) << "reboot question";
    for (int attempt = 0; attempt < 5 && IsWindowVisible(question); ++attempt) {
      SetForegroundWindow(question);
      PumpFor(300);
      PressKey(VK_RETURN);
      WaitUntil([&] { return !IsWindowVisible(question); }, 3000);
    }
    const HWND failures = WaitWindow(L"TFrmFailList");
    ASSERT_NE(failures, nullptr) << "the held file fails";
    PostMessageW(failures, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(failures); }, 10000));
  }
  SetForegroundWindow(main);
  ASSERT_TRUE(WaitUntil([&] { return window.HasColor(window.Strip(), Green); }, 10000)) << "fix end";
  PumpFor(500);
  FMachine.ExpectFixed(false);
  std::vector<TQuarantineRunInfo> runs = quarantine.Runs();
  ASSERT_FALSE(runs.empty());
  const std::wstring fixRun = runs.back().Id;
  EXPECT_NE(fixRun, older);
  TQuarantineRunInfo info;
  EXPECT_FALSE(quarantine.ReadRun(older, info)) << "0 MB: the older run goes at the fix";

  // The Undo link follows the fix's result in the strip.
  const RECT strip = window.Strip();
  // The rescan link's text may reach into the strip's right end.
  const RECT linkArea{strip.left, strip.top, window.At(640, 0).x, strip.bottom};
  const POINT link = window.LinkInk(linkArea);
  ASSERT_GE(link.x, 0) << "Undo is offered";
  window.Screenshot(Shot(L"undo-offered"));
  SaveScreenRect(strip, Shot(L"undo-offered-strip"));
  window.Click(link);
  // The undo's log is written once its thread has ended; then the strip tells
  // the end (green) without the link in either of its colours.
  ASSERT_TRUE(WaitUntil([&] { return FilesStarting(logs, L"restore-").size() > restoreLogs; }, 60000))
      << "the undo ends";
  ASSERT_TRUE(WaitUntil(
      [&] {
        return window.LinkInk(linkArea).x < 0 && window.HasColor(strip, Green);
      },
      10000))
      << "the strip tells the undo's end and offers no second Undo";
  PumpFor(500);
  ASSERT_TRUE(quarantine.ReadRun(fixRun, info));
  window.Screenshot(Shot(L"undo-done"));
  SaveScreenRect(strip, Shot(L"undo-done-strip"));
  for (const TQuarantineItem& item : info.Items) {
    // The held file's folder stayed in its place: there is nothing of it to put back.
    if (LowerCase(FMachine.LockedFile()).rfind(LowerCase(item.Path), 0) == 0) {
      EXPECT_EQ(item.State, TQuarantineState::qsKept) << Narrow(item.Note);
      continue;
    }
    EXPECT_EQ(item.State, TQuarantineState::qsRestored) << Narrow(item.Path) << " " << Narrow(item.Note);
    EXPECT_TRUE(item.RestoredTo.empty()) << "back in its own place: " << Narrow(item.RestoredTo);
  }
  for (const TFoundItem& item : expected)
    if (item.Type == "adApp") {
      EXPECT_TRUE(FileExistsEx(Widen(item.File))) << item.File;
    }
  EXPECT_TRUE(ServiceExists(service)) << "the service is made again";

  // A click where the link was does nothing more.
  window.Click(link);
  PumpFor(1500);
  TQuarantineRunInfo again;
  ASSERT_TRUE(quarantine.ReadRun(fixRun, again));
  ASSERT_EQ(again.Items.size(), info.Items.size());
  for (size_t i = 0; i < info.Items.size(); ++i) {
    EXPECT_EQ(again.Items[i].State, info.Items[i].State);
    EXPECT_EQ(again.Items[i].RestoredTo, info.Items[i].RestoredTo);
  }
  EXPECT_EQ(FilesStarting(logs, L"restore-").size(), restoreLogs + 1) << "one undo, one log";

  // The rescan finds every planted item again.
  window.Click(window.At(RescanLink.x, RescanLink.y));
  ASSERT_TRUE(WaitUntil([&] { return window.HasColor(window.Strip(), Red); }, ScanTimeoutMs)) << "rescan end";
  PumpFor(500);
  EXPECT_EQ(window.RowCount(), 10);

  // The logs: two scans, one clean naming what it removed and its run.
  EXPECT_EQ(FilesStarting(logs, L"scan-").size(), scanLogs + 2);
  const std::vector<std::wstring> cleans = FilesStarting(logs, L"clean-");
  ASSERT_EQ(cleans.size(), cleanLogs + 1);
  std::string clean;
  for (const std::wstring& name : cleans)
    if (const std::string text = ReadWhole(IncludeTrailingBackslash(logs) + name);
        text.find(Narrow(fixRun)) != std::string::npos)
      clean = text;
  EXPECT_NE(clean.find("Quarantine run: " + Narrow(fixRun)), std::string::npos) << clean;
  EXPECT_NE(clean.find("removing "), std::string::npos) << clean;
  EXPECT_NE(clean.find(expected[8].Service), std::string::npos) << clean;
  EXPECT_NE(clean.find("failed: could not delete: "), std::string::npos) << "the held file" << clean;

  // The system menu's log folder item (above Settings, fourth from the bottom) opens the folder.
  const size_t openBefore = ProcessesNaming(logs).size();
  window.Click(window.OnWindow(926 - 91, 26));
  ASSERT_NE(WaitWindow(L"TWrenMenuForm", 10000), nullptr) << "the system menu";
  PumpFor(300);
  for (const WORD key : {VK_UP, VK_UP, VK_UP, VK_UP, VK_RETURN}) PressKey(key);
  EXPECT_TRUE(WaitUntil([&] { return ProcessesNaming(logs).size() > openBefore; }, 15000)) << "a window on the log folder";
  for (const auto& entry : ProcessesNaming(logs)) FExplorers.push_back(entry);

  ASSERT_TRUE(PostMessageW(main, WM_TW_EXIT, 0, 0));
  DWORD exitCode = 99;
  ASSERT_TRUE(FProcess.WaitExit(StartTimeoutMs, exitCode));
  EXPECT_EQ(exitCode, 0u);
}

// The planted service takes two seconds to stop, so the fix is caught with
// one item in hand.
class MainWindowExitDuringFix : public MainWindowOnPlantedMachine {
protected:
  MainWindowExitDuringFix() { FServiceArguments = L"--stop-delay=3000"; }
};

// Exit while a fix runs: the item in hand is finished before the process
// ends; a tick clicked meanwhile shows what the fix goes by, and a language
// chosen meanwhile is not taken.
TEST_P(MainWindowExitDuringFix, ExitWaitsForTheItemInHandAndTicksAndLanguageStayAsTheFixHasThem) {
  const std::wstring shipped = PathFromExeDir(L"" TW_TIDEWELL_EXE);
  const std::wstring chinese = shipped.substr(0, shipped.find_last_of(L'\\') + 1) + L"Languages\\ChineseSimplified.ini";
  ASSERT_TRUE(CopyFileW(chinese.c_str(), (FDir / L"Languages\\ChineseSimplified.ini").c_str(), FALSE));
  const std::vector<TFoundItem> expected = FMachine.Expected();
  ASSERT_EQ(expected.size(), 10u);
  ASSERT_EQ(expected[0].Type, "adHomepage");
  const std::wstring service = Widen(expected[8].Service);
  const HWND main = StartMainWindow();
  ASSERT_NE(main, nullptr);
  const TMainWindow window(main);
  PumpFor(500);
  ASSERT_TRUE(ScanFinds(window)) << "scan end";
  ASSERT_EQ(window.RowCount(), 10);
  ASSERT_FALSE(window.RowTicked(0)) << "start pages are not ticked as found";

  window.Click(window.At(ScanButton.x, ScanButton.y));
  ASSERT_TRUE(WaitUntil([&] { return ServiceState(service) == SERVICE_STOP_PENDING; }, ScanTimeoutMs))
      << "the fix reaches the service";
  // The start page's row is still listed; ticking it now changes nothing.
  window.ClickRowAt(0, 15);
  PumpFor(300);
  EXPECT_FALSE(window.RowTicked(0)) << "a tick during the fix";
  // The system menu's Languages (second from the bottom); its sub-menu opens
  // on its first row, ChineseSimplified.
  window.Click(window.OnWindow(926 - 91, 26));
  EXPECT_NE(WaitWindow(L"TWrenMenuForm", 10000), nullptr) << "the system menu";
  PumpFor(300);
  for (const WORD key : {VK_UP, VK_UP, VK_RIGHT, VK_RETURN}) PressKey(key);
  PumpFor(300);

  ASSERT_TRUE(PostMessageW(main, WM_TW_EXIT, 0, 0));
  DWORD exitCode = 99;
  ASSERT_TRUE(FProcess.WaitExit(StartTimeoutMs, exitCode));
  EXPECT_EQ(exitCode, 0u);
  EXPECT_FALSE(ServiceExists(service)) << "the service in hand is stopped and removed, not left half-done";
  EXPECT_NE(ReadUtf16File(ConfigFile()).find(L"Lang=English\r\n"), std::wstring::npos)
      << Narrow(ReadUtf16File(ConfigFile()));
}

INSTANTIATE_TEST_SUITE_P(English, MainWindowExitDuringFix, ::testing::Values("English"),
                         [](const auto& info) { return std::string(info.param); });

INSTANTIATE_TEST_SUITE_P(Languages, MainWindowOnPlantedMachine, ::testing::Values("Chinese", "English"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace

// The real Tidewell.exe, copied with its own config.ini so that it keeps its
// settings beside itself: when closing hides it, what ends it, and that the
// end of the session ends it too.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/Startup.h"
#include "engine/SQLLiteHelper.h"
#include "engine/AdFixHelper.h"
#include "tests/app/IniFiles.h"
#include "tests/app/ProtectionSwitch.h"
#include "app/TrayIcon.h"
#include "tests/support/TestSupport.h"
#include "tests/wrenui/GuiSupport.h"

namespace {

constexpr DWORD StartTimeoutMs = 30000;

// A portable copy of the program: its settings live in the config.ini beside it.
class TPortableTidewell {
public:
  // hookInstaller: a hook installer to put beside the copy in place of none.
  explicit TPortableTidewell(const std::wstring& configText, const std::wstring& hookInstaller = L"") {
    FOk = CopyFileW(PathFromExeDir(L"" TW_TIDEWELL_EXE).c_str(), Exe().c_str(), FALSE) &&
          WriteUtf16File(ConfigFile(), configText) && AddDeploymentSettings(L"") &&
          (hookInstaller.empty() || CopyFileW(hookInstaller.c_str(), (FDir / L"HookRelay.dll").c_str(), FALSE));
  }
  // Gives the copy the shipped rule database (with the built-in key).
  bool AddRuleDatabase() {
    const std::wstring exe = PathFromExeDir(L"" TW_TIDEWELL_EXE);
    const std::wstring from = exe.substr(0, exe.find_last_of(L"\\/") + 1) + L"Dovozoza.do";
    return CopyFileW(from.c_str(), DatabaseFile().c_str(), FALSE) != FALSE;
  }
  std::wstring DatabaseFile() const { return FDir / L"Dovozoza.do"; }
  // Tidewell.ini: the online services off, then the given sections.
  bool AddDeploymentSettings(const std::wstring& text) {
    return WriteUtf16File(FDir / L"Tidewell.ini", Widen(OfflineServicesIni) + text);
  }
  // Gives the copy the shipped language files.
  bool AddLanguages() {
    const std::wstring exe = PathFromExeDir(L"" TW_TIDEWELL_EXE);
    const std::wstring from = exe.substr(0, exe.find_last_of(L"\\/") + 1) + L"Languages\\";
    CreateDirectoryW((FDir / L"Languages").c_str(), nullptr);
    for (const wchar_t* name : {L"English.ini", L"ChineseSimplified.ini"})
      if (!CopyFileW((from + name).c_str(), (FDir / L"Languages\\" + name).c_str(), FALSE)) return false;
    return true;
  }
  std::wstring Exe() const { return FDir / L"Tidewell.exe"; }
  std::wstring ConfigFile() const { return FDir / L"config.ini"; }

  // Starts it and answers its main window once it is visible (null otherwise).
  HWND Start() {
    if (!FOk || !FProcess.Start(Exe(), L"")) return nullptr;
    HWND main = nullptr;
    WaitUntil(
        [&] { return (main = FindTopLevelWindow(NonLocalizable::MainWindowClass, FProcess.Pid(), true)) != nullptr; },
        StartTimeoutMs);
    return main;
  }
  bool Ends(DWORD& exitCode) { return FProcess.WaitExit(StartTimeoutMs, exitCode); }
  TChildProcess& Process() { return FProcess; }

private:
  TTempDir FDir;
  bool FOk = false;
  TChildProcess FProcess;  // ended before the folder is removed
};

bool BecomesHidden(HWND hwnd) {
  return WaitUntil([&] { return !IsWindowVisible(hwnd); }, StartTimeoutMs);
}

TEST(MainForm, CloseOnlyHidesWhileProtectionIsOnAndTheExitMessageEndsTheProgram) {
  TPortableTidewell program(L"[General]\nReal-time=1\n");
  HWND main = program.Start();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(PostMessageW(main, WM_CLOSE, 0, 0));
  ASSERT_TRUE(BecomesHidden(main));
  SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, StartTimeoutMs, nullptr);
  EXPECT_TRUE(program.Process().Running());

  ASSERT_TRUE(PostMessageW(main, WM_TW_EXIT, 0, 0));
  DWORD exitCode = 99;
  ASSERT_TRUE(program.Ends(exitCode));
  EXPECT_EQ(exitCode, 0u);
}

TEST(MainForm, CloseEndsTheProgramWhenProtectionIsOffAndSavesTheSettings) {
  TPortableTidewell program(L"[General]\nReal-time=0\nwndTimes=4\n");
  HWND main = program.Start();
  ASSERT_NE(main, nullptr);
  PumpFor(500);
  EXPECT_FALSE(ProtectionSwitchShowsOn(main)) << "protection is off";
  // Changed behind the program's back: the save on close writes its own value again.
  ASSERT_TRUE(WriteUtf16File(program.ConfigFile(), L"[General]\nReal-time=0\nwndTimes=99\n"));
  ASSERT_TRUE(PostMessageW(main, WM_CLOSE, 0, 0));
  DWORD exitCode = 99;
  ASSERT_TRUE(program.Ends(exitCode));
  EXPECT_EQ(exitCode, 0u);
  const std::wstring text = ReadUtf16File(program.ConfigFile());
  EXPECT_NE(text.find(L"wndTimes=4\r\n"), std::wstring::npos);
  EXPECT_NE(text.find(L"Real-time=0\r\n"), std::wstring::npos);
}

TEST(MainForm, EndOfTheSessionEndsTheProgramEvenWithProtectionOn) {
  TPortableTidewell program(L"[General]\nReal-time=1\n");
  HWND main = program.Start();
  ASSERT_NE(main, nullptr);
  DWORD_PTR answer = 0;
  ASSERT_TRUE(SendMessageTimeoutW(main, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, StartTimeoutMs, &answer));
  EXPECT_EQ(answer, 1u);
  // A session end that was called off leaves it running, and a close only hides it again.
  ASSERT_TRUE(SendMessageTimeoutW(main, WM_ENDSESSION, FALSE, 0, SMTO_NORMAL, StartTimeoutMs, nullptr));
  EXPECT_TRUE(program.Process().Running());
  ASSERT_TRUE(PostMessageW(main, WM_CLOSE, 0, 0));
  EXPECT_TRUE(BecomesHidden(main));
  SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, StartTimeoutMs, nullptr);
  EXPECT_TRUE(program.Process().Running());

  SendMessageTimeoutW(main, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, StartTimeoutMs, &answer);
  PostMessageW(main, WM_ENDSESSION, TRUE, 0);
  DWORD exitCode = 99;
  ASSERT_TRUE(program.Ends(exitCode));
  EXPECT_EQ(exitCode, 0u);
}

TEST(MainForm, ExitFromTheTrayMenuEndsTheProgramWithProtectionOn) {
  TPortableTidewell program(L"[General]\nReal-time=1\n");
  HWND main = program.Start();
  ASSERT_NE(main, nullptr);
  HWND tray = nullptr;
  ASSERT_TRUE(WaitUntil(
      [&] { return (tray = FindTopLevelWindow(L"TVexaTrayIconWindow", program.Process().Pid(), false)) != nullptr; },
      StartTimeoutMs));
  // What the shell sends the icon's window for a right click on the icon.
  POINT at{400, 300};
  SetCursorPos(at.x, at.y);
  ASSERT_TRUE(PostMessageW(tray, TVexaTrayIcon::CallbackMessage, 0, WM_RBUTTONDOWN));
  ASSERT_TRUE(PostMessageW(tray, TVexaTrayIcon::CallbackMessage, 0, WM_RBUTTONUP));
  HWND menu = nullptr;
  ASSERT_TRUE(WaitUntil(
      [&] { return (menu = FindTopLevelWindow(L"TWrenMenuForm", program.Process().Pid(), true)) != nullptr; },
      StartTimeoutMs))
      << "the tray menu";
  RECT r{};
  GetWindowRect(menu, &r);
  SaveScreenRect(r, L"main-tray-menu");
  // Exit is the last item: up from no selection wraps to it. The menu takes
  // the keys of the program's foreground window, which the right click made.
  PumpFor(500);
  PressKey(VK_UP);
  PressKey(VK_RETURN);
  DWORD exitCode = 99;
  ASSERT_TRUE(program.Ends(exitCode));
  EXPECT_EQ(exitCode, 0u);
}

// A point of the main window (96-dpi units from its top-left corner) on the screen.
POINT OnWindow(HWND main, int x, int y) {
  RECT wr{};
  GetWindowRect(main, &wr);
  const HDC dc = GetDC(nullptr);
  const double f = GetDeviceCaps(dc, LOGPIXELSY) / 96.0;
  ReleaseDC(nullptr, dc);
  return POINT{wr.left + static_cast<int>(std::lround(x * f)), wr.top + static_cast<int>(std::lround(y * f))};
}

TEST(MainForm, ProtectionSwitchIsSavedAndTheSystemMenuOpensTheAboutBox) {
  TPortableTidewell program(L"[General]\nReal-time=1\n");
  HWND main = program.Start();
  ASSERT_NE(main, nullptr);
  // Protection starts right after the window shows; its switch then shows on.
  ASSERT_TRUE(WaitUntil([&] { return ProtectionSwitchShowsOn(main); }, StartTimeoutMs));
  SetForegroundWindow(main);
  PumpFor(500);

  // The switch at the bottom left: off is saved at once, and drawn.
  const RECT swRect = ProtectionSwitchOnScreen(main);
  ClickAt((swRect.left + swRect.right) / 2, (swRect.top + swRect.bottom) / 2);
  EXPECT_TRUE(WaitUntil(
      [&] { return ReadUtf16File(program.ConfigFile()).find(L"Real-time=0") != std::wstring::npos; }, 10000))
      << Narrow(ReadUtf16File(program.ConfigFile()));
  EXPECT_TRUE(WaitUntil([&] { return !ProtectionSwitchShowsOn(main); }, 10000)) << "the switch drawn off";

  // The caption's menu button, then About (the last item).
  const POINT menuButton = OnWindow(main, 926 - 91, 26);
  ClickAt(menuButton.x, menuButton.y);
  ASSERT_TRUE(WaitUntil([&] { return FindTopLevelWindow(L"TWrenMenuForm", program.Process().Pid(), true) != nullptr; },
                        StartTimeoutMs))
      << "the system menu";
  PumpFor(300);
  PressKey(VK_UP);
  PressKey(VK_RETURN);
  HWND about = nullptr;
  ASSERT_TRUE(WaitUntil(
      [&] { return (about = FindTopLevelWindow(L"TfrmAbout", program.Process().Pid(), true)) != nullptr; },
      StartTimeoutMs))
      << "the about box";
  PostMessageW(about, WM_CLOSE, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(about); }, StartTimeoutMs));

  // Protection now off: closing ends the program.
  ASSERT_TRUE(PostMessageW(main, WM_CLOSE, 0, 0));
  DWORD exitCode = 99;
  ASSERT_TRUE(program.Ends(exitCode));
  EXPECT_EQ(exitCode, 0u);
}

double ScreenFactor() {
  const HDC dc = GetDC(nullptr);
  const double f = GetDeviceCaps(dc, LOGPIXELSY) / 96.0;
  ReleaseDC(nullptr, dc);
  return f;
}

// Dark pixels of a screen rectangle: the ink of the text drawn there.
// The protection label at the bottom left, whose text follows the language.
RECT ProtectionLabel(HWND main) {
  const POINT topLeft = OnWindow(main, 13 + 64, 13 + 56 + 504);
  const POINT bottomRight = OnWindow(main, 13 + 300, 13 + 56 + 532);
  return RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

std::vector<bool> InkOf(const RECT& r) {
  TWrenBitmap32 shot;
  std::vector<bool> ink;
  if (!GrabScreen(r, shot)) return ink;
  for (int y = 0; y < shot.Height(); ++y)
    for (int x = 0; x < shot.Width(); ++x) ink.push_back(((Rgb(shot, x, y) >> 8) & 0xFF) < 200);
  return ink;
}

// The text drawn in r once it is drawn and settled: more than a little ink,
// what wanted accepts, and the same ink a moment later; empty if it never is.
template <typename TWanted>
std::vector<bool> SettledInk(const RECT& r, const TWanted& wanted) {
  std::vector<bool> ink;
  const bool seen = WaitUntil(
      [&] {
        ink = InkOf(r);
        if (std::count(ink.begin(), ink.end(), true) <= 20 || !wanted(ink)) return false;
        PumpFor(300);
        return InkOf(r) == ink;
      },
      15000);
  return seen ? ink : std::vector<bool>{};
}

HWND WaitProgramWindow(TPortableTidewell& program, const wchar_t* cls) {
  HWND found = nullptr;
  WaitUntil([&] { return (found = FindTopLevelWindow(cls, program.Process().Pid(), true)) != nullptr; },
            StartTimeoutMs);
  return found;
}

// Clicks an item above the first separator of the program's open menu: the
// menu's rows are 28 high (at 96 dpi) under a margin of 4.
void ClickMenuItem(TPortableTidewell& program, int item) {
  RECT r{};
  GetWindowRect(FindTopLevelWindow(L"TWrenMenuForm", program.Process().Pid(), true), &r);
  const double f = ScreenFactor();
  ClickAt((r.left + r.right) / 2, r.top + static_cast<int>(std::lround((4 + 14 + 28 * item) * f)));
}

void OpenTrayMenu(TPortableTidewell& program) {
  HWND tray = nullptr;
  ASSERT_TRUE(WaitUntil(
      [&] { return (tray = FindTopLevelWindow(L"TVexaTrayIconWindow", program.Process().Pid(), false)) != nullptr; },
      StartTimeoutMs));
  SetCursorPos(400, 300);
  ASSERT_TRUE(PostMessageW(tray, TVexaTrayIcon::CallbackMessage, 0, WM_RBUTTONDOWN));
  ASSERT_TRUE(PostMessageW(tray, TVexaTrayIcon::CallbackMessage, 0, WM_RBUTTONUP));
  ASSERT_NE(WaitProgramWindow(program, L"TWrenMenuForm"), nullptr) << "the tray menu";
  PumpFor(500);
}

TEST(MainForm, TrayMenuSettingsOpensTheSettingsDialog) {
  TPortableTidewell program(L"[General]\nReal-time=0\nLang=English\n");
  ASSERT_TRUE(program.AddLanguages());
  HWND main = program.Start();
  ASSERT_NE(main, nullptr);
  OpenTrayMenu(program);
  ASSERT_FALSE(HasFatalFailure());
  RECT r{};
  GetWindowRect(FindTopLevelWindow(L"TWrenMenuForm", program.Process().Pid(), true), &r);
  SaveScreenRect(r, L"main-tray-menu-full");
  ClickMenuItem(program, 0);  // Settings
  HWND settings = WaitProgramWindow(program, L"TFrmSettings");
  ASSERT_NE(settings, nullptr) << "the settings dialog";
  PumpFor(300);
  PressKey(VK_ESCAPE);
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(settings); }, StartTimeoutMs));
  ASSERT_TRUE(PostMessageW(main, WM_TW_EXIT, 0, 0));
  DWORD exitCode = 99;
  EXPECT_TRUE(program.Ends(exitCode));
}

// Pick windows: the main window goes, the picker covers the screen at once
// with the capture window hidden under it, and Esc brings the capture window.
TEST(MainForm, PickWindowsFromTheTrayMenuOpensTheCaptureWindowPicking) {
  TPortableTidewell program(L"[General]\nReal-time=0\nLang=English\n");
  ASSERT_TRUE(program.AddLanguages());
  ASSERT_TRUE(program.AddRuleDatabase());
  HWND main = program.Start();
  ASSERT_NE(main, nullptr);
  OpenTrayMenu(program);
  ASSERT_FALSE(HasFatalFailure());
  ClickMenuItem(program, 1);  // Settings, Pick windows
  HWND picker = WaitProgramWindow(program, L"TFrmCatch");
  ASSERT_NE(picker, nullptr) << "the picker";
  RECT covered{};
  GetWindowRect(picker, &covered);
  EXPECT_EQ(covered.right - covered.left, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(covered.bottom - covered.top, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_FALSE(IsWindowVisible(main));
  EXPECT_EQ(FindTopLevelWindow(L"TfrmCaptureWnd", program.Process().Pid(), true), nullptr) << "hidden while picking";
  PumpFor(300);
  PressKey(VK_ESCAPE);
  HWND capture = WaitProgramWindow(program, L"TfrmCaptureWnd");
  EXPECT_NE(capture, nullptr) << "the capture window after the pick";
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(picker) || !IsWindowVisible(picker); }, StartTimeoutMs));
  ASSERT_TRUE(PostMessageW(main, WM_TW_EXIT, 0, 0));
  DWORD exitCode = 99;
  EXPECT_TRUE(program.Ends(exitCode));
}

// The tray menu's second item of the name pmCapture: a chosen program is blocked from now on.
TEST(MainForm, PickProgramFromTheTrayMenuAddsABlockRule) {
  TPortableTidewell program(L"[General]\nReal-time=0\nLang=English\n");
  ASSERT_TRUE(program.AddLanguages());
  ASSERT_TRUE(program.AddRuleDatabase());
  TTempDir picked;
  ASSERT_TRUE(WriteTextFile(picked / L"Picked.exe", "MZ"));
  HWND main = program.Start();
  ASSERT_NE(main, nullptr);
  OpenTrayMenu(program);
  ASSERT_FALSE(HasFatalFailure());
  ClickMenuItem(program, 2);  // Settings, Pick windows, Pick Program
  HWND dialog = WaitProgramWindow(program, L"#32770");
  ASSERT_NE(dialog, nullptr) << "the program file dialog";
  SetForegroundWindow(dialog);
  PumpFor(800);
  TypeText(picked / L"Picked.exe");
  PressKey(VK_RETURN);
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(dialog); }, StartTimeoutMs));

  TSQLLiteHelper db;
  db.SetKey(DefaultDatabaseKey);
  db.SetDatabaseName(program.DatabaseFile());
  int64_t option = -1;
  EXPECT_TRUE(WaitUntil(
      [&] {
        const TQueryResult rows = db.Query("SELECT option FROM blackadapp WHERE exe = 'picked.exe'");
        option = rows.RowCount() == 1 ? rows.Integer(0, L"option") : -1;
        return option == 1;
      },
      10000))
      << option;
  db.SetDatabaseName(L"");
  ASSERT_TRUE(PostMessageW(main, WM_TW_EXIT, 0, 0));
  DWORD exitCode = 99;
  EXPECT_TRUE(program.Ends(exitCode));
}

// Points the system's http, https and mailto handlers at cmd, which writes
// the address it was given to a file; the handlers are put back afterwards.
class TUrlRecorder {
public:
  TUrlRecorder() {
    for (const wchar_t* scheme : {L"http", L"https", L"mailto"}) {
      const std::wstring key = std::wstring(L"Software\\Classes\\") + scheme + L"\\shell\\open\\command";
      wchar_t old[1024] = {};
      DWORD size = sizeof(old);
      const bool had = RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, old, &size) == 0;
      FSaved.push_back({key, had ? std::optional<std::wstring>(old) : std::nullopt});
      // Quoted: a mail address carries "&" between its fields.
      const std::wstring command = L"cmd.exe /c echo \"%1\">>\"" + File() + L"\"";
      RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, REG_SZ, command.c_str(),
                      static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    }
  }
  ~TUrlRecorder() {
    for (const auto& [key, value] : FSaved) {
      if (value)
        RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, REG_SZ, value->c_str(),
                        static_cast<DWORD>((value->size() + 1) * sizeof(wchar_t)));
      else
        RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr);
    }
  }
  std::wstring File() const { return FDir / L"opened.txt"; }
  std::string Opened() const { return ReadFileBytes(File()); }

private:
  TTempDir FDir;
  std::vector<std::pair<std::wstring, std::optional<std::wstring>>> FSaved;
};

TEST(MainForm, SystemMenuWebItemsOpenTheConfiguredAddresses) {
  TUrlRecorder opened;
  TPortableTidewell program(L"[General]\nReal-time=0\nLang=English\n");
  ASSERT_TRUE(program.AddLanguages());
  ASSERT_TRUE(program.AddDeploymentSettings(
      L"[Links]\r\nForum=http://127.0.0.1/tw-forum\r\nHomePage=https://127.0.0.1/tw-home\r\n"
      L"FeedbackCn=http://127.0.0.1/tw-feedback-cn\r\nFeedbackIntl=http://127.0.0.1/tw-feedback-intl\r\n"));
  HWND main = program.Start();
  ASSERT_NE(main, nullptr);
  // Forum, Home Page, Contact us: the first three items, each from a fresh menu.
  const char* const wanted[] = {"http://127.0.0.1/tw-forum", "https://127.0.0.1/tw-home",
                                "http://127.0.0.1/tw-feedback-intl"};
  for (int item = 0; item < 3; ++item) {
    SetForegroundWindow(main);
    PumpFor(300);
    const POINT menuButton = OnWindow(main, 926 - 91, 26);
    ClickAt(menuButton.x, menuButton.y);
    ASSERT_NE(WaitProgramWindow(program, L"TWrenMenuForm"), nullptr) << "the system menu";
    PumpFor(300);
    for (int i = 0; i <= item; ++i) PressKey(VK_DOWN);
    PressKey(VK_RETURN);
    EXPECT_TRUE(WaitUntil([&] { return opened.Opened().find(wanted[item]) != std::string::npos; }, 15000))
        << wanted[item] << " in: " << opened.Opened();
  }
  EXPECT_EQ(opened.Opened().find("feedback-cn"), std::string::npos);
  ASSERT_TRUE(PostMessageW(main, WM_TW_EXIT, 0, 0));
  DWORD exitCode = 99;
  EXPECT_TRUE(program.Ends(exitCode));
}

TEST(MainForm, LanguageChosenInTheSettingsDialogRelocalisesTheMainWindow) {
  TPortableTidewell program(L"[General]\nReal-time=0\nLang=ChineseSimplified\n");
  ASSERT_TRUE(program.AddLanguages());
  HWND main = program.Start();
  ASSERT_NE(main, nullptr);
  SetForegroundWindow(main);
  const RECT label = ProtectionLabel(main);
  const std::vector<bool> chineseInk = SettledInk(label, [](const std::vector<bool>&) { return true; });
  ASSERT_FALSE(chineseInk.empty()) << "the label's text is on screen";

  // System menu: Settings is the third item from the bottom (About, Languages, Settings).
  const POINT menuButton = OnWindow(main, 926 - 91, 26);
  ClickAt(menuButton.x, menuButton.y);
  ASSERT_NE(WaitProgramWindow(program, L"TWrenMenuForm"), nullptr) << "the system menu";
  PumpFor(300);
  PressKey(VK_UP);
  PressKey(VK_UP);
  PressKey(VK_UP);
  PressKey(VK_RETURN);
  HWND settings = WaitProgramWindow(program, L"TFrmSettings");
  ASSERT_NE(settings, nullptr) << "the settings dialog";
  PumpFor(500);
  RECT dr{};
  GetWindowRect(settings, &dr);
  SaveScreenRect(dr, L"main-settings-from-menu");
  // The language box (the rows: ChineseSimplified, English), then OK.
  const double f = ScreenFactor();
  auto onDialog = [&](int x, int y) {
    return POINT{dr.left + static_cast<int>(std::lround(x * f)), dr.top + static_cast<int>(std::lround(y * f))};
  };
  const POINT combo = onDialog(1 + 168 + 110, 1 + 32 + 44 + 78 + 13);
  ClickAt(combo.x, combo.y);
  PumpFor(400);
  PressKey(VK_DOWN);
  PressKey(VK_RETURN);
  PumpFor(300);
  const POINT ok = onDialog(1 + 448, 1 + 32 + 44 + 319);
  ClickAt(ok.x, ok.y);
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(settings); }, StartTimeoutMs));
  EXPECT_TRUE(WaitUntil(
      [&] { return ReadUtf16File(program.ConfigFile()).find(L"Lang=English") != std::wstring::npos; }, 10000))
      << Narrow(ReadUtf16File(program.ConfigFile()));
  EXPECT_FALSE(SettledInk(label, [&](const std::vector<bool>& ink) { return ink != chineseInk; }).empty())
      << "the label shows another text";
  RECT wr{};
  GetWindowRect(main, &wr);
  SaveScreenRect(wr, L"main-after-language-change");

  ASSERT_TRUE(PostMessageW(main, WM_TW_EXIT, 0, 0));
  DWORD exitCode = 99;
  EXPECT_TRUE(program.Ends(exitCode));
}

TEST(MainForm, AProtectionStartTheHookInstallerRefusesShowsOffSavesOffAndIsToldOnce) {
  TPortableTidewell program(L"[General]\nReal-time=1\n", PathFromExeDir(L"" TW_REFUSING_RELAY));
  HWND main = program.Start();
  ASSERT_NE(main, nullptr);
  HWND notice = nullptr;
  ASSERT_TRUE(WaitUntil(
      [&] { return (notice = FindTopLevelWindow(L"TWrenMsgForm", program.Process().Pid(), true)) != nullptr; },
      StartTimeoutMs))
      << "no word of the failed start";
  PumpFor(300);
  RECT r{};
  GetWindowRect(notice, &r);
  SaveScreenRect(r, L"main-protection-failed");
  EXPECT_TRUE(WaitUntil(
      [&] { return ReadUtf16File(program.ConfigFile()).find(L"Real-time=0\r\n") != std::wstring::npos; }, 10000))
      << Narrow(ReadUtf16File(program.ConfigFile()));
  RECT mr{};
  GetWindowRect(main, &mr);
  SaveScreenRect(mr, L"main-protection-off");
  EXPECT_FALSE(ProtectionSwitchShowsOn(main)) << "the switch shows off";

  PostMessageW(notice, WM_CLOSE, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(notice) || !IsWindowVisible(notice); }, StartTimeoutMs));
  PumpFor(1000);
  EXPECT_EQ(FindTopLevelWindow(L"TWrenMsgForm", program.Process().Pid(), true), nullptr) << "told twice";
  // The switch is off for the program too: closing ends it.
  ASSERT_TRUE(PostMessageW(main, WM_CLOSE, 0, 0));
  DWORD exitCode = 99;
  ASSERT_TRUE(program.Ends(exitCode));
  EXPECT_EQ(exitCode, 0u);
}

int ChangedPixels(const TWrenBitmap32& a, const TWrenBitmap32& b) {
  int changed = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) changed += Rgb(a, x, y) != Rgb(b, x, y) ? 1 : 0;
  return changed;
}

// A part of the screen once it is drawn and stays as it is (the window shows
// before it is painted, and a loaded machine may paint it late): two grabs
// half a second apart alike, and more than one colour in them.
bool GrabSettled(const RECT& r, TWrenBitmap32& out) {
  TWrenBitmap32 last;
  if (!GrabScreen(r, last)) return false;
  for (int i = 0; i < 20; ++i) {
    PumpFor(500);
    if (!GrabScreen(r, out)) return false;
    bool drawn = false;
    for (int y = 0; y < out.Height() && !drawn; ++y)
      for (int x = 0; x < out.Width() && !drawn; ++x) drawn = Rgb(out, x, y) != Rgb(out, 0, 0);
    if (drawn && out.Width() == last.Width() && out.Height() == last.Height() && ChangedPixels(last, out) == 0)
      return true;
    last = std::move(out);
  }
  return false;
}

// Two grabs of the same place alike, pixel for pixel.
void ExpectSamePicture(const TWrenBitmap32& before, const TWrenBitmap32& after) {
  ASSERT_EQ(after.Width(), before.Width());
  ASSERT_EQ(after.Height(), before.Height());
  EXPECT_EQ(ChangedPixels(before, after), 0);
}

TEST(MainForm, ProgressMessagesFromAnotherProgramChangeNothingOnScreen) {
  TPortableTidewell program(L"[General]\nReal-time=0\n");
  HWND main = program.Start();
  ASSERT_NE(main, nullptr);
  SetForegroundWindow(main);
  MouseMoveTo(1, 1);
  // The status picture and the information strip at the top of the window.
  const POINT from = OnWindow(main, 13 + 20, 13 + 56 + 7), to = OnWindow(main, 13 + 692, 13 + 56 + 55);
  const RECT strip{from.x, from.y, to.x, to.y};
  TWrenBitmap32 before, after;
  ASSERT_TRUE(GrabSettled(strip, before));

  // What the orchestrator sends for a scan's start, a fix's start and a scan's end.
  for (const WPARAM code : {ProgressScanBegin, ProgressFixBegin, ProgressScanEnd})
    SendMessageTimeoutW(main, WM_TW_ADFIX_PROGRESS, code, ProgressWholeRun, SMTO_NORMAL, StartTimeoutMs, nullptr);
  PumpFor(800);
  ASSERT_TRUE(GrabScreen(strip, after));
  SaveScreenshot(after, L"main-forged-progress");
  ExpectSamePicture(before, after);

  ASSERT_TRUE(PostMessageW(main, WM_CLOSE, 0, 0));
  DWORD exitCode = 99;
  ASSERT_TRUE(program.Ends(exitCode));
}

// Hidden in the tray the window keeps no picture of itself: shown again it is
// drawn afresh, pixel for pixel as before.
TEST(MainForm, AWindowShownAgainFromTheTrayIsDrawnAsBefore) {
  TPortableTidewell program(L"[General]\nReal-time=1\n");
  HWND main = program.Start();
  ASSERT_NE(main, nullptr);
  SetForegroundWindow(main);
  MouseMoveTo(1, 1);
  RECT wr{};
  ASSERT_TRUE(GetWindowRect(main, &wr));
  // Whole as it shows: Wine once kept only the caption, repainted on activation,
  // of what was presented before the window was mapped (seen at 150 %).
  const POINT body = OnWindow(main, 13 + 450, 13 + 56 + 300);
  EXPECT_TRUE(WaitUntil(
      [&] {
        TWrenBitmap32 dot;
        return GrabScreen(RECT{body.x, body.y, body.x + 1, body.y + 1}, dot) && Rgb(dot, 0, 0) == 0xFFFFFFu;
      },
      300))
      << "the list's white is not on screen";
  // The switch turns on once protection runs, after the first paint.
  ASSERT_TRUE(WaitUntil([&] { return ProtectionSwitchShowsOn(main); }, StartTimeoutMs));
  TWrenBitmap32 before, after;
  ASSERT_TRUE(GrabSettled(wr, before));
  SaveScreenshot(before, L"main-before-tray");

  ASSERT_TRUE(PostMessageW(main, WM_CLOSE, 0, 0));
  ASSERT_TRUE(BecomesHidden(main));
  SendMessageTimeoutW(main, WM_TW_SHOWMAIN, 0, 0, SMTO_NORMAL, StartTimeoutMs, nullptr);
  ASSERT_TRUE(IsWindowVisible(main));
  MouseMoveTo(1, 1);
  RECT again{};
  ASSERT_TRUE(GetWindowRect(main, &again));
  EXPECT_TRUE(EqualRect(&wr, &again));
  ASSERT_TRUE(GrabSettled(again, after));
  SaveScreenshot(after, L"main-shown-again-from-tray");
  ExpectSamePicture(before, after);

  ASSERT_TRUE(PostMessageW(main, WM_TW_EXIT, 0, 0));
  DWORD exitCode = 99;
  ASSERT_TRUE(program.Ends(exitCode));
}

// The installation's override addresses for the share buttons, removed afterwards.
class TShareOverrides {
public:
  TShareOverrides() {
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, Key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &FKey, nullptr);
  }
  ~TShareOverrides() {
    RegCloseKey(FKey);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, Key);
  }
  void Set(const wchar_t* name, const std::wstring& value) {
    RegSetValueExW(FKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }

private:
  static constexpr wchar_t Key[] = L"SOFTWARE\\Norvane\\Tidewell";
  HKEY FKey = nullptr;
};

// The middle of a share button (0 mail, 1 social network, 2 micro-blog) at the bottom right.
POINT ShareButton(HWND main, int index) { return OnWindow(main, 13 + 808 + 28 * index + 10, 13 + 56 + 504 + 15); }

TEST(MainForm, ShareButtonsOpenTheirAddressesInBothSetsAndTheReportButtonOpensTheFeedbackForm) {
  TUrlRecorder opened;
  TShareOverrides overrides;
  overrides.Set(L" twitter", L"https://127.0.0.1/tw-override-microblog");
  overrides.Set(L" Facebook", L"calc.exe http://127.0.0.1/tw-not-an-address");  // holds "http://" but names a program
  const std::wstring links =
      L"[Links]\r\nHomePage=https://127.0.0.1/tw-home\r\nSocialPage=http://127.0.0.1/tw-social\r\n"
      L"MicroBlogShare=http://127.0.0.1/tw-microblog\r\nShareForumCn=http://127.0.0.1/tw-cn-forum\r\n"
      L"ShareSocialCn=http://127.0.0.1/tw-cn-social\r\nShareMicroBlogCn=http://127.0.0.1/tw-cn-microblog\r\n";
  struct TCase {
    const wchar_t* Lang;
    std::vector<std::string> Wanted;  // mail, social network, micro-blog
    uint32_t MailTile;                // the mail button's picture, off its mark
  };
  const TCase cases[] = {
      {L"English",
       {"mailto:?subject=Tidewell", "http://127.0.0.1/tw-social", "https://127.0.0.1/tw-override-microblog"},
       0x607D8B},
      {L"ChineseSimplified",
       {"http://127.0.0.1/tw-cn-forum", "http://127.0.0.1/tw-cn-social", "http://127.0.0.1/tw-cn-microblog"},
       0x2E963D},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Narrow(c.Lang));
    DeleteFileW(opened.File().c_str());
    TPortableTidewell program(L"[General]\nReal-time=0\nCheckUpdate=0\nLang=" + std::wstring(c.Lang) + L"\n");
    ASSERT_TRUE(program.AddLanguages());
    ASSERT_TRUE(program.AddDeploymentSettings(links));
    HWND main = program.Start();
    ASSERT_NE(main, nullptr);
    SetForegroundWindow(main);
    const POINT mail = ShareButton(main, 0);
    const double f = ScreenFactor();
    // The window shows before it is painted: its tile is read once it has the
    // set's colour, or when the wait runs out.
    uint32_t tile = 0;
    const auto tileDrawn = [&] {
      TWrenBitmap32 shot;
      if (!GrabScreen(RECT{mail.x - static_cast<int>(7 * f), mail.y - static_cast<int>(7 * f),
                           mail.x - static_cast<int>(7 * f) + 1, mail.y - static_cast<int>(7 * f) + 1},
                      shot))
        return false;
      tile = Rgb(shot, 0, 0);
      for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((tile >> shift) & 0xFF) - static_cast<int>((c.MailTile >> shift) & 0xFF)) > 12)
          return false;
      return true;
    };
    PumpUntil(tileDrawn, 10000);
    const RECT buttons{mail.x - static_cast<int>(12 * f), mail.y - static_cast<int>(12 * f),
                       mail.x + static_cast<int>(70 * f), mail.y + static_cast<int>(12 * f)};
    SaveScreenRect(buttons, L"main-share-" + std::wstring(c.Lang));
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(static_cast<int>((tile >> shift) & 0xFF), static_cast<int>((c.MailTile >> shift) & 0xFF), 12)
          << std::hex << tile;

    for (int i = 0; i < 3; ++i) {
      const POINT p = ShareButton(main, i);
      ClickAt(p.x, p.y);
      EXPECT_TRUE(WaitUntil([&] { return opened.Opened().find(c.Wanted[i]) != std::string::npos; }, 15000))
          << c.Wanted[i] << " in: " << opened.Opened();
    }
    EXPECT_EQ(opened.Opened().find("tw-not-an-address"), std::string::npos);
    if (c.Wanted[0].starts_with("mailto:")) {
      // A mail without recipient recommending the product, with the home page in its HTML body.
      const std::string text = opened.Opened();
      EXPECT_NE(text.find("&body=%3Cp%3E"), std::string::npos) << text;
      EXPECT_NE(text.find("https%3A%2F%2F127.0.0.1%2Ftw-home"), std::string::npos) << text;
    }

    // The report button in the caption, left of the support centre's and news
    // buttons (29 wide each) beside the menu button, opens the feedback form.
    const POINT report = OnWindow(main, 13 + 808 - 10 - 2 * 29 - 60, 13 + 13);
    RECT caption{};
    GetWindowRect(main, &caption);
    caption.bottom = caption.top + static_cast<int>((13 + 56) * f);
    SaveScreenRect(caption, L"main-caption-" + std::wstring(c.Lang));
    ClickAt(report.x, report.y);
    HWND form = WaitProgramWindow(program, L"TfrmSubmitQus");
    ASSERT_NE(form, nullptr) << "the feedback form";
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(form) != FALSE; }, 10000));
    PumpFor(500);
    EXPECT_EQ(GetWindow(form, GW_OWNER), main);
    RECT fr{};
    GetWindowRect(form, &fr);
    SaveScreenRect(fr, L"main-feedback-" + std::wstring(c.Lang));
    PressKey(VK_ESCAPE);
    if (IsWindowVisible(form)) PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(form) || !IsWindowVisible(form); }, 10000));
    ASSERT_TRUE(PostMessageW(main, WM_TW_EXIT, 0, 0));
    DWORD exitCode = 99;
    EXPECT_TRUE(program.Ends(exitCode));
  }
}

}  // namespace

// The language items of the system menu are rebuilt by the change they
// start: choosing one, then the other, relocalises the window each time.
TEST(MainForm, LanguageChosenInTheSystemMenuRelocalisesTheMainWindowEachTime) {
  TPortableTidewell program(L"[General]\nReal-time=0\nLang=ChineseSimplified\n");
  ASSERT_TRUE(program.AddLanguages());
  HWND main = program.Start();
  ASSERT_NE(main, nullptr);
  SetForegroundWindow(main);
  const RECT label = ProtectionLabel(main);
  const std::vector<bool> chineseInk = SettledInk(label, [](const std::vector<bool>&) { return true; });
  ASSERT_FALSE(chineseInk.empty()) << "the label's text is on screen";

  // Languages is the second item from the bottom; its rows: ChineseSimplified, English.
  const auto choose = [&](int row, const wchar_t* lang) {
    const POINT menuButton = OnWindow(main, 926 - 91, 26);
    ClickAt(menuButton.x, menuButton.y);
    ASSERT_NE(WaitProgramWindow(program, L"TWrenMenuForm"), nullptr) << "the system menu";
    PumpFor(300);
    PressKey(VK_UP);
    PressKey(VK_UP);
    PressKey(VK_RIGHT);
    PumpFor(300);
    for (int i = 0; i < row; ++i) PressKey(VK_DOWN);
    PressKey(VK_RETURN);
    EXPECT_TRUE(WaitUntil(
        [&] { return ReadUtf16File(program.ConfigFile()).find(std::wstring(L"Lang=") + lang) != std::wstring::npos; },
        10000))
        << Narrow(ReadUtf16File(program.ConfigFile()));
  };
  // What the window showed when its label was not as expected.
  const auto keepPicture = [&](const wchar_t* name) {
    RECT r{};
    GetWindowRect(main, &r);
    return SaveScreenRect(r, name);
  };
  choose(1, L"English");
  const std::vector<bool> englishInk = SettledInk(label, [&](const std::vector<bool>& ink) { return ink != chineseInk; });
  EXPECT_FALSE(englishInk.empty()) << "the label shows the English text; see "
                                   << (englishInk.empty() ? Narrow(keepPicture(L"main-language-not-english")) : "");
  choose(0, L"ChineseSimplified");
  const bool chineseAgain =
      !SettledInk(label, [&](const std::vector<bool>& ink) { return ink == chineseInk; }).empty();
  EXPECT_TRUE(chineseAgain) << "the label shows the Chinese text again; see "
                            << (chineseAgain ? "" : Narrow(keepPicture(L"main-language-not-chinese-again")));
  EXPECT_TRUE(program.Process().Running());

  ASSERT_TRUE(PostMessageW(main, WM_TW_EXIT, 0, 0));
  DWORD exitCode = 99;
  EXPECT_TRUE(program.Ends(exitCode));
  EXPECT_EQ(exitCode, 0u);
}

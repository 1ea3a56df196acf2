// The real Tidewell.exe against the services' stand-in: the installation is
// reported once per version, the automatic update check at the first showing
// offers a newer build, Yes starts the updater with the saved description and
// the language file and sends the window to the tray, No leaves everything.

#include <gtest/gtest.h>

#include <cmath>

#include "app/Startup.h"
#include "tests/app/IniFiles.h"
#include "tests/online/StandInService.h"
#include "tests/support/TestSupport.h"
#include "tests/wrenui/GuiSupport.h"

namespace {

// Bounds every wait for a window, for the updater's argument file and for the process to exit.
constexpr DWORD StartTimeoutMs = 30000;

std::string Utf8Of(const std::wstring& text) {
  // With length -1 the first call returns the byte count including the terminator; the second call
  // fills the buffer, and pop_back drops that terminator so the result compares equal to text read
  // from a file.
  std::string out(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
  out.pop_back();
  return out;
}

// The parameter is a language name: it picks the Lang setting and the Languages ini file, and it
// names the screenshots.
class UpdateOffer : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    ASSERT_TRUE(FService.Ok());
    const std::wstring exe = PathFromExeDir(L"" TW_TIDEWELL_EXE);
    const std::wstring languages = exe.substr(0, exe.find_last_of(L'\\') + 1) + L"Languages\\";
    ASSERT_TRUE(CopyFileW(exe.c_str(), Exe().c_str(), FALSE));
    ASSERT_TRUE(CreateDirectoryW((FDir / L"Languages").c_str(), nullptr));
    for (const wchar_t* name : {L"English.ini", L"ChineseSimplified.ini"})
      ASSERT_TRUE(CopyFileW((languages + name).c_str(), (FDir / L"Languages\\" + name).c_str(), FALSE));
    // Real-time and automatic updating are on, so the update check runs at the first showing.
    ASSERT_TRUE(WriteUtf16File(FDir / L"config.ini",
                               L"[General]\nReal-time=1\nAutoUpdate=1\nLang=" + Widen(GetParam()) + L"\n"));
    ASSERT_TRUE(WriteUtf16File(FDir / L"Tidewell.ini", L"[Services]\nUpdate=" + FService.Address() +
                                                           L"\nNews=" + FService.Address() + L"\nFeedback=\n"));
    // The scripted update reply carries build 60000, which the first test later finds in the saved
    // description.
    ASSERT_TRUE(FService.Script({
        {"/software_update/getinfo.php",
         Reply(R"({"stopped":0,"build":60000,"url":"http://dl.example/setup.exe","blog_url":"http://blog.example",)"
               R"("update_info":"New rules"})")},
        {"/install_statistics/index.php", Reply("ok")},
        {"/messages/index.php", Reply(R"({"servertime":"2026-12-14","news":[]})")},
    }));
  }
  std::wstring Exe() const { return FDir / L"Tidewell.exe"; }
  // The tests treat empty content here as the updater not having run.
  std::wstring ArgsFile() const { return FDir / L"RivuDudevo-args.txt"; }

  // Returns null if the process cannot start or its main window does not appear within the
  // timeout.
  HWND Start() {
    if (!FProcess.Start(Exe(), L"")) return nullptr;
    return WaitWindow(NonLocalizable::MainWindowClass);
  }
  HWND WaitWindow(const std::wstring& cls) {
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindTopLevelWindow(cls, FProcess.Pid(), true)) != nullptr; }, StartTimeoutMs);
    return found;
  }
  // Answers the question with keys: the first button (No) has the focus, Tab moves it to Yes.
  void Answer(HWND question, bool yes) {
    // Up to five tries, since keys pressed before the question has the focus go elsewhere; the
    // loop ends as soon as the question is hidden.
    for (int attempt = 0; attempt < 5 && IsWindowVisible(question); ++attempt) {
      SetForegroundWindow(question);
      PumpFor(300);
      if (yes) PressKey(VK_TAB);
      PressKey(VK_RETURN);
      WaitUntil([&] { return !IsWindowVisible(question); }, 3000);
    }
  }
  // Posts WM_TW_EXIT to the main window and requires the process to end within the timeout; the
  // exit code is not checked.
  void Exit() {
    const HWND main = FindTopLevelWindow(NonLocalizable::MainWindowClass, FProcess.Pid(), false);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(PostMessageW(main, WM_TW_EXIT, 0, 0));
    DWORD exitCode = 99;
    ASSERT_TRUE(FProcess.WaitExit(StartTimeoutMs, exitCode));
  }
  std::vector<nlohmann::json> Reports() const {
    std::vector<nlohmann::json> out;
    for (auto& r : FService.Requests())
      if (r["path"] == "/install_statistics/index.php") out.push_back(r);
    return out;
  }

  TStandInService FService;
  TTempDir FDir;
  TChildProcess FProcess;  // ended before the folder goes
};

TEST_P(UpdateOffer, YesStartsTheUpdaterAndTheWindowGoesToTheTray) {
  // The updater is copied next to the program under this name before starting; the second test
  // copies it too, so an empty argument file there means it was never launched.
  ASSERT_TRUE(CopyFileW(PathFromExeDir(L"" TW_UPDATER_EXE).c_str(), (FDir / L"RivuDudevo.exe").c_str(), FALSE));
  const HWND main = Start();
  ASSERT_NE(main, nullptr);
  const HWND question = WaitWindow(L"TWrenMsgForm");
  ASSERT_NE(question, nullptr) << "the update question";
  RECT wr{};
  GetWindowRect(question, &wr);
  PumpFor(500);
  SaveScreenRect(wr, L"update-question-" + Widen(GetParam()));
  Answer(question, true);

  std::string args;
  ASSERT_TRUE(WaitUntil([&] { return !(args = ReadFileBytes(ArgsFile())).empty(); }, StartTimeoutMs));
  // "<saved description>" "<language file>"
  ASSERT_GE(args.size(), 4u);
  ASSERT_EQ(args.front(), '"');
  const size_t close = args.find('"', 1);
  ASSERT_NE(close, std::string::npos);
  const std::string infoFile = args.substr(1, close - 1);
  const std::wstring language = FDir / (L"Languages\\" + Widen(GetParam()) + L".ini");
  // substr(close) starts at the first field's closing quote, so it must read quote, space, quote,
  // the full language file path, quote.
  EXPECT_EQ(args.substr(close), "\" \"" + Utf8Of(language) + "\"");
  EXPECT_EQ(infoFile.substr(infoFile.size() - 4), ".ini");
  // The description file holds the scripted reply; it is deleted after the check.
  const std::string saved = ReadFileBytes(Widen(infoFile));
  EXPECT_NE(saved.find("\"build\":60000"), std::string::npos);
  DeleteFileW(Widen(infoFile).c_str());

  // Yes hides the main window while the process keeps running.
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(main); }, StartTimeoutMs)) << "into the tray";
  EXPECT_TRUE(FProcess.Running());

  // The first run reported the installation once, with its three fields in order.
  const auto reports = Reports();
  // Exactly one installation report; its form body starts with product_ver= and contains
  // product_id=14 and a gu_id beginning with an encoded brace.
  ASSERT_EQ(reports.size(), 1u);
  const std::string body = reports[0]["body"];
  EXPECT_EQ(body.rfind("product_ver=", 0), 0u) << body;
  EXPECT_NE(body.find("&product_id=14&gu_id=%7B"), std::string::npos) << body;
  Exit();
}

TEST_P(UpdateOffer, NoLeavesEverythingAndTheNextStartSendsNoSecondReport) {
  ASSERT_TRUE(CopyFileW(PathFromExeDir(L"" TW_UPDATER_EXE).c_str(), (FDir / L"RivuDudevo.exe").c_str(), FALSE));
  HWND main = Start();
  ASSERT_NE(main, nullptr);
  HWND question = WaitWindow(L"TWrenMsgForm");
  ASSERT_NE(question, nullptr);
  Answer(question, false);
  // Answer gives up after five tries, so this is what makes a question left open fail the test.
  ASSERT_FALSE(IsWindowVisible(question));
  // Gives any updater launch or hiding time to happen before checking that neither did.
  PumpFor(1500);
  EXPECT_TRUE(IsWindowVisible(main));
  EXPECT_TRUE(ReadFileBytes(ArgsFile()).empty()) << "no updater";
  EXPECT_EQ(Reports().size(), 1u);
  Exit();

  // The version was saved at exit: the second start reports nothing.
  main = Start();
  ASSERT_NE(main, nullptr);
  question = WaitWindow(L"TWrenMsgForm");
  ASSERT_NE(question, nullptr);
  Answer(question, false);
  EXPECT_EQ(Reports().size(), 1u);
  const std::wstring config = ReadUtf16File(FDir / L"config.ini");
  EXPECT_NE(config.find(L"SetupVer=1.0.0.1"), std::wstring::npos);
  Exit();
}

// Each test runs once per language, named after it.
INSTANTIATE_TEST_SUITE_P(Languages, UpdateOffer, ::testing::Values("ChineseSimplified", "English"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace

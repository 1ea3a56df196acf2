// The configuration: where it lives, its defaults, what a save writes and a
// load gives back, exclusion entries of any text, saves that a reader never
// sees half done, and the choice of the interface language.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/Config.h"
#include "base/Handles.h"
#include "base/MemIniFile.h"
#include "engine/ExcludesSection.h"
#include "tests/app/IniFiles.h"
#include "tests/support/TestSupport.h"

namespace {

class ConfigTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(CreateDirectoryW(Prog().c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(AppData().c_str(), nullptr));
    // No installation report to the maker's real address from a test.
    ASSERT_TRUE(WriteUtf16File(Prog() + L"Tidewell.ini", L"[Services]\nUpdate=\nNews=\nFeedback=\n"));
  }
  std::wstring Prog() const { return FRoot / L"prog\\"; }
  std::wstring AppData() const { return FRoot / L"appdata\\"; }
  std::wstring Languages() const { return Prog() + L"Languages\\"; }

  // A configuration of a program file in Prog() (there is none: no version).
  TConfig MakeConfig(LANGID uiLanguage = 0x0409) {
    return TConfig({Prog() + L"Tidewell.exe", AppData(), [uiLanguage] { return uiLanguage; }, &FLanguage});
  }
  void AddLanguage(const std::wstring& name, const std::wstring& langCode) {
    CreateDirectoryW(Languages().c_str(), nullptr);
    ASSERT_TRUE(WriteUtf16File(Languages() + name + L".ini",
                               L"[Lang]\nNativeLanguage=" + name + L" native\n[Translation]\nLangCode=" + langCode +
                                   L"\n"));
  }

  TTempDir FRoot;
  TLanguage FLanguage;
};

TEST_F(ConfigTest, ConfigIniBesideTheProgramKeepsEverythingThere) {
  ASSERT_TRUE(WriteUtf16File(Prog() + L"config.ini", L"[General]\nwndTimes=7\n"));
  TConfig config = MakeConfig();
  config.Loadconfig(L"", nullptr);

  EXPECT_EQ(config.path, Prog());
  EXPECT_EQ(config.DataPath, Prog());
  EXPECT_EQ(config.wndBlockTimes, 7);
  // The load's own save went to the program's folder, and nothing was made under application data.
  EXPECT_NE(ReadUtf16File(Prog() + L"config.ini").find(L"Lang=English"), std::wstring::npos);
  EXPECT_EQ(GetFileAttributesW((AppData() + L"Tidewell").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ConfigTest, MissingFileGivesDefaultsAndIsCreatedInUtf16UnderApplicationData) {
  TConfig config = MakeConfig();
  config.Loadconfig(L"", nullptr);

  EXPECT_EQ(config.DataPath, AppData() + L"Tidewell\\");
  EXPECT_EQ(config.Lang, L"English");
  EXPECT_EQ(config.SetupVer, config.RunningVersion());  // a new installation: the running version
  EXPECT_EQ(config.MsgIds, L"");
  EXPECT_TRUE(config.GetNews);
  EXPECT_TRUE(config.AutoUpdate);
  EXPECT_TRUE(config.monitor);
  EXPECT_TRUE(config.CheckUpdate);
  EXPECT_EQ(config.BuildId, 0);  // the running build: this program file has no version
  EXPECT_EQ(config.wndBlockTimes + config.appBlockTimes + config.fileBlockTimes, 0);
  EXPECT_EQ(config.Left, -1);
  EXPECT_EQ(config.Top, -1);
  EXPECT_EQ(config.Width, -1);
  EXPECT_EQ(config.Height, -1);
  EXPECT_FALSE(config.IsMax);
  EXPECT_TRUE(config.ExList.empty());
  EXPECT_TRUE(config.Langs.empty());

  const std::wstring text = ReadUtf16File(config.DataPath + L"Config.ini");
  ASSERT_FALSE(text.empty()) << "Config.ini missing or not UTF-16LE with a byte-order mark";
  for (const wchar_t* line : {L"left=-1\r\n", L"top=-1\r\n", L"width=-1\r\n", L"height=-1\r\n", L"winmax=0\r\n",
                              L"Real-time=1\r\n", L"appTimes=0\r\n", L"fileTimes=0\r\n", L"Language=English\r\n"})
    EXPECT_NE(text.find(line), std::wstring::npos) << Narrow(line);
}

TEST_F(ConfigTest, SaveWritesEverySettingAndLoadGivesBackExactlyTheSavedValues) {
  TConfig saved = MakeConfig();
  saved.Loadconfig(L"", nullptr);
  saved.SetupVer = L"1.2.5.58";
  saved.GetNews = false;
  saved.AutoUpdate = false;
  saved.MsgIds = L",12,15";
  saved.BuildId = 58;
  saved.monitor = false;
  saved.CheckUpdate = false;
  saved.wndBlockTimes = 3;
  saved.appBlockTimes = 4;
  saved.fileBlockTimes = 5;
  saved.Left = 10;
  saved.Top = 20;
  saved.Width = 900;
  saved.Height = 600;
  saved.IsMax = true;
  saved.ExList = {L"C:\\Program Files\\广告 软件\\ad player.exe", L"HKEY_CURRENT_USER\\Software\\Ad Soft",
                  L"AdUpdateService"};
  ASSERT_TRUE(saved.SaveConfig());

  const std::wstring text = ReadUtf16File(saved.DataPath + L"Config.ini");
  EXPECT_NE(text.find(L"[Excludes]\r\nC:\\Program Files\\广告 软件\\ad player.exe=\r\n"
                      L"HKEY_CURRENT_USER\\Software\\Ad Soft=\r\nAdUpdateService=\r\n"),
            std::wstring::npos);

  TConfig loaded = MakeConfig();
  loaded.Loadconfig(L"", nullptr);
  // The stored version was saved; the load replaces it with the running one, which differs.
  EXPECT_NE(text.find(L"SetupVer=1.2.5.58\r\n"), std::wstring::npos);
  EXPECT_EQ(loaded.SetupVer, loaded.RunningVersion());
  EXPECT_EQ(loaded.GetNews, false);
  EXPECT_EQ(loaded.AutoUpdate, false);
  EXPECT_EQ(loaded.MsgIds, saved.MsgIds);
  EXPECT_EQ(loaded.BuildId, 58);
  EXPECT_EQ(loaded.monitor, false);
  EXPECT_EQ(loaded.CheckUpdate, false);
  EXPECT_EQ(loaded.wndBlockTimes, 3);
  EXPECT_EQ(loaded.appBlockTimes, 4);
  EXPECT_EQ(loaded.fileBlockTimes, 5);
  EXPECT_EQ(loaded.Left, 10);
  EXPECT_EQ(loaded.Top, 20);
  EXPECT_EQ(loaded.Width, 900);
  EXPECT_EQ(loaded.Height, 600);
  EXPECT_EQ(loaded.IsMax, true);
  EXPECT_EQ(loaded.ExList, saved.ExList);
}

TEST_F(ConfigTest, AnyExclusionTextRoundTripsAndEveryReaderOfTheFileGetsTheSameList) {
  // Today's files hold entries as keys; they keep reading as they are.
  ASSERT_TRUE(WriteUtf16File(Prog() + L"config.ini",
                             L"[General]\nwndTimes=2\n[Excludes]\nC:\\old entry.exe=\nhttp://a.example/%20x=\n"
                             L"[Unknown]\nkept=1\n"));
  TConfig saved = MakeConfig();
  saved.Loadconfig(L"", nullptr);
  EXPECT_EQ(saved.ExList, (std::vector<std::wstring>{L"C:\\old entry.exe", L"http://a.example/%20x"}));

  saved.ExList = {L"http://www.example.com/start?a=1&b=2",
                  L";C:\\commented.exe",
                  L"[General]",
                  L"  [Window]  ",
                  L"C:\\a.exe\r\n[General]\r\nReal-time=0",
                  L"100%25 sure",
                  L"\"quoted\"",
                  L"",
                  L"C:\\Games\\游戏 launcher.exe",
                  L"http://a.example/%20x"};
  ASSERT_TRUE(saved.SaveConfig());
  std::vector<std::wstring> expected = saved.ExList;
  expected.erase(expected.begin() + 7);  // an empty entry excludes nothing and is not kept

  TConfig loaded = MakeConfig();
  loaded.Loadconfig(L"", nullptr);
  EXPECT_EQ(loaded.ExList, expected);
  EXPECT_EQ(loaded.wndBlockTimes, 2);
  EXPECT_TRUE(loaded.monitor);
  // The console scanner's reader, and what the file holds besides.
  std::vector<std::wstring> lines;
  ASSERT_TRUE(ReadTextFileLines(Prog() + L"config.ini", lines));
  EXPECT_EQ(ReadExcludesSection(TMemIniFile(lines)), expected);
  EXPECT_EQ(TMemIniFile(lines).ReadString(L"Unknown", L"kept", L""), L"1");
  // Plain entries stay keys, readable by every earlier reader.
  EXPECT_NE(ReadUtf16File(Prog() + L"config.ini").find(L"\r\nC:\\Games\\游戏 launcher.exe=\r\n"), std::wstring::npos);
}

TEST_F(ConfigTest, AReaderDuringSavesAlwaysSeesTheWholeExclusionList) {
  TConfig config = MakeConfig();
  config.Loadconfig(L"", nullptr);
  for (int i = 0; i < 40; ++i) config.ExList.push_back(L"C:\\Program Files\\Ad " + std::to_wstring(i) + L"\\ad.exe");
  ASSERT_TRUE(config.SaveConfig());
  const std::wstring file = config.DataPath + L"Config.ini";

  std::atomic<bool> saving{true};
  std::atomic<int> reads{0}, partial{0};
  std::thread reader([&] {
    while (saving) {
      std::vector<std::wstring> lines;
      if (ReadTextFileLines(file, lines)) {
        ++reads;
        if (ReadExcludesSection(TMemIniFile(lines)).size() != 40) ++partial;
      }
      Sleep(1);  // a reader reads the file and goes, as the console scanner does
    }
  });
  int failedSaves = 0;
  for (int i = 0; i < 30; ++i) {
    ++config.wndBlockTimes;
    failedSaves += config.SaveConfig() ? 0 : 1;
  }
  saving = false;
  reader.join();
  EXPECT_EQ(failedSaves, 0);
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(partial.load(), 0) << "of " << reads.load() << " reads";
}

TEST_F(ConfigTest, ASaveThatCannotReplaceTheFileSaysSoAndLeavesItAsItWas) {
  TConfig config = MakeConfig();
  config.Loadconfig(L"", nullptr);
  config.ExList = {L"C:\\kept.exe"};
  ASSERT_TRUE(config.SaveConfig());
  const std::wstring file = config.DataPath + L"Config.ini";
  const std::wstring before = ReadUtf16File(file);

  config.ExList.clear();
  config.monitor = false;
  {
    // Held open by a program that shares it with nobody.
    TUniqueKernelHandle held(CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    EXPECT_FALSE(config.SaveConfig());
  }
  EXPECT_EQ(ReadUtf16File(file), before);
  // No new file was left beside it.
  WIN32_FIND_DATAW fd;
  TUniqueFindHandle find(FindFirstFileW((config.DataPath + L"*").c_str(), &fd));
  int files = 0;
  if (find)
    do files += (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : 1;
    while (FindNextFileW(find.Get(), &fd));
  EXPECT_EQ(files, 1);
}

// The quarantine's limits are read from the file as it is at each fix, and
// survive the program's own saves of the file.
TEST_F(ConfigTest, QuarantineLimitsComeFromTheFileOnDiskAndSurviveASave) {
  TConfig config = MakeConfig();
  config.Loadconfig(L"", nullptr);
  const std::wstring file = config.DataPath + L"Config.ini";
  struct TCase {
    const wchar_t* section;
    int32_t days;
    uint64_t megabytes;
  } cases[] = {
      {L"", 30, 1024},
      {L"[Quarantine]\nKeepDays=7\nMaxMB=200\n", 7, 200},
      {L"[Quarantine]\nKeepDays=0\nMaxMB=0\n", 0, 0},
      {L"[Quarantine]\nKeepDays=-3\nMaxMB=lots\n", 30, 1024},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Narrow(c.section));
    ASSERT_TRUE(WriteUtf16File(file, std::wstring(L"[General]\nLang=English\n") + c.section));
    TQuarantineLimits limits = config.QuarantineLimits();
    EXPECT_EQ(limits.KeepDays, c.days);
    EXPECT_EQ(limits.MaxMegabytes, c.megabytes);
    ASSERT_TRUE(config.SaveConfig());
    limits = config.QuarantineLimits();
    EXPECT_EQ(limits.KeepDays, c.days) << "after a save";
    EXPECT_EQ(limits.MaxMegabytes, c.megabytes) << "after a save";
  }
}

TEST_F(ConfigTest, LanguageIsDetectedFromTheInterfaceLanguageWhenNoneIsStored) {
  AddLanguage(L"English", L"0409|0809");
  AddLanguage(L"Chinese", L"0804|1004");
  AddLanguage(L"Taiwan", L"0404|0c04");
  struct TCase {
    LANGID id;
    const wchar_t* lang;
  };
  for (const TCase& c : {TCase{0x0804, L"Chinese"}, TCase{0x1004, L"Chinese"}, TCase{0x0C04, L"Taiwan"},
                         TCase{0x0409, L"English"}, TCase{0x0407, L"English"}}) {
    SCOPED_TRACE(c.id);
    DeleteFileW((AppData() + L"Tidewell\\Config.ini").c_str());
    TConfig config = MakeConfig(c.id);
    config.Loadconfig(L"", nullptr);
    EXPECT_EQ(config.Lang, c.lang);
    EXPECT_EQ(FLanguage.CurrentFile(), Languages() + c.lang + L".ini");
    EXPECT_EQ(config.Langs.size(), 3u);
  }
}

TEST_F(ConfigTest, NoMatchingLanguageFileGivesEnglishAndALaterMatchWins) {
  AddLanguage(L"German", L"0407");
  TConfig none = MakeConfig(0x0804);
  none.Loadconfig(L"", nullptr);
  EXPECT_EQ(none.Lang, L"English");

  AddLanguage(L"ChineseA", L"0804");
  AddLanguage(L"ChineseB", L"1004|0804");
  DeleteFileW((AppData() + L"Tidewell\\Config.ini").c_str());
  TConfig two = MakeConfig(0x0804);
  two.Loadconfig(L"", nullptr);
  // The directory listing decides the order; the last match in it wins.
  std::wstring last;
  for (const auto& entry : two.Langs)
    if (entry.Name.rfind(L"Chinese", 0) == 0) last = entry.Name;
  EXPECT_EQ(two.Lang, last);
  for (const auto& entry : two.Langs) EXPECT_EQ(entry.NativeName, entry.Name + L" native");
}

TEST_F(ConfigTest, StoredLanguageWithoutItsFileUsesEnglishAndIsSavedBackUnchanged) {
  AddLanguage(L"English", L"0409");
  ASSERT_TRUE(WriteUtf16File(Prog() + L"config.ini", L"[General]\nLang=Klingon\n"));
  TConfig config = MakeConfig(0x0804);
  config.Loadconfig(L"", nullptr);
  EXPECT_EQ(config.Lang, L"Klingon");
  EXPECT_EQ(config.LangFile, Languages() + L"Klingon.ini");
  EXPECT_EQ(FLanguage.CurrentFile(), Languages() + L"English.ini");
  EXPECT_NE(ReadUtf16File(Prog() + L"config.ini").find(L"Lang=Klingon\r\n"), std::wstring::npos);

  // A name that points out of the Languages folder is no language either.
  ASSERT_TRUE(WriteUtf16File(Prog() + L"Outside.ini", L"[Translation]\nLangCode=0804\n"));
  config.SetLang(L"..\\Outside");
  EXPECT_EQ(config.Lang, L"Klingon");
  EXPECT_EQ(FLanguage.CurrentFile(), Languages() + L"English.ini");
}

TEST_F(ConfigTest, VersionRecordIsTheProgramFilesOwn) {
  // A copy beside the test's Tidewell.ini: the new version's installation report goes nowhere.
  const std::wstring exe = Prog() + L"Tidewell.exe";
  ASSERT_TRUE(CopyFileW(PathFromExeDir(L"" TW_TIDEWELL_EXE).c_str(), exe.c_str(), FALSE));
  TConfig config({exe, AppData(), [] { return LANGID(0x0409); }, &FLanguage});
  config.Loadconfig(Prog(), nullptr);  // an explicit data folder: nothing beside the program is touched
  EXPECT_EQ(config.DataPath, Prog());
  EXPECT_EQ(config.RunningVersion(), L"1.0.0.1");
  EXPECT_EQ(config.BuildId, 1);
  EXPECT_EQ(config.AppInfo.dwSignature, 0xFEEF04BDu);
}

}  // namespace

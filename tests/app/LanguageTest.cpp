// Text look-up through the current language file and English.ini, the two
// caches, the font settings, and the language files the program ships.

#include <gtest/gtest.h>

#include "app/LangTexts.h"
#include "app/ProtectionTexts.h"
#include "app/Language.h"
#include "tests/app/IniFiles.h"
#include "tests/support/TestSupport.h"

namespace {

// Each test gets its own temporary root with an empty Languages folder, and one TLanguage whose
// current file is chosen by name through Use.
class LanguageTest : public ::testing::Test {
protected:
  void SetUp() override { CreateDirectoryW(Dir().c_str(), nullptr); }
  std::wstring Dir() const { return FRoot / L"Languages\\"; }
  // The name gets the .ini extension and the text is written as UTF-16. A failed write fails the
  // test, but the ASSERT only returns from this helper, so the test goes on running.
  void Write(const std::wstring& name, const std::wstring& text) {
    ASSERT_TRUE(WriteUtf16File(Dir() + name + L".ini", text));
  }
  // Setting the path alone leaves the texts cached from the previous file. The reload drops that
  // cache, so the next look-up reads the new file, as the switch from German to French below
  // relies on.
  void Use(const std::wstring& name) {
    FLanguage.SetCurrentFile(Dir() + name + L".ini");
    FLanguage.ReloadLangFile();
  }
  // The caller's default "default" is what comes back when neither file has a non-empty value.
  std::wstring Welcome() { return FLanguage.ReadLangText(L"Message", L"Welcome", L"default"); }

  TTempDir FRoot;
  TLanguage FLanguage;
};

TEST_F(LanguageTest, LookupFallsBackFromTheLanguageFileToEnglishToTheDefault) {
  struct TCase {
    const char* what;
    const wchar_t* german;   // nullptr: no file
    const wchar_t* english;  // nullptr: no file
    const wchar_t* expected;
  };
  // Traced by row: an empty value counts as missing and falls through to English, and so does a
  // key under another section. Section and key names match without regard to case. With no value
  // anywhere, the caller's default comes back.
  const TCase cases[] = {
      {"translated", L"[Message]\nWelcome=Willkommen", L"[Message]\nWelcome=Welcome", L"Willkommen"},
      {"empty value", L"[Message]\nWelcome=", L"[Message]\nWelcome=Welcome", L"Welcome"},
      {"key missing", L"[Message]\nOther=x", L"[Message]\nWelcome=Welcome", L"Welcome"},
      {"other section", L"[GUI]\nWelcome=Falsch", L"[Message]\nWelcome=Welcome", L"Welcome"},
      {"case of names", L"[MESSAGE]\nwelcome=Willkommen", nullptr, L"Willkommen"},
      {"empty in both", L"[Message]\nWelcome=", L"[Message]\nWelcome=", L"default"},
      {"no English.ini", L"[Message]\nOther=x", nullptr, L"default"},
      {"no language file", nullptr, L"[Message]\nWelcome=Welcome", L"Welcome"},
      {"no files at all", nullptr, nullptr, L"default"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Both files are removed before each case so that no case reads a file left by the one before.
    // A delete of a file that is not there is ignored.
    DeleteFileW((Dir() + L"German.ini").c_str());
    DeleteFileW((Dir() + L"English.ini").c_str());
    if (c.german) Write(L"German", c.german);
    if (c.english) Write(L"English", c.english);
    TLanguage language;  // fresh caches for each case
    // No reload is called here: the first look-up reads the files by itself.
    language.SetCurrentFile(Dir() + L"German.ini");
    EXPECT_EQ(language.ReadLangText(L"Message", L"Welcome", L"default"), c.expected);
  }
}

// The folder does not exist, so each look-up falls back to the built-in texts, which can be empty,
// as AboutCaption shows. A form text falls back to the current text passed in.
TEST_F(LanguageTest, NoLanguagesFolderGivesTheBuiltInTexts) {
  FLanguage.SetCurrentFile(FRoot / L"nowhere\\Languages\\English.ini");
  EXPECT_EQ(Tr(LangText::Welcome, FLanguage), L"欢迎使用Tidewell。");
  EXPECT_EQ(Tr(LangText::FailCaption, FLanguage), L"Fail to delete");
  EXPECT_EQ(Tr(LangText::AboutCaption, FLanguage), L"");
  EXPECT_EQ(TFormTexts(L"FrmTidewellMain", FLanguage).Caption(L"lblrescan", L"重新扫描"), L"重新扫描");
}

// English.ini is first read by the look-up that misses in German ("Missing"). Rewriting it and
// then deleting it both leave that first copy in use, while the switch to French replaces only the
// current file's cache.
TEST_F(LanguageTest, EnglishIsReadOnceForTheWholeRunAcrossLanguageSwitches) {
  Write(L"English", L"[Message]\nWelcome=first English");
  Write(L"German", L"[Message]\nWelcome=Willkommen\nScan=Suchen");
  Write(L"French", L"[Message]\nScan=Analyser");
  Use(L"German");
  EXPECT_EQ(FLanguage.ReadLangText(L"Message", L"Scan", L""), L"Suchen");
  EXPECT_EQ(Welcome(), L"Willkommen");
  EXPECT_EQ(FLanguage.ReadLangText(L"Message", L"Missing", L"d"), L"d");  // English.ini read here

  Write(L"English", L"[Message]\nWelcome=second English");
  Use(L"French");
  EXPECT_EQ(FLanguage.ReadLangText(L"Message", L"Scan", L""), L"Analyser");
  EXPECT_EQ(Welcome(), L"first English");  // the German cache is gone, English is the first copy
  DeleteFileW((Dir() + L"English.ini").c_str());
  EXPECT_EQ(Welcome(), L"first English");
}

// Rewriting the file changes nothing until ReloadLangFile drops the cached copy.
TEST_F(LanguageTest, CurrentFileIsCachedUntilItIsReloaded) {
  Write(L"German", L"[Message]\nWelcome=alt");
  Use(L"German");
  EXPECT_EQ(Welcome(), L"alt");
  Write(L"German", L"[Message]\nWelcome=neu");
  EXPECT_EQ(Welcome(), L"alt");
  FLanguage.ReloadLangFile();
  EXPECT_EQ(Welcome(), L"neu");
}

// The font values are read from the file on each LangFont call, so each case only rewrites the
// file. Charset names match without regard to case, and an unknown name gives 0. A missing face
// gives Tahoma, and a missing or non-numeric size gives 8.
TEST_F(LanguageTest, FontSettingsComeFromTheFileEachTime) {
  struct TCase {
    const wchar_t* translation;
    BYTE charset;
    const wchar_t* face;
    int size;
  };
  const TCase cases[] = {
      {L"DefaultCharSet=GB2312_CHARSET\nDefaultFont=Microsoft YaHei\nDefaultFontSize=9", 134, L"Microsoft YaHei", 9},
      {L"DefaultCharSet=RUSSIAN_CHARSET\nDefaultFont=Tahoma\nDefaultFontSize=10", 204, L"Tahoma", 10},
      {L"DefaultCharSet=gb2312_charset", 134, L"Tahoma", 8},
      {L"DefaultCharSet=KLINGON_CHARSET\nDefaultFontSize=abc", 0, L"Tahoma", 8},
      {L"DefaultFontSize=", 0, L"Tahoma", 8},
      {L"", 0, L"Tahoma", 8},
  };
  // The file is chosen once, before any case has written it; the loop then rewrites that same
  // file.
  Use(L"Font");
  for (const TCase& c : cases) {
    SCOPED_TRACE(Narrow(c.translation));
    Write(L"Font", std::wstring(L"[Translation]\n") + c.translation);  // no reload: read directly
    const TLangFont font = FLanguage.LangFont();
    EXPECT_EQ(font.Charset, c.charset);
    EXPECT_EQ(font.Name, c.face);
    EXPECT_EQ(font.Size, c.size);
  }
}

// With no file, the charset comes from the stock GUI font, read here the same way, while the face
// and size keep their fixed defaults.
TEST_F(LanguageTest, MissingLanguageFileGivesTheSystemFont) {
  FLanguage.SetCurrentFile(Dir() + L"Missing.ini");
  LOGFONTW system{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(system), &system);
  EXPECT_EQ(FLanguage.LangFontCharset(), system.lfCharSet);
  EXPECT_EQ(FLanguage.LangFontName(), L"Tahoma");
  EXPECT_EQ(FLanguage.LangFontSize(), 8);
}

// Keys take the form Form.component.Caption or .hint, and Form.caption for the frame; their case
// differs in the file. An empty value, like lbldownload's, leaves the text passed in, and so does
// a missing key.
TEST_F(LanguageTest, ComponentTextsUseTheirCurrentTextAsDefault) {
  Write(L"German", L"[Translation]\nFrmFailList.caption=Nicht gelöscht\nFrmFailList.lbltip.Caption=Hinweis\n"
                   L"FrmFailList.lbltip.hint=Mehr\nFrmFailList.lbldownload.Caption=");
  Use(L"German");
  const TFormTexts texts(L"FrmFailList", FLanguage);
  EXPECT_EQ(texts.FrameCaption(L"Fail to delete"), L"Nicht gelöscht");
  EXPECT_EQ(texts.Caption(L"lbltip", L""), L"Hinweis");
  EXPECT_EQ(texts.Hint(L"lbltip", L""), L"Mehr");
  EXPECT_EQ(texts.Caption(L"lbldownload", L"Download"), L"Download");
  EXPECT_EQ(texts.Hint(L"lbldownload", L"kept"), L"kept");
}

// With no language file chosen, the built-in texts make the line. Only counters above zero appear,
// in their order, and all zero gives an empty string.
TEST_F(LanguageTest, BlockCountsJoinOnlyTheCountersAboveZero) {
  EXPECT_EQ(BlockCountText(3, 0, 5, FLanguage), L"程序累计帮助您拦截 - 广告图标:3,广告程序:5");
  EXPECT_EQ(BlockCountText(0, 2, 0, FLanguage), L"程序累计帮助您拦截 - 弹窗广告:2");
  EXPECT_EQ(BlockCountText(0, 0, 0, FLanguage), L"");
}

// The shipped files lose a value's trailing blank; the counters still stand
// one blank after the lead. Scan results name their texts by key (item title,
// tip and category hint): each key is in every shipped file.
TEST(ShippedLanguages, CounterLineAndScanItemTexts) {
  const std::wstring exe = PathFromExeDir(L"" TW_TIDEWELL_EXE);
  // The shipped Languages folder is beside the program, so the program's path is cut after its
  // last backslash.
  const std::wstring dir = exe.substr(0, exe.find_last_of(L'\\') + 1) + L"Languages\\";
  TLanguage english, chinese;
  english.SetCurrentFile(dir + L"English.ini");
  EXPECT_EQ(BlockCountText(0, 2, 1, english), L"Tidewell has blocked so far: Pop-up ads: 2, Advertising programs: 1");
  chinese.SetCurrentFile(dir + L"ChineseSimplified.ini");
  EXPECT_EQ(BlockCountText(0, 2, 0, chinese), L"程序累计帮助您拦截 - 弹窗广告:2");
  for (const wchar_t* name : {L"English", L"ChineseSimplified"}) {
    const auto ini = LoadIniText(dir + name + L".ini");
    ASSERT_TRUE(ini);
    // These keys are looked up by scan results, so each must have a non-empty value under Message
    // in both files.
    for (const wchar_t* key : {L"IEHomePage", L"IEHPChanged", L"ADAPPS", L"ADICONS", L"DNameSpaceHint",
                               L"CNameSpaceHint", L"IconHandler", L"AdService"})
      EXPECT_FALSE(ini->ReadString(L"Message", key, L"").empty()) << Narrow(name) << " " << Narrow(key);
  }
}

// The files beside the program: UTF-16LE with a byte-order mark, every text
// of the program translated.
TEST(ShippedLanguages, EveryTextIsTranslatedInEveryFile) {
  struct TCase {
    const wchar_t* name;
    const wchar_t* langCode;
    BYTE charset;
  };
  // English gives no LangCode to check, so its row holds null and the check below is skipped.
  for (const TCase& c : {TCase{L"English", nullptr, ANSI_CHARSET}, TCase{L"ChineseSimplified", L"0804|1004", 134}}) {
    SCOPED_TRACE(Narrow(c.name));
    const std::wstring exe = PathFromExeDir(L"" TW_TIDEWELL_EXE);
    const std::wstring file = exe.substr(0, exe.find_last_of(L'\\') + 1) + L"Languages\\" + c.name + L".ini";
    // The read is checked first so that a missing file fails here, by name, rather than as every
    // key missing.
    ASSERT_FALSE(ReadUtf16File(file).empty()) << Narrow(file);
    TLanguage language;
    language.SetCurrentFile(file);
    const auto ini = LoadIniText(file);
    ASSERT_TRUE(ini);
    // Every definition in both text tables must have a non-empty value under its own section and
    // key.
    for (const TLangTextDef* text : LangText::All)
      EXPECT_FALSE(ini->ReadString(text->Section, text->Key, L"").empty()) << Narrow(text->Key);
    for (const TLangTextDef* text : ProtectionText::All)
      EXPECT_FALSE(ini->ReadString(text->Section, text->Key, L"").empty()) << Narrow(text->Key);
    EXPECT_FALSE(ini->ReadString(L"Lang", L"NativeLanguage", L"").empty());
    if (c.langCode) {
      EXPECT_EQ(ini->ReadString(L"Translation", L"LangCode", L""), c.langCode);
    }
    // The charset is read through TLanguage, so this checks how the file's DefaultCharSet is
    // understood, not only that the value is there.
    EXPECT_EQ(language.LangFontCharset(), c.charset);
  }
}

}  // namespace

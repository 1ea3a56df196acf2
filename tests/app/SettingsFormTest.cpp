// The settings dialog and its general page on screen, driven with real
// clicks and keys: what OK writes to Config.ini, what Cancel leaves, the
// exclusion list's refusal box, and the tabs that make each page once.

#include <gtest/gtest.h>

#include <shlobj.h>

#include <map>

#include "app/Config.h"
#include "app/LangTexts.h"
#include "app/Language.h"
#include "app/QuarantinePage.h"
#include "app/SettingsForm.h"
#include "base/ProfileIni.h"
#include "base/SysUtils.h"
#include "tests/support/TestSupport.h"
#include "tests/wrenui/GuiSupport.h"

namespace {

std::wstring ProgramFolder() {
  std::wstring exe = PathFromExeDir(L"" TW_TIDEWELL_EXE);
  return exe.substr(0, exe.find_last_of(L"\\/") + 1);
}

POINT CentreOf(const TWrenControl& c) { return c.ClientToScreen(POINT{c.Width() / 2, c.Height() / 2}); }
void ClickNow(const TWrenControl& c) {
  const POINT p = CentreOf(c);
  SendClickNow(p.x, p.y);
  Sleep(150);
}
void ClickRowNow(const TWrenListBox& list, int row, bool ctrl = false) {
  const RECT r = list.ItemRect(row);
  const POINT p = list.ClientToScreen(POINT{r.left + 30, (r.top + r.bottom) / 2});
  if (ctrl) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = VK_CONTROL;
    SendInput(1, &in, sizeof(in));
    // The click must find the key down: wait until the system has it so.
    WaitUntil([] { return (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0; }, 2000);
    Sleep(150);
  }
  SendClickNow(p.x, p.y);
  if (ctrl) {
    Sleep(150);
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = VK_CONTROL;
    in.ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(1, &in, sizeof(in));
  }
  Sleep(150);
}
void TypeNow(const std::wstring& text) {
  for (wchar_t ch : text) {
    INPUT in[2]{};
    for (INPUT& i : in) {
      i.type = INPUT_KEYBOARD;
      i.ki.wScan = ch;
      i.ki.dwFlags = KEYEVENTF_UNICODE;
    }
    in[1].ki.dwFlags |= KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
  }
}
HWND VisibleWindowOfClass(const wchar_t* cls) {
  HWND found = nullptr;
  WaitUntil([&] { return (found = FindTopLevelWindow(cls, GetCurrentProcessId(), true)) != nullptr; }, 5000);
  return found;
}
std::vector<std::wstring> Items(const TWrenListBox& list) {
  std::vector<std::wstring> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.Items(i)->Caption);
  return out;
}

struct TLangCase {
  const wchar_t* File;
  const wchar_t* Tag;
};

class SettingsFormTest : public ::testing::TestWithParam<TLangCase> {
protected:
  void SetUp() override {
    const TLangCase& lang = GetParam();
    Language.SetCurrentFile(ProgramFolder() + L"Languages\\" + lang.File);
    Language.ReloadLangFile();
    Config.DataPath = FData.Path();
    Config.Lang = L"English";
    Config.Langs = {{L"English", L"English"}, {L"ChineseSimplified", L"简体中文"}};
    Config.monitor = true;
    Config.CheckUpdate = true;
    Config.ExList = {L"C:\\Keep\\", L"C:\\Gone\\x.exe", L"C:\\Also\\"};
    Owner = std::make_unique<TBackdropWindow>(RECT{160, 90, 1120, 710}, RGB(0xEE, 0xEE, 0xEE));
    PumpFor(100);
  }
  void TearDown() override {
    Owner.reset();
    PumpFor(50);
  }
  std::wstring Shot(const std::wstring& what) const { return L"settings-" + what + L"-" + GetParam().Tag; }
  // Shows the dialog modally while steps run with real input; its result.
  int Run(TFrmSettings& settings, const std::function<void()>& steps) {
    settings.OwnerWindow = Owner->Handle();
    TBackground bg([&] {
      if (!WaitUntil([&] { return settings.Handle() && IsWindowVisible(settings.Handle()); }, 5000)) return;
      Sleep(300);
      steps();
      // A lost click must fail the test, not leave the dialog up.
      if (!WaitUntil([&] { return !IsWindowVisible(settings.Handle()); }, 5000))
        PostMessageW(settings.Handle(), WM_CLOSE, 0, 0);
    });
    const int result = settings.ShowModal();
    EXPECT_TRUE(bg.Wait());
    return result;
  }
  std::wstring ShotOf(TWrenForm& form, const std::wstring& what) {
    RECT r;
    GetWindowRect(form.Handle(), &r);
    return SaveScreenRect(r, Shot(what));
  }

  TTempDir FData;
  std::unique_ptr<TBackdropWindow> Owner;
};

TEST_P(SettingsFormTest, OkWritesThePagesValuesToConfigIni) {
  TFrmSettings settings;
  TFrmGeneral* page = settings.General();
  ASSERT_NE(page, nullptr);
  const std::wstring added = L"C:\\New Folder\\\u65b0\\n.exe";
  const int result = Run(settings, [&] {
    ClickNow(*page->chkreal);
    ClickNow(*page->chknew);
    // Two removals, one row each (Ctrl+click's several rows: see below).
    for (int i = 0; i < 2; ++i) {
      ClickRowNow(*page->lstexclsion, 1);
      ClickNow(*page->btnRemove);
    }
    ClickNow(*page->cbblang);  // drops the list down
    Sleep(200);
    SendKeyNow(VK_DOWN);
    SendKeyNow(VK_RETURN);
    Sleep(200);
    ClickNow(*page->btnAddFile);
    if (VisibleWindowOfClass(L"#32770")) {
      Sleep(500);
      TypeNow(added);
      SendKeyNow(VK_RETURN);
      WaitUntil([&] { return !FindTopLevelWindow(L"#32770", GetCurrentProcessId(), true); }, 5000);
    }
    Sleep(300);
    ShotOf(settings, L"general-edited");
    ClickNow(*page->btnok);
  });
  EXPECT_EQ(result, mrOk);

  TProfileIni ini(FData / L"Config.ini");
  EXPECT_EQ(ini.ReadInteger(L"General", L"Real-time", -1), 0);
  EXPECT_EQ(ini.ReadInteger(L"General", L"AutoUpdate", -1), 0);
  EXPECT_EQ(ini.ReadString(L"General", L"Language", L""), L"ChineseSimplified");
  EXPECT_EQ(ini.ReadKeys(L"Excludes"), (std::vector<std::wstring>{L"C:\\Keep\\", added}));
}

TEST_P(SettingsFormTest, CancelAppliesOnlyTheRemovalMadeBeforeIt) {
  TFrmSettings settings;
  TFrmGeneral* page = settings.General();
  const int result = Run(settings, [&] {
    ClickNow(*page->chkreal);
    ClickRowNow(*page->lstexclsion, 0);
    ClickNow(*page->btnRemove);
    ClickNow(*page->btncancel);
  });
  EXPECT_EQ(result, mrCancel);
  EXPECT_TRUE(Config.monitor);  // the unticked box was not applied
  EXPECT_EQ(Config.ExList, (std::vector<std::wstring>{L"C:\\Gone\\x.exe", L"C:\\Also\\"}));
  EXPECT_FALSE(FileExistsEx(FData / L"Config.ini"));  // Cancel saves nothing
  ASSERT_TRUE(Config.SaveConfig());
  EXPECT_EQ(TProfileIni(FData / L"Config.ini").ReadKeys(L"Excludes"),
            (std::vector<std::wstring>{L"C:\\Gone\\x.exe", L"C:\\Also\\"}));
}

TEST_P(SettingsFormTest, TabsMakeEachPageOnceAndKeepUnsavedEdits) {
  std::map<TSettingsPage, int> made;
  TFrmSettings settings(nullptr, [&](TSettingsPage page, TWrenComponent* owner) {
    ++made[page];
    return CreateSettingsPage(page, owner);
  });
  TFrmGeneral* page = settings.General();
  TWrenUIFrameControl* black = nullptr;
  bool generalHiddenOnBlack = false, reallyOffAfterReturn = false;
  const int result = Run(settings, [&] {
    ShotOf(settings, L"general");
    ClickNow(*page->chkreal);
    const std::pair<TWrenButton*, const wchar_t*> tabs[] = {
        {settings.tsBlack, L"black"}, {settings.tsWhite, L"white"}, {settings.tsLog, L"log"},
        {settings.tsQuarantine, L"quarantine"}};
    for (const auto& [tab, name] : tabs) {
      ClickNow(*tab);
      Sleep(200);
      ShotOf(settings, name);
    }
    ClickNow(*settings.tsBlack);
    black = settings.PageOf(spBlack);
    generalHiddenOnBlack = !page->chkreal->Showing();
    ClickNow(*settings.tsGeneral);
    Sleep(200);
    reallyOffAfterReturn = page->chkreal->Showing() && !page->chkreal->Checked();
    SendKeyNow(VK_ESCAPE);  // closes as Cancel
  });
  EXPECT_EQ(result, mrCancel);
  EXPECT_EQ(made, (std::map<TSettingsPage, int>{
                      {spGeneral, 1}, {spBlack, 1}, {spWhite, 1}, {spLog, 1}, {spQuarantine, 1}}));
  EXPECT_TRUE(generalHiddenOnBlack);
  EXPECT_TRUE(reallyOffAfterReturn);
  EXPECT_EQ(settings.PageOf(spBlack), black);
  EXPECT_EQ(settings.frmSettingBlack, settings.PageOf(spBlack));
  EXPECT_EQ(settings.frmSettingWhite, settings.PageOf(spWhite));
  EXPECT_TRUE(settings.tsGeneral->Checked());
  EXPECT_FALSE(settings.tsBlack->Checked() || settings.tsWhite->Checked() || settings.tsLog->Checked() ||
               settings.tsQuarantine->Checked());
  EXPECT_TRUE(Config.monitor);
}

TEST_P(SettingsFormTest, ACoveredExclusionIsRefusedWithTheAlreadExistBox) {
  struct Case {
    std::wstring First, Second;
    bool SecondAdded;
  } cases[] = {
      {L"C:\\Tools\\", L"C:\\Tools\\a.exe", false},
      {L"C:\\Tools\\a.exe", L"C:\\Tools\\", true},
      {L"C:\\Tools\\", L"  c:\\TOOLS\\sub\\ ", false},
      {L"C:\\Tool", L"C:\\Tools\\a.exe", false},  // any path that begins with an entry's text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.First + L" then " + c.Second));
    Config.ExList.clear();
    TFrmGeneral page;
    std::wstring boxText;
    TBackground bg([&] {
      if (!WaitUntil([&] { return page.wmsg->Showing() && IsWindowVisible(page.wmsg->Showing()->Handle()); }, 3000))
        return;
      Sleep(300);
      boxText = page.wmsg->Showing()->Message->Caption();
      RECT r;
      GetWindowRect(page.wmsg->Showing()->Handle(), &r);
      SaveScreenRect(r, Shot(L"already-exist"));
      SendKeyNow(VK_RETURN);
    });
    EXPECT_TRUE(page.AddExclusion(c.First));
    EXPECT_EQ(page.AddExclusion(c.Second), c.SecondAdded);
    bg.Wait(c.SecondAdded ? 4000 : 20000);
    if (c.SecondAdded) {
      EXPECT_EQ(Items(*page.lstexclsion), (std::vector<std::wstring>{c.First, c.Second}));
      EXPECT_TRUE(boxText.empty());
    } else {
      EXPECT_EQ(Items(*page.lstexclsion), (std::vector<std::wstring>{c.First}));
      EXPECT_NE(boxText.find(c.Second), std::wstring::npos) << Narrow(boxText);
    }
  }
}

// How many pixels of a screen area lie within a few steps of a colour (0xRRGGBB).
int PixelsNear(const RECT& area, uint32_t rgb) {
  TWrenBitmap32 shot;
  if (!GrabScreen(area, shot)) return -1;
  int n = 0;
  for (int y = 0; y < shot.Height(); ++y)
    for (int x = 0; x < shot.Width(); ++x) {
      const uint32_t p = Rgb(shot, x, y);
      bool isClose = true;
      for (int shift : {0, 8, 16})
        isClose = isClose && std::abs(int((p >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) <= 6;
      n += isClose ? 1 : 0;
    }
  return n;
}

TEST_P(SettingsFormTest, TheTranslateLinkTakesItsHoverColourUnderTheMouseAndLosesItAfter) {
  TFrmSettings settings;
  TFrmGeneral* page = settings.General();
  const auto rgbOf = [](TWrenColor c) { return uint32_t((c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF)); };
  const uint32_t normal = rgbOf(TFrmGeneral::LinkColor), hot = rgbOf(TFrmGeneral::LinkHotColor);
  int before[2] = {}, over[2] = {}, after[2] = {};
  Run(settings, [&] {
    const TWrenLabel& link = *page->lbltran;
    const POINT tl = link.ClientToScreen(POINT{0, 0});
    const RECT area{tl.x, tl.y, tl.x + link.Width(), tl.y + link.Height()};
    const POINT away = page->lblexclude->ClientToScreen(POINT{4, 4});
    SendMoveNow(away.x, away.y);
    Sleep(400);
    before[0] = PixelsNear(area, normal), before[1] = PixelsNear(area, hot);
    const POINT p = link.ClientToScreen(POINT{6, link.Height() / 2});
    SendMoveNow(p.x - 1, p.y);
    SendMoveNow(p.x, p.y);
    // Repainting may lag behind the mouse on a busy machine: looked at until it shows, for a while.
    WaitUntil([&] {
      over[0] = PixelsNear(area, normal), over[1] = PixelsNear(area, hot);
      return over[0] == 0 && over[1] > 0;
    }, 3000);
    SaveScreenRect(area, Shot(L"translate-hover"));
    // Off the link in steps, as a hand moves: below it, then onto another label.
    SendMoveNow(p.x, p.y + link.Height());
    Sleep(100);
    SendMoveNow(away.x, away.y + 1);
    SendMoveNow(away.x, away.y);
    WaitUntil([&] {
      after[0] = PixelsNear(area, normal), after[1] = PixelsNear(area, hot);
      return after[0] == before[0] && after[1] == 0;
    }, 3000);
    SendKeyNow(VK_ESCAPE);
  });
  // Smoothed text keeps only the strokes' cores in the exact colour: a few pixels, but some.
  EXPECT_GT(before[0], 0);
  EXPECT_EQ(before[1], 0);
  EXPECT_EQ(over[0], 0);
  EXPECT_GT(over[1], 0);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], 0);
}

// Wine's folder browser takes the folder selected in its tree (not text typed
// into its edit box): a folder on the desktop, chosen by typing its name.
TEST_P(SettingsFormTest, AddFolderTakesTheFolderChosenInTheSystemFolderBrowser) {
  wchar_t desktop[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop), S_OK);
  const std::wstring name = NewGuidText().substr(1, 8) + L" Ad Tools";  // no other row starts so
  const std::wstring folder = IncludeTrailingBackslash(desktop) + name;
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  struct TRemove {
    std::wstring Path;
    ~TRemove() { RemoveDirectoryW(Path.c_str()); }
  } remove{folder};
  TFrmSettings settings;
  TFrmGeneral* page = settings.General();
  bool browserShown = false;
  Run(settings, [&] {
    ClickNow(*page->btnAddFolder);
    HWND browser = VisibleWindowOfClass(L"#32770");
    browserShown = browser != nullptr;
    if (browser) {
      Sleep(800);
      if (HWND tree = FindWindowExW(browser, nullptr, L"SysTreeView32", nullptr)) {
        RECT tr;
        GetWindowRect(tree, &tr);
        // A click on the tree's empty part gives it the keyboard without touching a row.
        SendClickNow(tr.left + 40, tr.bottom - 8);
        Sleep(GetDoubleClickTime() + 200);
        TypeNow(name);
        Sleep(500);
      }
      RECT r;
      GetWindowRect(browser, &r);
      SaveScreenRect(r, Shot(L"folder-browser"));
      SendKeyNow(VK_RETURN);
      // A lost key fails the test, never leaves the browser open.
      if (!WaitUntil([&] { return !IsWindowVisible(browser); }, 5000)) PostMessageW(browser, WM_COMMAND, IDCANCEL, 0);
    }
    Sleep(300);
    ClickNow(*page->btnok);
  });
  ASSERT_TRUE(browserShown) << "the folder browser";
  EXPECT_EQ(LowerCase(Config.ExList.back()), LowerCase(folder + L"\\"));
  EXPECT_EQ(LowerCase(Items(*page->lstexclsion).back()), LowerCase(folder + L"\\"));
}

// The quarantine page over a quarantine of the test's own with two runs:
// the category the engine names is shown in the page's language; Restore of
// one item puts back just that file; Delete of a run (after its
// question, answered Yes) takes the run's folder; the other run stays listed.
TEST_P(SettingsFormTest, QuarantinePageRestoresOneItemAndDeletesARun) {
  TTempDir places, root;
  const std::wstring a = places / L"a.exe", b = places / L"b.dll", c = places / L"c.exe";
  for (const std::wstring& file : {a, b, c}) ASSERT_TRUE(WriteTextFile(file, "content of " + Narrow(file)));
  TQuarantine quarantine(root.Path());
  std::wstring older, newer;
  for (const auto& [id, files] : {std::pair{&older, std::vector{c}}, std::pair{&newer, std::vector{a, b}}}) {
    std::unique_ptr<TQuarantineRun> run = quarantine.BeginRun();
    ASSERT_TRUE(run);
    run->SetContext(L"program files", L"Planted rule");
    for (const std::wstring& file : files) ASSERT_TRUE(run->RemoveFile(file));
    run->Finish();
    *id = run->Id();
    Sleep(50);  // runs are named by the millisecond they begin
  }
  ASSERT_FALSE(FileExistsEx(a) || FileExistsEx(b) || FileExistsEx(c));

  TFrmSettings settings(nullptr, [&](TSettingsPage page, TWrenComponent* owner) -> TWrenUIFrameControl* {
    if (page == spQuarantine) return new TfrmQuarantine(owner, root.Path());
    return CreateSettingsPage(page, owner);
  });
  bool bAlone = false, runAsked = false;
  std::wstring question, category;
  int groupsAfter = -1;
  const int result = Run(settings, [&] {
    ClickNow(*settings.tsQuarantine);
    Sleep(300);
    auto* page = dynamic_cast<TfrmQuarantine*>(settings.PageOf(spQuarantine));
    if (!page || page->lvRuns->GroupCount() != 2) return;
    ShotOf(settings, L"quarantine");
    // Newest first: the second item of the first group is b.dll.
    TWrenGroupItem* newest = page->lvRuns->Groups(0);
    TWrenLvItem* row = newest->ItemCount() == 2 ? newest->Items(1) : nullptr;
    if (!row) return;
    category = row->SubItem(1) ? row->SubItem(1)->Caption : L"";
    const RECT r = page->lvRuns->ItemRect(row);
    const POINT p = page->lvRuns->ClientToScreen(POINT{r.left + 60, (r.top + r.bottom) / 2});
    SendClickNow(p.x, p.y);
    Sleep(200);
    ShotOf(settings, L"quarantine-item-selected");
    ClickNow(*page->btnRestore);
    Sleep(300);
    bAlone = FileExistsEx(b) && !FileExistsEx(a);
    ShotOf(settings, L"quarantine-item-restored");
    // The first group's row (not its button), then Delete and Yes.
    const RECT g = page->lvRuns->GroupRect(page->lvRuns->Groups(0));
    const POINT gp = page->lvRuns->ClientToScreen(POINT{g.left + 200, (g.top + g.bottom) / 2});
    SendClickNow(gp.x, gp.y);
    Sleep(200);
    ClickNow(*page->btnDelete);
    if (WaitUntil([&] { return page->wmsg->Showing() && IsWindowVisible(page->wmsg->Showing()->Handle()); }, 5000)) {
      runAsked = true;
      Sleep(300);
      question = page->wmsg->Showing()->Message->Caption();
      RECT box;
      GetWindowRect(page->wmsg->Showing()->Handle(), &box);
      SaveScreenRect(box, Shot(L"quarantine-delete-question"));
      // Yes: the second button (No, the first, has the focus).
      TWrenMsgForm* shown = page->wmsg->Showing();
      if (shown->Buttons.size() == 2) ClickNow(*shown->Buttons[1]);
      WaitUntil([&] { return !page->wmsg->Showing(); }, 5000);
    }
    Sleep(300);
    groupsAfter = page->lvRuns->GroupCount();
    ShotOf(settings, L"quarantine-after-delete");
    SendKeyNow(VK_ESCAPE);
  });
  EXPECT_EQ(result, mrCancel);
  EXPECT_EQ(category, Tr(LangText::CategoryPrograms));
  EXPECT_NE(category, L"program files");
  EXPECT_TRUE(bAlone) << "Restore of one item brings back that file alone";
  EXPECT_TRUE(runAsked) << "Delete asks first";
  EXPECT_NE(question.find(Tr(LangText::QuarantineDeleteAsk)), std::wstring::npos) << Narrow(question);
  EXPECT_EQ(GetFileAttributesW((root / newer).c_str()), INVALID_FILE_ATTRIBUTES) << "the run's folder is gone";
  EXPECT_FALSE(FileExistsEx(a)) << "a deleted run's items are gone for good";
  EXPECT_TRUE(FileExistsEx(b));
  EXPECT_EQ(groupsAfter, 1);
  TQuarantineRunInfo kept;
  ASSERT_TRUE(quarantine.ReadRun(older, kept));
  ASSERT_EQ(kept.Items.size(), 1u);
  EXPECT_EQ(kept.Items[0].State, TQuarantineState::qsRemoved);
  EXPECT_FALSE(FileExistsEx(c));
}

INSTANTIATE_TEST_SUITE_P(Languages, SettingsFormTest,
                         ::testing::Values(TLangCase{L"English.ini", L"en"}, TLangCase{L"ChineseSimplified.ini", L"zh"}),
                         [](const auto& info) { return std::string(info.param.Tag[0] == L'e' ? "English" : "Chinese"); });

// The language box: the last row of the configured base name; no row → English.
TEST(GeneralPage, LanguageRowFollowsTheConfiguredBaseName) {
  struct Case {
    std::vector<TLangFileEntry> Langs;
    std::wstring Lang;
    int Row;
  } cases[] = {
      {{{L"English", L"English"}, {L"ChineseSimplified", L"简体中文"}, {L"English", L"English (UK)"}}, L"English", 2},
      {{{L"English", L"English"}, {L"ChineseSimplified", L"简体中文"}}, L"ChineseSimplified", 1},
      {{{L"English", L"English"}, {L"ChineseSimplified", L"简体中文"}}, L"Deutsch", 0},
      {{}, L"English", -1},
  };
  for (const Case& c : cases) {
    Config.Langs = c.Langs;
    Config.Lang = c.Lang;
    TFrmGeneral page;
    EXPECT_EQ(page.cbblang->ItemIndex(), c.Row) << Narrow(c.Lang);
  }
  Config.Langs = {{L"ChineseSimplified", L"简体中文"}};
  Config.Lang = L"ChineseSimplified";
  TFrmGeneral page;
  page.cbblang->SetItemIndex(-1);
  page.ApplyToConfig();
  EXPECT_EQ(Config.Lang, L"English");
}

// Ctrl+click and Shift+click pick several rows (sent to the list as the form
// hands them on: under Wine a modifier sent with SendInput does not always
// reach a click sent right after it); Remove takes every picked row out of
// the configuration at once.
TEST(GeneralPage, RemoveTakesEverySelectedRowOutOfTheConfiguration) {
  Config.ExList = {L"C:\\A\\", L"C:\\B\\", L"C:\\C\\", L"C:\\D\\", L"c:\\e\\"};
  TFrmGeneral page;
  TWrenListBox& list = *page.lstexclsion;
  list.SetBounds(0, 0, 300, 200);
  auto click = [&](int row, TWrenShiftState shift) {
    const RECT r = list.ItemRect(row);
    TWrenMouseEvent e;
    e.Shift = shift;
    e.X = r.left + 10;
    e.Y = (r.top + r.bottom) / 2;
    list.MouseDown(e);
    list.MouseUp(e);
  };
  click(0, 0);
  click(2, ssCtrl);
  click(4, ssCtrl);
  click(2, ssCtrl);  // a second Ctrl+click takes a row back out
  EXPECT_EQ((std::vector<bool>{list.IsSelected(0), list.IsSelected(1), list.IsSelected(2), list.IsSelected(3),
                               list.IsSelected(4)}),
            (std::vector<bool>{true, false, false, false, true}));
  Config.ExList[4] = L"C:\\E\\";  // the configuration's text may differ in case
  page.btnRemoveClick();
  EXPECT_EQ(Items(list), (std::vector<std::wstring>{L"C:\\B\\", L"C:\\C\\", L"C:\\D\\"}));
  EXPECT_EQ(Config.ExList, (std::vector<std::wstring>{L"C:\\B\\", L"C:\\C\\", L"C:\\D\\"}));

  click(0, 0);
  click(2, ssShift);  // the rows from the last plain click
  page.btnRemoveClick();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(Config.ExList.empty());
}

TEST(GeneralPage, ExclusionCoveredComparesTrimmedTextWithoutCase) {
  const std::vector<std::wstring> entries{L"C:\\Tools\\", L" D:\\Games\\x.exe "};
  EXPECT_TRUE(ExclusionCovered(entries, L"c:\\tools\\a.exe"));
  EXPECT_TRUE(ExclusionCovered(entries, L"D:\\GAMES\\X.EXE"));
  EXPECT_FALSE(ExclusionCovered(entries, L"D:\\Games\\"));  // a folder holding an excluded file
  EXPECT_FALSE(ExclusionCovered(entries, L"E:\\Tools\\"));
}

}  // namespace

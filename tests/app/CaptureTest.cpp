// Window capture with real mouse input on the desktop: the picker in window
// mode over another program's window (never one of ours, never a hidden one),
// cancelling, region mode in both drag directions, the capture window's two
// blocks acting on that program through the real hook library, and its
// "Submit it to us" reaching the feedback service's stand-in.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/CaptureWnd.h"
#include "app/CatchForm.h"
#include "app/Config.h"
#include "app/Language.h"
#include "app/SettingWnd.h"
#include "base/SysUtils.h"
#include "engine/SQLLiteHelper.h"
#include "protection/AdMonitor.h"
#include "sqlite3.h"
#include "tests/engine/RuleDbFixture.h"
#include "tests/hookproc/TargetFixture.h"
#include "tests/online/StandInService.h"
#include "tests/protection/SimDriver.h"
#include "tests/support/TestSupport.h"
#include "tests/wrenui/GuiSupport.h"

namespace {

// A window titled "Probe" is closed once the hook has reached the target.
constexpr char Rules[] = R"(
insert into popwindows(class, wintitle, winsize, option, user) values('TwHookTarget', 'Probe', null, 1, 0);
)";

// Opens the rule database read-only and returns the first column of the first row. It returns -1
// if opening, preparing or stepping fails. Finalize and close run on every path, so the file is
// not held open between queries.
int64_t CountRows(const std::wstring& db, const std::string& sql) {
  sqlite3* c = nullptr;
  int64_t n = -1;
  if (sqlite3_open_v2(Narrow(db).c_str(), &c, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(c, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(c);
  return n;
}

// Waits up to 10 s for a visible TFrmCatch window of this process, then 300 ms more so it is ready
// for input. It returns null if the window never appears, and the background steps then give up at
// once.
HWND PickerOnScreen() {
  HWND h = nullptr;
  WaitUntil([&] { return (h = FindTopLevelWindow(L"TFrmCatch", GetCurrentProcessId(), true)) != nullptr; }, 10000);
  Sleep(300);
  return h;
}

bool SamePixels(const TWrenBitmap32& a, const TWrenBitmap32& b) {
  // An empty first bitmap never matches. Otherwise the sizes must agree and every pixel must be
  // exactly equal.
  if (a.Empty() || a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
  return true;
}

// The frozen screen's pixels of an area.
void FrozenPart(const RECT& area, TWrenBitmap32& out) {
  // Copies the area row by row from the frozen screen at the area's offset. There is no clipping,
  // so the area must lie inside the frozen bitmap.
  const TWrenBitmap32& frozen = TFrmCatch::FrozenScreen();
  out.SetSize(area.right - area.left, area.bottom - area.top);
  for (int y = 0; y < out.Height(); ++y)
    std::copy(frozen.Row(area.top + y) + area.left, frozen.Row(area.top + y) + area.right, out.Row(y));
}

// Formats a rectangle as "left,top-right,bottom" for failure messages.
std::string RectText(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// Each test gets the hook target process, a fresh rule database holding the Probe rule, a monitor
// over that database and one target window named "Real ad".
class CaptureTest : public THookTargetTest {
protected:
  void SetUp() override {
    // The monitor and page read rule and language files from the same temp folder.
    KillProcessByName(L"rundll32.exe");  // an earlier run's installer must not answer for this one
    Language.SetCurrentFile(FDir / L"None.ini");
    Language.ReloadLangFile();
    MakeRuleDb(FDb, "", Rules);
    // Setup stops here if building the database hit a fatal assertion, so the monitor is never
    // built on a broken file.
    ASSERT_FALSE(HasFatalFailure());
    FMonitor = std::make_unique<TAdMonitor>(nullptr, L"", L"", FDb);
    FMonitor->LoadRules();
    // The monitor gets its device ports from the simulated driver, not a real one.
    FMonitor->DevicePortFactory = [this] { return FDriver.NewPort(); };
    StartTarget(L"-");
    ASSERT_FALSE(HasFatalFailure());
    FAd = ShowNew(200, 150, 400, 300);
    SetWindowTextW(FAd, L"Real ad");
    // FAdRect is read back from the window, so tests aim the mouse at where the window really is.
    GetWindowRect(FAd, &FAdRect);
    PumpFor(300);
  }
  void TearDown() override {
    // The monitor is dropped before the shared database name is cleared. Then the test waits up to
    // 5 s for any rundll32 to end.
    FMonitor.reset();
    Db().SetDatabaseName(L"");
    PumpUntil([] { return !IsProcessRunning(L"rundll32.exe"); }, 5000);
  }

  // FDir must stay declared before FDb, because members initialise in declaration order and FDb's
  // initialiser uses FDir.
  TTempDir FDir;
  const std::wstring FDb = FDir / L"rules.do";
  TSimDriver FDriver;
  std::unique_ptr<TAdMonitor> FMonitor;
  HWND FAd = nullptr;
  RECT FAdRect{};
};

}  // namespace

TEST_F(CaptureTest, WindowModeHighlightsOnlyVisibleWindowsOfOtherPrograms) {
  // One of our own windows and a hidden window of the target lie over the ad.
  TBackdropWindow ours(RECT{FAdRect.left + 50, FAdRect.top + 50, FAdRect.left + 250, FAdRect.top + 200},
                       RGB(0x20, 0x80, 0x20));
  // NewWindow makes a target window that is placed over the ad but not shown. The assertion
  // confirms it is still hidden before the picker runs.
  HWND hidden = NewWindow();
  Cmd(CmdPlace, hidden, PackRect(FAdRect.left + 40, FAdRect.top + 40, 300, 220));
  ASSERT_FALSE(IsWindowVisible(hidden));
  PumpFor(300);

  TFrmCatch picker;
  picker.captWind = true;
  HWND seen = nullptr;
  uint32_t border = 0, inside = 0, frozenInside = 0;
  // The background thread drives real mouse and key input, while ShowModal runs the modal loop on
  // this thread. The thread reads picker.fCurWin to see which window is hovered.
  TBackground steps([&] {
    if (!PickerOnScreen()) return;
    // The point lies 100 px into the ad. That is inside our window (50 to 250 by 50 to 200) and
    // inside the hidden one (40 to 340 by 40 to 260), so the picker must look past both.
    const int x = FAdRect.left + 100, y = FAdRect.top + 100;  // over our window and the hidden one
    MouseMoveTo(x, y);
    WaitUntil([&] { return picker.fCurWin != nullptr; }, 3000);
    Sleep(300);
    seen = picker.fCurWin;
    TWrenBitmap32 shot;
    // From a full-screen grab it reads one pixel on the ad's top edge and one 30 px inside. It
    // also reads the same inside point from the frozen screen, masked to its RGB bytes.
    if (GrabScreen(RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, shot)) {
      SaveScreenshot(shot, L"capture-window-mode");
      border = Rgb(shot, FAdRect.left + 30, FAdRect.top);
      inside = Rgb(shot, FAdRect.left + 30, FAdRect.top + 30);
      frozenInside = TFrmCatch::FrozenScreen().Pixel(FAdRect.left + 30, FAdRect.top + 30) & 0xFFFFFF;
    }
    SendKeyNow(VK_ESCAPE);
  });
  EXPECT_EQ(picker.ShowModal(), mrCancel);
  ASSERT_TRUE(steps.Wait());
  EXPECT_EQ(seen, FAd);
  EXPECT_EQ(border, 0x00F8F8u) << "the highlight's frame";
  // The veil darkens what it covers a little (black at alpha 26).
  for (int shift : {0, 8, 16}) {
    const int v = (frozenInside >> shift) & 0xFF, got = (inside >> shift) & 0xFF;
    EXPECT_NEAR(got, v * (255 - 26) / 255, 2) << shift;
  }
}

TEST_F(CaptureTest, RightClickAndEscCancelAndChangeNothing) {
  // CaptureWin fills the class and title fields from the ad, and the result is kept to compare
  // after each cancel.
  TfrmCaptureWnd capture(*FMonitor, nullptr);
  capture.Show();
  capture.CaptureWin(FAd);
  const std::wstring before = capture.edtclass->Text() + L"|" + capture.edttitle->Text();
  for (bool rightClick : {true, false}) {
    TBackground steps([&] {
      if (!PickerOnScreen()) return;
      MouseMoveTo(FAdRect.left + 20, FAdRect.top + 20);
      Sleep(300);
      if (rightClick)
        ClickAt(FAdRect.left + 20, FAdRect.top + 20, true);
      else
        SendKeyNow(VK_ESCAPE);
    });
    // btnCaptureClick runs the picker modally. Afterwards the fields must be unchanged and the
    // capture window shown again.
    capture.btnCaptureClick();
    ASSERT_TRUE(steps.Wait());
    EXPECT_EQ(capture.edtclass->Text() + L"|" + capture.edttitle->Text(), before) << rightClick;
    EXPECT_TRUE(IsWindowVisible(capture.Handle())) << "shown again";
  }
  // The baseline shows CaptureWin took the class and title set in SetUp.
  EXPECT_EQ(before, L"TwHookTarget|Real ad");
}

// The picker itself in both modes: Esc, or the right button (in region mode in
// the middle of a left drag), answers 2 with no picture and no window.
TEST_F(CaptureTest, PickerCancelsWithTwoInBothModes) {
  const int x = FAdRect.left + 20, y = FAdRect.top + 20;
  struct TCase {
    bool WindowMode, RightClick;
  } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.WindowMode ? "window" : "region") + (c.RightClick ? " right click" : " Esc"));
    TFrmCatch picker;
    picker.captWind = c.WindowMode;
    TBackground steps([&] {
      if (!PickerOnScreen()) return;
      MouseMoveTo(x, y);
      Sleep(300);
      // In region mode the left button is held and dragged 120 by 80 first, so the cancel comes in
      // the middle of a drag.
      if (!c.WindowMode) {
        MouseDownAt(x, y);
        MouseMoveTo(x + 120, y + 80);
        Sleep(200);
      }
      if (c.RightClick)
        ClickAt(x + 120, y + 80, true);
      else
        SendKeyNow(VK_ESCAPE);
      // The button is released after the cancel, so later steps don't start with it still held.
      if (!c.WindowMode) MouseUpAt(x + 120, y + 80);
    });
    EXPECT_EQ(picker.ShowModal(), mrCancel);
    ASSERT_TRUE(steps.Wait());
    // Window mode may still have a hovered window after a cancel, so fCurWin is checked only in
    // region mode.
    EXPECT_TRUE(picker.NewPng.Empty());
    if (!c.WindowMode) {
      EXPECT_EQ(picker.fCurWin, nullptr);
    }
  }
}

TEST_F(CaptureTest, RegionDragsInBothDirectionsPickTheSameFrozenPixels) {
  // The area starts 30 px left of and 20 px above the ad, and measures 200 by 130.
  const RECT area{FAdRect.left - 30, FAdRect.top - 20, FAdRect.left + 170, FAdRect.top + 110};
  TWrenBitmap32 first, frozenPart;
  RECT firstArea{};
  {
    TFrmCatch picker;
    picker.captWind = false;
    bool openAfterClick = false;
    TBackground steps([&] {
      if (!PickerOnScreen()) return;
      // A click without a drag picks nothing.
      ClickAt(area.left, area.top);
      Sleep(300);
      openAfterClick = IsWindowVisible(picker.Handle()) != FALSE;
      DragFromTo(area.left, area.top, area.right, area.bottom);
    });
    EXPECT_EQ(picker.ShowModal(), mrOk);
    ASSERT_TRUE(steps.Wait());
    EXPECT_TRUE(openAfterClick);
    firstArea = picker.PickedArea();
    // The picked pixels and the frozen part are copied before the picker goes out of scope at the
    // end of the block.
    first.SetSize(picker.NewPng.Width(), picker.NewPng.Height());
    std::copy(picker.NewPng.Bits(), picker.NewPng.Bits() + first.Width() * first.Height(), first.Bits());
    FrozenPart(firstArea, frozenPart);
  }
  // The summed offset of left and top may be up to 2, because absolute mouse input can land a
  // pixel short.
  EXPECT_LE(std::abs(firstArea.left - area.left) + std::abs(firstArea.top - area.top), 2);
  EXPECT_NEAR(first.Width(), area.right - area.left, 2);
  EXPECT_NEAR(first.Height(), area.bottom - area.top, 2);
  EXPECT_TRUE(SamePixels(first, frozenPart)) << "the picture comes from the frozen screen";

  TFrmCatch picker;
  picker.captWind = false;
  TBackground steps([&] {
    if (!PickerOnScreen()) return;
    // A drag from bottom-right to top-left must give the same area as the forward drag.
    DragFromTo(area.right, area.bottom, area.left, area.top);
  });
  EXPECT_EQ(picker.ShowModal(), mrOk);
  ASSERT_TRUE(steps.Wait());
  // The same area, within the pixel that absolute input may land short.
  const RECT second = picker.PickedArea();
  EXPECT_LE(std::abs(second.left - firstArea.left) + std::abs(second.top - firstArea.top) +
                std::abs(second.right - firstArea.right) + std::abs(second.bottom - firstArea.bottom),
            2)
      << RectText(second) << " against " << RectText(firstArea);
  TWrenBitmap32 secondFrozen;
  FrozenPart(second, secondFrozen);
  EXPECT_TRUE(SamePixels(picker.NewPng, secondFrozen)) << "the picture comes from the frozen screen";
  // The two pictures are compared only when the areas match exactly, because a one-pixel shift
  // changes the picture's size.
  if (EqualRect(&second, &firstArea)) {
    EXPECT_TRUE(SamePixels(picker.NewPng, first));
  }
}

TEST_F(CaptureTest, BlockingThePickedWindowAndItsProgramActsAtOnce) {
  FMonitor->StartMonitor();
  // The hook has reached the target once a window with a blocking rule is closed.
  ASSERT_TRUE(PumpUntil(
      [&] {
        HWND probe = ShowNew(600, 100, 200, 100);
        SetWindowTextW(probe, L"Probe");
        Cmd(CmdShow, probe, SW_HIDE);
        Cmd(CmdShow, probe, SW_SHOWNORMAL);
        // Each try shows a fresh Probe window, hides and reshows it, then waits 700 ms for the
        // hook to close it. The whole wait is capped at 40 s.
        return PumpUntil([&] { return !IsWindow(probe); }, 700);
      },
      40000))
      << "the hook never reached the target";

  TfrmCaptureWnd capture(*FMonitor, nullptr);
  capture.Show();
  TBackground pick([&] {
    if (!PickerOnScreen()) return;
    MouseMoveTo(FAdRect.left + 60, FAdRect.top + 60);
    Sleep(500);
    ClickAt(FAdRect.left + 60, FAdRect.top + 60);
  });
  capture.btnCaptureClick();
  ASSERT_TRUE(pick.Wait());
  EXPECT_EQ(capture.edtclass->Text(), L"TwHookTarget");
  EXPECT_EQ(capture.edttitle->Text(), L"Real ad");
  // The program path is expected in lower case.
  EXPECT_EQ(capture.edtexename->Text(), LowerCase(PathFromExeDir(L"" TW_HOOK_TARGET_EXE)));
  // The picked window's picture must be saved as an existing .png file.
  EXPECT_TRUE(capture.fwndbit.ends_with(L".png") && GetFileAttributesW(capture.fwndbit.c_str()) != INVALID_FILE_ATTRIBUTES);
  PumpFor(300);
  RECT r;
  GetWindowRect(capture.Handle(), &r);
  SaveScreenRect(r, L"capture-window");

  // Block this window: a user rule, and the next such window is closed by the hook library.
  auto clickAndConfirm = [&](TWrenButton* button) {
    // Clicks the button's centre with real input, waits up to 5 s for the message box and confirms
    // it with Enter. Meanwhile this thread pumps until the capture window hides, for up to 15 s.
    TBackground steps([&] {
      const POINT p = button->ClientToScreen(POINT{button->Width() / 2, button->Height() / 2});
      SendClickNow(p.x, p.y);
      WaitUntil([] { return FindTopLevelWindow(L"TWrenMsgForm", GetCurrentProcessId(), true) != nullptr; }, 5000);
      Sleep(300);
      SendKeyNow(VK_RETURN);
    });
    PumpUntil([&] { return !IsWindowVisible(capture.Handle()); }, 15000);
    EXPECT_TRUE(steps.Wait());
  };
  clickAndConfirm(capture.btnWnd);
  EXPECT_FALSE(IsWindowVisible(capture.Handle()));
  const int w = FAdRect.right - FAdRect.left, h = FAdRect.bottom - FAdRect.top;
  // The stored rule carries the window's width and height as length and high, with option 1 and
  // user 1.
  EXPECT_EQ(CountRows(FDb, "select count(*) from popwindows where class='TwHookTarget' and wintitle='Real ad' and "
                           "length=" + std::to_string(w) + " and high=" + std::to_string(h) + " and option=1 and user=1"),
            1);
  // A new window with the same class, title and size is hidden and reshown so the hook sees it,
  // and it must be closed within 10 s.
  HWND next = ShowNew(300, 250, w, h);
  SetWindowTextW(next, L"Real ad");
  Cmd(CmdShow, next, SW_HIDE);
  Cmd(CmdShow, next, SW_SHOWNORMAL);
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(next); }, 10000)) << "the next such window is closed";

  // Block this program: a program rule of option 1.
  capture.Show();
  clickAndConfirm(capture.btnProcess);
  // The program rule is stored under the lower-case executable name.
  EXPECT_EQ(CountRows(FDb, "select count(*) from blackadapp where exe='twhooktarget.exe' and option=1 and user=1"), 1);
}

TEST_F(CaptureTest, WhiteListAddWindowStoresThePickedWindowAndShowsItsRow) {
  TWrenForm host;
  host.ClassName = L"TwPageHost";
  host.Position = poScreenCenter;
  TWrenDDForm* frame = new TWrenDDForm(&host);
  host.SetBounds(0, 0, 524, 316);
  TfrmSettingWnd page(*FMonitor);
  page.op = OptionAllow;
  host.Show();
  PumpFor(100);
  page.ShowIn(frame, frame->WorkFrame);
  // Counting rows first lets the test find the new row by index.
  const int rowsBefore = page.lvApp->Count();
  bool hostHiddenWhilePicking = false;
  TBackground pick([&] {
    if (!PickerOnScreen()) return;
    hostHiddenWhilePicking = !IsWindowVisible(host.Handle());
    MouseMoveTo(FAdRect.left + 60, FAdRect.top + 60);
    Sleep(500);
    ClickAt(FAdRect.left + 60, FAdRect.top + 60);
  });
  // btnwinClick hides the host while the picker runs and shows it again after the pick.
  page.btnwinClick();
  ASSERT_TRUE(pick.Wait());
  EXPECT_TRUE(hostHiddenWhilePicking);
  EXPECT_TRUE(IsWindowVisible(host.Handle())) << "shown again";
  ASSERT_EQ(page.lvApp->Count(), rowsBefore + 1);
  const TWrenLvItem* row = page.lvApp->Items(rowsBefore);
  EXPECT_EQ(row->Caption, L"Real ad");
  EXPECT_EQ(row->SubItem(0)->Caption, L"TwHookTarget");
  EXPECT_EQ(row->SubItem(1)->Caption, L"") << "the size shows at the next load";
  // An allow-list entry is stored with option 2.
  EXPECT_EQ(CountRows(FDb, "select count(*) from popwindows where class='TwHookTarget' and wintitle='Real ad' and "
                           "option=2 and user=1"),
            1);
  page.LoadList();
  // After LoadList the last row shows the size as "size W * H" from the ad's rectangle.
  EXPECT_EQ(page.lvApp->Items(page.lvApp->Count() - 1)->SubItem(1)->Caption,
            L"size " + std::to_wstring(FAdRect.right - FAdRect.left) + L" * " +
                std::to_wstring(FAdRect.bottom - FAdRect.top));
}

namespace {

// The capture window's confirmation box, answered with Enter after a real click on the button.
void ClickAndConfirm(TfrmCaptureWnd& capture, TWrenButton* button) {
  // Same steps as the lambda in the blocking test, with longer waits: up to 20 s for the box and
  // 30 s for the window to hide.
  TBackground steps([&] {
    const POINT p = button->ClientToScreen(POINT{button->Width() / 2, button->Height() / 2});
    SendClickNow(p.x, p.y);
    WaitUntil([] { return FindTopLevelWindow(L"TWrenMsgForm", GetCurrentProcessId(), true) != nullptr; }, 20000);
    Sleep(300);
    SendKeyNow(VK_RETURN);
  });
  PumpUntil([&] { return !IsWindowVisible(capture.Handle()); }, 30000);
  EXPECT_TRUE(steps.Wait());
}

}  // namespace

TEST_F(CaptureTest, SubmitItToUsSendsThePickedWindowAndItsPictureOnlyWhenTicked) {
  TStandInService service;
  ASSERT_TRUE(service.Ok());
  // Two replies are scripted for the submit address. The first answers the upload with a picture
  // address and the second answers the report.
  ASSERT_TRUE(service.Script({{"/client_interface/ad_submit.php",
                               nlohmann::json::array({Reply(R"({"url":"http://pics.example/ad-1.png"})"),
                                                      Reply(R"({"error":0})")})}}));
  const TServiceSettings saved = Config.Services;
  Config.Services.FeedbackAddress = service.Address();
  Config.Services.FeedbackKey = "00112233445566778899aabbccddeeff";
  // The saved settings are restored on every exit, including a failed ASSERT that returns early.
  struct TRestore {
    const TServiceSettings& Saved;
    ~TRestore() { Config.Services = Saved; }
  } restore{saved};

  TfrmCaptureWnd capture(*FMonitor, nullptr);
  capture.Show();
  TBackground pick([&] {
    if (!PickerOnScreen()) return;
    MouseMoveTo(FAdRect.left + 60, FAdRect.top + 60);
    Sleep(500);
    ClickAt(FAdRect.left + 60, FAdRect.top + 60);
  });
  capture.btnCaptureClick();
  ASSERT_TRUE(pick.Wait());
  ASSERT_EQ(capture.edtclass->Text(), L"TwHookTarget");
  ASSERT_FALSE(capture.fwndbit.empty());
  PumpFor(300);

  // Unticked (a real click on the box): the rule is stored, nothing is sent.
  const POINT box = capture.chkSub->ClientToScreen(POINT{8, capture.chkSub->Height() / 2});
  SendClickNow(box.x, box.y);
  // The first click must leave the box unticked, so it starts out ticked.
  ASSERT_TRUE(PumpUntil([&] { return !capture.chkSub->Checked(); }, 5000));
  ClickAndConfirm(capture, capture.btnWnd);
  EXPECT_EQ(CountRows(FDb, "select count(*) from popwindows where class='TwHookTarget' and wintitle='Real ad' and "
                           "option=1 and user=1"),
            1);
  // Waiting 1 s gives any stray request time to arrive before the check that none did.
  PumpFor(1000);
  EXPECT_TRUE(service.Requests().empty());

  // Ticked: the picture is uploaded, then the report names it and describes the window.
  capture.Show();
  PumpFor(300);
  SendClickNow(box.x, box.y);
  ASSERT_TRUE(PumpUntil([&] { return capture.chkSub->Checked(); }, 5000));
  ClickAndConfirm(capture, capture.btnWnd);
  const auto requests = service.WaitRequests(2);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(PartNames(requests[0]), (std::vector<std::string>{"key", "upload_image"}));
  const nlohmann::json* image = FindPart(requests[0], "upload_image");
  ASSERT_NE(image, nullptr);
  const std::wstring picture = capture.fwndbit;
  // The uploaded file name is the picture path's part after its last backslash.
  EXPECT_EQ(Widen((*image)["filename"].get<std::string>()), picture.substr(picture.find_last_of(L'\\') + 1));
  EXPECT_EQ((*image)["hex"].get<std::string>().substr(0, 16), "89504e470d0a1a0a") << "a PNG file";
  WIN32_FILE_ATTRIBUTE_DATA fa{};
  ASSERT_TRUE(GetFileAttributesExW(picture.c_str(), GetFileExInfoStandard, &fa));
  // The size is compared with the low 32 bits of the file size.
  EXPECT_EQ((*image)["size"].get<uint64_t>(), fa.nFileSizeLow);

  EXPECT_EQ(PartNames(requests[1]),
            (std::vector<std::string>{"key", "user_contact", "user_context", "files", "memo"}));
  EXPECT_EQ((*FindPart(requests[1], "key"))["text"], "00112233445566778899aabbccddeeff");
  EXPECT_EQ((*FindPart(requests[1], "files"))["text"], "http://pics.example/ad-1.png");
  // The parse is called without exceptions, so bad JSON yields a non-object and fails the next
  // assertion instead of throwing.
  const auto memo = nlohmann::json::parse((*FindPart(requests[1], "memo"))["text"].get<std::string>(), nullptr, false);
  ASSERT_TRUE(memo.is_object());
  ASSERT_EQ(memo["wnds"].size(), 1u);
  const auto& wnd = memo["wnds"][0];
  // The memo carries the program path in lower case with forward slashes, and the width and height
  // as strings.
  std::string program = Narrow(LowerCase(PathFromExeDir(L"" TW_HOOK_TARGET_EXE)));
  std::replace(program.begin(), program.end(), '\\', '/');
  EXPECT_EQ(wnd["cls"], "TwHookTarget");
  EXPECT_EQ(wnd["title"], "Real ad");
  EXPECT_EQ(wnd["filename"], program);
  EXPECT_EQ(wnd["width"], std::to_string(FAdRect.right - FAdRect.left));
  EXPECT_EQ(wnd["height"], std::to_string(FAdRect.bottom - FAdRect.top));
}

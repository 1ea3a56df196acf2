// The about box and the delete-failure list on screen: their texts with and
// without language files, what they draw, where they open, and closing them
// with a real click on the close button.

#include <gtest/gtest.h>

#include <cmath>

#include "app/AboutForm.h"
#include "app/Config.h"
#include "app/FailListForm.h"
#include "app/Language.h"
#include "tests/support/TestSupport.h"
#include "tests/wrenui/GuiSupport.h"

namespace {

struct TLangCase {
  const wchar_t* File;  // in the shipped Languages folder; nullptr: no language file at all
  const wchar_t* Tag;   // screenshot names
};
constexpr TLangCase NoLanguage{nullptr, L"none"};
constexpr TLangCase English{L"English.ini", L"en"};
constexpr TLangCase Chinese{L"ChineseSimplified.ini", L"zh"};

std::wstring ProgramFolder() {
  std::wstring exe = PathFromExeDir(L"" TW_TIDEWELL_EXE);
  return exe.substr(0, exe.find_last_of(L"\\/") + 1);
}

bool Near(uint32_t rgb, uint32_t want, int tolerance = 6) {
  for (int shift : {0, 8, 16}) {
    const int a = (rgb >> shift) & 0xFF, b = (want >> shift) & 0xFF;
    if (std::abs(a - b) > tolerance) return false;
  }
  return true;
}

// Pixels of a rectangle of the shot (in shot coordinates) that match a test.
template <typename TTest>
int CountPixels(const TWrenBitmap32& shot, const RECT& r, TTest test) {
  int n = 0;
  for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, shot.Height()); ++y)
    for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, shot.Width()); ++x) n += test(Rgb(shot, x, y));
  return n;
}
int DarkPixels(const TWrenBitmap32& shot, const RECT& r) {
  return CountPixels(shot, r, [](uint32_t c) { return ((c >> 16) & 0xFF) < 140 && ((c >> 8) & 0xFF) < 140; });
}

constexpr uint32_t CaptionBlue = 0x1E88E5;

class SmallFormsTest : public ::testing::TestWithParam<TLangCase> {
protected:
  void SetUp() override {
    // The program's own version, as the main window reads it at start.
    GetFixedFileInfo(PathFromExeDir(L"" TW_TIDEWELL_EXE), Config.AppInfo);
    const TLangCase& lang = GetParam();
    Language.SetCurrentFile(lang.File ? ProgramFolder() + L"Languages\\" + lang.File : FEmpty / L"None.ini");
    Language.ReloadLangFile();
    Owner = std::make_unique<TBackdropWindow>(RECT{160, 90, 1120, 710}, RGB(0xEE, 0xEE, 0xEE));
    PumpFor(100);
  }
  void TearDown() override {
    Owner.reset();
    PumpFor(50);
  }
  std::wstring Shot(const std::wstring& what) const { return what + L"-" + GetParam().Tag; }

  // Shows the form modally; once it is on screen, grabs it, runs check on
  // the grab (on a helper thread: read pixels and window state only) and
  // clicks its close button. Answers ShowModal's result.
  int ShowAndClose(TWrenForm& form, TWrenDDForm& frame, const std::wstring& shotName,
                   const std::function<void(const TWrenBitmap32&, const RECT&)>& check) {
    TBackground bg([&] {
      if (!WaitUntil([&] { return form.Handle() && IsWindowVisible(form.Handle()); }, 5000)) return;
      Sleep(300);
      RECT shown;
      GetWindowRect(form.Handle(), &shown);
      TWrenBitmap32 shot;
      EXPECT_TRUE(GrabScreen(shown, shot));
      SaveScreenshot(shot, shotName);
      check(shot, shown);
      TWrenCaptionBtn* close = frame.CaptionButton(WbiClose);
      const POINT p = close->ClientToScreen(POINT{close->Width() / 2, close->Height() / 2});
      SendClickNow(p.x, p.y);
      // A lost click must fail the test, not leave the window up for ever.
      if (!WaitUntil([&] { return !IsWindowVisible(form.Handle()); }, 5000)) PostMessageW(form.Handle(), WM_CLOSE, 0, 0);
    });
    const int result = form.ShowModal();
    EXPECT_TRUE(bg.Wait());
    return result;
  }

  void ExpectCentredOnOwner(const RECT& shown) const {
    RECT owner;
    GetWindowRect(Owner->Handle(), &owner);
    EXPECT_NEAR((shown.left + shown.right) / 2.0, (owner.left + owner.right) / 2.0, 1.0);
    EXPECT_NEAR((shown.top + shown.bottom) / 2.0, (owner.top + owner.bottom) / 2.0, 1.0);
  }

  TTempDir FEmpty;
  std::unique_ptr<TBackdropWindow> Owner;
};

// The caption bar left of the close button, in shot coordinates.
RECT CaptionTextArea(const TWrenDDForm& frame) {
  RECT cap = frame.CaptionRect();
  cap.right = frame.CaptionButton(WbiClose)->Left();
  return cap;
}

}  // namespace

TEST_P(SmallFormsTest, AboutBoxShowsTheRunningVersionAndTheMakersAddresses) {
  TfrmAbout about;
  about.OwnerWindow = Owner->Handle();
  const double f = about.DFactor();
  const int dpi = static_cast<int>(std::lround(f * 96));
  int captionInk = -1, versionInk = -1, pictureBlue = -1, pictureArea = 0;
  const int result = ShowAndClose(about, *about.DDForm, Shot(L"about"), [&](const TWrenBitmap32& shot, const RECT& shown) {
    EXPECT_EQ(shown.right - shown.left, MulDiv(448, dpi, 96));
    EXPECT_EQ(shown.bottom - shown.top, MulDiv(285, dpi, 96));
    ExpectCentredOnOwner(shown);
    captionInk = CountPixels(shot, CaptionTextArea(*about.DDForm), [](uint32_t c) { return !Near(c, CaptionBlue); });
    versionInk = DarkPixels(shot, about.lblverinfo->FormRect());
    const RECT pic = about.img1->FormRect();
    pictureArea = (pic.right - pic.left) * (pic.bottom - pic.top);
    pictureBlue = CountPixels(shot, pic, [](uint32_t c) { return Near(c, CaptionBlue); });
  });
  EXPECT_EQ(result, mrCancel);
  EXPECT_FALSE(IsWindowVisible(about.Handle()));

  EXPECT_EQ(about.lblverinfo->Caption(), L"1.0.0.1");
  EXPECT_GT(versionInk, 20) << "the version is drawn";
  EXPECT_GT(pictureBlue, pictureArea / 3) << "the product picture is drawn";
  EXPECT_EQ(about.img1->Hint, L"Tidewell");
  EXPECT_EQ(about.lblemailinfo->Caption(), L"support@norvane.com");
  EXPECT_EQ(about.lblhomeinfo->Caption(), L"https://www.norvane.com");
  if (!GetParam().File) {
    EXPECT_EQ(about.Caption(), L"");
    EXPECT_EQ(captionInk, 0) << "nothing is written in the caption";
    EXPECT_EQ(about.lblver->Caption(), L"Current version:");
    EXPECT_EQ(about.lblemail->Caption(), L"support:");
  } else if (GetParam().File == English.File) {
    EXPECT_EQ(about.Caption(), L"About Tidewell");
    EXPECT_GT(captionInk, 20);
    EXPECT_EQ(about.lblemail->Caption(), L"Support:");
  } else {
    EXPECT_EQ(about.Caption(), L"关于 Tidewell");
    EXPECT_EQ(about.lblver->Caption(), L"当前版本：");
    EXPECT_EQ(about.lblcopyright->Caption(), L"Copyright © 2017-2026 Norvane. 保留所有权利。");
  }
}

TEST_P(SmallFormsTest, FailureListKeepsEveryLineAcrossShowings) {
  TFrmFailList list;
  list.OwnerWindow = Owner->Handle();
  list.AppendLine(L"C:\\Program Files\\AdPop\\adpop.exe");
  list.AppendLine(L"C:\\Users\\Public\\Desktop\\Best deals.lnk");
  bool topmost = false;
  ShowAndClose(list, *list.DDForm, Shot(L"faillist-first"), [&](const TWrenBitmap32&, const RECT& shown) {
    topmost = (GetWindowLongW(list.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    ExpectCentredOnOwner(shown);
  });
  EXPECT_TRUE(topmost);

  // The next fix's failures come below the first ones.
  list.AppendLine(L"C:\\ProgramData\\中文广告\\弹窗.dll");
  int linesDrawn = -1;
  const int result = ShowAndClose(list, *list.DDForm, Shot(L"faillist"), [&](const TWrenBitmap32& shot, const RECT&) {
    // Lines of text are runs of inked pixel rows with blank rows between them.
    const RECT box = list.mmo1->FormRect();
    linesDrawn = 0;
    bool inLine = false;
    for (int y = box.top + 2; y < box.bottom - 2; ++y) {
      const bool ink = DarkPixels(shot, RECT{box.left + 2, y, box.right - 2, y + 1}) > 0;
      if (ink && !inLine) ++linesDrawn;
      inLine = ink;
    }
  });
  EXPECT_EQ(result, mrCancel);
  EXPECT_EQ(list.AllText(),
            L"C:\\Program Files\\AdPop\\adpop.exe\r\nC:\\Users\\Public\\Desktop\\Best deals.lnk\r\n"
            L"C:\\ProgramData\\中文广告\\弹窗.dll");
  EXPECT_TRUE(list.mmo1->OnlyRead());
  EXPECT_EQ(linesDrawn, 3);

  if (!GetParam().File) {
    EXPECT_EQ(list.Caption(), L"Fail to delete");
    EXPECT_EQ(list.lbltip->Caption(), L"");
    EXPECT_EQ(list.lbldownload->Caption(), L"Download");
  } else if (GetParam().File == English.File) {
    EXPECT_EQ(list.Caption(), L"Fail to delete");
    EXPECT_NE(list.lbltip->Caption(), L"");
  } else {
    EXPECT_EQ(list.Caption(), L"删除失败");
    EXPECT_EQ(list.lbldownload->Caption(), L"下载");
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, SmallFormsTest, ::testing::Values(NoLanguage, English, Chinese),
                         [](const ::testing::TestParamInfo<TLangCase>& info) { return Narrow(info.param.Tag); });

TEST(AboutBoxVersionTest, VersionFieldsOfTheProgramFileInTheirOrder) {
  // The version record as the system fills it for a file version 1.2.5.58.
  VS_FIXEDFILEINFO info{};
  info.dwSignature = 0xFEEF04BD;
  info.dwFileVersionMS = MAKELONG(2, 1);
  info.dwFileVersionLS = MAKELONG(58, 5);
  static_assert(sizeof(TFixedFileInfo) <= sizeof(info));
  memcpy(&Config.AppInfo, &info, sizeof(TFixedFileInfo));
  TfrmAbout about;
  EXPECT_EQ(about.lblverinfo->Caption(), L"1.2.5.58");
}

// The feedback form on screen, with real clicks and keys: the delete link
// removes exactly its attachment and the form shrinks back; a report typed
// into the form reaches the stand-in service and its answer is shown; a
// window of Wine's Notepad and a screenshot picked through the picker travel
// with a report.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/Language.h"
#include "base/SysUtils.h"
#include "app/SubmitQusForm.h"
#include "tests/online/StandInService.h"
#include "tests/support/TestSupport.h"
#include "tests/wrenui/GuiSupport.h"

namespace {

std::wstring ProgramFolder() {
  std::wstring exe = PathFromExeDir(L"" TW_TIDEWELL_EXE);
  return exe.substr(0, exe.find_last_of(L"\\/") + 1);
}

class SubmitQusForm : public ::testing::TestWithParam<const wchar_t*> {
protected:
  void SetUp() override {
    Language.SetCurrentFile(ProgramFolder() + L"Languages\\" + GetParam() + L".ini");
    Language.ReloadLangFile();
  }
  std::wstring Shot(const std::wstring& state) const { return L"feedback-" + std::wstring(GetParam()) + L"-" + state; }
  static void SaveForm(TWrenForm& form, const std::wstring& name) {
    RECT shown;
    GetWindowRect(form.Handle(), &shown);
    SaveScreenRect(shown, name);
  }
  // Clicks apart by more than the double-click time, so each is a click of its own.
  static void ClickControl(TWrenControl& control, POINT at) {
    PumpFor(GetDoubleClickTime() + 100);
    const POINT p = control.ClientToScreen(at);
    SendClickNow(p.x, p.y);
  }
};

TAttachfile Attachment(TATType type, const std::wstring& file) {
  TAttachfile a;
  a.AtType = type;
  a.FileName = file;
  return a;
}

TEST_P(SubmitQusForm, TheDeleteLinkRemovesItsAttachmentAndTheFormShrinksBack) {
  TServiceSettings off;
  TfrmSubmitQus form(nullptr, off);
  const int first = form.FirstHeight();
  form.AddAttach(Attachment(atImg, L"C:\\pictures\\pop-up ad.png"));
  form.AddAttach(Attachment(atWin, L"c:\\program files\\ad\\pop.exe"));
  form.AddAttach(Attachment(atShotcut, L"C:\\temp\\vexa1.png"));
  form.Show();
  const auto scaled = [&](int units) { return static_cast<int>(std::lround(units * form.DFactor())); };
  EXPECT_EQ(form.Height(), scaled(first + 3 * 22 + 2));  // and the list's border
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(form.Handle()); }, 5000));
  PumpFor(300);
  SaveForm(form, Shot(L"three"));

  // The middle row's link: the window attachment goes, the others stay in order.
  const RECT link = form.DeleteLinkRect(1);
  ClickControl(*form.lstFiles, POINT{link.right - 8, (link.top + link.bottom) / 2});
  ASSERT_TRUE(PumpUntil([&] { return form.AttachFiles().size() == 2; }, 5000));
  EXPECT_EQ(form.AttachFiles()[0]->AtType, atImg);
  EXPECT_EQ(form.AttachFiles()[1]->AtType, atShotcut);
  EXPECT_EQ(form.Height(), scaled(first + 2 * 22 + 2));
  // A click on a row away from its link removes nothing.
  ClickControl(*form.lstFiles, POINT{20, 11});
  PumpFor(500);
  EXPECT_EQ(form.AttachFiles().size(), 2u);

  for (int left = 2; left > 0; --left) {
    const RECT r = form.DeleteLinkRect(0);
    ClickControl(*form.lstFiles, POINT{r.right - 8, (r.top + r.bottom) / 2});
    ASSERT_TRUE(PumpUntil([&] { return form.AttachFiles().size() == static_cast<size_t>(left - 1); }, 5000))
        << left << " left, link " << r.left << "," << r.top << "," << r.right << "," << r.bottom << " list height "
        << form.lstFiles->Height();
  }
  EXPECT_EQ(form.Height(), scaled(first));
  PumpFor(300);
  SaveForm(form, Shot(L"empty"));
  form.Close();
  PumpFor(300);
}

TEST_P(SubmitQusForm, ATypedReportReachesTheServiceAndItsAnswerIsShown) {
  TStandInService service;
  ASSERT_TRUE(service.Ok());
  ASSERT_TRUE(service.Script({{"/client_interface/ad_submit.php", Reply(R"({"error":0})")}}));
  TServiceSettings settings;
  settings.FeedbackAddress = service.Address();
  settings.FeedbackKey = "00112233445566778899aabbccddeeff";
  TfrmSubmitQus form(nullptr, settings);
  std::wstring answer;
  TBackground steps([&] {
    if (!WaitUntil([&] { return form.Handle() && IsWindowVisible(form.Handle()); }, 5000)) return;
    Sleep(300);
    ClickControl(*form.mmo1, POINT{20, 20});
    Sleep(200);
    TypeText(L"Pop-ups every minute");
    Sleep(300);
    ClickControl(*form.VexaPngButton3, POINT{form.VexaPngButton3->Width() / 2, form.VexaPngButton3->Height() / 2});
    HWND box = nullptr;
    WaitUntil([&] { return (box = FindTopLevelWindow(L"TWrenMsgForm", GetCurrentProcessId(), true)) != nullptr; },
              20000);
    if (!box) {
      PostMessageW(form.Handle(), WM_CLOSE, 0, 0);  // a lost click fails the test, never hangs it
      return;
    }
    Sleep(300);
    if (auto* showing = form.wmsg1->Showing()) answer = showing->Message->Caption();
    SendKeyNow(VK_RETURN);
  });
  form.ShowModal();
  ASSERT_TRUE(steps.Wait());
  EXPECT_EQ(answer, Language.ReadLangText(L"Message", L"submit_s", L"\u63d0\u4ea4\u6210\u529f."));
  const auto requests = service.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ((*FindPart(requests[0], "user_context"))["text"], "Pop-ups every minute");
  EXPECT_EQ((*FindPart(requests[0], "files"))["text"], "");
}

// The width and height in a PNG file's header; zero when it is none.
SIZE PngSize(const std::wstring& file) {
  TUniqueKernelHandle f(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  unsigned char head[24] = {};
  DWORD read = 0;
  if (!f || !ReadFile(f.Get(), head, sizeof(head), &read, nullptr) || read != sizeof(head) || head[1] != 'P') return {};
  const auto be = [&](int at) {
    return static_cast<LONG>(head[at] << 24 | head[at + 1] << 16 | head[at + 2] << 8 | head[at + 3]);
  };
  return SIZE{be(16), be(20)};
}

std::wstring ProcessImage(DWORD pid) {
  TUniqueKernelHandle p(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  wchar_t path[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  return p && QueryFullProcessImageNameW(p.Get(), 0, path, &size) ? std::wstring(path, size) : std::wstring();
}

TEST(SubmitQusFormPicks, AWindowOfNotepadAndAScreenshotTravelWithTheReport) {
  Language.SetCurrentFile(ProgramFolder() + L"Languages\\English.ini");
  Language.ReloadLangFile();
  TStandInService service;
  ASSERT_TRUE(service.Ok());
  ASSERT_TRUE(service.Script({{"/client_interface/ad_submit.php",
                               nlohmann::json::array({Reply(R"({"url":"http://pics.example/shot.png"})"),
                                                      Reply(R"({"error":0})")})}}));
  // Someone else's program to pick: Wine's Notepad, at a known place.
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  TChildProcess notepad;
  ASSERT_TRUE(notepad.Start(std::wstring(system) + L"\\notepad.exe", L""));
  HWND pad = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (pad = FindTopLevelWindow(L"Notepad", notepad.Pid(), true)) != nullptr; }, 30000));
  SetWindowPos(pad, HWND_TOP, 560, 120, 420, 300, SWP_SHOWWINDOW);
  PumpFor(500);
  RECT padRect;
  GetWindowRect(pad, &padRect);
  wchar_t padTitle[256] = {};
  GetWindowTextW(pad, padTitle, 256);

  // The main window's stand-in: hidden with the form while picking.
  TWrenForm mainWindow;
  mainWindow.SetBounds(300, 200, 300, 200);
  mainWindow.Show();
  TServiceSettings settings;
  settings.FeedbackAddress = service.Address();
  settings.FeedbackKey = "00112233445566778899aabbccddeeff";
  TfrmSubmitQus form(nullptr, settings);
  form.OwnerWindow = mainWindow.Handle();
  const RECT region{600, 460, 760, 560};  // below Notepad, on the bare desktop
  int hiddenWhilePicking = 0;
  bool answered = false;
  TBackground steps([&] {
    const auto visible = [&] { return form.Handle() && IsWindowVisible(form.Handle()) != FALSE; };
    const auto pick = [&](TWrenButton* button, const std::function<void()>& input) {
      if (!WaitUntil(visible, 10000)) return false;
      const auto pickerShown = [] { return FindTopLevelWindow(L"TFrmCatch", GetCurrentProcessId(), true) != nullptr; };
      // A click into the form just shown again may only wake it on a busy machine: a second one then.
      bool shown = false;
      for (int attempt = 0; attempt < 2 && !shown; ++attempt) {
        Sleep(GetDoubleClickTime() + 300);
        const POINT p = button->ClientToScreen(POINT{button->Width() / 2, button->Height() / 2});
        SendClickNow(p.x, p.y);
        shown = WaitUntil(pickerShown, 8000);
      }
      if (!shown) return false;
      Sleep(300);
      if (!IsWindowVisible(form.Handle()) && !IsWindowVisible(mainWindow.Handle())) ++hiddenWhilePicking;
      input();
      return WaitUntil(visible, 10000);
    };
    const bool picked =
        pick(form.btnfile,
             [&] {
               MouseMoveTo((padRect.left + padRect.right) / 2, (padRect.top + padRect.bottom) / 2);
               Sleep(500);
               ClickAt((padRect.left + padRect.right) / 2, (padRect.top + padRect.bottom) / 2);
             }) &&
        pick(form.btnshot, [&] { DragFromTo(region.left, region.top, region.right, region.bottom); });
    if (!picked) {
      PostMessageW(form.Handle(), WM_CLOSE, 0, 0);  // a lost click fails the test, never hangs it
      return;
    }
    Sleep(500);
    RECT shown;
    GetWindowRect(form.Handle(), &shown);
    SaveScreenRect(shown, L"feedback-English-picked");
    const POINT submit = form.VexaPngButton3->ClientToScreen(
        POINT{form.VexaPngButton3->Width() / 2, form.VexaPngButton3->Height() / 2});
    SendClickNow(submit.x, submit.y);
    if (!WaitUntil([] { return FindTopLevelWindow(L"TWrenMsgForm", GetCurrentProcessId(), true) != nullptr; }, 20000)) {
      PostMessageW(form.Handle(), WM_CLOSE, 0, 0);
      return;
    }
    Sleep(300);
    answered = true;
    SendKeyNow(VK_RETURN);
  });
  form.ShowModal();
  ASSERT_TRUE(steps.Wait(60000));
  EXPECT_EQ(hiddenWhilePicking, 2);
  EXPECT_TRUE(IsWindowVisible(mainWindow.Handle())) << "shown again after the picks";
  EXPECT_TRUE(answered);

  // The window: Notepad's class, text, outer size and lower-cased program.
  ASSERT_EQ(form.AttachFiles().size(), 2u);
  const TAttachfile& window = *form.AttachFiles()[0];
  EXPECT_EQ(window.AtType, atWin);
  EXPECT_EQ(window.ClassName, L"Notepad");
  EXPECT_EQ(window.Title, padTitle);
  EXPECT_EQ(window.width, padRect.right - padRect.left);
  EXPECT_EQ(window.height, padRect.bottom - padRect.top);
  const std::wstring padProgram = LowerCase(ProcessImage(notepad.Pid()));
  ASSERT_FALSE(padProgram.empty());
  EXPECT_EQ(window.FileName, padProgram);
  // The screenshot: a new vexa*.png of the dragged size (absolute input may land a pixel short).
  const TAttachfile& shot = *form.AttachFiles()[1];
  EXPECT_EQ(shot.AtType, atShotcut);
  const std::wstring shotName = shot.FileName.substr(shot.FileName.find_last_of(L'\\') + 1);
  EXPECT_EQ(LowerCase(shotName.substr(0, 3)), L"vex");
  EXPECT_TRUE(shot.FileName.ends_with(L".png"));
  const SIZE size = PngSize(shot.FileName);
  EXPECT_NEAR(size.cx, region.right - region.left, 2);
  EXPECT_NEAR(size.cy, region.bottom - region.top, 2);

  // The report: the screenshot uploaded first, then "files" with its address and the window in "memo".
  const auto requests = service.WaitRequests(2);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(PartNames(requests[0]), (std::vector<std::string>{"key", "upload_image"}));
  EXPECT_EQ((*FindPart(requests[0], "upload_image"))["filename"], Narrow(shotName));
  EXPECT_EQ((*FindPart(requests[1], "files"))["text"], "http://pics.example/shot.png");
  const auto memo = nlohmann::json::parse((*FindPart(requests[1], "memo"))["text"].get<std::string>(), nullptr, false);
  ASSERT_TRUE(memo.is_object());
  ASSERT_EQ(memo["wnds"].size(), 1u);
  std::string slashed = Narrow(padProgram);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  EXPECT_EQ(memo["wnds"][0]["cls"], "Notepad");
  EXPECT_EQ(memo["wnds"][0]["filename"], slashed);
  EXPECT_EQ(memo["wnds"][0]["width"], std::to_string(padRect.right - padRect.left));
}

INSTANTIATE_TEST_SUITE_P(Languages, SubmitQusForm, ::testing::Values(L"ChineseSimplified", L"English"),
                         [](const auto& info) { return Narrow(info.param); });

}  // namespace

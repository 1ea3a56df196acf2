// The feedback form on screen, with real clicks and keys: the delete link
// removes exactly its attachment and the form shrinks back; a report typed
// into the form reaches the stand-in service and its answer is shown.

#include <gtest/gtest.h>

#include <cmath>

#include "app/Language.h"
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

INSTANTIATE_TEST_SUITE_P(Languages, SubmitQusForm, ::testing::Values(L"ChineseSimplified", L"English"),
                         [](const auto& info) { return Narrow(info.param); });

}  // namespace

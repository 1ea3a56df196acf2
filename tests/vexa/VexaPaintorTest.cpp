// The older controls on screen, driven with real input: the non-client
// painter on an ordinary window (caption drag, caption buttons, hints, the
// maximised frame, size limits) and the message box.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tests/support/TestSupport.h"
#include "tests/wrenui/GuiSupport.h"
#include "vexa/VexaControls.h"
#include "vexa/VexaNcPaintor.h"

namespace {

constexpr COLORREF CaptionColor = RGB(0x2B, 0x82, 0xD5);  // $00D5822B
constexpr COLORREF BorderColor = RGB(200, 40, 40);
constexpr COLORREF ClientColor = RGB(250, 250, 240);
constexpr UINT WM_TEST_SECOND_BOX = WM_APP + 7;

uint32_t Hex(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

int Closes = 0;
int SecondBoxResult = -1;
TVexaMsgBox* Box = nullptr;

LRESULT CALLBACK TestProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CLOSE) ++Closes;
  if (msg == WM_TEST_SECOND_BOX && Box) {
    SecondBoxResult = Box->VexaMessageDlg(L"Second", L"second", vmtInformation, vmbOK, hwnd);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

class VexaPaintorTest : public ::testing::Test {
protected:
  void SetUp() override {
    Closes = 0;
    WNDCLASSW wc{};
    wc.lpfnWndProc = &TestProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"TVexaTestForm";
    RegisterClassW(&wc);
    Res.FormCaption.Height = 30;
    Res.FormCaption.ColorBkgr = CaptionColor;
    Res.FormCaption.Font.Bold = true;
    Res.FormBorder = TVexaFormBorder{4, 1, 4, 4, BorderColor, true};
    Res.FormClient.ColorBkgr = ClientColor;
    Res.BtnRightFix = 3;
    Res.LoadDefaultButtons(Factor());
    Res.BtnClose.Hint = L"关闭 Close";
    Res.BtnMaximize.Hint = L"Maximize";
    Paintor = std::make_unique<TVexaNcPaintor>(&Res);
    Paintor->ShowBtns = TVexaShowNcBtns{wnbCaption, wnbMinimize, wnbMaximize, wnbClose};
    Paintor->Resizeable = false;
    Paintor->FixSize = TVexaWndFixSize{300, -1, -1, -1};
    Hwnd = CreateWindowExW(0, wc.lpszClassName, L"旧控件 Older controls",
                           WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 100, 100, Px(480), Px(300),
                           nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(Hwnd, nullptr);
    ASSERT_TRUE(Paintor->AttachForm(Hwnd));
    ShowWindow(Hwnd, SW_SHOW);
    SetForegroundWindow(Hwnd);
    PumpFor(300);
  }
  void TearDown() override {
    Paintor.reset();
    if (IsWindow(Hwnd)) DestroyWindow(Hwnd);
    MouseMoveTo(5, 5);
    PumpFor(100);
  }
  static double Factor() {
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi / 96.0;
  }
  static int Px(int v) { return static_cast<int>(std::lround(v * Factor())); }
  static std::wstring Scale() { return Factor() > 1.2 ? L"150" : L"100"; }
  RECT WindowRect() const {
    RECT r{};
    GetWindowRect(Hwnd, &r);
    return r;
  }
  POINT ButtonCentre(TVexaNcBtnEnum kind) const {
    const RECT b = Paintor->GetNcBtnRect(kind);
    const RECT w = WindowRect();
    return POINT{w.left + (b.left + b.right) / 2, w.top + (b.top + b.bottom) / 2};
  }
  uint32_t ScreenPixel(int x, int y) const {
    TWrenBitmap32 shot;
    if (!GrabScreen(RECT{x, y, x + 1, y + 1}, shot)) return 0xFFFFFFFF;
    return Rgb(shot, 0, 0);
  }

  TVexaNcResource Res;
  std::unique_ptr<TVexaNcPaintor> Paintor;
  HWND Hwnd = nullptr;
};

TEST_F(VexaPaintorTest, FramePixelsAndCaptionDragMovesTheWindow) {
  const RECT r0 = WindowRect();
  RECT client{};
  GetClientRect(Hwnd, &client);
  // The frame is ours: caption 30 and top border 1, sides and bottom 4.
  EXPECT_EQ(client.right, (r0.right - r0.left) - 2 * Px(4));
  EXPECT_EQ(client.bottom, (r0.bottom - r0.top) - Px(31) - Px(4));
  EXPECT_EQ(ScreenPixel(r0.left + 1, (r0.top + r0.bottom) / 2), Hex(BorderColor));
  EXPECT_EQ(ScreenPixel((r0.left + r0.right) / 2, r0.bottom - 2), Hex(BorderColor));
  EXPECT_EQ(ScreenPixel(r0.left + Px(200), r0.top + Px(3)), Hex(CaptionColor));
  EXPECT_EQ(ScreenPixel((r0.left + r0.right) / 2, (r0.top + r0.bottom) / 2), Hex(ClientColor));
  SaveScreenRect(r0, L"vexa-paintor-" + Scale());

  const int x = r0.left + Px(250), y = r0.top + Px(15);
  DragFromTo(x, y, x + 70, y + 40);
  ASSERT_TRUE(PumpUntil([&] { return WindowRect().left != r0.left; }, 3000));
  PumpFor(100);
  const RECT r1 = WindowRect();
  EXPECT_NEAR(r1.left - r0.left, 70, 1);
  EXPECT_NEAR(r1.top - r0.top, 40, 1);
  EXPECT_EQ(r1.right - r1.left, r0.right - r0.left);
}

TEST_F(VexaPaintorTest, CloseActsOnlyOnReleaseOverThePressedButton) {
  const POINT close = ButtonCentre(wnbClose);
  // Pressed on close, released over the client area: nothing.
  MouseDownAt(close.x, close.y);
  PumpFor(100);
  MouseUpAt(close.x - Px(150), close.y + Px(100));
  PumpFor(300);
  EXPECT_EQ(Closes, 0);
  EXPECT_TRUE(IsWindowVisible(Hwnd));
  // Pressed on maximise, released over close: neither acts.
  const POINT max = ButtonCentre(wnbMaximize);
  MouseDownAt(max.x, max.y);
  PumpFor(100);
  MouseUpAt(close.x, close.y);
  PumpFor(300);
  EXPECT_EQ(Closes, 0);
  EXPECT_FALSE(IsZoomed(Hwnd));
  // Pressed and released on close: the window is asked to close (and goes).
  ClickAt(close.x, close.y);
  ASSERT_TRUE(PumpUntil([&] { return Closes == 1; }, 3000));
  PumpFor(100);
  EXPECT_FALSE(IsWindow(Hwnd));
}

TEST_F(VexaPaintorTest, HintShowsOverAButtonAndGoesWhenTheMouseLeaves) {
  const POINT close = ButtonCentre(wnbClose);
  MouseMoveTo(close.x - 3, close.y);
  MouseMoveTo(close.x, close.y);
  ASSERT_TRUE(PumpUntil([&] { return Res.HintWindow().Visible(); }, 3000));
  wchar_t text[64] = L"";
  GetWindowTextW(Res.HintWindow().Handle(), text, 64);
  EXPECT_STREQ(text, L"关闭 Close");
  RECT hint{};
  GetWindowRect(Res.HintWindow().Handle(), &hint);
  EXPECT_GE(hint.top, close.y);  // below the pointer
  SaveScreenRect(RECT{WindowRect().right - Px(260), WindowRect().top, WindowRect().right + Px(100),
                      WindowRect().top + Px(80)},
                 L"vexa-hint-" + Scale());
  // Into the client area: hidden; onto maximise: its own text; into the caption's empty part: hidden.
  const RECT r = WindowRect();
  MouseMoveTo((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  EXPECT_TRUE(PumpUntil([&] { return !Res.HintWindow().Visible(); }, 3000));
  const POINT max = ButtonCentre(wnbMaximize);
  MouseMoveTo(max.x, max.y + 2);
  MouseMoveTo(max.x, max.y);
  EXPECT_TRUE(PumpUntil(
      [&] {
        GetWindowTextW(Res.HintWindow().Handle(), text, 64);
        return std::wstring(text) == L"Maximize" && Res.HintWindow().Visible();
      },
      3000))
      << "hint visible " << Res.HintWindow().Visible();
  MouseMoveTo(r.left + Px(150), r.top + Px(15));
  EXPECT_TRUE(PumpUntil([&] { return !Res.HintWindow().Visible(); }, 3000));
}

TEST_F(VexaPaintorTest, MaximisedWindowShowsNoSideOrBottomBorder) {
  const POINT max = ButtonCentre(wnbMaximize);
  ClickAt(max.x, max.y);
  ASSERT_TRUE(PumpUntil([&] { return IsZoomed(Hwnd) != FALSE; }, 3000));
  PumpFor(300);
  const RECT r = WindowRect();
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  GetMonitorInfoW(MonitorFromWindow(Hwnd, MONITOR_DEFAULTTONEAREST), &mi);
  EXPECT_EQ(r.left, mi.rcWork.left);
  EXPECT_EQ(r.right, mi.rcWork.right);
  EXPECT_EQ(r.bottom, mi.rcWork.bottom);
  RECT client{};
  GetClientRect(Hwnd, &client);
  EXPECT_EQ(client.right, r.right - r.left);
  EXPECT_EQ(client.bottom, r.bottom - r.top - Px(31));
  MouseMoveTo(r.left + 5, (r.top + r.bottom) / 2);  // out of the caption's way
  PumpFor(200);
  // The outermost columns and the last row are the client's colour.
  EXPECT_EQ(ScreenPixel(r.left, (r.top + r.bottom) / 2 + 20), Hex(ClientColor));
  EXPECT_EQ(ScreenPixel(r.right - 1, (r.top + r.bottom) / 2), Hex(ClientColor));
  EXPECT_EQ(ScreenPixel((r.left + r.right) / 2, r.bottom - 1), Hex(ClientColor));
  EXPECT_EQ(ScreenPixel(r.left + Px(300), r.top + Px(15)), Hex(CaptionColor));
  SaveScreenRect(RECT{r.left, r.top, r.left + Px(640), r.top + Px(120)}, L"vexa-maximised-" + Scale());
  // Restore brings the borders back.
  const POINT restore = ButtonCentre(wnbMaximize);
  ClickAt(restore.x, restore.y);
  ASSERT_TRUE(PumpUntil([&] { return IsZoomed(Hwnd) == FALSE; }, 3000));
  PumpFor(300);
  const RECT r2 = WindowRect();
  EXPECT_EQ(ScreenPixel(r2.left + 1, (r2.top + r2.bottom) / 2), Hex(BorderColor));
}

TEST_F(VexaPaintorTest, FixSizeMinusOneLeavesThatLimitOpen) {
  MINMAXINFO mm{};
  mm.ptMaxTrackSize = POINT{12345, 23456};
  mm.ptMinTrackSize = POINT{11, 12};
  SendMessageW(Hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
  EXPECT_EQ(mm.ptMinTrackSize.x, Px(300));
  // The open limits are what the system says without a painter.
  MINMAXINFO plain{};
  plain.ptMaxTrackSize = POINT{12345, 23456};
  plain.ptMinTrackSize = POINT{11, 12};
  DefWindowProcW(Hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&plain));
  EXPECT_EQ(mm.ptMinTrackSize.y, plain.ptMinTrackSize.y);
  EXPECT_EQ(mm.ptMaxTrackSize.x, plain.ptMaxTrackSize.x);
  EXPECT_EQ(mm.ptMaxTrackSize.y, plain.ptMaxTrackSize.y);
}

TEST_F(VexaPaintorTest, SecondMessageBoxReturnsCancelAndRaisesTheFirst) {
  TVexaMsgBox box;
  Box = &box;
  HWND first = nullptr;
  bool sawSecond = false;
  TBackground steps([&] {
    for (int i = 0; i < 200 && !first; ++i) {
      first = FindWindowW(L"TVexaMsgForm", L"First");
      Sleep(20);
    }
    if (!first) return;
    Sleep(300);
    // The second request arrives while the first runs its loop.
    SendMessageW(Hwnd, WM_TEST_SECOND_BOX, 0, 0);
    sawSecond = FindWindowW(L"TVexaMsgForm", L"Second") != nullptr;
    Sleep(200);
    RECT r{};
    GetWindowRect(first, &r);
    SaveScreenRect(r, L"vexa-msgbox-" + Scale());
    // The OK button: bottom right of the form.
    HWND ok = GetDlgItem(first, IDOK);
    RECT b{};
    GetWindowRect(ok, &b);
    SendClickNow((b.left + b.right) / 2, (b.top + b.bottom) / 2);
  });
  const int result =
      box.VexaMessageDlg(L"First", L"文件不能大于 5M — The file can't be larger than 5M", vmtError, vmbOK, Hwnd);
  ASSERT_TRUE(steps.Wait());
  Box = nullptr;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(SecondBoxResult, IDCANCEL);
  EXPECT_FALSE(sawSecond);
  EXPECT_EQ(result, IDOK);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_TRUE(IsWindowEnabled(Hwnd));
}

TEST(VexaPanelTest, PaintsTheStatePictureOrItsColour) {
  HWND host = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 60, 60, 200, 100, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(host, nullptr);
  TVexaPanel panel;
  ASSERT_TRUE(panel.Create(host, RECT{0, 0, 200, 100}));
  panel.SetColor(RGB(10, 200, 30));
  auto info = std::make_shared<TWrenBitmap32>(4, 4);
  info->Clear(WrenPremultiply(RGB(200, 10, 10), 255));
  panel.Imginfo = info;
  int painted = 0;
  panel.OnPaint = [&](TVexaPanel*, HDC) { ++painted; };
  PumpFor(200);
  TWrenBitmap32 shot;
  ASSERT_TRUE(GrabScreen(RECT{160, 110, 161, 111}, shot));
  EXPECT_EQ(Rgb(shot, 0, 0), 0x0AC81Eu);  // no picture for the normal state: the colour
  panel.SetState(TVexaPanel::WpsInfo);
  UpdateWindow(panel.Handle());
  PumpFor(200);
  ASSERT_TRUE(GrabScreen(RECT{160, 110, 161, 111}, shot));
  EXPECT_EQ(Rgb(shot, 0, 0), 0xC80A0Au);
  EXPECT_GE(painted, 2);
  DestroyWindow(host);
}

}  // namespace

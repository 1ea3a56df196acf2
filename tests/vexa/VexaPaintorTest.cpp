// The older controls on screen, driven with real input: the non-client
// painter on an ordinary window (caption drag, caption buttons, extra
// buttons, hints, the maximised frame, size limits, the skin and its shadow,
// the held picture) and the message box.
#include <gtest/gtest.h>
#include <wincodec.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "base/Handles.h"
#include "tests/support/TestSupport.h"
#include "tests/wrenui/GuiSupport.h"
#include "vexa/VexaControls.h"
#include "vexa/VexaNcPaintor.h"
#include "wrenui/WrenPngFile.h"

namespace {

// Three colours far apart, so one sampled screen pixel tells caption, border and client apart; Hex
// turns each into the 0xRRGGBB form that screen grabs report.
constexpr COLORREF CaptionColor = RGB(0x2B, 0x82, 0xD5);  // $00D5822B
constexpr COLORREF BorderColor = RGB(200, 40, 40);
constexpr COLORREF ClientColor = RGB(250, 250, 240);
// A private message that TestProc answers by opening a second message box through Box, so another
// thread can ask for it while the first box's loop is running.
constexpr UINT WM_TEST_SECOND_BOX = WM_APP + 7;

// COLORREF keeps red in the low byte; this reorders it to 0xRRGGBB, e.g. RGB(200, 40, 40) becomes
// 0xC82828, to compare with Rgb and ScreenPixel.
uint32_t Hex(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// Colours compared with a little room for the filtering of scaled pictures and for JPEG.
bool Near(uint32_t rgb, uint32_t expected, int room) {
  // Each of the three bytes must lie within room of its counterpart, e.g. 0x2B84D0 against
  // 0x2B82D5 with room 4 fails on blue (208 against 213, off by 5).
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((rgb >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF)) > room)
      return false;
  return true;
}

// A picture of w x h: four quadrants red, green / blue, yellow.
constexpr COLORREF QRed = RGB(220, 30, 30), QGreen = RGB(30, 200, 60), QBlue = RGB(40, 60, 220),
                   QYellow = RGB(240, 220, 20);
// The split is at w / 2 and h / 2 with integer division, so for odd sizes the right and bottom
// quadrants get the extra column or row; every pixel is opaque (alpha 255).
TWrenImage32 Quadrants(int w, int h) {
  auto pic = std::make_shared<TWrenBitmap32>(w, h);
  pic->ClearRect(RECT{0, 0, w / 2, h / 2}, WrenPremultiply(QRed, 255));
  pic->ClearRect(RECT{w / 2, 0, w, h / 2}, WrenPremultiply(QGreen, 255));
  pic->ClearRect(RECT{0, h / 2, w / 2, h}, WrenPremultiply(QBlue, 255));
  pic->ClearRect(RECT{w / 2, h / 2, w, h}, WrenPremultiply(QYellow, 255));
  return pic;
}
// One opaque colour throughout, so any draw mode or scale shows that same colour wherever the
// picture lands.
TWrenImage32 Solid(int w, int h, COLORREF color) {
  auto pic = std::make_shared<TWrenBitmap32>(w, h);
  pic->Clear(WrenPremultiply(color, 255));
  return pic;
}
// One colour with a band of another `edge` pixels wide all round.
TWrenImage32 Framed(int w, int h, int edge, COLORREF frame, COLORREF inside) {
  // For 60 x 40 with edge 10 the inside colour covers (10,10)-(50,30), a 40 x 20 block with a
  // 10-pixel band of frame colour round it.
  auto pic = std::make_shared<TWrenBitmap32>(w, h);
  pic->Clear(WrenPremultiply(frame, 255));
  pic->ClearRect(RECT{edge, edge, w - edge, h - edge}, WrenPremultiply(inside, 255));
  return pic;
}
// Lets a padding be built inline inside an aggregate initialiser, which a bare TWrenUIPadding with
// a Set call cannot be.
TWrenUIPadding Split(int l, int t, int r, int b) {
  TWrenUIPadding p;
  p.Set(l, t, r, b);
  return p;
}

// Reads the whole file into out; returns false if the file cannot be opened, its size cannot be
// read, or fewer bytes arrive than the size announced.
bool ReadFileBytes(const std::wstring& path, std::string& out) {
  TUniqueKernelHandle file(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  LARGE_INTEGER size{};
  if (!file || !GetFileSizeEx(file.Get(), &size)) return false;
  out.resize(static_cast<size_t>(size.QuadPart));
  DWORD got = 0;
  return ReadFile(file.Get(), out.data(), static_cast<DWORD>(out.size()), &got, nullptr) && got == out.size();
}

// Writes an opaque picture as a JPEG file (WIC's encoder, 24 bits).
bool SaveJpegFile(const TWrenBitmap32& bmp, const std::wstring& path) {
  // COM must be initialised on this thread for the WIC factory below; TComInit holds it for the
  // length of the function.
  TComInit com;
  TComPtr<IWICImagingFactory> factory;
  TComPtr<IWICStream> stream;
  TComPtr<IWICBitmapEncoder> encoder;
  TComPtr<IWICBitmapFrameEncode> frame;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              factory.PutVoid())) ||
      FAILED(factory->CreateStream(stream.Put())) ||
      FAILED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) ||
      FAILED(factory->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, encoder.Put())) ||
      FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) ||
      FAILED(encoder->CreateNewFrame(frame.Put(), nullptr)) || FAILED(frame->Initialize(nullptr)))
    return false;
  // SetPixelFormat may replace the requested format with the nearest one the encoder takes;
  // anything but 24-bit BGR is refused, because the rows below are packed only in that layout.
  WICPixelFormatGUID fmt = GUID_WICPixelFormat24bppBGR;
  if (FAILED(frame->SetSize(bmp.Width(), bmp.Height())) || FAILED(frame->SetPixelFormat(&fmt)) ||
      fmt != GUID_WICPixelFormat24bppBGR)
    return false;
  // Each row is padded to a multiple of four bytes, e.g. width 5 gives 15 bytes rounded up to 16,
  // width 40 gives exactly 120.
  const UINT stride = (bmp.Width() * 3 + 3) & ~3u;
  std::vector<BYTE> rows(static_cast<size_t>(stride) * bmp.Height());
  for (int y = 0; y < bmp.Height(); ++y)
    for (int x = 0; x < bmp.Width(); ++x) {
      // The pixel's low byte goes first, as blue, then green and red; alpha is dropped, so only
      // opaque pictures come out in their own colours.
      const uint32_t p = bmp.Pixel(x, y);
      BYTE* d = &rows[static_cast<size_t>(y) * stride + x * 3];
      d[0] = p & 0xFF;
      d[1] = (p >> 8) & 0xFF;
      d[2] = (p >> 16) & 0xFF;
    }
  // All rows are written in one call; the frame is committed before the encoder, the order WIC
  // needs for the file to be complete.
  return SUCCEEDED(frame->WritePixels(bmp.Height(), stride, static_cast<UINT>(rows.size()), rows.data())) &&
         SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
}

// Shared between TestProc and the tests: Closes counts WM_CLOSE and is reset in SetUp; Box is set
// only while the message-box test runs, and SecondBoxResult holds what the second box returned.
int Closes = 0;
int SecondBoxResult = -1;
TVexaMsgBox* Box = nullptr;

LRESULT CALLBACK TestProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // The close is only counted; the message still reaches DefWindowProcW, which destroys the
  // window, so the close test can see it gone.
  if (msg == WM_CLOSE) ++Closes;
  if (msg == WM_TEST_SECOND_BOX && Box) {
    SecondBoxResult = Box->VexaMessageDlg(L"Second", L"second", vmtInformation, vmbOK, hwnd);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

class VexaPaintorTest : public ::testing::Test {
protected:
  // The class is registered on every SetUp; after the first time RegisterClassW fails because the
  // class exists, and the result is ignored, since the existing class has the same procedure.
  void SetUp() override {
    Closes = 0;
    WNDCLASSW wc{};
    wc.lpfnWndProc = &TestProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"TVexaTestForm";
    RegisterClassW(&wc);
    // These sizes are at 96 dpi; the tests scale them with Px when they check the frame, the
    // client area and the colours.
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
    // Resizing is off, and only the minimum width (300) is set in FixSize; the three -1 entries
    // leave their limits to the system, as the min-max test checks.
    Paintor->ShowBtns = TVexaShowNcBtns{wnbCaption, wnbMinimize, wnbMaximize, wnbClose};
    Paintor->Resizeable = false;
    Paintor->FixSize = TVexaWndFixSize{300, -1, -1, -1};
    // WS_POPUP gives no system frame, so every non-client pixel comes from the painter; the size
    // is scaled so that 96-dpi probe places land on the same parts of the window at any scale.
    Hwnd = CreateWindowExW(0, wc.lpszClassName, L"旧控件 Older controls",
                           WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 100, 100, Px(480), Px(300),
                           nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(Hwnd, nullptr);
    // The painter is attached before the window is shown, so the first frame on screen is already
    // its own.
    ASSERT_TRUE(Paintor->AttachForm(Hwnd));
    ShowWindow(Hwnd, SW_SHOW);
    SetForegroundWindow(Hwnd);
    // Lets the show, activation and first paint finish before any test reads pixels.
    PumpFor(300);
  }
  void TearDown() override {
    // The painter is released while the window still exists; the pointer is then parked in the
    // screen corner so it does not hover over buttons or raise a hint in the next test.
    Paintor.reset();
    if (IsWindow(Hwnd)) DestroyWindow(Hwnd);
    MouseMoveTo(5, 5);
    PumpFor(100);
  }
  // Vertical dpi over 96, e.g. 144 dpi gives 1.5.
  static double Factor() {
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi / 96.0;
  }
  // Rounds to the nearest pixel, e.g. 31 at 1.25 gives 38.75 and so 39; this is why the tests use
  // Px(31) rather than adding Px(30) and Px(1).
  static int Px(int v) { return static_cast<int>(std::lround(v * Factor())); }
  // Only two labels: any factor above 1.2, 125 % included, is named "150" in the saved shots.
  static std::wstring Scale() { return Factor() > 1.2 ? L"150" : L"100"; }
  RECT WindowRect() const {
    RECT r{};
    GetWindowRect(Hwnd, &r);
    return r;
  }
  // GetNcBtnRect gives a rectangle relative to the window's top-left corner; adding that corner
  // gives the button's centre on screen.
  POINT ButtonCentre(TVexaNcBtnEnum kind) const {
    const RECT b = Paintor->GetNcBtnRect(kind);
    const RECT w = WindowRect();
    return POINT{w.left + (b.left + b.right) / 2, w.top + (b.top + b.bottom) / 2};
  }
  // A failed grab gives 0xFFFFFFFF, which no 0xRRGGBB colour equals, so any comparison with it
  // fails.
  uint32_t ScreenPixel(int x, int y) const {
    TWrenBitmap32 shot;
    if (!GrabScreen(RECT{x, y, x + 1, y + 1}, shot)) return 0xFFFFFFFF;
    return Rgb(shot, 0, 0);
  }
  // A pixel of the window at a place given at 96 dpi; a negative place is that
  // many screen pixels in from the right or bottom edge.
  uint32_t WindowPixel(int x96, int y96) const {
    const RECT r = WindowRect();
    // E.g. left edge 100 at factor 1.5: x96 = 300 gives 100 + 450 = 550, while x96 = -2 gives
    // right - 2, unscaled.
    const int x = x96 >= 0 ? r.left + Px(x96) : r.right + x96, y = y96 >= 0 ? r.top + Px(y96) : r.bottom + y96;
    return ScreenPixel(x, y);
  }

  TVexaNcResource Res;
  std::unique_ptr<TVexaNcPaintor> Paintor;
  HWND Hwnd = nullptr;
  TTempDir Dir;
};

TEST_F(VexaPaintorTest, FramePixelsAndCaptionDragMovesTheWindow) {
  const RECT r0 = WindowRect();
  RECT client{};
  GetClientRect(Hwnd, &client);
  // The frame is ours: caption 30 and top border 1, sides and bottom 4.
  EXPECT_EQ(client.right, (r0.right - r0.left) - 2 * Px(4));
  // Width loses the two side borders; height loses caption plus top border (31) and the bottom
  // border (4).
  EXPECT_EQ(client.bottom, (r0.bottom - r0.top) - Px(31) - Px(4));
  EXPECT_EQ(ScreenPixel(r0.left + 1, (r0.top + r0.bottom) / 2), Hex(BorderColor));
  EXPECT_EQ(ScreenPixel((r0.left + r0.right) / 2, r0.bottom - 2), Hex(BorderColor));
  EXPECT_EQ(ScreenPixel(r0.left + Px(200), r0.top + Px(3)), Hex(CaptionColor));
  EXPECT_EQ(ScreenPixel((r0.left + r0.right) / 2, (r0.top + r0.bottom) / 2), Hex(ClientColor));
  SaveScreenRect(r0, L"vexa-paintor-" + Scale());

  // The grab point lies in the caption well left of the buttons; the drag offset is in raw screen
  // pixels, so the window should move by the same 70 and 40, within one pixel.
  const int x = r0.left + Px(250), y = r0.top + Px(15);
  DragFromTo(x, y, x + 70, y + 40);
  // Waits for the move to start, then pumps a little more so the last position has been applied
  // before it is read.
  ASSERT_TRUE(PumpUntil([&] { return WindowRect().left != r0.left; }, 3000));
  PumpFor(100);
  const RECT r1 = WindowRect();
  EXPECT_NEAR(r1.left - r0.left, 70, 1);
  EXPECT_NEAR(r1.top - r0.top, 40, 1);
  // The same width shows that the drag moved the window rather than resizing it.
  EXPECT_EQ(r1.right - r1.left, r0.right - r0.left);
}

TEST_F(VexaPaintorTest, CloseActsOnlyOnReleaseOverThePressedButton) {
  const POINT close = ButtonCentre(wnbClose);
  // Pressed on close, released over the client area: nothing.
  MouseDownAt(close.x, close.y);
  PumpFor(100);
  // 150 left and 100 down from the close button lands in the client area, away from every caption
  // button.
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
  // Two moves a few pixels apart make sure the window gets a fresh move inside the button even if
  // the pointer already rested there.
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
  // The one hint window serves every button, so the wait is for both its new text and its
  // visibility, not visibility alone.
  EXPECT_TRUE(PumpUntil(
      [&] {
        GetWindowTextW(Res.HintWindow().Handle(), text, 64);
        return std::wstring(text) == L"Maximize" && Res.HintWindow().Visible();
      },
      3000))
      << "hint visible " << Res.HintWindow().Visible();
  // Caption point left of the buttons: an empty caption area, which has no hint.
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
  // A maximised window covers the work area on the left, right and bottom; its top is not checked.
  EXPECT_EQ(r.left, mi.rcWork.left);
  EXPECT_EQ(r.right, mi.rcWork.right);
  EXPECT_EQ(r.bottom, mi.rcWork.bottom);
  RECT client{};
  GetClientRect(Hwnd, &client);
  EXPECT_EQ(client.right, r.right - r.left);
  EXPECT_EQ(client.bottom, r.bottom - r.top - Px(31));
  // Parks the pointer at the left edge so no button is hot and no hint covers the sampled pixels.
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
  // Start values unlike anything the system would choose, so it is plain which fields were set by
  // the painter and which were left as the system gives them.
  MINMAXINFO mm{};
  mm.ptMaxTrackSize = POINT{12345, 23456};
  mm.ptMinTrackSize = POINT{11, 12};
  SendMessageW(Hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
  EXPECT_EQ(mm.ptMinTrackSize.x, Px(300));
  // The open limits are what the system says without a painter.
  MINMAXINFO plain{};
  plain.ptMaxTrackSize = POINT{12345, 23456};
  plain.ptMinTrackSize = POINT{11, 12};
  // The same start values, answered by the default procedure alone, give the reference for the
  // three limits FixSize leaves open.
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
  // Runs beside the main thread, which is blocked in the first box's loop; it finds that box by
  // polling up to 200 times at 20 ms, about four seconds.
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
    // Clicks OK on the first box, which ends VexaMessageDlg on the main thread.
    SendClickNow((b.left + b.right) / 2, (b.top + b.bottom) / 2);
  });
  // Blocks here until the background thread clicks OK.
  const int result =
      box.VexaMessageDlg(L"First", L"文件不能大于 5M — The file can't be larger than 5M", vmtError, vmbOK, Hwnd);
  // Box is cleared once the thread is done, so no later TestProc call reaches the local box after
  // it is gone.
  ASSERT_TRUE(steps.Wait());
  Box = nullptr;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(SecondBoxResult, IDCANCEL);
  EXPECT_FALSE(sawSecond);
  EXPECT_EQ(result, IDOK);
  EXPECT_FALSE(IsWindow(first));
  // The owner is enabled again after the box closes.
  EXPECT_TRUE(IsWindowEnabled(Hwnd));
}

TEST_F(VexaPaintorTest, LoadSkinPicTakesPngJpegAndDecodedPicturesAndRefusesTheRest) {
  const std::wstring png = Dir / L"skin.png", jpeg = Dir / L"skin.jpg";
  ASSERT_TRUE(SavePngFile(*Solid(40, 20, RGB(200, 40, 150)), png));
  ASSERT_TRUE(SaveJpegFile(*Solid(40, 20, RGB(30, 120, 200)), jpeg));
  std::string pngBytes;
  ASSERT_TRUE(ReadFileBytes(png, pngBytes));
  const std::wstring text = Dir / L"notes.png", cut = Dir / L"cut.png";
  ASSERT_TRUE(WriteTextFile(text, "not a picture at all"));
  // The first half of a valid PNG, to check that a truncated file is refused.
  ASSERT_TRUE(WriteFileBytes(cut, pngBytes.data(), pngBytes.size() / 2));
  int changed = 0;
  // Must run once for each load that succeeds and never for one that fails.
  Res.OnSkinChanged = [&](TVexaNcResource* sender) {
    EXPECT_EQ(sender, &Res);
    ++changed;
  };
  // The cases run in order: a failed load keeps the previous skin and draw mode, so its expected
  // caption colour and mode are those of the last case that succeeded.
  struct TCase {
    const char* Name;
    std::function<bool()> Load;
    bool Ok;
    COLORREF Caption;  // the caption's colour afterwards
    TVexaSkinDrawMode Mode;
  } cases[] = {
      {"PNG file", [&] { return Res.LoadSkinPic(png, vsdTile); }, true, RGB(200, 40, 150), vsdTile},
      {"text file named .png", [&] { return Res.LoadSkinPic(text, vsdStretch); }, false, RGB(200, 40, 150), vsdTile},
      {"JPEG file", [&] { return Res.LoadSkinPic(jpeg, vsdStretch); }, true, RGB(30, 120, 200), vsdStretch},
      {"PNG cut in half", [&] { return Res.LoadSkinPic(cut, vsdTile); }, false, RGB(30, 120, 200), vsdStretch},
      {"missing file", [&] { return Res.LoadSkinPic(Dir / L"none.png", vsdTile); }, false, RGB(30, 120, 200),
       vsdStretch},
      {"PNG bytes", [&] { return Res.LoadSkinPic(pngBytes.data(), pngBytes.size(), vsdStretch); }, true,
       RGB(200, 40, 150), vsdStretch},
      {"no bytes", [&] { return Res.LoadSkinPic(nullptr, 0, vsdTile); }, false, RGB(200, 40, 150), vsdStretch},
      {"decoded picture", [&] { return Res.LoadSkinPic(Solid(8, 8, RGB(90, 200, 90)), vsdTile); }, true,
       RGB(90, 200, 90), vsdTile},
      {"empty picture", [&] { return Res.LoadSkinPic(std::make_shared<TWrenBitmap32>(), vsdStretch); }, false,
       RGB(90, 200, 90), vsdTile},
  };
  int expectChanged = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Pointer identity: a successful load must install a new picture object, and a failed one must
    // leave the same object in place.
    const TWrenImage32 before = Res.LayerSkin.Skin;
    EXPECT_EQ(c.Load(), c.Ok);
    if (c.Ok) {
      ++expectChanged;
      EXPECT_NE(Res.LayerSkin.Skin, before);
      EXPECT_TRUE(Res.LayerSkin.Active);
    } else {
      EXPECT_EQ(Res.LayerSkin.Skin, before);  // the skin as it was
    }
    EXPECT_EQ(Res.LayerSkin.DrawMode, c.Mode);
    EXPECT_EQ(changed, expectChanged);
    PumpFor(150);
    // The window painted with the resource shows it (a one-colour picture in any mode).
    EXPECT_TRUE(Near(WindowPixel(300, 3), Hex(c.Caption), 8)) << std::hex << WindowPixel(300, 3);
  }
  EXPECT_TRUE(IsWindow(Hwnd));
}

TEST_F(VexaPaintorTest, SkinIsDrawnInTheCaptionAndBorderByItsDrawMode) {
  struct TProbe {
    // Negative places are unscaled pixels from the far edge, as WindowPixel reads them.
    int X, Y;  // at 96 dpi in the 480 x 300 window; negative: pixels in from the far edge
    COLORREF Color;
  };
  struct TCase {
    const wchar_t* Name;
    bool Active;
    TWrenImage32 Picture;
    TVexaSkinDrawMode Mode;
    TWrenUIPadding Split;
    std::vector<TProbe> Probes;
  } cases[] = {
      // Stretched over the whole window: the caption shows the top half, the side and bottom borders the bottom.
      {L"stretch", true, Quadrants(60, 40), vsdStretch, {},
       {{100, 0, QRed}, {100, 3, QRed}, {300, 3, QGreen}, {1, 250, QBlue}, {-2, 250, QYellow}, {100, -2, QBlue}}},
      // A 10-pixel band all round: stretched in one piece it becomes 75 pixels high; by the split it stays 10.
      {L"stretch-whole", true, Framed(60, 40, 10, QGreen, QRed), vsdStretch, {},
       {{300, 3, QGreen}, {300, 20, QGreen}, {1, 150, QGreen}}},
      {L"stretch-split", true, Framed(60, 40, 10, QGreen, QRed), vsdStretch, Split(10, 10, 50, 30),
       {{300, 5, QGreen}, {300, 20, QRed}, {1, 150, QGreen}, {-2, 150, QGreen}, {200, -2, QGreen}}},
      // Repeated every 60 x 40 from the top-left corner.
      {L"tile", true, Quadrants(60, 40), vsdTile, {},
       {{320, 3, QRed}, {350, 3, QGreen}, {1, 130, QRed}, {1, 150, QBlue}}},
      // Centred: a picture larger than the window shows its middle, a small one leaves the frame's colours.
      {L"center", true, Quadrants(600, 400), vsdCenter, {},
       {{200, 3, QRed}, {300, 3, QGreen}, {1, 250, QBlue}, {-2, 250, QYellow}}},
      {L"center-small", true, Quadrants(60, 40), vsdCenter, {}, {{300, 3, CaptionColor}, {1, 150, BorderColor}}},
      {L"inactive", false, Quadrants(60, 40), vsdStretch, {}, {{300, 3, CaptionColor}, {1, 250, BorderColor}}},
  };
  // Worked probes: tiling 60 x 40, x 320 gives 320 mod 60 = 20, the red left half, and x 350 gives
  // 50, green; y 150 gives 30, the blue bottom half. Centring 600 x 400 on 480 x 300 shifts it by
  // -60, -50: x 200 reads picture column 260 (red) and x 300 reads 360 (green).
  for (const TCase& c : cases) {
    SCOPED_TRACE(Narrow(c.Name));
    // Every field is set before SkinChanged repaints, so each case is independent of the one
    // before.
    Res.LayerSkin.Active = c.Active;
    Res.LayerSkin.Skin = c.Picture;
    Res.LayerSkin.DrawMode = c.Mode;
    Res.LayerSkin.SkinSplit = c.Split;
    Res.SkinChanged();
    PumpFor(200);
    for (const TProbe& p : c.Probes) {
      const uint32_t got = WindowPixel(p.X, p.Y);
      EXPECT_TRUE(Near(got, Hex(p.Color), 4))
          << "at " << p.X << "," << p.Y << ": " << std::hex << got << " expected " << Hex(p.Color);
    }
    // The client is not the skin's.
    EXPECT_EQ(WindowPixel(240, 150), Hex(ClientColor));
    SaveScreenRect(WindowRect(), L"vexa-skin-" + std::wstring(c.Name) + L"-" + Scale());
  }
}

TEST_F(VexaPaintorTest, ShadowLiesAroundTheWindowAndFollowsIt) {
  constexpr COLORREF Backdrop = RGB(235, 235, 190), Shade = RGB(60, 60, 70);
  const RECT r0 = WindowRect();
  // A plain backdrop that reaches past the window on every side, so shade and no-shade pixels can
  // be told apart.
  TBackdropWindow backdrop(RECT{r0.left - 60, r0.top - 60, r0.right + 160, r0.bottom + 120}, Backdrop);
  SetWindowPos(Hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // A one-colour 30 x 30 shadow picture, so every shadow pixel should have exactly the Shade
  // colour.
  Res.LayerSkin.Shadow = Solid(30, 30, Shade);
  Res.LayerSkin.ShadowSplit = Split(10, 10, 20, 20);
  Res.LayerSkin.Skin = Quadrants(60, 40);
  Res.LayerSkin.Active = true;
  Res.SkinChanged();
  PumpFor(300);
  // Ten pixels (at 96 dpi) of shade on every side, the backdrop beyond.
  auto expectShadowAround = [&](const RECT& r, const char* when) {
    SCOPED_TRACE(when);
    const int midX = (r.left + r.right) / 2, midY = (r.top + r.bottom) / 2;
    // Five pixels out lies inside the ten of shade; fifteen out, below, lies beyond it on the
    // backdrop.
    EXPECT_EQ(ScreenPixel(r.left - Px(5), midY), Hex(Shade));
    EXPECT_EQ(ScreenPixel(r.right + Px(5), midY), Hex(Shade));
    EXPECT_EQ(ScreenPixel(midX, r.top - Px(5)), Hex(Shade));
    EXPECT_EQ(ScreenPixel(midX, r.bottom + Px(5)), Hex(Shade));
    EXPECT_EQ(ScreenPixel(r.left - Px(15), midY), Hex(Backdrop));
    EXPECT_EQ(ScreenPixel(midX, r.bottom + Px(15)), Hex(Backdrop));
  };
  ASSERT_TRUE(Paintor->ShadowWindow().Visible());
  expectShadowAround(r0, "first shown");
  EXPECT_TRUE(Near(ScreenPixel(r0.left + Px(100), r0.top + Px(3)), Hex(QRed), 4));  // the window itself above it
  SaveScreenRect(RECT{r0.left - Px(30), r0.top - Px(30), r0.right + Px(30), r0.bottom + Px(30)},
                 L"vexa-skin-shadow-" + Scale());

  // Dragged by its caption, the shadow goes along.
  const int x = r0.left + Px(300), y = r0.top + Px(15);
  DragFromTo(x, y, x + 70, y + 40);
  ASSERT_TRUE(PumpUntil([&] { return WindowRect().left != r0.left; }, 3000));
  PumpFor(200);
  const RECT r1 = WindowRect();
  expectShadowAround(r1, "dragged");
  // A point beside the old position, within the rows of the moved window: only backdrop may show
  // there, so the shadow has left its old place.
  EXPECT_EQ(ScreenPixel(r0.left - Px(5), r1.bottom - Px(20)), Hex(Backdrop));  // nothing left behind

  // Hidden with the window, back with it; none while maximised.
  ShowWindow(Hwnd, SW_HIDE);
  PumpFor(200);
  EXPECT_FALSE(Paintor->ShadowWindow().Visible());
  EXPECT_EQ(ScreenPixel(r1.left - Px(5), (r1.top + r1.bottom) / 2), Hex(Backdrop));
  ShowWindow(Hwnd, SW_SHOW);
  PumpFor(200);
  EXPECT_TRUE(Paintor->ShadowWindow().Visible());
  expectShadowAround(r1, "shown again");
  ShowWindow(Hwnd, SW_MAXIMIZE);
  PumpFor(200);
  EXPECT_FALSE(Paintor->ShadowWindow().Visible());
}

TEST_F(VexaPaintorTest, HoldScreenShowsThePictureOverTheWindowUntilUnHold) {
  constexpr COLORREF Left = RGB(200, 30, 160), Right = RGB(30, 200, 200);
  auto halves = std::make_shared<TWrenBitmap32>(40, 20);
  halves->ClearRect(RECT{0, 0, 20, 20}, WrenPremultiply(Left, 255));
  halves->ClearRect(RECT{20, 0, 40, 20}, WrenPremultiply(Right, 255));
  const std::wstring file = Dir / L"hold.png";
  ASSERT_TRUE(SavePngFile(*halves, file));
  // Reloaded from a PNG so the held picture has come through the file reader, not straight from
  // memory.
  const TWrenImage32 picture = WrenLoadImage(file);
  ASSERT_NE(picture, nullptr);

  Paintor->HoldScreen(picture);
  PumpFor(300);
  EXPECT_TRUE(Paintor->HoldWindow().Visible());
  // Stretched over the whole window, caption included.
  EXPECT_EQ(WindowPixel(120, 3), Hex(Left));
  EXPECT_EQ(WindowPixel(120, 200), Hex(Left));
  EXPECT_EQ(WindowPixel(360, 200), Hex(Right));
  EXPECT_EQ(WindowPixel(1, 150), Hex(Left));
  SaveScreenRect(WindowRect(), L"vexa-hold-" + Scale());
  // It moves with the window.
  const RECT r0 = WindowRect();
  // Moved without activation or a z-order change, only to see the held picture follow.
  SetWindowPos(Hwnd, nullptr, r0.left + 50, r0.top + 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  PumpFor(300);
  EXPECT_EQ(WindowPixel(360, 200), Hex(Right));
  EXPECT_EQ(WindowPixel(120, 3), Hex(Left));

  Paintor->UnHoldScreen();
  PumpFor(300);
  EXPECT_FALSE(Paintor->HoldWindow().Visible());
  EXPECT_EQ(WindowPixel(120, 200), Hex(ClientColor));
  EXPECT_EQ(WindowPixel(300, 3), Hex(CaptionColor));
}

TEST_F(VexaPaintorTest, ExtraCaptionButtonsShowTheirCaptionAndReportTheirClicks) {
  // Tags passed to GetNcBtnRect run from 1, one per entry in ExtenBtns; the hidden third entry
  // gets an empty rectangle.
  Paintor->ExtenBtns.resize(3);
  Paintor->ExtenBtns[0].Caption = L"皮肤 Skin";  // no picture: a cell as wide as its caption
  Paintor->ExtenBtns[1].AlignLeft = true;
  Paintor->ExtenBtns[1].Btn.ImgBtn = VexaCaptionStrip(wpCaptionMenu, Factor(), Px(26), Px(26));
  Paintor->ExtenBtns[2].Caption = L"hidden";
  Paintor->ExtenBtns[2].Visiable = false;
  std::vector<TVexaNcBtnDrawRec> clicks;
  Paintor->OnButtonClick = [&](TVexaCoustomPaintor* sender, const TVexaNcBtnDrawRec& rec) {
    EXPECT_EQ(sender, Paintor.get());
    clicks.push_back(rec);
  };
  Paintor->Update();
  PumpFor(200);
  const RECT skin = Paintor->GetNcBtnRect(wnbCustom1, 1), menu = Paintor->GetNcBtnRect(wnbCustom1, 2),
             hidden = Paintor->GetNcBtnRect(wnbCustom1, 3);
  EXPECT_TRUE(IsRectEmpty(&hidden));
  ASSERT_FALSE(IsRectEmpty(&skin));
  ASSERT_FALSE(IsRectEmpty(&menu));
  // Right-aligned next to the system buttons, left-aligned at the frame's edge.
  EXPECT_EQ(skin.right, Paintor->GetNcBtnRect(wnbMinimize).left);
  // Relative to the window: a left-aligned button starts just inside the 4-pixel side border.
  EXPECT_EQ(menu.left, Px(4));
  EXPECT_EQ(menu.right - menu.left, Px(26));
  // The caption is written over the button in the caption's white, with room around it.
  const RECT w = WindowRect();
  TWrenBitmap32 shot;
  ASSERT_TRUE(GrabScreen(RECT{w.left + skin.left, w.top + skin.top, w.left + skin.right, w.top + skin.bottom}, shot));
  int white = 0;
  for (int y = 0; y < shot.Height(); ++y)
    for (int x = 0; x < shot.Width(); ++x) white += Near(Rgb(shot, x, y), 0xFFFFFF, 40) ? 1 : 0;
  EXPECT_GT(white, Px(20));
  EXPECT_EQ(Rgb(shot, 1, 1), Hex(CaptionColor));
  SaveScreenRect(RECT{w.left, w.top, w.right, w.top + Px(40)}, L"vexa-extenbtns-" + Scale());

  auto centre = [&](const RECT& b) { return POINT{w.left + (b.left + b.right) / 2, w.top + (b.top + b.bottom) / 2}; };
  // Hot: lighter than the caption.
  const POINT s = centre(skin);
  MouseMoveTo(s.x, s.y);
  uint32_t hot = 0;
  const auto lighter = [&] {
    hot = ScreenPixel(w.left + skin.left + 1, w.top + skin.top + 1);
    // Lighter is judged on blue and red, the lowest and highest bytes of the 0xRRGGBB value.
    return (hot & 0xFF) > (Hex(CaptionColor) & 0xFF) && ((hot >> 16) & 0xFF) > ((Hex(CaptionColor) >> 16) & 0xFF);
  };
  // The result is not asserted; the checks below then report the colour actually seen.
  PumpUntil(lighter, 5000);  // the hover is drawn once the window has read the move
  EXPECT_GT(hot & 0xFF, Hex(CaptionColor) & 0xFF);
  EXPECT_GT((hot >> 16) & 0xFF, (Hex(CaptionColor) >> 16) & 0xFF);
  // Pressed on one, released on the other: no click; a full click on each reaches the handler.
  const POINT m = centre(menu);
  MouseDownAt(s.x, s.y);
  PumpFor(100);
  MouseUpAt(m.x, m.y);
  PumpFor(300);
  EXPECT_TRUE(clicks.empty());
  ClickAt(s.x, s.y);
  ASSERT_TRUE(PumpUntil([&] { return clicks.size() == 1; }, 3000));
  ClickAt(m.x, m.y);
  ASSERT_TRUE(PumpUntil([&] { return clicks.size() == 2; }, 3000));
  PumpFor(200);
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[0].Btn, wnbCustom1);
  EXPECT_EQ(clicks[0].Tag, 1);
  EXPECT_FALSE(clicks[0].AlignLeft);
  EXPECT_TRUE(EqualRect(&clicks[0].Rect, &skin));
  EXPECT_EQ(clicks[1].Tag, 2);
  EXPECT_TRUE(clicks[1].AlignLeft);
  EXPECT_TRUE(EqualRect(&clicks[1].Rect, &menu));
  EXPECT_EQ(Closes, 0);
  EXPECT_FALSE(IsZoomed(Hwnd));
}

TEST(VexaPanelTest, PaintsTheStatePictureOrItsColour) {
  // The panel fills the 200 x 100 host at (60, 60), so the probe at (160, 110) is its centre.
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
  // 0x0AC81E is RGB(10, 200, 30) in 0xRRGGBB order.
  EXPECT_EQ(Rgb(shot, 0, 0), 0x0AC81Eu);  // no picture for the normal state: the colour
  panel.SetState(TVexaPanel::WpsInfo);
  // Paints now, so the grab below sees the new state; painted counts at least the first paint and
  // this one.
  UpdateWindow(panel.Handle());
  PumpFor(200);
  ASSERT_TRUE(GrabScreen(RECT{160, 110, 161, 111}, shot));
  EXPECT_EQ(Rgb(shot, 0, 0), 0xC80A0Au);
  EXPECT_GE(painted, 2);
  DestroyWindow(host);
}

}  // namespace

// The support centre and the news window on screen against the services'
// stand-in: the unread count and its message, uploads with their limit and
// the script text handed to the page, the page's screenshot request through
// the picker (also while an upload runs), the file dialogs, the news window's size and colour arguments and its close
// button, with real input.

#include <gtest/gtest.h>

#include <cmath>

#include "app/NewsForm.h"
#include "app/SupportForm.h"
#include "tests/online/StandInService.h"
#include "tests/support/TestSupport.h"
#include "tests/wrenui/GuiSupport.h"

namespace {

// The screen's vertical DPI is divided by 96, so 144 dpi gives 1.5 and 96 dpi gives 1.0.
double Factor() {
  HDC dc = GetDC(nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return dpi / 96.0;
}
// Scales a 96-dpi length and rounds to the nearest pixel, e.g. 450 at 1.5 gives 675.
int Px(int v) { return static_cast<int>(std::lround(v * Factor())); }
// This is only a suffix for screenshot names: any factor above 1.2, such as 125 %, is labelled
// 150.
std::wstring Scale() { return Factor() > 1.2 ? L"150" : L"100"; }
// COLORREF keeps red in its low byte; this moves the bytes into 0xRRGGBB order for comparison with
// ScreenPixel's result.
uint32_t Hex(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }
uint32_t ScreenPixel(int x, int y) {
  TWrenBitmap32 shot;
  // A failed grab gives 0xFFFFFFFF, which has its top byte set, so it can never equal any Hex
  // value.
  if (!GrabScreen(RECT{x, y, x + 1, y + 1}, shot)) return 0xFFFFFFFF;
  return Rgb(shot, 0, 0);
}

// A window that records the unread counts posted to it.
class TCountWindow {
public:
  // Each instance registers the same class name; after the first time, RegisterClassW fails and
  // its result is ignored, so the window is created from the class already registered.
  TCountWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TwCountWindow";
    RegisterClassW(&wc);
    Hwnd = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
    // The pointer is stored only after creation, so messages sent during CreateWindowExW find no
    // object, which is why Proc checks it for null.
    SetWindowLongPtrW(Hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~TCountWindow() { DestroyWindow(Hwnd); }
  HWND Hwnd;
  // Holds the wParam and lParam of each count message, in the order they arrived.
  std::vector<std::pair<WPARAM, LPARAM>> Counts;

private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<TCountWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && msg == WM_TW_SUPPORTCOUNT) self->Counts.emplace_back(wp, lp);
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
};

class WebWindows : public ::testing::Test {
protected:
  void SetUp() override {
    // OLE is set up for each test on the test thread and undone in TearDown; the test stops here
    // if that fails or the service is not answering.
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    ASSERT_TRUE(Service.Ok());
  }
  void TearDown() override {
    // The pointer is moved to near the screen's corner before OLE is shut down.
    MouseMoveTo(5, 5);
    OleUninitialize();
  }
  std::unique_ptr<TFrmVexaSupport> MakeSupport(HWND notify) {
    return TFrmVexaSupport::InitVexaSupport(L"{0A1B-GUID}", 20, L"1.0.0.1", false, nullptr, notify, Service.Address(),
                                            nullptr, true);
  }
  // Keeps the recorded requests whose query string contains "to=" plus the name; requests without
  // a string query are skipped.
  std::vector<nlohmann::json> RequestsTo(const std::string& to) const {
    std::vector<nlohmann::json> out;
    for (auto& r : Service.Requests())
      if (r["query"].is_string() && r["query"].get<std::string>().find("to=" + to) != std::string::npos)
        out.push_back(r);
    return out;
  }
  // Waits for the upload after `before` earlier ones to arrive and end, and
  // gives its only part, "file" (null when it never came).
  nlohmann::json FilePartOfNextUpload(TFrmVexaSupport& support, size_t before) const {
    // Waits for exactly one more upload than before; if two arrive, the count jumps past the
    // target and the wait times out, returning null.
    if (!PumpUntil([&] { return RequestsTo("upload-file").size() == before + 1; }, 20000)) return {};
    // Waiting for Uploading() to turn false ensures the reply has been handled, so LastScript can
    // be checked afterwards.
    if (!PumpUntil([&] { return !support.Uploading(); }, 20000)) return {};
    const nlohmann::json upload = RequestsTo("upload-file").back();
    // EXPECT is used because an ASSERT cannot return from a function that returns a value.
    EXPECT_EQ(PartNames(upload), std::vector<std::string>{"file"});
    const nlohmann::json* part = FindPart(upload, "file");
    return part ? *part : nlohmann::json();
  }
  // Writes a file of the given size, filled with 'p' bytes, into the test's temporary folder and
  // returns its full path.
  std::wstring MakeFile(const std::wstring& name, size_t size) {
    const std::wstring path = Dir / name;
    std::string bytes(size, 'p');
    EXPECT_TRUE(WriteFileBytes(path, bytes.data(), bytes.size()));
    return path;
  }

  TStandInService Service;
  TTempDir Dir;
};

// The unread-count cases all run against one fixture, so the recorded requests pile up across the
// cases and are checked together after the loop.
TEST_F(WebWindows, UnreadFetchCountsTheIdsAndPostsTheCount) {
  struct TCase {
    const char* Reply;
    WPARAM Count;
  } cases[] = {
      {"[]", 0},
      {R"([{"id":57}])", 1},
      {R"([{"id":3},{"id":1},{"id":12}])", 3},
      {R"([{"id":3},{"id":1)", 0},  // cut short
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Reply);
    ASSERT_TRUE(Service.Script({{"/norvane_feedback/index.php", Reply(c.Reply)}}));
    TCountWindow target;
    auto support = MakeSupport(target.Hwnd);
    ASSERT_NE(support, nullptr);
    // Waits for the first post, then pumps 100 ms more so that a duplicate post would be caught by
    // the size check below.
    ASSERT_TRUE(PumpUntil([&] { return !target.Counts.empty(); }, 15000));
    PumpFor(100);
    ASSERT_EQ(target.Counts.size(), 1u);
    EXPECT_EQ(target.Counts[0].first, c.Count);
    // The count always travels in wParam, and lParam stays 0.
    EXPECT_EQ(target.Counts[0].second, 0);
    EXPECT_EQ(support->GetMessageCount(), static_cast<int>(c.Count));
  }
  // The fetch asked for this installation's unread replies.
  const auto asked = RequestsTo("fetch-unread-message");
  ASSERT_EQ(asked.size(), std::size(cases));
  // One fetch per case: the braces of the installation id go out percent-encoded as %7B and %7D.
  EXPECT_EQ(asked[0]["query"], "to=fetch-unread-message&guid=%7B0A1B-GUID%7D");
  // A service that does not answer at all: also 0.
  TCountWindow target;
  // Nothing listens on port 1 of the loopback address, so the connection fails; a count of 0 must
  // still be posted, and this can take longer, hence the 20 s wait.
  auto off = TFrmVexaSupport::InitVexaSupport(L"g", 20, L"1", false, nullptr, target.Hwnd, L"http://127.0.0.1:1",
                                              nullptr, true);
  ASSERT_TRUE(PumpUntil([&] { return !target.Counts.empty(); }, 20000));
  EXPECT_EQ(target.Counts[0].first, 0u);
}

TEST_F(WebWindows, UploadSendsTheFileOnceAndHandsTheReplyToThePage) {
  // The unread fetch first, then the upload's reply, slow enough for a second request to meet it.
  nlohmann::json slow = Reply(R"({"ok":1,"u":"a\"</script>"})");
  // A 1.5 s delay keeps the first upload running while the second request is made.
  slow["delay"] = 1.5;
  nlohmann::json replies = nlohmann::json::array();
  replies.push_back(Reply("[]"));
  replies.push_back(slow);
  nlohmann::json script = nlohmann::json::object();
  script["/norvane_feedback/index.php"] = replies;
  ASSERT_TRUE(Service.Script(script));
  TCountWindow target;
  auto support = MakeSupport(target.Hwnd);
  ASSERT_NE(support, nullptr);
  // Waiting for the count makes sure the fetch has used the first scripted reply before the upload
  // asks for the second.
  ASSERT_TRUE(PumpUntil([&] { return !target.Counts.empty(); }, 15000));

  // The file has exactly the limit's size and must still be sent; the refusal test uses one byte
  // more.
  const std::wstring file = MakeFile(L"shot 1.png", 5242880);  // exactly the limit
  support->UploadFile(file);
  // Uploading() is already true when UploadFile returns, so the transfer continues while this
  // thread pumps messages.
  EXPECT_TRUE(support->Uploading());
  // A second request while the first runs is ignored without a message.
  support->UploadFile(MakeFile(L"other.zip", 10));
  ASSERT_TRUE(PumpUntil([&] { return !support->Uploading(); }, 20000));
  // The extra 300 ms give a late second request time to be recorded before the count is checked.
  PumpFor(300);
  const auto uploads = RequestsTo("upload-file");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0]["method"], "POST");
  const nlohmann::json* part = FindPart(uploads[0], "file");
  ASSERT_NE(part, nullptr);
  EXPECT_EQ((*part)["filename"], "shot 1.png");
  EXPECT_EQ((*part)["size"], 5242880);
  EXPECT_EQ(PartNames(uploads[0]), std::vector<std::string>{"file"});
  // The reply reached the page's function percent-encoded (tried without a document here).
  EXPECT_EQ(support->LastScript(),
            L"uploadCallback(\"shot 1.png\", \"%7B%22ok%22%3A1%2C%22u%22%3A%22a%5C%22%3C%2Fscript%3E%22%7D\")");
  // UploadResult keeps the reply text as it was received, with no encoding.
  EXPECT_EQ(support->UploadResult(), L"{\"ok\":1,\"u\":\"a\\\"</script>\"}");
}

TEST_F(WebWindows, UploadOverTheLimitIsRefusedWithTheMessage) {
  ASSERT_TRUE(Service.Script({{"/norvane_feedback/index.php", Reply("[]")}}));
  // No notify window is given, so no count is posted anywhere.
  auto support = MakeSupport(nullptr);
  ASSERT_NE(support, nullptr);
  support->ShowForm();
  PumpFor(500);
  const std::wstring big = MakeFile(L"big.zip", 5242881);
  HWND box = nullptr;
  // The box is found and dismissed from another thread, so that this thread can be inside
  // UploadFile while the box is up.
  TBackground steps([&] {
    WaitUntil([&] { return (box = FindWindowW(L"TVexaMsgForm", L"Confirm")) != nullptr; }, 10000);
    if (!box) return;
    // The pause lets the box paint before its screenshot is saved under a name that carries the
    // scale.
    Sleep(300);
    RECT r{};
    GetWindowRect(box, &r);
    SaveScreenRect(r, L"support-toolarge-" + Scale());
    // The box is brought to the foreground so the Enter key below goes to it.
    SetForegroundWindow(box);
    Sleep(100);
    SendKeyNow(VK_RETURN);
  });
  support->UploadFile(big);
  ASSERT_TRUE(steps.Wait());
  EXPECT_NE(box, nullptr) << "the message";
  EXPECT_FALSE(support->Uploading());
  PumpFor(300);
  // Even after 300 ms, no request at all reached the service.
  EXPECT_TRUE(RequestsTo("upload-file").empty());
}

TEST_F(WebWindows, PagesScreenshotRequestPicksARegionAndUploadsItAsPng) {
  ASSERT_TRUE(Service.Script({{"/norvane_feedback/index.php", Reply(R"({"ok":1})")}}));
  auto support = MakeSupport(nullptr);
  ASSERT_NE(support, nullptr);
  support->ShowForm();
  PumpFor(500);
  // Something of a known colour beside the support window: what the picture shows.
  constexpr COLORREF Backdrop = RGB(20, 160, 90);
  // The region 40..200 by 30..130 lies inside the backdrop's 20..280 by 20..180, so every pixel of
  // the picture should be the backdrop colour.
  TBackdropWindow backdrop(RECT{20, 20, 280, 180}, Backdrop);
  const RECT region{40, 30, 200, 130};
  // The drag runs from the top-left to the bottom-right corner, giving a 160 by 100 area.
  const auto drag = [&] { DragFromTo(region.left, region.top, region.right, region.bottom); };
  struct TCase {
    const char* Name;
    std::function<void()> End;  // what the user does in the picker
    bool Uploads;
    bool DuringUpload = false;  // another file is being uploaded meanwhile
  } cases[] = {
      {"drag", drag, true},
      {"Esc", [] { SendKeyNow(VK_ESCAPE); }, false},
      {"right button", [] { ClickAt(400, 300, true); }, false},
      {"drag during an upload", drag, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const size_t uploadsBefore = RequestsTo("upload-file").size();
    if (c.DuringUpload) {
      nlohmann::json slow = Reply(R"({"ok":1})");
      slow["delay"] = 5;
      // Replacing the script gives the busy upload a 5 s reply, long enough for the whole picker
      // round to take place during it.
      ASSERT_TRUE(Service.Script({{"/norvane_feedback/index.php", slow}}));
      support->UploadFile(MakeFile(L"busy.zip", 10));
      ASSERT_TRUE(support->Uploading());
    }
    bool pickerShown = false, supportHidden = false;
    TBackground steps([&] {
      // The picker is found as a top-level TFrmCatch window of this process.
      pickerShown = WaitUntil([] { return FindTopLevelWindow(L"TFrmCatch", GetCurrentProcessId(), true) != nullptr; },
                              10000);
      if (!pickerShown) return;
      Sleep(300);
      // Checked only after the picker is up, because the support window must be hidden while
      // picking.
      supportHidden = !IsWindowVisible(support->Handle());
      c.End();
    });
    // The page asks for a screenshot through its pseudo-address.
    support->wb1.Navigate(L"javascript:screenshot;");
    ASSERT_TRUE(steps.Wait(30000));
    EXPECT_TRUE(pickerShown);
    EXPECT_TRUE(supportHidden) << "hidden while picking";
    // Every case, whether cancelled or not, ends with the support window shown again.
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(support->Handle()) != FALSE; }, 5000)) << "shown again";
    if (c.DuringUpload) {
      // The picture was taken but the upload under way stays the only one.
      ASSERT_TRUE(PumpUntil([&] { return !support->Uploading(); }, 20000));
      // A further second of pumping would let a screenshot upload, if one were sent, show up in
      // the count.
      PumpFor(1000);
      const auto uploads = RequestsTo("upload-file");
      ASSERT_EQ(uploads.size(), uploadsBefore + 1);
      const nlohmann::json* part = FindPart(uploads.back(), "file");
      ASSERT_NE(part, nullptr);
      EXPECT_EQ((*part)["filename"], "busy.zip");
      // The page's last callback is for busy.zip, not for the picture.
      EXPECT_EQ(support->LastScript(), L"uploadCallback(\"busy.zip\", \"%7B%22ok%22%3A1%7D\")");
      continue;
    }
    if (!c.Uploads) {
      PumpFor(1000);
      EXPECT_FALSE(support->Uploading());
      EXPECT_EQ(RequestsTo("upload-file").size(), uploadsBefore);
      continue;
    }
    const nlohmann::json part = FilePartOfNextUpload(*support, uploadsBefore);
    ASSERT_TRUE(part.is_object());
    // A new temporary "vex…" name with ".png" added, holding a PNG of the dragged area.
    const std::string name = part["filename"].get<std::string>();
    // rfind with position 0 tests only for a prefix.
    EXPECT_EQ(name.rfind("vex", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".png") << name;
    const nlohmann::json& png = part["png"];
    ASSERT_TRUE(png.is_object()) << part.dump();
    EXPECT_FALSE(png.contains("error")) << png.dump();
    // Absolute input on the larger screen of a 150 % run may land a pixel short of its point.
    EXPECT_NEAR(png["width"].get<int>(), region.right - region.left, 1);
    EXPECT_NEAR(png["height"].get<int>(), region.bottom - region.top, 1);
    // The alpha value of 255 means the PNG pixels are expected fully opaque.
    const std::vector<int> expected{GetRValue(Backdrop), GetGValue(Backdrop), GetBValue(Backdrop), 255};
    ASSERT_TRUE(png.contains("pixels")) << png.dump();
    EXPECT_EQ(png["pixels"]["top_left"].get<std::vector<int>>(), expected);
    EXPECT_EQ(png["pixels"]["centre"].get<std::vector<int>>(), expected);
    EXPECT_EQ(png["pixels"]["bottom_right"].get<std::vector<int>>(), expected);
    EXPECT_EQ(support->LastScript(), L"uploadCallback(\"" + Widen(name) + L"\", \"%7B%22ok%22%3A1%7D\")");
  }
}

TEST_F(WebWindows, PagesAddImageAndAddFileRequestsUploadTheFileChosenInTheDialog) {
  ASSERT_TRUE(Service.Script({{"/norvane_feedback/index.php", Reply(R"({"ok":2})")}}));
  auto support = MakeSupport(nullptr);
  ASSERT_NE(support, nullptr);
  support->ShowForm();
  PumpFor(500);
  struct TCase {
    const wchar_t* Request;
    std::wstring File;  // typed into the dialog; empty: the dialog is cancelled
    size_t Size;
  } cases[] = {
      {L"javascript:add-image;", MakeFile(L"pic one.png", 1234), 1234},
      {L"javascript:add-file;", MakeFile(L"logs.zip", 4321), 4321},
      {L"javascript:add-image;", L"", 0},
  };
  for (const TCase& c : cases) {
    // The trace joins the request and the typed path, which is empty for the cancel case.
    SCOPED_TRACE(Narrow(c.Request + (L" " + c.File)));
    const size_t uploadsBefore = RequestsTo("upload-file").size();
    bool dialogShown = false;
    TBackground steps([&] {
      HWND dialog = nullptr;
      // #32770 is the system's dialog window class.
      dialogShown = WaitUntil(
          [&] { return (dialog = FindTopLevelWindow(L"#32770", GetCurrentProcessId(), true)) != nullptr; }, 10000);
      if (!dialogShown) return;
      SetForegroundWindow(dialog);
      // The pause gives the dialog time to take keyboard input before the text is typed.
      Sleep(800);
      if (c.File.empty()) {
        SendKeyNow(VK_ESCAPE);
      } else {
        TypeText(c.File);
        SendKeyNow(VK_RETURN);
      }
      // The thread ends only when the dialog is gone, so steps.Wait returning means the dialog has
      // closed.
      WaitUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, 10000);
    });
    support->wb1.Navigate(c.Request);
    ASSERT_TRUE(steps.Wait(30000));
    EXPECT_TRUE(dialogShown);
    if (c.File.empty()) {
      PumpFor(1000);
      EXPECT_FALSE(support->Uploading());
      EXPECT_EQ(RequestsTo("upload-file").size(), uploadsBefore);
      continue;
    }
    const nlohmann::json part = FilePartOfNextUpload(*support, uploadsBefore);
    ASSERT_TRUE(part.is_object());
    // The name is the text after the last backslash; with no backslash, npos + 1 wraps to 0 and
    // the whole string is kept.
    const std::wstring name = c.File.substr(c.File.find_last_of(L'\\') + 1);
    EXPECT_EQ(Widen(part["filename"].get<std::string>()), name);
    EXPECT_EQ(part["size"], c.Size);
    EXPECT_EQ(support->LastScript(), L"uploadCallback(\"" + name + L"\", \"%7B%22ok%22%3A2%7D\")");
  }
}

TEST_F(WebWindows, SupportCentreOnScreen) {
  ASSERT_TRUE(Service.Script({{"/norvane_feedback/index.php", Reply(R"([{"id":57}])")}}));
  TCountWindow target;
  auto support = MakeSupport(target.Hwnd);
  ASSERT_NE(support, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return !target.Counts.empty(); }, 15000));
  support->ShowForm();
  // Showing the form sets the count to 0, even though one reply was unread.
  EXPECT_EQ(support->GetMessageCount(), 0);  // the user has seen them
  // The one unread reply's question page, asked once, with the identity: the
  // browser fetched the rewritten address and never the bare one.
  ASSERT_TRUE(PumpUntil([&] { return !RequestsTo("question").empty(); }, 10000));
  // After 1.5 s more of pumping, a second fetch of the page would also have been recorded.
  PumpFor(1500);
  const auto pages = RequestsTo("question");
  ASSERT_EQ(pages.size(), 1u);
  // The query carries the id 57 from the reply and the arguments given in MakeSupport:
  // product_id=20 and version=1.0.0.1.
  const std::wstring expected = L"to=question&id=57&guid=%7B0A1B-GUID%7D&product_id=20&version=1.0.0.1&system_info=" +
                                support->Identity().OsVer + L"&vip=0";
  EXPECT_EQ(Widen(pages[0]["query"].get<std::string>()), expected);
  // A non-empty OsVer keeps the comparison above from passing on an empty system_info.
  EXPECT_FALSE(support->Identity().OsVer.empty());
  RECT client{}, wr{};
  GetClientRect(support->Handle(), &client);
  GetWindowRect(support->Handle(), &wr);
  // Sizes are given in 96-dpi units and compared after scaling; at 150 %, 679 becomes 1019.
  EXPECT_EQ(client.right, Px(679));
  EXPECT_EQ(client.bottom, Px(450));
  EXPECT_EQ(wr.bottom - wr.top, Px(450) + Px(26));  // the caption and no border
  // This samples one caption pixel, 200 units in from the left and 3 down.
  EXPECT_EQ(ScreenPixel(wr.left + Px(200), wr.top + Px(3)), Hex(RGB(0x4A, 0xBA, 0x5F)));
  SaveScreenRect(wr, L"support-centre-" + Scale());
  // The close button (3 pixels from the right) hides the window; it stays for the next showing.
  const RECT close = support->wsncpntr1.GetNcBtnRect(wnbClose);
  EXPECT_EQ(wr.right - wr.left - close.right, Px(3));
  ClickAt(wr.left + (close.left + close.right) / 2, wr.top + (close.top + close.bottom) / 2);
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(support->Handle()); }, 3000));
  // The window still exists after the click, so the form can be shown again without being rebuilt.
  EXPECT_TRUE(IsWindow(support->Handle()));
}

TEST_F(WebWindows, NewsWindowHonoursSizeAndColourAndClosesByItsButton) {
  struct TCase {
    int Width, Height;
    COLORREF Color;
    int ExpectW, ExpectH;
    COLORREF ExpectColor;
    const wchar_t* Shot;
  } cases[] = {
      {0, 0, 0, 490, 242, Tfrmupdate::DefaultColor, L"default"},
      {0, 300, RGB(120, 40, 160), 490, 242, RGB(120, 40, 160), L"zero-width"},
      {560, 320, RGB(30, 140, 90), 560, 320, RGB(30, 140, 90), L"sized"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Shot);
    RECT client{}, wr{};
    HWND news = nullptr;
    bool topmost = false;
    uint32_t caption = 0, border = 0;
    TBackground steps([&] {
      WaitUntil([&] {
        news = FindWindowW(L"TVexaWebWindow", L"新闻 News");
        return news && IsWindowVisible(news);
      }, 10000);
      if (!news) return;
      // The pause lets the window finish painting before its pixels and screenshot are taken.
      Sleep(800);
      GetClientRect(news, &client);
      GetWindowRect(news, &wr);
      topmost = (GetWindowLongW(news, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
      caption = ScreenPixel(wr.left + Px(250), wr.top + Px(4));
      // The left border pixel at mid-height must carry the same colour as the caption.
      border = ScreenPixel(wr.left, (wr.top + wr.bottom) / 2);
      SaveScreenRect(wr, L"news-" + std::wstring(c.Shot) + L"-" + Scale());
      // The close button is the rightmost in the caption.
      SendClickNow(wr.right - Px(16), wr.top + Px(15));
    });
    Tfrmupdate::ShowNewsletter(L"新闻 News", Service.Address() + L"/news/1.html", 7, c.Width, c.Height, c.Color,
                               nullptr);
    ASSERT_TRUE(steps.Wait());
    ASSERT_NE(news, nullptr);
    // The button destroys the window rather than hiding it, and the global frmupdate is cleared.
    EXPECT_FALSE(IsWindow(news));  // closed and destroyed
    EXPECT_EQ(frmupdate, nullptr);
    EXPECT_EQ(client.right, Px(c.ExpectW));
    EXPECT_EQ(client.bottom, Px(c.ExpectH));
    // One border unit on each side is scaled separately; at 150 %, Px(1) rounds 1.5 up to 2,
    // adding 4 pixels in all.
    EXPECT_EQ(wr.right - wr.left, Px(c.ExpectW) + 2 * Px(1));
    EXPECT_TRUE(topmost);
    EXPECT_EQ(caption, Hex(c.ExpectColor));
    EXPECT_EQ(border, Hex(c.ExpectColor));
  }
}

}  // namespace

// The real Tidewell.exe against the services' stand-in: one unread reply and
// one news message put badges on the feedback and news buttons; the feedback
// button opens the support centre on the question page with the identity and
// its badge goes; the news button opens the news window and its badge goes
// when the window is closed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/Startup.h"
#include "tests/app/IniFiles.h"
#include "tests/online/StandInService.h"
#include "tests/support/TestSupport.h"
#include "tests/wrenui/GuiSupport.h"

namespace {

constexpr DWORD StartTimeoutMs = 30000;

double Factor() {
  HDC dc = GetDC(nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return dpi / 96.0;
}
std::wstring Scale() { return Factor() > 1.2 ? L"150" : L"100"; }

// The badge's red dots in the caption band: their centres, left to right.
std::vector<POINT> Badges(HWND main) {
  RECT wr{};
  GetWindowRect(main, &wr);
  const RECT band{wr.left, wr.top, wr.right, wr.top + static_cast<int>(std::lround(80 * Factor()))};
  TWrenBitmap32 shot;
  std::vector<POINT> found;
  if (!GrabScreen(band, shot)) return found;
  std::vector<RECT> boxes;
  for (int y = 0; y < shot.Height(); ++y)
    for (int x = 0; x < shot.Width(); ++x) {
      const uint32_t c = Rgb(shot, x, y);
      const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      if (!(r > 190 && g < 110 && b < 110)) continue;
      bool joined = false;
      for (RECT& box : boxes)
        if (x >= box.left - 4 && x <= box.right + 4 && y >= box.top - 4 && y <= box.bottom + 4) {
          box = RECT{std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x),
                     std::max<LONG>(box.bottom, y)};
          joined = true;
          break;
        }
      if (!joined) boxes.push_back(RECT{x, y, x, y});
    }
  for (const RECT& box : boxes)
    if (box.right - box.left >= 4)  // a dot, not a stray pixel
      found.push_back(POINT{band.left + (box.left + box.right) / 2, band.top + (box.top + box.bottom) / 2});
  std::sort(found.begin(), found.end(), [](POINT a, POINT b) { return a.x < b.x; });
  return found;
}

class SupportButtons : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FService.Ok());
    const std::wstring exe = PathFromExeDir(L"" TW_TIDEWELL_EXE);
    const std::wstring languages = exe.substr(0, exe.find_last_of(L'\\') + 1) + L"Languages\\";
    ASSERT_TRUE(CopyFileW(exe.c_str(), (FDir / L"Tidewell.exe").c_str(), FALSE));
    ASSERT_TRUE(CreateDirectoryW((FDir / L"Languages").c_str(), nullptr));
    ASSERT_TRUE(CopyFileW((languages + L"English.ini").c_str(), (FDir / L"Languages\\English.ini").c_str(), FALSE));
    ASSERT_TRUE(WriteUtf16File(FDir / L"config.ini", L"[General]\nReal-time=0\nAutoUpdate=0\nLang=English\n"));
    ASSERT_TRUE(WriteUtf16File(FDir / L"Tidewell.ini", L"[Services]\nUpdate=\nNews=" + FService.Address() +
                                                           L"\nFeedback=" + FService.Address() + L"\n"));
    const std::string news = R"({"servertime":"2026-12-14","news":[{"id":9,"mtype":1,"title":"News of the day",)"
                             R"("url":"http://127.0.0.1:1/news/9.html","width":0,"height":0,)"
                             R"("expired":"2099-01-01","lang":"","color":0}]})";
    ASSERT_TRUE(FService.Script({
        {"/norvane_feedback/index.php", Reply(R"([{"id":57}])")},
        {"/messages/index.php", Reply(news)},
        {"/install_statistics/index.php", Reply("ok")},
    }));
  }
  HWND WaitWindow(const std::wstring& cls) {
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindTopLevelWindow(cls, FProcess.Pid(), true)) != nullptr; }, StartTimeoutMs);
    return found;
  }
  std::vector<nlohmann::json> RequestsTo(const std::string& to) const {
    std::vector<nlohmann::json> out;
    for (auto& r : FService.Requests())
      if (r["query"].is_string() && r["query"].get<std::string>().find("to=" + to) != std::string::npos)
        out.push_back(r);
    return out;
  }

  TStandInService FService;
  TTempDir FDir;
  TChildProcess FProcess;  // ended before the folder goes
};

TEST_F(SupportButtons, BadgesShowWhatIsUnreadAndGoWhenItIsSeen) {
  ASSERT_TRUE(FProcess.Start(FDir / L"Tidewell.exe", L""));
  const HWND main = WaitWindow(NonLocalizable::MainWindowClass);
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return !RequestsTo("fetch-unread-message").empty() && !RequestsTo("checknews").empty(); },
                        StartTimeoutMs));
  std::vector<POINT> badges;
  ASSERT_TRUE(WaitUntil([&] { return (badges = Badges(main)).size() == 2; }, 10000)) << badges.size() << " badges";
  RECT wr{};
  GetWindowRect(main, &wr);
  SaveScreenRect(wr, L"main-badges-" + Scale());

  // Feedback (the left one): the support centre opens on the question page of
  // the one unread reply, with this installation's identity.
  ClickAt(badges[0].x, badges[0].y);
  const HWND support = WaitWindow(L"TVexaWebWindow");
  ASSERT_NE(support, nullptr);
  wchar_t title[64] = L"";
  GetWindowTextW(support, title, 64);
  EXPECT_STREQ(title, L"Support Center");
  ASSERT_TRUE(WaitUntil([&] { return !RequestsTo("question").empty(); }, 10000));
  const std::string query = RequestsTo("question")[0]["query"];
  EXPECT_EQ(query.rfind("to=question&id=57&guid=%7B", 0), 0u) << query;
  EXPECT_NE(query.find("&product_id=20&version=1.0.0.1&system_info="), std::string::npos) << query;
  EXPECT_EQ(query.substr(query.size() - 6), "&vip=0");
  RECT sr{};
  GetWindowRect(support, &sr);
  PumpFor(500);
  SaveScreenRect(sr, L"support-app-" + Scale());
  // Closing hides it; the feedback badge is gone, the news badge stays.
  PostMessageW(support, WM_CLOSE, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(support); }, 5000));
  ASSERT_TRUE(WaitUntil([&] { return (badges = Badges(main)).size() == 1; }, 5000)) << badges.size() << " badges";

  // News: the news window with the message's title; closed, no badge is left.
  ClickAt(badges[0].x, badges[0].y);
  HWND news = nullptr;
  ASSERT_TRUE(WaitUntil(
      [&] {
        news = FindWindowW(L"TVexaWebWindow", L"News of the day");
        return news && IsWindowVisible(news);
      },
      10000));
  RECT nr{};
  GetWindowRect(news, &nr);
  PumpFor(500);
  SaveScreenRect(nr, L"news-app-" + Scale());
  ClickAt(nr.right - static_cast<int>(std::lround(16 * Factor())), nr.top + static_cast<int>(std::lround(15 * Factor())));
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(news); }, 5000));
  EXPECT_TRUE(WaitUntil([&] { return Badges(main).empty(); }, 5000));

  ASSERT_TRUE(PostMessageW(main, WM_TW_EXIT, 0, 0));
  DWORD exitCode = 99;
  EXPECT_TRUE(FProcess.WaitExit(StartTimeoutMs, exitCode));
}

}  // namespace

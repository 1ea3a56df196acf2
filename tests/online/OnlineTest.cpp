// The online components against the services' stand-in on 127.0.0.1: what
// travels on the wire, how replies are read, and that hostile replies end as
// failures without stopping the window thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "base/Window.h"
#include "online/CheckUpdate.h"
#include "online/GetNews.h"
#include "online/InstallStatus.h"
#include "online/QusSubmit.h"
#include "online/UploadThread.h"
#include "tests/online/StandInService.h"
#include "tests/support/RegRootOverride.h"

namespace {

using nlohmann::json;

// Binary mode keeps CRLF as written; a file that cannot be opened gives empty text.
std::string ReadFileText(const std::wstring& path) {
  std::ifstream in{std::filesystem::path(path), std::ios::binary};
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Shared by shared_ptr between the test and the check's callback, so the outcome outlives
// StartCheck and the check object, whichever ends first.
struct TUpdateOutcome {
  bool Finished = false;
  DWORD Thread = 0;
  std::wstring InfoFile, DownLink, BlogUrl;
  std::vector<std::wstring> VerInfo;
  int Build = 0;
};

// Starts one check that frees itself; the outcome fills in on this thread.
std::shared_ptr<TUpdateOutcome> StartCheck(const std::wstring& url, int ownBuild) {
  auto out = std::make_shared<TUpdateOutcome>();
  // Not deleted here: FreeOnTerminate is set, so only the callback and the shared outcome tie the
  // test to it.
  auto* check = new TCheckUpdate(ownBuild, url);
  check->FreeOnTerminate = true;
  check->OnFinish = [out](TCheckUpdate*, const std::wstring& info, const std::vector<std::wstring>& ver,
                          const std::wstring& link, int build, const std::wstring& blog, void*) {
    out->Finished = true;
    // The thread is recorded so that tests can check OnFinish runs on the pumping thread, not on
    // the worker.
    out->Thread = GetCurrentThreadId();
    out->InfoFile = info;
    out->VerInfo = ver;
    out->DownLink = link;
    out->Build = build;
    out->BlogUrl = blog;
  };
  check->Start(THREAD_PRIORITY_NORMAL);
  return out;
}

std::shared_ptr<TUpdateOutcome> RunCheck(const std::wstring& url, int ownBuild) {
  auto out = StartCheck(url, ownBuild);
  // Pumping lets the callback run on this thread. After 60 s an unfinished outcome is returned,
  // and the caller's Finished check fails.
  PumpUntil([&] { return out->Finished; }, 60000);
  return out;
}

// Accepts folder followed by eight lower-case letters and ".ini", 12 characters in all; for
// example, folder "c:\" plus "abcdefgh.ini".
bool IsSavedDescriptionName(const std::wstring& path, const std::wstring& folder) {
  if (path.size() != folder.size() + 12 || path.compare(0, folder.size(), folder) != 0) return false;
  for (size_t i = folder.size(); i < folder.size() + 8; ++i)
    if (path[i] < L'a' || path[i] > L'z') return false;
  return path.substr(folder.size() + 8) == L".ini";
}

const std::string LiveReply =
    R"({"stopped":0,"build":60,"url":"http://dl.example/setup.exe","blog_url":"http://blog.example/60",)"
    R"("update_info":"Faster scans\r\nNew rules"})";

// Wherever the reply is not taken, Build stays the own build 58. A reply with "stopped" keeps 58
// even though it names build 99.
TEST(UpdateCheck, ReadsTheServiceReply) {
  TStandInService service;
  ASSERT_TRUE(service.Ok());
  struct TCase {
    const char* Name;
    json Reply;
    int Build;
    const wchar_t* DownLink;
    const wchar_t* BlogUrl;
    size_t Notes;
    bool Saved;
  } cases[] = {
      {"live", Reply(LiveReply), 60, L"http://dl.example/setup.exe", L"http://blog.example/60", 2, true},
      {"stopped", Reply(R"({"stopped":1,"build":99,"url":"u","blog_url":"b","update_info":"n"})"), 58, L"u", L"b", 1,
       true},
      {"no blog_url", Reply(R"({"stopped":0,"build":60,"url":"u","update_info":"n"})"), 60, L"", L"", 0, false},
      {"block page", Reply("<html>Blocked by Malwarebytes</html>"), 58, L"Malwarebytes", L"", 0, false},
      {"not JSON", Reply(R"({"stopped":0,"build":)"), 58, L"", L"", 0, false},
      {"build not a number", Reply(R"({"stopped":0,"build":"sixty","url":"u","blog_url":"b"})"), 58, L"", L"", 0,
       false},
      {"error status, body still read", Reply(LiveReply, 500), 60, L"http://dl.example/setup.exe",
       L"http://blog.example/60", 2, true},
  };
  const std::wstring temp = UpdateInfoFolder();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // One service serves all cases, each scripted in turn, so requests[0] below is the first
    // case's request.
    ASSERT_TRUE(service.Script({{"/software_update/getinfo.php", c.Reply}}));
    const auto out = RunCheck(service.Address() + L"/software_update/getinfo.php?p_id=20", 58);
    ASSERT_TRUE(out->Finished);
    EXPECT_EQ(out->Thread, GetCurrentThreadId());
    EXPECT_EQ(out->Build, c.Build);
    EXPECT_EQ(out->DownLink, c.DownLink);
    EXPECT_EQ(out->BlogUrl, c.BlogUrl);
    EXPECT_EQ(out->VerInfo.size(), c.Notes);
    EXPECT_EQ(IsSavedDescriptionName(out->InfoFile, temp), c.Saved) << Narrow(out->InfoFile);
    if (c.Saved) {
      std::string saved = ReadFileText(out->InfoFile);
      DeleteFileW(out->InfoFile.c_str());
      // The saved file holds the reply body followed by a CRLF.
      EXPECT_EQ(saved, c.Reply["body"].get<std::string>() + "\r\n");
    } else if (c.Reply["body"].get<std::string>().find("Malwarebytes") == std::string::npos) {
      EXPECT_EQ(Narrow(out->InfoFile), c.Reply["body"].get<std::string>());  // the raw reply, not a file
    }
  }
  const auto requests = service.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0]["method"], "GET");
  EXPECT_EQ(requests[0]["query"], "p_id=20");
}

TEST(UpdateCheck, SavesTheDescriptionInCWhenTheTemporaryPathHoldsAPercent) {
  TStandInService service;
  ASSERT_TRUE(service.Ok());
  ASSERT_TRUE(service.Script({{"/u", Reply(LiveReply)}}));
  wchar_t saved[MAX_PATH] = {};
  GetEnvironmentVariableW(L"TMP", saved, MAX_PATH);
  // A TMP that still holds an unexpanded %...% name is not used; the description goes to "c:\"
  // instead.
  SetEnvironmentVariableW(L"TMP", L"C:\\users\\%NOTSET%\\Temp");
  const auto out = RunCheck(service.Address() + L"/u", 58);
  // Restores TMP, or deletes it when it was unset, before any assertion, so a failure cannot leave
  // the process environment changed.
  SetEnvironmentVariableW(L"TMP", saved[0] ? saved : nullptr);
  ASSERT_TRUE(out->Finished);
  EXPECT_TRUE(IsSavedDescriptionName(out->InfoFile, L"c:\\")) << Narrow(out->InfoFile);
  EXPECT_EQ(ReadFileText(out->InfoFile), LiveReply + "\r\n");
  DeleteFileW(out->InfoFile.c_str());
}

TEST(UpdateCheck, HostileRepliesEndAsTheOwnBuild) {
  TStandInService service;
  ASSERT_TRUE(service.Ok());
  const std::string live = LiveReply;
  // Each path sends the live reply in a way that must fail: with a large fill, cut off by a close,
  // never answered, or trickled. A failed check must keep build 58 and give no download link.
  ASSERT_TRUE(service.Script({
      {"/huge", {{"body", live}, {"fill", 50 * 1024 * 1024}}},
      {"/cut", {{"body", live.substr(0, live.size() - 1) + R"(,"pad":")" + std::string(4000, 'x') + "\"}"},
               {"mode", "close"}}},
      {"/silent", {{"body", live}, {"mode", "hang"}}},
      {"/trickle", {{"body", live}, {"mode", "trickle"}}},
  }));
  // All at once: the slow ones wait out their time-outs side by side.
  std::vector<std::shared_ptr<TUpdateOutcome>> outs;
  // Started together, so the four time-outs run side by side within the 120 s wait.
  for (const wchar_t* path : {L"/huge", L"/cut", L"/silent", L"/trickle"})
    outs.push_back(StartCheck(service.Address() + path, 58));
  EXPECT_TRUE(PumpUntil([&] { return std::all_of(outs.begin(), outs.end(), [](auto& o) { return o->Finished; }); },
                        120000));
  for (const auto& out : outs) {
    EXPECT_EQ(out->Build, 58);
    EXPECT_TRUE(out->DownLink.empty());
  }
}

// ---- News ----

std::string NewsReply(const std::string& serverTime, const std::string& items) {
  // items is pasted in unchanged, so callers pass ready JSON objects joined by commas.
  return R"({"servertime":")" + serverTime + R"(","news":[)" + items + "]}";
}

std::vector<int> KeptIds(const std::vector<TNewsInfo>& news) {
  std::vector<int> ids;
  for (const auto& n : news) ids.push_back(n.id);
  return ids;
}

TEST(News, KeepsCurrentUnreadMessagesOfTheLanguage) {
  int64_t today = 0;
  ASSERT_TRUE(ParseNewsDate("2026-12-14", today));
  const double now = static_cast<double>(today) + 0.5;  // noon of 14 December
  // With server date 2026-12-14, id 1 expires that day and stays, while id 2 expired the day
  // before. Under 2026-12-20 both have passed.
  const std::string expiry = R"({"id":1,"expired":"2026-12-14"},{"id":2,"expired":"2026-12-13"})";
  // Read ids are matched whole: ",3,12" drops 3 and 12, and "13,,21" matches no id, so all four
  // stay.
  const std::string ids = R"({"id":1,"expired":"2027-01-01"},{"id":2,"expired":"2027-01-01"},)"
                          R"({"id":3,"expired":"2027-01-01"},{"id":12,"expired":"2027-01-01"})";
  // Id 2 has no lang and shows for any language; id 1 needs 0804 in the list and id 3 needs 0409.
  const std::string langs = R"({"id":1,"expired":"2027-01-01","lang":"0804"},{"id":2,"expired":"2027-01-01"},)"
                            R"({"id":3,"expired":"2027-01-01","lang":"0409"})";
  // The impossible date 2027-02-30 and the word "tomorrow" are skipped, while the unpadded
  // 2027-1-5 is read.
  const std::string dates = R"({"id":1,"expired":"2027-02-30"},{"id":2,"expired":"2027-01-01"},)"
                            R"({"id":3,"expired":"tomorrow"},{"id":4,"expired":"2027-1-5"})";
  struct TCase {
    const char* Name;
    std::string Reply;
    const wchar_t* ReadIds;
    const wchar_t* LangCodes;
    std::vector<int> Kept;
  } cases[] = {
      {"expiry on the server date stays", NewsReply("2026-12-20", expiry), L"", L"0409", {}},
      {"server date", NewsReply("2026-12-14", expiry), L"", L"0409", {1}},
      {"read ids", NewsReply("2026-12-14", ids), L",3,12", L"0409", {1, 2}},
      {"read ids whole only", NewsReply("2026-12-14", ids), L"13,,21", L"0409", {1, 2, 3, 12}},
      {"Chinese file", NewsReply("2026-12-14", langs), L"", L"0804|1004", {1, 2}},
      {"English file", NewsReply("2026-12-14", langs), L"", L"0409", {2, 3}},
      {"bad dates skipped", NewsReply("2026-12-14", dates), L"", L"0409", {2, 4}},
      {"unreadable server time: today has passed", NewsReply("soon", expiry), L"", L"0409", {}},
      {"no server time", R"({"news":[{"id":1,"expired":"2027-01-01"}]})", L"", L"0409", {}},
      {"news not an array", R"({"servertime":"2026-12-14","news":{"id":1}})", L"", L"0409", {}},
      {"not JSON", "<html>", L"", L"0409", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A readable server date compares by day, so an item expiring on it stays. An unreadable one
    // falls back to now, noon of 14 December, against which 14 December has passed.
    EXPECT_EQ(KeptIds(FilterNews(Widen(c.Reply), c.ReadIds, c.LangCodes, now)), c.Kept);
  }
  // Under an unreadable server time the reference is the local date and time.
  EXPECT_EQ(KeptIds(FilterNews(Widen(NewsReply("soon", R"({"id":5,"expired":"2026-12-15"})")), L"", L"", now)),
            std::vector<int>{5});
}

TEST(News, TakesEveryFieldAndCopesWithAHundredThousandMessages) {
  const std::string item =
      R"({"id":7,"type":2,"title":"\u65b0 rules","url":"http://news.example/7","FormWidth":600,)"
      R"("FormHeight":"300","expired":"2027-01-01","lang":"0804","color":16711680})";
  // now is 0, but the server time is readable, so the server date decides; the item's 0804 is in
  // the list.
  const auto kept = FilterNews(Widen(NewsReply("2026-12-14", item)), L"", L"0804|1004", 0);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].mtype, 2);
  EXPECT_EQ(kept[0].title, L"\u65b0 rules");
  EXPECT_EQ(kept[0].url, L"http://news.example/7");
  EXPECT_EQ(kept[0].width, 600);
  EXPECT_EQ(kept[0].height, 300);
  EXPECT_EQ(kept[0].langcode, L"0804");
  EXPECT_EQ(kept[0].color, 16711680u);

  std::string many;
  // Ids 0 to 99999; the read list ",5" drops one, leaving 99999, and items without lang stay even
  // with an empty language list.
  for (int i = 0; i < 100000; ++i) many += std::string(i ? "," : "") + R"({"id":)" + std::to_string(i) + R"(,"expired":"2027-01-01"})";
  EXPECT_EQ(FilterNews(Widen(NewsReply("2026-12-14", many)), L",5", L"", 0).size(), 99999u);
}

// A window that notes the news count it is sent.
struct TNewsWindow {
  // Got tells a count of 0 that was sent apart from no message at all, since Count starts at -1.
  int Count = -1;
  bool Got = false;
  std::unique_ptr<THandlerWindow> Window;
  TNewsWindow() {
    Window = std::make_unique<THandlerWindow>([this](HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
      if (msg == WM_TW_NEWSCOUNT) {
        Got = true;
        Count = static_cast<int>(wParam);
        return 0;
      }
      return DefWindowProcW(wnd, msg, wParam, lParam);
    });
    Window->Create(L"TTidewellTestNews", 0, 0, HWND_MESSAGE);
  }
};

TEST(News, SendsTheCountOfKeptMessagesAndZeroAfterAFailure) {
  TStandInService service;
  ASSERT_TRUE(service.Ok());
  const std::string items = R"({"id":1,"expired":"2099-01-01"},{"id":2,"expired":"2099-01-01"},)"
                            R"({"id":3,"expired":"2099-01-01"})";
  // Of three items, id 2 is read, so 2 remain. The filled reply and the non-JSON reply must both
  // end in a count of 0.
  for (const auto& [reply, count] : std::vector<std::pair<json, int>>{
           {Reply(NewsReply("2026-12-14", items)), 2},
           {{{"body", NewsReply("2026-12-14", items)}, {"fill", 50 * 1024 * 1024}}, 0},
           {Reply("not json"), 0},
       }) {
    SCOPED_TRACE(reply.dump().substr(0, 80));
    ASSERT_TRUE(service.Script({{"/messages/index.php", reply}}));
    TNewsWindow wnd;
    // Product id 15, read ids ",2" and language 0409; the product id appears as pid in the query
    // checked below.
    TGetNews news(wnd.Window->Handle(), 15, L",2", L"0409", service.Address());
    ASSERT_TRUE(PumpUntil([&] { return wnd.Got; }, 60000));
    EXPECT_EQ(wnd.Count, count);
    EXPECT_EQ(news.Messages().size(), static_cast<size_t>(count));
  }
  const auto requests = service.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0]["query"], "to=checknews&pid=15");
}

// ---- Installation report ----

TEST(InstallReport, PostsTheThreeFieldsInOrder) {
  TStandInService service;
  ASSERT_TRUE(service.Ok());
  ASSERT_TRUE(service.Script({{"/install_statistics/index.php", Reply("ok")}}));
  // The braces and the space of the GUID are form-encoded: "{" becomes %7B and the space becomes
  // "+".
  ASSERT_TRUE(PostInstallStatus(14, L"1.0.0.58", L"{0A1B-C D}", service.Address()));
  const auto requests = service.WaitRequests(1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "POST");
  EXPECT_EQ(requests[0]["query"], "p=install_statistics");
  EXPECT_EQ(requests[0]["body"], "product_ver=1.0.0.58&product_id=14&gu_id=%7B0A1B-C+D%7D");
  // An empty service address means no request and false.
  EXPECT_FALSE(PostInstallStatus(14, L"1.0.0.58", L"{x}", L""));  // the service turned off
}

TEST(InstallReport, TheInstallationGuidIsMadeOnceAndThenReadBack) {
  TTestRegKey key;
  // HKEY_CLASSES_ROOT is redirected into a scratch key, so the test writes nothing under the real
  // root.
  TRegRootOverride classes(HKEY_CLASSES_ROOT, key.SubKey() + L"\\HKCR");
  ASSERT_TRUE(classes.Ok());
  const std::wstring first = GetInstallGuid(L"{E5B3AA32-A77C-4653-A7B1-1BF3EE35D531}", L"HXM");
  // 38 characters is the braced GUID form.
  ASSERT_EQ(first.size(), 38u);
  EXPECT_EQ(first.front(), L'{');
  EXPECT_EQ(GetInstallGuid(L"{E5B3AA32-A77C-4653-A7B1-1BF3EE35D531}", L"HXM"), first);
  wchar_t stored[64] = {};
  DWORD size = sizeof(stored);
  EXPECT_EQ(RegGetValueW(HKEY_CLASSES_ROOT, L"CLSID\\{E5B3AA32-A77C-4653-A7B1-1BF3EE35D531}", L"HXM", RRF_RT_REG_SZ,
                         nullptr, stored, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(stored, first);
}

// ---- Uploads and the problem report ----

struct TUploadOutcome {
  int Errors = 0, Ends = 0;
  DWORD ErrorThread = 0, EndThread = 0;
  std::wstring Result;
};

// The callbacks count their calls and note their threads; the upload object is handed over, and
// the test never deletes it.
std::shared_ptr<TUploadOutcome> StartUpload(const std::wstring& url, TUploadThread* upload) {
  auto out = std::make_shared<TUploadOutcome>();
  upload->OnUploadError = [out](TUploadThread*) {
    ++out->Errors;
    out->ErrorThread = GetCurrentThreadId();
  };
  upload->OnEndUpload = [out](TUploadThread* sender) {
    ++out->Ends;
    out->EndThread = GetCurrentThreadId();
    out->Result = sender->GetResult();
  };
  upload->UpLoad(url);
  return out;
}

TEST(Upload, PartsArriveExactlyAsAdded) {
  TStandInService service;
  ASSERT_TRUE(service.Ok());
  ASSERT_TRUE(service.Script({{"/up", Reply(R"({"url":"x"})")}}));
  TTempDir dir;
  // Bytes that look like a boundary line must not end the part.
  const std::string bytes = std::string("\x89PNG\r\n\x1a\n", 8) + "\r\n------TidewellBoundary\r\n--\r\n" + '\0' + "end";
  ASSERT_TRUE(WriteFileBytes(dir / L"shot \u4e2d.png", bytes.data(), bytes.size()));
  auto* upload = new TUploadThread;
  upload->AddParams(L"key", L"k");
  // A name with a quote and CRLF must arrive percent-encoded as %22 and %0D%0A, so it cannot start
  // a header of its own.
  upload->AddParams(L"na\"me\r\nX-Evil: 1", L"\u4e2d\u6587 text\r\n--");
  upload->AddFile(L"upload_image", dir / L"shot \u4e2d.png");
  const auto out = StartUpload(service.Address() + L"/up", upload);
  ASSERT_TRUE(PumpUntil([&] { return out->Ends > 0; }, 30000));
  EXPECT_EQ(out->Errors, 0);
  EXPECT_EQ(out->EndThread, GetCurrentThreadId());
  EXPECT_EQ(out->Result, L"{\"url\":\"x\"}");
  const auto requests = service.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // Parts arrive in the order they were added.
  EXPECT_EQ(PartNames(requests[0]), (std::vector<std::string>{"key", "na%22me%0D%0AX-Evil: 1", "upload_image"}));
  const json* text = FindPart(requests[0], "na%22me%0D%0AX-Evil: 1");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ((*text)["text"], "\xe4\xb8\xad\xe6\x96\x87 text\r\n--");
  EXPECT_EQ((*text)["charset"], "utf-8");
  const json* file = FindPart(requests[0], "upload_image");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ((*file)["filename"], "shot \xe4\xb8\xad.png");
  EXPECT_EQ((*file)["content_type"], "image/png");
  // Compared as hex, so every byte, the NUL included, is checked.
  std::string hex;
  for (unsigned char c : bytes) {
    char two[3];
    snprintf(two, sizeof(two), "%02x", c);
    hex += two;
  }
  EXPECT_EQ((*file)["hex"], hex);
}

TEST(Upload, FailuresComeOnceOnTheWorkerAndTheEndOnceOnTheWindowThread) {
  TStandInService service;
  ASSERT_TRUE(service.Ok());
  ASSERT_TRUE(service.Script({
      {"/refused", Reply(R"({"error":0})", 500)},
      {"/silent", {{"body", "{}"}, {"mode", "hang"}}},
      {"/cut", {{"body", std::string(5000, ' ')}, {"mode", "close"}}},
  }));
  std::vector<std::shared_ptr<TUploadOutcome>> outs;
  // Four failing paths plus an unreachable port. Each must give exactly one error on a worker
  // thread, one end on this thread and an empty result.
  for (const wchar_t* path : {L"/refused", L"/silent", L"/cut", L"/nowhere"}) {
    auto* upload = new TUploadThread;
    upload->AddParams(L"key", L"k");
    outs.push_back(StartUpload(service.Address() + path, upload));
  }
  // A port nobody listens on.
  auto* lost = new TUploadThread;
  outs.push_back(StartUpload(L"http://127.0.0.1:1/x", lost));
  EXPECT_TRUE(PumpUntil([&] { return std::all_of(outs.begin(), outs.end(), [](auto& o) { return o->Ends > 0; }); },
                        60000));
  PumpFor(300);  // a second end event would have come by now
  for (const auto& out : outs) {
    EXPECT_EQ(out->Errors, 1);
    EXPECT_EQ(out->Ends, 1);
    EXPECT_NE(out->ErrorThread, GetCurrentThreadId());
    EXPECT_EQ(out->EndThread, GetCurrentThreadId());
    EXPECT_TRUE(out->Result.empty());
  }
}

TServiceSettings FeedbackAt(const TStandInService& service) {
  TServiceSettings settings = DefaultServiceSettings();
  settings.FeedbackAddress = service.Address();
  // A 32-character key that every upload and the report must carry as their "key" part.
  settings.FeedbackKey = "0123456789abcdef0123456789abcdef";
  return settings;
}

TAttachfile Picture(const std::wstring& file) {
  TAttachfile a;
  a.AtType = atImg;
  a.FileName = file;
  return a;
}

TAttachfile Window(const std::wstring& cls, const std::wstring& program) {
  TAttachfile a;
  a.AtType = atWin;
  a.ClassName = cls;
  a.Title = L"Win \u4e2d \"t\"";
  a.FileName = program;
  a.width = 300;
  a.height = 200;
  return a;
}

struct TReportOutcome {
  int Ends = 0;
  std::wstring Result;
};

TEST(ProblemReport, PicturesThenTheReportWithFilesAndWindows) {
  TStandInService service;
  ASSERT_TRUE(service.Ok());
  TTempDir dir;
  ASSERT_TRUE(WriteTextFile(dir / L"a.png", "A"));
  ASSERT_TRUE(WriteTextFile(dir / L"b.jpg", "B"));
  const json urlA = Reply(R"({"url":"http://pics.example/a.png"})");
  const json urlB = Reply(R"({"url":"http://pics.example/b.jpg"})");
  const json accepted = Reply(R"({"error":0})");
  // Pictures upload first, in attachment order, and "files" joins their addresses with ";", a
  // window leaving an empty slot. A failed picture ends the chain: in "b fails" the later a is not
  // sent, and in "b answers no address" the window after it is dropped, giving 0 windows.
  struct TCase {
    const char* Name;
    json Replies;
    std::vector<TAttachfile> Attachments;
    size_t Uploads;
    std::string Files;
    size_t Windows;
  } cases[] = {
      {"a, window, b", json::array({urlA, urlB, accepted}),
       {Picture(dir / L"a.png"), Window(L"PopCls", L"c:\\program files\\ad maker\\pop.exe"), Picture(dir / L"b.jpg")},
       2, "http://pics.example/a.png;;http://pics.example/b.jpg", 1},
      {"b fails", json::array({urlA, Reply("busy", 503), accepted}),
       {Picture(dir / L"a.png"), Window(L"PopCls", L"c:\\p.exe"), Picture(dir / L"b.jpg"), Picture(dir / L"a.png")},
       2, "http://pics.example/a.png;", 1},
      {"b answers no address", json::array({urlA, Reply("<html>"), accepted}),
       {Picture(dir / L"a.png"), Picture(dir / L"b.jpg"), Window(L"Late", L"c:\\late.exe")}, 2,
       "http://pics.example/a.png", 0},
      {"windows only", json::array({accepted}), {Window(L"One", L"c:\\1.exe"), Window(L"Two", L"c:\\2.exe")}, 0,
       "", 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh service for each case, so request indexes start at 0.
    TStandInService fresh;
    ASSERT_TRUE(fresh.Ok());
    ASSERT_TRUE(fresh.Script({{"/client_interface/ad_submit.php", c.Replies}}));
    auto submit = TQusSubmit::Create(FeedbackAt(fresh));
    for (const auto& a : c.Attachments) submit->AddAttachFile(a);
    submit->user_contact = L"qq 123";
    submit->user_context = L"Pop-ups \u5e7f\u544a";
    auto out = std::make_shared<TReportOutcome>();
    submit->OnEndUpload_ = [out](TUploadThread* sender) {
      ++out->Ends;
      out->Result = sender->GetResult();
    };
    ASSERT_TRUE(submit->Submit());
    ASSERT_TRUE(PumpUntil([&] { return out->Ends > 0; }, 30000));
    EXPECT_TRUE(SubmitAccepted(out->Result));
    const auto requests = fresh.Requests();
    // One request per picture upload, the failed one included, then the report last.
    ASSERT_EQ(requests.size(), c.Uploads + 1);
    for (size_t i = 0; i < c.Uploads; ++i) {
      EXPECT_EQ(PartNames(requests[i]), (std::vector<std::string>{"key", "upload_image"}));
      EXPECT_EQ((*FindPart(requests[i], "key"))["text"], "0123456789abcdef0123456789abcdef");
    }
    const json& report = requests.back();
    EXPECT_EQ(PartNames(report), (std::vector<std::string>{"key", "user_contact", "user_context", "files", "memo"}));
    EXPECT_EQ((*FindPart(report, "key"))["text"], "0123456789abcdef0123456789abcdef");
    EXPECT_EQ((*FindPart(report, "user_contact"))["text"], "qq 123");
    EXPECT_EQ((*FindPart(report, "user_context"))["text"], "Pop-ups \xe5\xb9\xbf\xe5\x91\x8a");
    EXPECT_EQ((*FindPart(report, "files"))["text"], c.Files);
    // Parsed without exceptions; unparsable text becomes a discarded value, which fails the object
    // check.
    const json memo = json::parse((*FindPart(report, "memo"))["text"].get<std::string>(), nullptr, false);
    ASSERT_TRUE(memo.is_object());
    EXPECT_EQ(memo.begin().key(), "os");
    ASSERT_TRUE(memo["wnds"].is_array());
    EXPECT_EQ(memo["wnds"].size(), c.Windows);
  }
}

TEST(ProblemReport, AWindowTravelsWithItsFieldsInOrderAndForwardSlashes) {
  const std::string memo =
      TQusSubmit::BuildMemo(L"Service Pack 1", {Window(L"PopCls", L"c:\\program files\\ad maker\\pop.exe")});
  // Backslashes of the program path become forward slashes, the quotes of the title are escaped,
  // and width and height travel as strings.
  EXPECT_EQ(memo, "{\"os\":\"Service Pack 1\",\"wnds\":[{\"cls\":\"PopCls\",\"title\":\"Win \xe4\xb8\xad \\\"t\\\"\","
                  R"("filename":"c:/program files/ad maker/pop.exe","width":"300","height":"200"}]})");
}

TEST(ProblemReport, AnEmptyReportSendsNothing) {
  TStandInService service;
  ASSERT_TRUE(service.Ok());
  auto submit = TQusSubmit::Create(FeedbackAt(service));
  bool ended = false;
  submit->OnEndUpload_ = [&](TUploadThread*) { ended = true; };
  // No text and no attachments: nothing to send, so Submit returns false.
  EXPECT_FALSE(submit->Submit());
  // With the feedback service turned off even a full report stays here.
  TServiceSettings off = FeedbackAt(service);
  off.FeedbackAddress.clear();
  auto offline = TQusSubmit::Create(off);
  offline->user_context = L"text";
  EXPECT_FALSE(offline->Submit());
  PumpFor(500);
  EXPECT_FALSE(ended);
  EXPECT_TRUE(service.Requests().empty());
}

TEST(ProblemReport, OnlyAnErrorOfZeroIsAccepted) {
  struct TCase {
    const wchar_t* Reply;
    bool Accepted;
  } cases[] = {
      {L"{\"error\":0}", true},  {L"{\"error\":\"0\"}", true}, {L"{\"error\":1}", false},
      {L"{\"ok\":true}", false}, {L"<html>", false},           {L"", false},
      {L"[0]", false},           {L"{\"error\":0.5}", false},
  };
  for (const TCase& c : cases) EXPECT_EQ(SubmitAccepted(c.Reply), c.Accepted) << Narrow(c.Reply);
}

TEST(ProblemReport, AnOwnerThatWentAwayGetsNoEndEvent) {
  TStandInService service;
  ASSERT_TRUE(service.Ok());
  // The one-second delay keeps the reply back until after the owner has gone.
  ASSERT_TRUE(service.Script({{"/client_interface/ad_submit.php", {{"body", R"({"error":0})"}, {"delay", 1}}}}));
  auto submit = TQusSubmit::Create(FeedbackAt(service));
  submit->user_context = L"text";
  auto ends = std::make_shared<int>(0);
  submit->OnEndUpload_ = [ends](TUploadThread*) { ++*ends; };
  ASSERT_TRUE(submit->Submit());
  // The owner goes: it clears its events and lets go of the submitter.
  submit->OnEndUpload_ = nullptr;
  submit.reset();
  EXPECT_EQ(service.WaitRequests(1).size(), 1u);
  // 2.5 s covers the one-second delay with room to spare, so an end event would have come by now.
  PumpFor(2500);
  EXPECT_EQ(*ends, 0);
}

}  // namespace

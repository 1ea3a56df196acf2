// The support centre's rules (pure functions) and the browser host's answers
// to the engine, asked through the interface itself.
#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

#include "online/SupportRules.h"
#include "online/WebBrowserWithUI.h"

namespace {

// Base has a host and port but no path or trailing slash, and every expected address below is
// built from it.
const std::wstring Base = L"http://fb.example:8080";
// Page ends at "to=", so each expected page name is appended directly, e.g. Page + L"home".
const std::wstring Page = Base + L"/norvane_feedback/index.php?to=";

// Version holds a space, '&' and '=' so that the expected rewrite shows them percent-encoded
// instead of splitting the query; Vip false becomes vip=0.
TSupportIdentity Identity() {
  TSupportIdentity id;
  id.Guid = L"{A1B2}";
  id.Product = 20;
  id.Version = L"1.0 beta&x=1";
  id.OsVer = L"6.1.7601";
  id.Vip = false;
  return id;
}

// No unread ids gives home, exactly one id gives that question's page, and three give my-feedback;
// the last line shows the guid percent-encoded, with braces as %7B and %7D and a space as %20.
TEST(SupportRulesTest, FirstPageFollowsTheUnreadCount) {
  EXPECT_EQ(FirstSupportPage(Base, {}), Page + L"home");
  EXPECT_EQ(FirstSupportPage(Base, {57}), Page + L"question&id=57");
  EXPECT_EQ(FirstSupportPage(Base, {3, 4, 5}), Page + L"my-feedback");
  EXPECT_EQ(UnreadMessagesUrl(Base, L"{A1 B2}"), Page + L"fetch-unread-message&guid=%7BA1%20B2%7D");
}

TEST(SupportRulesTest, NavigationRules) {
  // The identity suffix appears in a fixed order (guid, product_id, version, system_info, vip);
  // "1.0 beta&x=1" becomes "1.0%20beta%26x%3D1".
  const std::wstring identity =
      L"&guid=%7BA1B2%7D&product_id=20&version=1.0%20beta%26x%3D1&system_info=6.1.7601&vip=0";
  struct TCase {
    std::wstring Url;
    TSupportNavAction Action;
    std::wstring Target;
  } cases[] = {
      // The one unread id 57: the question page with the identity added.
      {Page + L"question&id=57", TSupportNavAction::Rewrite, Page + L"question&id=57" + identity},
      {Page + L"write-question", TSupportNavAction::Rewrite, Page + L"write-question" + identity},
      {Page + L"write-question&cat=2", TSupportNavAction::Rewrite, Page + L"write-question&cat=2" + identity},
      // my-feedback: equal without case, not a prefix.
      {Base + L"/NORVANE_FEEDBACK/index.php?to=My-Feedback", TSupportNavAction::Rewrite,
       Base + L"/NORVANE_FEEDBACK/index.php?to=My-Feedback" + identity},
      {Page + L"my-feedback&page=2", TSupportNavAction::Go, L""},
      // The prefixes compare with case.
      {Base + L"/NORVANE_FEEDBACK/index.php?to=question&id=1", TSupportNavAction::Go, L""},
      // Already carrying "guid": never again, so a rewrite cannot loop.
      {Page + L"question&id=57&guid=x", TSupportNavAction::Go, L""},
      {Page + L"my-feedback&guid=", TSupportNavAction::Go, L""},
      {Page + L"home", TSupportNavAction::Go, L""},
      {L"http://other.example/norvane_feedback/index.php?to=question", TSupportNavAction::Go, L""},
      {L"javascript:screenshot;", TSupportNavAction::Screenshot, L""},
      {L"javascript:add-image;", TSupportNavAction::AddImage, L""},
      {L"javascript:add-file;", TSupportNavAction::AddFile, L""},
      {L"javascript:add-file", TSupportNavAction::Go, L""},
  };
  // Go and the three javascript actions expect an empty Url; only Rewrite carries a target.
  for (const TCase& c : cases) {
    const TSupportNav nav = SupportNavigation(Base, c.Url, Identity());
    EXPECT_EQ(nav.Action, c.Action) << c.Url;
    EXPECT_EQ(nav.Url, c.Target) << c.Url;
    // Whatever a rewrite made goes through on the next pass.
    if (nav.Action == TSupportNavAction::Rewrite) {
      // The rewritten address now carries "guid", so feeding it back yields Go; this is what stops
      // the host from rewriting the same page forever.
      EXPECT_EQ(SupportNavigation(Base, nav.Url, Identity()).Action, TSupportNavAction::Go) << c.Url;
    }
  }
  TSupportIdentity empty;  // an empty identity still marks the address as rewritten
  empty.Vip = true;
  // "question" without an id still matches; the empty fields come out as "guid=", "version=" and
  // "system_info=", the default Product as product_id=0, and Vip true as vip=1.
  const TSupportNav nav = SupportNavigation(Base, Page + L"question", empty);
  ASSERT_EQ(nav.Action, TSupportNavAction::Rewrite);
  EXPECT_EQ(nav.Url, Page + L"question&guid=&product_id=0&version=&system_info=&vip=1");
  // An empty guid value still counts as carrying "guid", so the second pass is Go.
  EXPECT_EQ(SupportNavigation(Base, nav.Url, empty).Action, TSupportNavAction::Go);
}

// Only a top-level array counts; objects whose "id" is a number contribute in order, while a
// string id, an object without "id" and a bare number are skipped; a top-level object, a truncated
// array, HTML or an empty reply give no ids at all.
TEST(SupportRulesTest, MessageIdsFromTheReply) {
  struct TCase {
    std::wstring Reply;
    std::vector<int> Ids;
  } cases[] = {
      {L"[]", {}},
      {L"[{\"id\":57}]", {57}},
      {L"[{\"id\":3,\"t\":\"a\"},{\"id\":1},{\"id\":12}]", {3, 1, 12}},
      {L"[{\"id\":\"4\"},{\"x\":1},7,{\"id\":5}]", {5}},
      {L"{\"id\":1}", {}},
      {L"[{\"id\":1}", {}},
      {L"<html>502</html>", {}},
      {L"", {}},
  };
  for (const TCase& c : cases) EXPECT_EQ(ParseMessageIds(c.Reply), c.Ids) << c.Reply;
}

TEST(SupportRulesTest, UploadLimitAndScriptText) {
  // The limit is 5242880 bytes (5 × 1024 × 1024) inclusive; one byte more is refused and an empty
  // file is allowed.
  EXPECT_TRUE(SupportUploadAllowed(5242880));
  EXPECT_FALSE(SupportUploadAllowed(5242881));
  EXPECT_TRUE(SupportUploadAllowed(0));

  // The script gets the name after the last backslash and its extension; in "C:\\Temp.d\\README"
  // the dot sits in a folder name, so the extension is "".
  EXPECT_EQ(UploadBeginScript(L"C:\\Temp\\a.png"), L"uploadBegain(\"a.png\", \".png\")");
  EXPECT_EQ(UploadBeginScript(L"C:\\Temp.d\\README"), L"uploadBegain(\"README\", \"\")");
  EXPECT_EQ(UploadBeginScript(L"C:\\x\\it's 图.zip"), L"uploadBegain(\"it\\u0027s \\u56fe.zip\", \".zip\")");

  // A reply that tries every way out of the string stays inside it: only
  // letters, digits, "-._~" and "%XX" reach the script.
  const std::wstring reply = L"{\"err\":\"a\\\"b\"}\");alert(1);//</script>\r\n\u2028'";
  // The reply is percent-encoded whole; the checks strip the fixed prefix and the closing quote
  // and parenthesis, then require every remaining character to be unreserved or part of a %XX.
  const std::wstring script = UploadCallbackScript(L"D:\\a.png", reply);
  const std::wstring prefix = L"uploadCallback(\"a.png\", \"";
  ASSERT_EQ(script.compare(0, prefix.size(), prefix), 0) << script;
  ASSERT_EQ(script.substr(script.size() - 2), L"\")");
  const std::wstring inside = script.substr(prefix.size(), script.size() - prefix.size() - 2);
  for (wchar_t c : inside)
    EXPECT_TRUE(iswalnum(c) || c == L'%' || c == L'-' || c == L'.' || c == L'_' || c == L'~') << script;
  // The 22 characters are %7B %22 err %22 %3A %22 a %5C, so the JSON backslash escape is encoded
  // too, not kept as an escape.
  EXPECT_EQ(inside.substr(0, 22), L"%7B%22err%22%3A%22a%5C");
  // U+2028 appears as its UTF-8 bytes %E2%80%A8, so the encoding works on UTF-8; CR LF become
  // %0D%0A and the apostrophe becomes %27.
  EXPECT_NE(inside.find(L"%3C%2Fscript%3E%0D%0A%E2%80%A8%27"), std::wstring::npos) << inside;
  // The failure text the page gets for an empty reply.
  EXPECT_EQ(UploadCallbackScript(L"a.png", L"{\"err\":\"upload failure\"}"),
            L"uploadCallback(\"a.png\", \"%7B%22err%22%3A%22upload%20failure%22%7D\")");
}

// The handler's answers, by the settings of the two forms and the defaults.
TEST(DocHostUIHandlerTest, AnswersAndHostFlags) {
  // Each row pairs a settings value with the ShowContextMenu result and the exact dwFlags that
  // GetHostInfo must write for it.
  struct TCase {
    const char* Form;
    TEnhancedWebBrowserUI Ui;
    HRESULT ContextMenu;
    DWORD Flags;
  } cases[] = {
      {"support centre", {true, false, false, false}, S_OK, DOCHOSTUIFLAG_NO3DBORDER},
      {"news window", {false, false, false, false}, S_OK, DOCHOSTUIFLAG_SCROLL_NO | DOCHOSTUIFLAG_NO3DBORDER},
      {"defaults", {}, S_FALSE, 0},
      {"flat scroll bars", {true, true, true, true}, S_FALSE, DOCHOSTUIFLAG_FLAT_SCROLLBAR},
  };
  for (const TCase& c : cases) {
    TDocHostUIHandler handler(c.Ui);
    IDocHostUIHandler* ui = &handler;
    SCOPED_TRACE(c.Form);
    POINT pt{1, 1};
    // S_OK tells the control the host handled the menu, so none is shown; S_FALSE lets the
    // control's own menu appear.
    EXPECT_EQ(ui->ShowContextMenu(0, &pt, nullptr, nullptr), c.ContextMenu);
    DOCHOSTUIINFO info{};
    info.cbSize = sizeof(info);
    info.dwDoubleClick = 77;
    info.pchHostCss = reinterpret_cast<OLECHAR*>(0x1234);
    EXPECT_EQ(ui->GetHostInfo(&info), S_OK);
    // The handler writes 20 into cbSize whatever size the caller passed in.
    EXPECT_EQ(info.cbSize, 20u);
    EXPECT_EQ(info.dwFlags, c.Flags);
    EXPECT_EQ(info.dwDoubleClick, 77u);  // the rest is left alone
    EXPECT_EQ(info.pchHostCss, reinterpret_cast<OLECHAR*>(0x1234));
    // Every other hook answers S_FALSE, so the control keeps its own behaviour for it.
    EXPECT_EQ(ui->ShowUI(0, nullptr, nullptr, nullptr, nullptr), S_FALSE);
    EXPECT_EQ(ui->HideUI(), S_FALSE);
    EXPECT_EQ(ui->UpdateUI(), S_FALSE);
    EXPECT_EQ(ui->EnableModeless(TRUE), S_FALSE);
    EXPECT_EQ(ui->OnDocWindowActivate(TRUE), S_FALSE);
    EXPECT_EQ(ui->OnFrameWindowActivate(TRUE), S_FALSE);
    RECT r{};
    EXPECT_EQ(ui->ResizeBorder(&r, nullptr, TRUE), S_FALSE);
    MSG m{};
    EXPECT_EQ(ui->TranslateAccelerator(&m, nullptr, 0), S_FALSE);
    LPOLESTR key = nullptr;
    EXPECT_EQ(ui->GetOptionKeyPath(&key, 0), S_FALSE);
    // The out parameters are preset to junk pointers to prove the handler writes null into them
    // rather than leaving them untouched.
    auto* junk = reinterpret_cast<IDropTarget*>(0x10);
    IDropTarget* drop = junk;
    EXPECT_EQ(ui->GetDropTarget(nullptr, &drop), S_FALSE);
    EXPECT_EQ(drop, nullptr);
    IDispatch* external = reinterpret_cast<IDispatch*>(0x10);
    // GetExternal succeeds but hands back no object.
    EXPECT_EQ(ui->GetExternal(&external), S_OK);
    EXPECT_EQ(external, nullptr);
    wchar_t in[] = L"http://a/";
    LPWSTR out = reinterpret_cast<LPWSTR>(0x10);
    EXPECT_EQ(ui->TranslateUrl(0, in, &out), S_FALSE);
    EXPECT_EQ(out, nullptr);
    IDataObject* data = reinterpret_cast<IDataObject*>(0x10);
    EXPECT_EQ(ui->FilterDataObject(nullptr, &data), S_FALSE);
    EXPECT_EQ(data, nullptr);
  }
}

TEST(BrowserEmulationTest, EngineVersionsMapToModes) {
  // Majors 8 to 12 map to major × 1000; 7 and 13, outside that range, give 0.
  const std::pair<int, DWORD> cases[] = {{7, 0}, {8, 8000}, {9, 9000}, {10, 10000}, {11, 11000}, {12, 12000}, {13, 0}};
  for (const auto& [major, value] : cases) EXPECT_EQ(BrowserEmulationValue(major), value) << major;
}

}  // namespace

#pragma once
// The support centre's rules as pure functions: which page opens first, how
// a navigation is treated (identity added, page requests, normal), the
// unread reply ids, the upload size limit and the script text of the calls
// into the page.

#include <cstdint>
#include <string>
#include <vector>

// What the site is told about this installation. Values are percent-encoded
// when they join an address.
struct TSupportIdentity {
  std::wstring Guid;
  int Product = 0;
  std::wstring Version;
  std::wstring OsVer;
  bool Vip = false;
};

// <service base>/norvane_feedback/index.php?to=<page>
std::wstring SupportPageUrl(const std::wstring& base, const std::wstring& page);
// The unread count's address: the fetch-unread-message page with "&guid=".
std::wstring UnreadMessagesUrl(const std::wstring& base, const std::wstring& guid);
// The first page: home without unread ids, the question page of a single
// id, my-feedback for several.
std::wstring FirstSupportPage(const std::wstring& base, const std::vector<int>& unreadIds);

enum class TSupportNavAction { Go, Rewrite, Screenshot, AddImage, AddFile };
struct TSupportNav {
  TSupportNavAction Action = TSupportNavAction::Go;
  std::wstring Url;  // the replacement address of Rewrite
};
// The rule for one navigation of the browser. A page that takes the
// identity (write-question and question pages by prefix, my-feedback
// compared without case) is rewritten with it appended, unless its address
// holds "guid" already, so a rewritten address goes through: it never loops.
TSupportNav SupportNavigation(const std::wstring& base, const std::wstring& url, const TSupportIdentity& id);

// The integer "id" of every element of a JSON array, in order; empty for
// anything else (an element without an integer id is left out).
std::vector<int> ParseMessageIds(const std::wstring& reply);

// Percent-encoding of the text's UTF-8 bytes; letters, digits and "-._~" stay.
std::wstring UrlEncode(const std::wstring& text);
// The text as the inside of a double-quoted script string: everything but
// letters, digits, blank and ".-_,()" becomes \uXXXX, so no text ends the
// string, the line or a surrounding script element.
std::wstring ScriptStringText(const std::wstring& text);

// The file's name without its folder, and its extension with the dot ("" for none).
std::wstring FileNameOf(const std::wstring& path);
std::wstring FileExtOf(const std::wstring& path);

constexpr uint64_t MaxSupportUpload = 5ull * 1024 * 1024;
// Whether a file of that size may be uploaded.
inline bool SupportUploadAllowed(uint64_t size) { return size <= MaxSupportUpload; }

// uploadBegain("<name>", "<.ext>")
std::wstring UploadBeginScript(const std::wstring& path);
// uploadCallback("<name>", "<percent-encoded reply>")
std::wstring UploadCallbackScript(const std::wstring& path, const std::wstring& reply);

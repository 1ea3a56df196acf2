/*
 * Builds the support pages' addresses and the script calls that a support page receives.
 * SupportNavigation looks at each address the page navigates to: pages that need the user's
 * identity get it appended once, and special script links become actions. The remaining helpers
 * parse the unread-message reply and encode text for URLs and for quoted script strings.
 */
#include "online/SupportRules.h"

#include <nlohmann/json.hpp>

#include <cwctype>

#include "online/HttpClient.h"

namespace {

namespace NonLocalizable {
constexpr wchar_t SupportPath[] = L"/norvane_feedback/index.php?to=";
}

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

}  // namespace

// The base is joined as given, so it should have no trailing slash.
std::wstring SupportPageUrl(const std::wstring& base, const std::wstring& page) {
  return base + NonLocalizable::SupportPath + page;
}

std::wstring UnreadMessagesUrl(const std::wstring& base, const std::wstring& guid) {
  return SupportPageUrl(base, L"fetch-unread-message") + L"&guid=" + UrlEncode(guid);
}

std::wstring FirstSupportPage(const std::wstring& base, const std::vector<int>& ids) {
  // No ids gives the home page, one id gives that question's page, and more than one gives the
  // list of the user's feedback.
  if (ids.empty()) return SupportPageUrl(base, L"home");
  if (ids.size() == 1) return SupportPageUrl(base, L"question") + L"&id=" + std::to_wstring(ids.front());
  return SupportPageUrl(base, L"my-feedback");
}

TSupportNav SupportNavigation(const std::wstring& base, const std::wstring& url, const TSupportIdentity& id) {
  // An address already holding "guid" is left alone, so a rewritten address is not rewritten again
  // when the page loads it.
  if (url.find(L"guid") == std::wstring::npos &&
      (StartsWith(url, SupportPageUrl(base, L"write-question")) || StartsWith(url, SupportPageUrl(base, L"question")) ||
       EqualNoCase(url, SupportPageUrl(base, L"my-feedback")))) {
    std::wstring target = url + L"&guid=" + UrlEncode(id.Guid) + L"&product_id=" + std::to_wstring(id.Product) +
                          L"&version=" + UrlEncode(id.Version) + L"&system_info=" + UrlEncode(id.OsVer) +
                          L"&vip=" + (id.Vip ? L"1" : L"0");
    return TSupportNav{TSupportNavAction::Rewrite, std::move(target)};
  }
  // The page's script links become actions for the caller instead of navigations.
  if (url == L"javascript:screenshot;") return TSupportNav{TSupportNavAction::Screenshot, {}};
  if (url == L"javascript:add-image;") return TSupportNav{TSupportNavAction::AddImage, {}};
  if (url == L"javascript:add-file;") return TSupportNav{TSupportNavAction::AddFile, {}};
  // Any other address gives the default navigation value.
  return TSupportNav{};
}

std::vector<int> ParseMessageIds(const std::wstring& reply) {
  std::vector<int> ids;
  if (reply.empty()) return ids;
  const nlohmann::json doc = nlohmann::json::parse(Utf8(reply), nullptr, false);
  // A reply that is not JSON, or not an array, gives no ids; elements without an integer "id" in
  // the 32-bit range are skipped.
  if (!doc.is_array()) return ids;
  for (const auto& element : doc) {
    if (!element.is_object()) continue;
    const auto it = element.find("id");
    if (it != element.end() && it->is_number_integer()) {
      const auto v = it->get<int64_t>();
      if (v >= INT32_MIN && v <= INT32_MAX) ids.push_back(static_cast<int>(v));
    }
  }
  return ids;
}

std::wstring UrlEncode(const std::wstring& text) {
  static constexpr wchar_t Hex[] = L"0123456789ABCDEF";
  std::wstring out;
  // Percent-encodes the UTF-8 bytes, keeping only letters, digits and - . _ ~; a space gives
  // "%20", not '+' as in the form encoding.
  for (unsigned char c : Utf8(text)) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<wchar_t>(c);
    } else {
      out += L'%';
      out += Hex[c >> 4];
      out += Hex[c & 15];
    }
  }
  return out;
}

std::wstring ScriptStringText(const std::wstring& text) {
  static constexpr wchar_t Hex[] = L"0123456789abcdef";
  std::wstring out;
  for (wchar_t c : text) {
    if ((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L' ' ||
        c == L'.' || c == L'-' || c == L'_' || c == L',' || c == L'(' || c == L')') {
      out += c;
    } else {
      const unsigned v = static_cast<unsigned>(c) & 0xFFFF;
      out += L"\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += Hex[(v >> shift) & 15];
    }
  }
  return out;
}

std::wstring FileNameOf(const std::wstring& path) {
  // A drive colon also separates, so "C:shot.png" gives "shot.png".
  const size_t slash = path.find_last_of(L"\\/:");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring FileExtOf(const std::wstring& path) {
  const std::wstring name = FileNameOf(path);
  // The extension keeps its dot and case, so "a\b.v2\shot.PNG" gives ".PNG"; a name without a dot
  // gives an empty string.
  const size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? std::wstring() : name.substr(dot);
}

std::wstring UploadBeginScript(const std::wstring& path) {
  return L"uploadBegain(\"" + ScriptStringText(FileNameOf(path)) + L"\", \"" + ScriptStringText(FileExtOf(path)) +
         L"\")";
}

std::wstring UploadCallbackScript(const std::wstring& path, const std::wstring& reply) {
  // The reply is URL-encoded rather than script-escaped: only letters, digits, - . _ ~ and %
  // remain, none of which can end the quoted string.
  return L"uploadCallback(\"" + ScriptStringText(FileNameOf(path)) + L"\", \"" + UrlEncode(reply) + L"\")";
}

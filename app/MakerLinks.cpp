/*
 * Maps each TMakerLink to a key and a built-in address, and lets a Tidewell.ini beside the program
 * replace that address through its links section. A replacement is used only if IsAllowedLink
 * accepts it. MailFields percent-encodes a subject and body as UTF-8 into a mailto query, and
 * OpenMailTo hands "mailto:" plus that text to the shell.
 */
#include "app/MakerLinks.h"

#include <windows.h>
#include <shellapi.h>

#include <iterator>

#include "base/SysUtils.h"
#include "online/HttpClient.h"

namespace {

struct TLinkDef {
  const wchar_t* Key;
  const wchar_t* Default;
};

// A value not listed falls through to an empty key and an empty default.
TLinkDef Def(TMakerLink link) {
  switch (link) {
    case TMakerLink::Forum: return {L"Forum", L"https://forum.norvane.com"};
    case TMakerLink::HomePage: return {L"HomePage", L"https://www.norvane.com"};
    case TMakerLink::FeedbackCn: return {L"FeedbackCn", L"https://www.norvane.cn/feedback.html"};
    case TMakerLink::FeedbackIntl: return {L"FeedbackIntl", L"https://www.norvane.com/feedback.html"};
    case TMakerLink::Translate: return {L"Translate", L"https://www.norvane.com/language.html"};
    case TMakerLink::ShareForumCn:
      return {L"ShareForumCn", L"https://www.norvane.cn/share/forum.html"};
    case TMakerLink::ShareSocialCn:
      return {L"ShareSocialCn", L"https://www.norvane.cn/share/social.html"};
    case TMakerLink::ShareMicroBlogCn:
      return {L"ShareMicroBlogCn", L"https://www.norvane.cn/share/microblog.html"};
    case TMakerLink::SocialPage: return {L"SocialPage", L"https://www.norvane.com/social.html"};
    case TMakerLink::MicroBlogShare:
      return {L"MicroBlogShare", L"https://www.norvane.com/share/microblog.html"};
  }
  return {L"", L""};
}

}  // namespace

bool OpenMailTo(const wchar_t* address) {
  const std::wstring target = std::wstring(L"mailto:") + address;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  // SEE_MASK_NOASYNC makes the call finish before it returns, and SEE_MASK_FLAG_NO_UI keeps the
  // shell from showing error dialogs; a failure only shows in the false result.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = target.c_str();
  info.nShow = SW_SHOWNORMAL;
  return ShellExecuteExW(&info) != FALSE;
}

// Only ASCII letters, digits and - . _ ~ stay as they are; every other UTF-8 byte becomes %XX. For
// example, "a b" gives "a%20b", and "é" (bytes C3 A9) gives "%C3%A9".
std::wstring MailFields(const std::wstring& subject, const std::wstring& body) {
  const auto encode = [](const std::wstring& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::wstring out;
    for (unsigned char c : Utf8(text)) {
      const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      if (plain || c == '-' || c == '.' || c == '_' || c == '~') {
        out += static_cast<wchar_t>(c);
      } else {
        out += L'%';
        out += static_cast<wchar_t>(hex[c >> 4]);
        out += static_cast<wchar_t>(hex[c & 15]);
      }
    }
    return out;
  };
  return L"?subject=" + encode(subject) + L"&body=" + encode(body);
}

bool IsAllowedLink(const std::wstring& address) {
  const std::wstring a = LowerCase(address);
  for (const wchar_t* prefix : {L"http://", L"https://", L"mailto:"})
    if (a.rfind(prefix, 0) == 0 && a.size() > wcslen(prefix)) return true;
  return false;
}

std::wstring MakerLinkFrom(const std::wstring& iniFile, TMakerLink link) {
  const TLinkDef def = Def(link);
  // A value longer than the buffer comes back truncated, and a missing key reads as empty; either
  // way it falls back to the default if the check rejects it.
  wchar_t buf[2048] = {};
  GetPrivateProfileStringW(NonLocalizable::LinksSection, def.Key, L"", buf, static_cast<DWORD>(std::size(buf)),
                           iniFile.c_str());
  const std::wstring value = Trim(buf);
  return IsAllowedLink(value) ? value : def.Default;
}

std::wstring DeploymentIniFile() {
  const std::wstring self = ProgramFileName();
  // Accepts either slash as the folder separator.
  return self.substr(0, self.find_last_of(L"\\/") + 1) + L"Tidewell.ini";
}

std::wstring MakerLink(TMakerLink link) { return MakerLinkFrom(DeploymentIniFile(), link); }

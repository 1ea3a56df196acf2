#pragma once
// The maker's addresses that the program opens. Never translated.
//
// The web addresses are deployment settings: [Links] of Tidewell.ini beside
// the program may replace each built-in one. A value counts only when it is
// a web or mail address ("http://", "https://", "mailto:"), so the setting
// can never make the program start a file or another program.

#include <string>

namespace NonLocalizable {
inline constexpr wchar_t MakerSupportEmail[] = L"support@norvane.com";
inline constexpr wchar_t MakerHomePage[] = L"https://www.norvane.com";
inline constexpr wchar_t MakerDownloadPage[] = L"https://www.norvane.com/download.html";
inline constexpr wchar_t LinksSection[] = L"Links";
}  // namespace NonLocalizable

// Opens a new mail to the address in the user's mail program. The address may
// be empty and carry header fields ("?subject=...&body=...").
bool OpenMailTo(const wchar_t* address);
// "?subject=...&body=..." for a mail without recipient, both percent-encoded as UTF-8.
std::wstring MailFields(const std::wstring& subject, const std::wstring& body);

enum class TMakerLink {
  Forum,          // [Links] Forum
  HomePage,       // [Links] HomePage
  FeedbackCn,     // [Links] FeedbackCn: the Chinese site's feedback page
  FeedbackIntl,   // [Links] FeedbackIntl: the international site's feedback page
  Translate,      // [Links] Translate: the page for translators
  // The share buttons. The Chinese set shares the Chinese site on a Chinese
  // web forum, social network and micro-blog; the others open the maker's
  // social-network page and the micro-blog's share link.
  ShareForumCn,      // [Links] ShareForumCn
  ShareSocialCn,     // [Links] ShareSocialCn
  ShareMicroBlogCn,  // [Links] ShareMicroBlogCn
  SocialPage,        // [Links] SocialPage
  MicroBlogShare,    // [Links] MicroBlogShare
};

// Whether a configured address may be used.
bool IsAllowedLink(const std::wstring& address);
// The address from iniFile's [Links] when allowed there, else the built-in one.
std::wstring MakerLinkFrom(const std::wstring& iniFile, TMakerLink link);
// The same from Tidewell.ini beside the program.
std::wstring MakerLink(TMakerLink link);
// The deployment settings file: Tidewell.ini in the program's folder.
std::wstring DeploymentIniFile();

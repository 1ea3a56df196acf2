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

// Opens a new mail to the address in the user's mail program.
bool OpenMailTo(const wchar_t* address);

enum class TMakerLink {
  Forum,          // [Links] Forum
  HomePage,       // [Links] HomePage
  FeedbackCn,     // [Links] FeedbackCn: the Chinese site's feedback page
  FeedbackIntl,   // [Links] FeedbackIntl: the international site's feedback page
  Translate,      // [Links] Translate: the page for translators
};

// Whether a configured address may be used.
bool IsAllowedLink(const std::wstring& address);
// The address from iniFile's [Links] when allowed there, else the built-in one.
std::wstring MakerLinkFrom(const std::wstring& iniFile, TMakerLink link);
// The same from Tidewell.ini beside the program.
std::wstring MakerLink(TMakerLink link);
// The deployment settings file: Tidewell.ini in the program's folder.
std::wstring DeploymentIniFile();

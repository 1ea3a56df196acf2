#pragma once
// The maker's addresses that the program opens. Never translated.

namespace NonLocalizable {
inline constexpr wchar_t MakerSupportEmail[] = L"support@norvane.com";
inline constexpr wchar_t MakerHomePage[] = L"https://www.norvane.com";
inline constexpr wchar_t MakerDownloadPage[] = L"https://www.norvane.com/download.html";
}  // namespace NonLocalizable

// Opens a new mail to the address in the user's mail program.
bool OpenMailTo(const wchar_t* address);

/*
 * Reads the service addresses and the feedback key from the deployment INI file over built-in
 * defaults. ReadServiceSettings lets a present but empty address turn that service off, while an
 * empty key keeps the default. ServiceSettings caches the result for the life of the process, and
 * ServiceUrl joins an address with a path.
 */
#include "online/ServiceSettings.h"

#include "base/ProfileIni.h"
#include "base/SysUtils.h"

namespace {

namespace NonLocalizable {
constexpr wchar_t Section[] = L"Services";
constexpr wchar_t DefaultUpdate[] = L"http://update.norvane.com";
constexpr wchar_t DefaultNews[] = L"http://news.norvane.com";
constexpr wchar_t DefaultFeedback[] = L"http://feedback.norvane.com";
constexpr char DefaultFeedbackKey[] = "5f0c2e7a91d34b68a0e4c1d9b7f26e83";
}  // namespace NonLocalizable

// A value that is there but empty is different from one that is missing.
std::wstring ReadSetting(const TProfileIni& ini, const wchar_t* key, const std::wstring& def) {
  // Present values are trimmed, so a value of blanks also reads as empty.
  if (!ini.ValueExists(NonLocalizable::Section, key)) return def;
  return Trim(ini.ReadString(NonLocalizable::Section, key, L""));
}

std::string Narrow(const std::wstring& text) {
  std::string out;
  // Characters outside ASCII become '?', so "é" gives "?".
  for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

}  // namespace

TServiceSettings DefaultServiceSettings() {
  using namespace NonLocalizable;
  return {DefaultUpdate, DefaultNews, DefaultFeedback, DefaultFeedbackKey};
}

TServiceSettings ReadServiceSettings(const std::wstring& iniFile) {
  TServiceSettings s = DefaultServiceSettings();
  if (!FileExistsEx(iniFile)) return s;
  const TProfileIni ini(iniFile);
  s.UpdateAddress = ReadSetting(ini, L"Update", s.UpdateAddress);
  s.NewsAddress = ReadSetting(ini, L"News", s.NewsAddress);
  s.FeedbackAddress = ReadSetting(ini, L"Feedback", s.FeedbackAddress);
  const std::wstring key = ReadSetting(ini, L"FeedbackKey", L"");
  // Unlike the addresses, an empty key leaves the built-in key in place.
  if (!key.empty()) s.FeedbackKey = Narrow(key);
  return s;
}

const TServiceSettings& ServiceSettings() {
  // A function-local static, read on the first call only; later changes to the file are not seen.
  static const TServiceSettings settings = ReadServiceSettings(DeploymentSettingsFile());
  return settings;
}

std::wstring ServiceUrl(const std::wstring& address, const std::wstring& path) {
  if (address.empty()) return {};
  std::wstring base = address;
  while (!base.empty() && base.back() == L'/') base.pop_back();
  return base + path;
}

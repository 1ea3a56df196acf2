#pragma once
// Where the maker's services are: deployment settings in [Services] of
// Tidewell.ini beside the program, with built-in defaults. An empty address
// turns that service off.

#include <string>

struct TServiceSettings {
  std::wstring UpdateAddress;    // scheme, host and port of the update service
  std::wstring NewsAddress;      // the news and installation-statistics service
  std::wstring FeedbackAddress;  // the feedback service
  std::string FeedbackKey;       // the feedback service's access key (32 hex digits)
};

// The built-in defaults.
TServiceSettings DefaultServiceSettings();
// [Services] of the given INI file over the defaults; a key that is present
// but empty turns its service off.
TServiceSettings ReadServiceSettings(const std::wstring& iniFile);
// The settings of Tidewell.ini beside the program, read once.
const TServiceSettings& ServiceSettings();

// An address joined with a path that starts with "/"; empty when the service is off.
std::wstring ServiceUrl(const std::wstring& address, const std::wstring& path);

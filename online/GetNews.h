#pragma once
// The news fetch: downloads the list of news messages on a worker thread,
// keeps those that are current, unread and meant for the interface language,
// and sends the count to a window (message 0x0D93, wParam = count).

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr UINT WM_TW_NEWSCOUNT = 0x0D93;

struct TNewsInfo {
  int32_t id = 0;
  int32_t mtype = 0;
  std::wstring title;
  std::wstring url;
  int32_t width = 0;
  int32_t height = 0;
  int64_t expired = 0;  // days since 1 January 1970
  std::wstring langcode;
  COLORREF color = 0;
};

// The messages of a news reply that are kept. readIds: comma-separated ids
// already shown; langCodes: the language file's "LangCode" ("0804|1004");
// nowDays: the local date and time in days since 1 January 1970, the
// reference when the reply's server time cannot be read.
std::vector<TNewsInfo> FilterNews(const std::wstring& reply, const std::wstring& readIds,
                                  const std::wstring& langCodes, double nowDays);
// A year-month-day date in days since 1 January 1970; false when it is none.
bool ParseNewsDate(const std::string& text, int64_t& days);

class TGetNews {
public:
  // Starts the fetch at once from <newsAddress>/messages/index.php?to=checknews&pid=<pid>;
  // an empty address fetches nothing and reports 0.
  TGetNews(HWND wnd, int pid, std::wstring msgIds, std::wstring langCodes, const std::wstring& newsAddress);
  // The worker may still run: it keeps what it needs and tells nobody.
  ~TGetNews();
  TGetNews(const TGetNews&) = delete;
  TGetNews& operator=(const TGetNews&) = delete;

  // The kept messages; empty until the fetch is over.
  const std::vector<TNewsInfo>& Messages() const;
  bool Busy() const;
  const std::wstring& NewsUrl() const { return FNewsUrl; }

private:
  struct TState;
  std::shared_ptr<TState> FState;
  std::wstring FNewsUrl;
};

/*
 * Fetches and filters news messages: TGetNews starts a worker that downloads the reply, runs
 * FilterNews over it, stores the result in a state object shared with the worker and sends the
 * count to the window. FilterNews takes the reply's server date as the reference day, falling back
 * to the caller's local time, and keeps items that are unread, not expired and for the language.
 * The destructor only flags the shared state; the worker holds its own reference, finishes alone
 * and sends nothing.
 */
#include "online/GetNews.h"

#include <atomic>
#include <cwctype>

#include "base/SysUtils.h"
#include "online/HttpClient.h"
#include "online/JsonRead.h"
#include "online/UiThreadCall.h"

namespace {

std::wstring Upper(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(std::towupper(c));
  return s;
}

// Days from 1 January 1970 to a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // The year is shifted to begin in March so the leap day falls last; an era is 400 years of
  // 146097 days, and 719468 days separate the era origin from 1970. For 1970-01-01: y 1969, era 4,
  // yoe 369, doy 306, doe 135080, and 584388 + 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool ReadNumber(const std::string& text, size_t& pos, size_t maxDigits, int& value) {
  const size_t start = pos;
  value = 0;
  // Reads at most maxDigits digits and answers false when none were read, so a missing field
  // fails; "12-" with four allowed reads 12 and leaves pos at the dash.
  while (pos < text.size() && pos - start < maxDigits && text[pos] >= '0' && text[pos] <= '9')
    value = value * 10 + (text[pos++] - '0');
  return pos > start;
}

bool IsReadId(int32_t id, const std::wstring& readIds) {
  const std::wstring text = std::to_wstring(id);
  // Each comma-separated piece must equal the id exactly, so id 5 is not taken as read because 15
  // is listed.
  for (const std::wstring& piece : SplitText(readIds, L','))
    if (!piece.empty() && piece == text) return true;
  return false;
}

bool IsForLanguage(const std::wstring& lang, const std::wstring& langCodes) {
  // A message without a language is for everyone; codes compare without regard to case.
  if (lang.empty()) return true;
  const std::wstring wanted = Upper(lang);
  for (const std::wstring& code : SplitText(Upper(langCodes), L'|'))
    if (code == wanted) return true;
  return false;
}

std::wstring WideText(const nlohmann::json& object, const char* name) {
  const auto text = jsonread::Text(object, name);
  return text ? Utf8ReplyText(*text) : std::wstring();
}

double LocalNowDays() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  // Whole days plus the part of the day elapsed; noon adds 0.5.
  return static_cast<double>(DaysFromCivil(now.wYear, now.wMonth, now.wDay)) +
         (now.wHour * 3600.0 + now.wMinute * 60.0 + now.wSecond) / 86400.0;
}

}  // namespace

bool ParseNewsDate(const std::string& text, int64_t& days) {
  size_t pos = 0;
  int y = 0, m = 0, d = 0;
  // Only digits, dash, digits, dash, digits filling the whole text are accepted, with at most 4, 2
  // and 2 digits; a time part or any trailing character fails.
  if (!ReadNumber(text, pos, 4, y) || pos >= text.size() || text[pos++] != '-' || !ReadNumber(text, pos, 2, m) ||
      pos >= text.size() || text[pos++] != '-' || !ReadNumber(text, pos, 2, d) || pos != text.size())
    return false;
  static constexpr int MonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // February is allowed 29 days here; the leap test below rejects the 29th in other years.
  if (y < 1 || m < 1 || m > 12 || d < 1 || d > MonthDays[m - 1]) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (m == 2 && d == 29 && !leap) return false;
  days = DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
  return true;
}

std::vector<TNewsInfo> FilterNews(const std::wstring& reply, const std::wstring& readIds,
                                  const std::wstring& langCodes, double nowDays) {
  std::vector<TNewsInfo> kept;
  const nlohmann::json json = jsonread::Parse(Utf8(reply));
  const auto serverTime = jsonread::Text(json, "servertime");
  if (!serverTime || serverTime->empty()) return kept;
  int64_t serverDay = 0;
  // An unreadable server time falls back to nowDays, while a missing or empty one returns no
  // messages at all.
  const double reference = ParseNewsDate(*serverTime, serverDay) ? static_cast<double>(serverDay) : nowDays;
  const auto news = json.find("news");
  if (news == json.end() || !news->is_array()) return kept;
  for (const nlohmann::json& item : *news) {
    const int32_t id = jsonread::Int(item, "id").value_or(0);
    if (IsReadId(id, readIds)) continue;
    int64_t expired = 0;
    const auto expiredText = jsonread::Text(item, "expired");
    // Items without a readable expiry date, or expiring before the reference, are dropped; with a
    // server date, one expiring on that very day is kept.
    if (!expiredText || !ParseNewsDate(*expiredText, expired) || static_cast<double>(expired) < reference) continue;
    TNewsInfo info;
    info.langcode = WideText(item, "lang");
    if (!IsForLanguage(info.langcode, langCodes)) continue;
    info.id = id;
    info.mtype = jsonread::Int(item, "type").value_or(0);
    info.title = WideText(item, "title");
    info.url = WideText(item, "url");
    info.width = jsonread::Int(item, "FormWidth").value_or(0);
    info.height = jsonread::Int(item, "FormHeight").value_or(0);
    info.expired = expired;
    info.color = static_cast<COLORREF>(jsonread::Int(item, "color").value_or(0));
    kept.push_back(std::move(info));
  }
  return kept;
}

struct TGetNews::TState {
  HWND Wnd = nullptr;
  std::wstring MsgIds, LangCodes, Url;
  std::vector<TNewsInfo> List;
  // Starts true so Busy() reports the fetch as running from construction on, before the worker is
  // scheduled.
  std::atomic<bool> Busy{true};
  std::atomic<bool> Done{false};
  std::atomic<bool> Abandoned{false};
};

TGetNews::TGetNews(HWND wnd, int pid, std::wstring msgIds, std::wstring langCodes, const std::wstring& newsAddress)
    : FState(std::make_shared<TState>()) {
  if (!newsAddress.empty()) {
    std::wstring base = newsAddress;
    while (!base.empty() && base.back() == L'/') base.pop_back();
    FNewsUrl = base + L"/messages/index.php?to=checknews&pid=" + std::to_wstring(pid);
  }
  FState->Wnd = wnd;
  FState->MsgIds = std::move(msgIds);
  FState->LangCodes = std::move(langCodes);
  FState->Url = FNewsUrl;
  // The worker captures its own copy of the pointer, so the state outlives a destroyed TGetNews.
  std::shared_ptr<TState> state = FState;
  auto body = [state] {
    const std::wstring reply = state->Url.empty() ? std::wstring() : HttpGetText(state->Url);
    if (!reply.empty()) state->List = FilterNews(reply, state->MsgIds, state->LangCodes, LocalNowDays());
    // Busy and Done are set before the synchronous send, so the window handling the count can
    // already read Messages().
    state->Busy = false;
    state->Done = true;
    if (!state->Abandoned) SendMessageW(state->Wnd, WM_TW_NEWSCOUNT, state->List.size(), 0);
  };
  // When no thread starts, the fetch counts as finished with an empty list and no message is sent.
  if (!StartWorkerThread(body, THREAD_PRIORITY_NORMAL)) {
    FState->Busy = false;
    FState->Done = true;
  }
}

TGetNews::~TGetNews() { FState->Abandoned = true; }

const std::vector<TNewsInfo>& TGetNews::Messages() const {
  static const std::vector<TNewsInfo> none;
  // Until Done, an empty static list is returned so a caller never reads List while the worker
  // fills it.
  return FState->Done ? FState->List : none;
}

bool TGetNews::Busy() const { return FState->Busy; }

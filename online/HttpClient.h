#pragma once
// Plain HTTP exchanges with the maker's services over WinINet. Every exchange
// is bounded: connect, send and each receive have a time-out, the whole
// exchange a deadline, and a reply longer than the limit counts as a failure.

#include <windows.h>

#include <cstddef>
#include <string>

struct THttpRequest {
  std::wstring Method = L"GET";
  std::wstring Url;
  std::wstring Headers;  // extra header lines, each ending in CR LF
  std::string Body;
  std::wstring Agent;
  DWORD TimeoutMs = 10000;   // connect, send and each receive
  DWORD DeadlineMs = 30000;  // the whole reply
  size_t MaxReply = 4u * 1024 * 1024;
};

struct THttpReply {
  bool Ok = false;   // the whole reply arrived (whatever its status)
  DWORD Status = 0;  // the HTTP status, 0 when none arrived
  DWORD Error = 0;   // the system error of a failure; ERROR_TIMEOUT past the deadline, ERROR_MORE_DATA over the limit
  std::string Body;  // empty after a failure
};

THttpReply HttpRequest(const THttpRequest& request);

// The body of a GET as text, whatever the HTTP status; empty on any failure.
std::wstring HttpGetText(const std::wstring& url);

// UTF-8 reply bytes up to the first zero byte as text (bad bytes become U+FFFD).
std::wstring Utf8ReplyText(const std::string& bytes);
std::string Utf8(const std::wstring& text);

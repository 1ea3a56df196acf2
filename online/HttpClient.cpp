/*
 * Sends one HTTP or HTTPS exchange through WinINet and collects the reply body, with UTF-8 helpers
 * for text going out and coming back. HttpRequest splits the URL and opens session, connection and
 * request handles that close themselves on leaving scope. It then sends headers and body and reads
 * the reply in pieces, bounded by a size limit and an overall deadline. Every failure returns a
 * reply built by Failed, so Ok is set only at the very end. HttpGetText is a GET with the default
 * limits that turns the body into text.
 */
#include "online/HttpClient.h"

#include <wininet.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "base/SysUtils.h"

namespace {

// Deleter for a unique_ptr over a WinINet handle, so an early return closes whatever is open;
// reverse declaration order closes the request before the connection and the connection before the
// session.
struct TInternetCloser {
  void operator()(HINTERNET h) const noexcept {
    if (h) InternetCloseHandle(h);
  }
};
using TInternetHandle = std::unique_ptr<void, TInternetCloser>;

// The system honours a receive time-out only on the connect and request
// handles, so both get all three.
void SetTimeouts(HINTERNET h, DWORD ms) {
  for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT})
    InternetSetOptionW(h, option, &ms, sizeof(ms));
}

// A failed reply whose Error is never 0, so callers can test Error alone; a GetLastError of 0
// becomes the internal-error code.
THttpReply Failed(DWORD error) {
  THttpReply reply;
  reply.Error = error ? error : ERROR_INTERNET_INTERNAL_ERROR;
  return reply;
}

}  // namespace

// Two passes: the first only asks for the byte count, the second fills a string of exactly that
// size; a count of 0 from a failed conversion yields an empty string.
std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                    nullptr);
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring Utf8ReplyText(const std::string& bytes) {
  // Only the bytes before the first zero byte count as text, so "ab\0c" gives "ab".
  const size_t end = bytes.find('\0');
  const int size = static_cast<int>(end == std::string::npos ? bytes.size() : end);
  if (size == 0) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, nullptr, 0);
  std::wstring out(n > 0 ? n : 0, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, out.data(), n);
  return out;
}

THttpReply HttpRequest(const THttpRequest& request) {
  const ULONGLONG start = GetTickCount64();
  URL_COMPONENTSW parts{};
  parts.dwStructSize = sizeof(parts);
  // InternetCrackUrlW copies the host, path and query into these buffers, each length telling it
  // the room available.
  wchar_t host[256] = {}, path[4096] = {}, extra[4096] = {};
  parts.lpszHostName = host;
  parts.dwHostNameLength = static_cast<DWORD>(std::size(host));
  parts.lpszUrlPath = path;
  parts.dwUrlPathLength = static_cast<DWORD>(std::size(path));
  parts.lpszExtraInfo = extra;
  parts.dwExtraInfoLength = static_cast<DWORD>(std::size(extra));
  if (request.Url.empty() || !InternetCrackUrlW(request.Url.c_str(), 0, 0, &parts)) return Failed(GetLastError());
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
    return Failed(ERROR_INTERNET_UNRECOGNIZED_SCHEME);

  TInternetHandle session(InternetOpenW(request.Agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (!session) return Failed(GetLastError());
  TInternetHandle connection(InternetConnectW(session.get(), host, parts.nPort, nullptr, nullptr,
                                              INTERNET_SERVICE_HTTP, 0, 0));
  if (!connection) return Failed(GetLastError());
  SetTimeouts(connection.get(), request.TimeoutMs);

  // The request object is the path with its query, so "/a/b.php" and "?x=1" give "/a/b.php?x=1".
  const std::wstring object = std::wstring(path) + extra;
  // Each request bypasses the cache and cookies, shows no dialogs and does not follow redirects,
  // so a 3xx comes back as the reply itself.
  DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_COOKIES |
                INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_AUTO_REDIRECT;
  if (parts.nScheme == INTERNET_SCHEME_HTTPS) flags |= INTERNET_FLAG_SECURE;
  TInternetHandle req(HttpOpenRequestW(connection.get(), request.Method.c_str(), object.c_str(), nullptr, nullptr,
                                       nullptr, flags, 0));
  if (!req) return Failed(GetLastError());
  SetTimeouts(req.get(), request.TimeoutMs);

  if (!HttpSendRequestW(req.get(), request.Headers.empty() ? nullptr : request.Headers.c_str(),
                        static_cast<DWORD>(request.Headers.size()),
                        request.Body.empty() ? nullptr : const_cast<char*>(request.Body.data()),
                        static_cast<DWORD>(request.Body.size())))
    return Failed(GetLastError());

  THttpReply reply;
  DWORD status = 0, size = sizeof(status);
  // A status that cannot be read leaves Status at 0 without failing the exchange.
  if (HttpQueryInfoW(req.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
    reply.Status = status;

  // A reply cut short by the server ends as a plain end of data: its
  // announced length tells the two apart.
  DWORD announced = 0;
  size = sizeof(announced);
  const bool hasLength = HttpQueryInfoW(req.get(), HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &announced,
                                        &size, nullptr) != FALSE;
  // A declared length over the limit fails before any read: with the default 4 MiB limit, a
  // Content-Length of 5000000 gives ERROR_MORE_DATA at once.
  if (hasLength && announced > request.MaxReply) return Failed(ERROR_MORE_DATA);

  char chunk[1025];
  for (;;) {
    // A read waits until its buffer is full: ask only for what has arrived,
    // so the deadline is looked at between the pieces of a slow reply.
    DWORD available = 0;
    if (!InternetQueryDataAvailable(req.get(), &available, 0, 0)) return Failed(GetLastError());
    if (available == 0) break;
    DWORD got = 0;
    if (!InternetReadFile(req.get(), chunk, std::min<DWORD>(available, sizeof(chunk)), &got))
      return Failed(GetLastError());
    if (got == 0) break;
    // Checked before appending, so Body never grows past MaxReply even without a declared length.
    if (reply.Body.size() + got > request.MaxReply) return Failed(ERROR_MORE_DATA);
    reply.Body.append(chunk, got);
    // A server that trickles bytes would pass every receive time-out.
    if (GetTickCount64() - start > request.DeadlineMs) return Failed(ERROR_TIMEOUT);
  }
  // A reply without Content-Length is accepted at whatever length it ended.
  if (hasLength && reply.Body.size() != announced) return Failed(ERROR_HANDLE_EOF);
  reply.Ok = true;
  return reply;
}

std::wstring HttpGetText(const std::wstring& url) {
  THttpRequest request;
  request.Url = url;
  request.Headers = L"Accept-Charset: utf-8\r\n";
  const THttpReply reply = HttpRequest(request);
  if (!reply.Ok) {
    DebugLog(L"HttpGetText failed: %lu", reply.Error);
    return {};
  }
  // The status is not looked at, so an error page's body also comes back as text.
  return Utf8ReplyText(reply.Body);
}

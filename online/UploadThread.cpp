/*
 * Builds a multipart POST, runs it on a worker thread, and routes the end event back to the
 * constructing thread through that thread's dispatcher window. Each path ends in Finish, which
 * deletes the object.
 */
#include "online/UploadThread.h"

#include "base/SysUtils.h"
#include "online/UiThreadCall.h"

const wchar_t* const OnlineUserAgent = L"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0; Maxthon)";

namespace {
constexpr DWORD UploadTimeoutMs = 10000;
// A picture of some megabytes must get through a slow line.
constexpr DWORD UploadDeadlineMs = 120000;
constexpr size_t MaxUploadReply = 1024 * 1024;
}  // namespace

TUploadThread::TUploadThread() : FDispatcher(CurrentThreadDispatcher()) {}

void TUploadThread::AddFile(const std::wstring& key, const std::wstring& fileName) {
  if (!FS.AddFile(key, fileName)) DebugLog(L"Upload: file not readable: %ls", fileName.c_str());
}

void TUploadThread::UpLoad(const std::wstring& url) {
  FUrl = url;
  if (!StartWorkerThread([this] { Execute(); })) {
    // No thread: the upload failed, and its events still come once each.
    if (OnUploadError) OnUploadError(this);
    FS.Clear();
    Finish();
  }
}

void TUploadThread::Execute() {
  if (OnBeginUpload) OnBeginUpload(this);
  THttpRequest request;
  request.Method = L"POST";
  request.Url = FUrl;
  request.Agent = OnlineUserAgent;
  request.TimeoutMs = UploadTimeoutMs;
  request.DeadlineMs = UploadDeadlineMs;
  request.MaxReply = MaxUploadReply;
  std::string contentType;
  request.Body = FS.Build(contentType);
  // Each byte of the content type becomes one wide character, which keeps only ASCII text intact.
  request.Headers = L"Content-Type: " + std::wstring(contentType.begin(), contentType.end()) + L"\r\n";
  const THttpReply reply = HttpRequest(request);
  // Only a completed transfer with a 2xx status counts as success; otherwise FResponse stays
  // empty.
  const bool ok = reply.Ok && reply.Status >= 200 && reply.Status < 300;
  if (ok)
    FResponse = Utf8ReplyText(reply.Body);
  else if (OnUploadError)
    OnUploadError(this);
  // The body's parts are freed before the end event runs.
  FS.Clear();
  Finish();
}

void TUploadThread::Finish() {
  if (OnEndUpload && !RunOnThreadOf(FDispatcher, [this] { OnEndUpload(this); }))
    DebugLog(L"Upload: the end event found no window thread");
  // This is the last use of the object; no member may be read after it.
  delete this;
}

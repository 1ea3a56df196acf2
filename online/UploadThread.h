#pragma once
// One multipart POST on a worker thread. The begin and error events run on
// the worker; the end event runs on the thread that made the object, once for
// every started upload (after a failure too), while the worker waits. The
// object frees itself after the end event.

#include <windows.h>

#include <functional>
#include <string>

#include "online/HttpClient.h"
#include "online/Multipart.h"

class TUploadThread {
public:
  using TNotifyEvent = std::function<void(TUploadThread* sender)>;

  // Made on the thread that is to receive the end event.
  TUploadThread();
  TUploadThread(const TUploadThread&) = delete;
  TUploadThread& operator=(const TUploadThread&) = delete;

  void AddParams(const std::wstring& key, const std::wstring& value) { FS.AddText(key, value); }
  // A file that cannot be read gives no part (and the service sees it missing).
  void AddFile(const std::wstring& key, const std::wstring& fileName);
  // Starts the POST; the object must not be touched afterwards except from its end event.
  void UpLoad(const std::wstring& url);
  // The whole reply body as text; empty after a failed POST.
  const std::wstring& GetResult() const { return FResponse; }

  TNotifyEvent OnBeginUpload, OnUploadError, OnEndUpload;
  void* Tag = nullptr;

private:
  ~TUploadThread() = default;
  void Execute();
  void Finish();

  std::wstring FUrl;
  TMultipartBody FS;
  std::wstring FResponse;
  HWND FDispatcher = nullptr;
};

// The user agent of the program's posts.
extern const wchar_t* const OnlineUserAgent;

#pragma once
// The update check: asks the update service for the newest build on a worker
// thread and hands the answer to its owner on the thread that made it.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

class TCheckUpdate {
public:
  using TNotifyEvent = std::function<void(TCheckUpdate* sender)>;
  // Sender, InfoFile, VerInfo, DownLink, Build, BlogURL, feature information (always null).
  using TFindNewVerEvent =
      std::function<void(TCheckUpdate* sender, const std::wstring& infoFile, const std::vector<std::wstring>& verInfo,
                         const std::wstring& downLink, int build, const std::wstring& blogUrl, void* features)>;

  // Made on the thread that is to receive the events; not started.
  TCheckUpdate(int buildNumber, std::wstring url);
  TCheckUpdate(const TCheckUpdate&) = delete;
  TCheckUpdate& operator=(const TCheckUpdate&) = delete;

  // Runs the check on its own thread at the given priority. With FreeOnTerminate
  // the object frees itself after its finish event; otherwise the owner may
  // free it only once Finished() is true.
  bool Start(int priority = THREAD_PRIORITY_IDLE);
  bool FreeOnTerminate = false;
  bool Busy() const { return FBusy; }
  bool Finished() const { return FFinished; }

  int CurBuild() const { return FCurBuild; }
  const std::wstring& CheckURL() const { return FCheckURL; }
  const std::wstring& DownLoadUrl() const { return FDownLoadUrl; }
  const std::wstring& BlogUrl() const { return FBlogUrl; }
  const std::wstring& InfoData() const { return FInfoData; }
  const std::vector<std::wstring>& VerInfo() const { return FVerInfo; }

  TNotifyEvent OnBegin;
  TFindNewVerEvent OnFinish;

  // Reads a reply into the fields, as the worker does after its download.
  void TakeReply(const std::wstring& reply);

private:
  void Execute();

  int FCurBuild;
  std::wstring FCheckURL;
  std::wstring FDownLoadUrl;
  std::wstring FBlogUrl;
  std::wstring FInfoData;
  std::vector<std::wstring> FVerInfo;
  HWND FDispatcher = nullptr;
  volatile bool FBusy = false;
  volatile bool FFinished = false;
};

// The folder for the saved update description: the user's temporary folder
// with a trailing backslash, or "c:\" when that path holds an unexpanded "%".
std::wstring UpdateInfoFolder();

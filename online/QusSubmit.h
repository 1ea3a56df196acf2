#pragma once
// The problem report: uploads the picture attachments one at a time, then
// posts the report with the addresses of the pictures and a description of
// the picked windows.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "online/ServiceSettings.h"

class TUploadThread;

enum TATType : uint8_t { atImg = 0, atShotcut = 1, atWin = 2 };

struct TAttachfile {
  TATType AtType = atImg;
  std::wstring FileName;  // picture path; for a window the lower-cased path of its program
  std::wstring Title;
  std::wstring ClassName;
  std::wstring upurl;  // empty, "11" while uploading, "error", or the stored picture's address
  int32_t width = 0;
  int32_t height = 0;
};

// The service's path for pictures and reports.
extern const wchar_t* const FeedbackPath;

class TQusSubmit : public std::enable_shared_from_this<TQusSubmit> {
public:
  using TNotifyEvent = std::function<void(TUploadThread* sender)>;

  // Made and used on the window thread; the uploads in flight keep it alive.
  static std::shared_ptr<TQusSubmit> Create(TServiceSettings settings);

  void AddAttachFile(const TAttachfile& file) { fAttachFiles.push_back(file); }
  const std::vector<TAttachfile>& AttachFiles() const { return fAttachFiles; }
  // Uploads the pictures (dispatching this thread's messages meanwhile) and
  // starts the report; its end comes through OnEndUpload_. False, with no
  // event to follow, when there is nothing to send or the service is off.
  bool Submit();

  std::wstring user_contact;
  std::wstring user_context;
  // Cleared by an owner that goes away before the report's end.
  TNotifyEvent OnEndUpload_, OnUploadError_;

  // The report's "memo": the service-pack text and the windows, as JSON.
  static std::string BuildMemo(const std::wstring& servicePack, const std::vector<TAttachfile>& windows);

private:
  explicit TQusSubmit(TServiceSettings settings) : FSettings(std::move(settings)) {}
  void UploadImage(TAttachfile& file);

  TServiceSettings FSettings;
  std::vector<TAttachfile> fAttachFiles;
};

// Whether a report reply says it was accepted: an object whose "error" is 0.
bool SubmitAccepted(const std::wstring& reply);

/*
 * Sends a problem report in two stages. Submit first uploads each picture attachment through
 * UploadImage, which waits on this thread, pumping its messages, until the upload's end event has
 * written the picture's address back into the attachment. It then starts one report upload
 * carrying the key, the contact, the text, the joined addresses and a JSON memo of the picked
 * windows. The report's end and error events are forwarded to the owner's handlers through a
 * shared pointer that keeps the object alive.
 */
#include "online/QusSubmit.h"

#include "base/SysUtils.h"
#include "online/HttpClient.h"
#include "online/JsonRead.h"
#include "online/UploadThread.h"

const wchar_t* const FeedbackPath = L"/client_interface/ad_submit.php";

namespace {

namespace NonLocalizable {
// Marker in upurl while an upload is in flight; UploadImage waits for it to change.
constexpr wchar_t Uploading[] = L"11";
constexpr wchar_t Failed[] = L"error";
}  // namespace NonLocalizable

std::wstring ServicePackText() {
  RTL_OSVERSIONINFOEXW info{};
  return GetOSVersion(info) ? std::wstring(info.szCSDVersion) : std::wstring();
}

// Widens byte for byte, which keeps the key's ASCII characters unchanged.
std::wstring KeyText(const std::string& key) { return std::wstring(key.begin(), key.end()); }

std::wstring Slashed(std::wstring path) {
  for (auto& c : path)
    if (c == L'\\') c = L'/';
  return path;
}

}  // namespace

// The constructor is private, so the object is made with new here; the shared_ptr is what
// shared_from_this in Submit relies on.
std::shared_ptr<TQusSubmit> TQusSubmit::Create(TServiceSettings settings) {
  return std::shared_ptr<TQusSubmit>(new TQusSubmit(std::move(settings)));
}

std::string TQusSubmit::BuildMemo(const std::wstring& servicePack, const std::vector<TAttachfile>& windows) {
  nlohmann::ordered_json memo;
  memo["os"] = Utf8(servicePack);
  nlohmann::ordered_json wnds = nlohmann::ordered_json::array();
  for (const TAttachfile& w : windows) {
    nlohmann::ordered_json item;
    item["cls"] = Utf8(w.ClassName);
    item["title"] = Utf8(w.Title);
    item["filename"] = Utf8(Slashed(w.FileName));
    // Sizes go into the JSON as strings, e.g. 1024 becomes "1024".
    item["width"] = std::to_string(w.width);
    item["height"] = std::to_string(w.height);
    wnds.push_back(std::move(item));
  }
  memo["wnds"] = std::move(wnds);
  // Text the system could not turn into UTF-8 must not stop the report.
  return memo.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool TQusSubmit::Submit() {
  const std::wstring url = ServiceUrl(FSettings.FeedbackAddress, FeedbackPath);
  // Needs both a service address and something to send: attachments or a text.
  if (url.empty() || (fAttachFiles.empty() && user_context.empty())) return false;
  // The uploads below dispatch messages: whatever the owner does meanwhile, this lives on.
  std::shared_ptr<TQusSubmit> self = shared_from_this();
  std::wstring files;
  std::vector<TAttachfile> windows;
  // Pictures are uploaded one after another, each finished before the next starts.
  for (TAttachfile& file : fAttachFiles) {
    if (file.AtType == atImg || file.AtType == atShotcut)
      UploadImage(file);
    else if (file.AtType == atWin)
      windows.push_back(file);
    // The first failed upload ends the loop, so later attachments are neither uploaded nor listed.
    if (file.upurl == NonLocalizable::Failed) break;
    files += files.empty() ? file.upurl : L";" + file.upurl;
  }
  auto* report = new TUploadThread;
  report->AddParams(L"key", KeyText(FSettings.FeedbackKey));
  report->AddParams(L"user_contact", user_contact);
  report->AddParams(L"user_context", user_context);
  report->AddParams(L"files", files);
  // BuildMemo yields UTF-8, turned back into wide text here because AddParams takes wide strings.
  report->AddParams(L"memo", Utf8ReplyText(BuildMemo(ServicePackText(), windows)));
  // Each event holds self, so the object outlives the owner until the report has ended.
  report->OnUploadError = [self](TUploadThread* sender) {
    // On the worker: the owner's event runs there too, as it asked.
    if (TNotifyEvent error = self->OnUploadError_) error(sender);
  };
  report->OnEndUpload = [self](TUploadThread* sender) {
    if (self->OnEndUpload_) self->OnEndUpload_(sender);
  };
  report->UpLoad(url);
  return true;
}

void TQusSubmit::UploadImage(TAttachfile& file) {
  // Set before anything else so the wait loop below sees an upload in progress.
  file.upurl = NonLocalizable::Uploading;
  if (file.FileName.empty()) return;
  auto* upload = new TUploadThread;
  upload->AddParams(L"key", KeyText(FSettings.FeedbackKey));
  upload->AddFile(L"upload_image", file.FileName);
  // The tag points at the attachment itself, so the end event writes straight into it.
  upload->Tag = &file;
  // Both events come for this upload before the loop below lets go of file.
  upload->OnUploadError = [](TUploadThread*) {};
  upload->OnEndUpload = [](TUploadThread* sender) {
    auto* tagged = static_cast<TAttachfile*>(sender->Tag);
    // Failure is written first and replaced only when the reply is JSON with a "url" member, so
    // any other reply ends the wait with "error".
    tagged->upurl = NonLocalizable::Failed;
    const std::wstring reply = sender->GetResult();
    DebugLog(L"Picture upload reply: %ls", reply.c_str());
    const auto url = jsonread::Text(jsonread::Parse(Utf8(reply)), "url");
    if (url) tagged->upurl = Utf8ReplyText(*url);
  };
  upload->UpLoad(ServiceUrl(FSettings.FeedbackAddress, FeedbackPath));
  while (file.upurl == NonLocalizable::Uploading) {
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // A quit seen here is posted again so it stays pending for the outer loop, and the wait goes
      // on handling only sent messages.
      if (msg.message == WM_QUIT) {
        // Leave the quit to the outer loop once the upload has ended.
        PostQuitMessage(static_cast<int>(msg.wParam));
        MsgWaitForMultipleObjectsEx(0, nullptr, 10, QS_SENDMESSAGE, 0);
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    } else {
      // Waits at most 100 ms for new input, returning at once when input is already queued.
      MsgWaitForMultipleObjectsEx(0, nullptr, 100, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
  }
}

bool SubmitAccepted(const std::wstring& reply) {
  // The "error" member may be a number or a string of digits, so both 0 and "0" count as accepted.
  const auto error = jsonread::Int(jsonread::Parse(Utf8(reply)), "error");
  return error && *error == 0;
}

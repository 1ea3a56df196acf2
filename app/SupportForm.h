#pragma once
// The support centre (class TFrmVexaSupport): the maker's feedback web site
// in the hosted browser. It tells the site who is asking (the identity is
// added to the pages that need it), counts the user's unread replies in the
// background and lets the page take a screenshot or upload a picture or an
// archive. Made once, hidden, at program start; shown by the feedback button.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/WebWindow.h"
#include "online/SupportRules.h"

class TFrmCatch;

// Posted to the window told at creation when the unread list has been
// fetched: wParam = the number of unread replies.
constexpr UINT WM_TW_SUPPORTCOUNT = 0x0D94;
// Posted by the support window to itself: wParam 0 upload started, 1 ended, 2 take a screenshot.
constexpr UINT WM_TW_SUPPORTUPLOAD = 0x0956;

class TFrmVexaSupport : public TWebWindow {
public:
  // Makes the window (owned by the application, hidden), keeps the identity
  // and starts the unread fetch from the feedback service at serviceBase (an
  // empty one is off: no fetch, no pages). AHandle: where the count goes
  // (0: mainWindow). centreOnScreen: the main window is not shown (tray start).
  static std::unique_ptr<TFrmVexaSupport> InitVexaSupport(const std::wstring& GUID, int product_id,
                                                          const std::wstring& version, bool Vip,
                                                          TVexaNcResource* ncres, HWND AHandle,
                                                          const std::wstring& serviceBase, HWND mainWindow,
                                                          bool centreOnScreen);
  ~TFrmVexaSupport() override;

  // Starts the unread fetch on a thread of its own; false when the service is off.
  bool GetMessage();
  int GetMessageCount() const;
  // Shows the window (the first time on the page the unread count chooses),
  // forgets the unread ids and brings it to the front.
  void ShowForm();
  // Uploads a picture or archive of at most 5 MB for the page; ignored while one runs.
  void UploadFile(const std::wstring& path);
  bool Uploading() const { return !FUploadFileName.empty(); }
  const std::wstring& UploadResult() const { return FUploadResult; }
  // The last script the window ran in the page (or tried to, without a document).
  const std::wstring& LastScript() const { return FLastScript; }
  TSupportIdentity Identity() const { return FIdentity; }
  const std::wstring& ServiceBase() const { return FBase; }

  TVexaMsgBox wmsg1;

protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

private:
  TFrmVexaSupport();
  void FormCreate();
  void FormShow();
  void InitOsVer();
  void wb1BeforeNavigate2(const std::wstring& url, bool& cancel);
  void WMSupportUpload(WPARAM what);
  void ExecScript(const std::wstring& script);
  void TakeScreenshot();
  void AddImage();
  void AddArchive();
  void AddFromDialog(const wchar_t* filter);

  struct TUnread {
    std::mutex Lock;
    std::vector<int> Ids;
  };
  HWND fWinHandle = nullptr;
  HWND FMainWindow = nullptr;
  std::wstring FBase;
  std::wstring FUploadFileName;
  std::wstring FUploadResult;
  std::wstring FLastScript;
  TSupportIdentity FIdentity;
  bool Finit = false;
  std::shared_ptr<TUnread> FMsgIds = std::make_shared<TUnread>();
  std::unique_ptr<TFrmCatch> FCatch;
};

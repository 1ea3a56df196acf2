#include "app/SupportForm.h"

#include <commdlg.h>

#include <thread>

#include "app/CatchForm.h"
#include "app/DialogForms.h"
#include "app/LangTexts.h"
#include "base/DebugLog.h"
#include "base/FileUtils.h"
#include "online/HttpClient.h"
#include "online/UploadThread.h"

namespace {

namespace NonLocalizable {
constexpr wchar_t UploadFailure[] = L"{\"err\":\"upload failure\"}";
}  // namespace NonLocalizable

constexpr COLORREF CaptionGreen = RGB(0x4A, 0xBA, 0x5F);  // $005FBA4A

}  // namespace

std::unique_ptr<TFrmVexaSupport> TFrmVexaSupport::InitVexaSupport(const std::wstring& GUID, int product_id,
                                                                   const std::wstring& version, bool Vip,
                                                                   TVexaNcResource*, HWND AHandle,
                                                                   const std::wstring& serviceBase, HWND mainWindow,
                                                                   bool centreOnScreen) {
  std::unique_ptr<TFrmVexaSupport> form(new TFrmVexaSupport);
  if (AHandle) form->fWinHandle = AHandle;
  form->FMainWindow = mainWindow;
  form->FBase = serviceBase;
  form->FIdentity.Guid = GUID;
  form->FIdentity.Product = product_id;
  form->FIdentity.Version = version;
  form->FIdentity.Vip = Vip;
  form->FormCreate();
  if (!form->Handle()) return nullptr;
  form->CentreOn(centreOnScreen ? nullptr : mainWindow);
  form->GetMessage();
  return form;
}

TFrmVexaSupport::TFrmVexaSupport() = default;
TFrmVexaSupport::~TFrmVexaSupport() = default;

void TFrmVexaSupport::FormCreate() {
  wsncrsrc1.FormCaption.Height = 26;
  wsncrsrc1.FormCaption.ColorBkgr = CaptionGreen;
  wsncrsrc1.FormCaption.Font.Color = RGB(255, 255, 255);
  wsncrsrc1.FormCaption.TextLeftFix = 6;
  wsncrsrc1.FormBorder = TVexaFormBorder{0, 0, 0, 0, CaptionGreen, true};
  wsncrsrc1.FormLogo.Left = 8;
  wsncrsrc1.BtnRightFix = 3;
  wsncrsrc1.FormClient.ColorBkgr = RGB(255, 255, 255);
  wsncpntr1.ShowBtns = TVexaShowNcBtns{wnbCaption, wnbLogo, wnbClose};
  wsncpntr1.Resizeable = false;
  wsncpntr1.ShowBorder = false;
  wb1.UISettings() = TEnhancedWebBrowserUI{true, false, false, false};
  wmsg1.BtnCaptionYes = L"Yes";
  wmsg1.BtnCaptionNo = L"No";
  wmsg1.BtnCaptionOk = L"Ok";
  if (!CreateWebWindow(L"Support Center", 679, 450, nullptr, 0)) return;
  wb1.OnBeforeNavigate2 = [this](const std::wstring& url, bool& cancel) { wb1BeforeNavigate2(url, cancel); };
  wb1.OnNavigateComplete2 = [this](const std::wstring&) { FUploadFileName.clear(); };
  InitOsVer();
}

void TFrmVexaSupport::InitOsVer() {
  using TRtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const auto query =
      ntdll ? reinterpret_cast<TRtlGetVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
            : nullptr;
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof(v);
  if (!query || query(&v) != 0) return;
  FIdentity.OsVer = std::to_wstring(v.dwMajorVersion) + L"." + std::to_wstring(v.dwMinorVersion) + L"." +
                    std::to_wstring(v.dwBuildNumber);
}

bool TFrmVexaSupport::GetMessage() {
  if (FBase.empty()) return false;
  const std::wstring url = UnreadMessagesUrl(FBase, FIdentity.Guid);
  const HWND target = fWinHandle ? fWinHandle : FMainWindow;
  std::shared_ptr<TUnread> unread = FMsgIds;
  try {
    std::thread([url, target, unread] {
      try {
        std::vector<int> ids = ParseMessageIds(HttpGetText(url));
        size_t count = 0;
        {
          std::lock_guard<std::mutex> hold(unread->Lock);
          unread->Ids = std::move(ids);
          count = unread->Ids.size();
        }
        if (target) PostMessageW(target, WM_TW_SUPPORTCOUNT, count, 0);
      } catch (...) {
      }
    }).detach();
  } catch (...) {
    return false;
  }
  return true;
}

int TFrmVexaSupport::GetMessageCount() const {
  std::lock_guard<std::mutex> hold(FMsgIds->Lock);
  return static_cast<int>(FMsgIds->Ids.size());
}

void TFrmVexaSupport::ShowForm() {
  if (!Handle()) return;
  // Made hidden at start for the unread count; the browser comes with the first showing.
  CreateBrowser();
  FormShow();
  ShowWindow(Handle(), SW_SHOW);
  {
    std::lock_guard<std::mutex> hold(FMsgIds->Lock);
    FMsgIds->Ids.clear();
  }
  SetForegroundWindow(Handle());
}

void TFrmVexaSupport::FormShow() {
  if (Finit) return;
  Finit = true;
  // Read by the engine with the first page: it reads the engine's file version, so not before.
  SetBrowserEmulation();
  if (FBase.empty()) return;
  std::vector<int> ids;
  {
    std::lock_guard<std::mutex> hold(FMsgIds->Lock);
    ids = FMsgIds->Ids;
  }
  const std::wstring first = FirstSupportPage(FBase, ids);
  // The page itself goes through the navigation rules, as every navigation does.
  bool cancel = false;
  wb1BeforeNavigate2(first, cancel);
  if (!cancel) wb1.Navigate(first);
}

void TFrmVexaSupport::wb1BeforeNavigate2(const std::wstring& url, bool& cancel) {
  const TSupportNav nav = SupportNavigation(FBase, url, FIdentity);
  switch (nav.Action) {
    case TSupportNavAction::Go:
      return;
    case TSupportNavAction::Rewrite:
      cancel = true;
      wb1.Navigate(nav.Url);
      return;
    case TSupportNavAction::Screenshot:
      cancel = true;
      PostMessageW(Handle(), WM_TW_SUPPORTUPLOAD, 2, 0);  // after the browser's event has returned
      return;
    case TSupportNavAction::AddImage:
      cancel = true;
      AddImage();
      return;
    case TSupportNavAction::AddFile:
      cancel = true;
      AddArchive();
      return;
  }
}

void TFrmVexaSupport::TakeScreenshot() {
  if (!FCatch) {
    FCatch = std::make_unique<TFrmCatch>(nullptr);
    FCatch->captWind = false;
  }
  if (RunPicker(*FCatch, {Handle()}) == mrOk) {
    const std::wstring png = SavePickToTempPng(*FCatch);
    if (!png.empty()) UploadFile(png);
  }
  ShowWindow(Handle(), SW_SHOW);
}

void TFrmVexaSupport::AddFromDialog(const wchar_t* filter) {
  const std::wstring file =
      AskFileName(Handle(), filter, nullptr, OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_NONETWORKBUTTON);
  if (!file.empty()) UploadFile(file);
}

void TFrmVexaSupport::AddImage() { AddFromDialog(L"*.png;*.jpg;*.jpeg;*.gif\0*.png;*.jpg;*.jpeg;*.gif\0"); }

void TFrmVexaSupport::AddArchive() { AddFromDialog(L"*.zip;*.rar;*.7z\0*.zip;*.rar;*.7z\0"); }

void TFrmVexaSupport::UploadFile(const std::wstring& path) {
  if (!FUploadFileName.empty()) return;  // one upload at a time
  // A size that cannot be read counts as 0.
  if (!SupportUploadAllowed(GetFileSize64(path))) {
    wmsg1.VexaMessageDlg(L"Confirm", L"The file can't be larger than 5M", vmtError, vmbOK, Handle());
    return;
  }
  if (FBase.empty()) return;
  FUploadFileName = path;
  FUploadResult.clear();
  const HWND self = Handle();
  auto* upload = new TUploadThread();
  upload->AddFile(L"file", path);
  upload->OnBeginUpload = [self](TUploadThread*) { PostMessageW(self, WM_TW_SUPPORTUPLOAD, 0, 0); };
  // The end event runs on this thread; the window may be gone by then.
  upload->OnEndUpload = [self](TUploadThread* sender) {
    auto* window = IsWindow(self) ? reinterpret_cast<TWebWindow*>(GetWindowLongPtrW(self, GWLP_USERDATA)) : nullptr;
    auto* form = dynamic_cast<TFrmVexaSupport*>(window);
    if (!form) return;
    form->FUploadResult = sender->GetResult();
    if (form->FUploadResult.empty()) form->FUploadResult = NonLocalizable::UploadFailure;
    PostMessageW(self, WM_TW_SUPPORTUPLOAD, 1, 0);
  };
  upload->UpLoad(SupportPageUrl(FBase, L"upload-file"));
}

void TFrmVexaSupport::WMSupportUpload(WPARAM what) {
  switch (what) {
    case 0:
      if (!FUploadFileName.empty()) ExecScript(UploadBeginScript(FUploadFileName));
      break;
    case 1:
      if (!FUploadFileName.empty() && !FUploadResult.empty()) {
        ExecScript(UploadCallbackScript(FUploadFileName, FUploadResult));
        FUploadFileName.clear();
      }
      break;
    case 2:
      TakeScreenshot();
      break;
  }
}

void TFrmVexaSupport::ExecScript(const std::wstring& script) {
  FLastScript = script;
  if (!wb1.ExecScript(script)) DebugLog(L"No page to run the upload script in");
}

LRESULT TFrmVexaSupport::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_TW_SUPPORTUPLOAD:
      WMSupportUpload(wp);
      return 0;
    case WM_CLOSE:
      ShowWindow(Handle(), SW_HIDE);  // lives until the program ends
      return 0;
    default:
      return TWebWindow::WndProc(msg, wp, lp);
  }
}

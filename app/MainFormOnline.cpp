// The main window's side of the online services: the update check and the
// update offer.

#include "app/MainForm.h"

#include <shellapi.h>

#include "app/Config.h"
#include "app/LangTexts.h"
#include "base/DebugLog.h"
#include "base/ProcessUtils.h"
#include "base/TextUtils.h"

namespace {

constexpr wchar_t UpdaterFile[] = L"RivuDudevo.exe";  // never translated

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// The download address comes from the service's reply: only a web address
// goes to the browser, never a file or program the shell would start.
bool IsWebAddress(const std::wstring& address) {
  const std::wstring lower = LowerCase(Trim(address));
  return lower.rfind(L"http://", 0) == 0 || lower.rfind(L"https://", 0) == 0;
}

}  // namespace

void TFrmTidewellMain::FirstShowOnline() {
  if (fShownOnce) return;
  fShownOnce = true;
  if (Config.CheckUpdate) Config.DoCheckNewVer(false);
}

bool TFrmTidewellMain::OnlineMessage(UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
  if (msg != WM_TW_UPDATERESULT) return false;
  result = 0;
  UpdateOffer(wParam);
  return true;
}

void TFrmTidewellMain::UpdateOffer(WPARAM newBuild) {
  if (newBuild == 0) {
    wmsg1->MsgDlg(Tr(LangText::Information), Tr(LangText::NoNewVer), mtInformation, TWrenMsgDlgButtons{mbOK});
    return;
  }
  // Only the build our own check found is offered (anyone can post a message).
  if (Config.Update_Build == 0 || static_cast<WPARAM>(Config.Update_Build) != newBuild) return;
  if (wmsg1->MsgDlg(Tr(LangText::Information), Tr(LangText::NewVer), mtInformation,
                    TWrenMsgDlgButtons{mbYes, mbNo}) != IDYES)
    return;
  const std::wstring updater = Config.path + UpdaterFile;
  if (FileExistsEx(updater)) {
    const std::wstring params = Quoted(Config.Update_InfoFile) + L" " + Quoted(Language.CurrentFile());
    const auto started = reinterpret_cast<INT_PTR>(
        ShellExecuteW(Handle(), L"open", updater.c_str(), params.c_str(), Config.path.c_str(), SW_SHOWNORMAL));
    if (started <= 32) DebugLog(L"The updater could not be started: %lld", static_cast<long long>(started));
    // With protection on, closing only hides the window: the program goes on in the tray.
    PostMessageW(Handle(), WM_CLOSE, 0, 0);
  } else if (IsWebAddress(Config.Update_DownLink)) {
    OpenURL(Config.Update_DownLink);
  }
}

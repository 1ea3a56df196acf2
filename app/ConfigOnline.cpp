// The configuration's part in the online services: the installation's
// identity and report, the update check and the read news ids.

#include "app/Config.h"

#include "online/CheckUpdate.h"
#include "online/InstallStatus.h"

namespace {

namespace NonLocalizable {
constexpr wchar_t InstallKey[] = L"{E5B3AA32-A77C-4653-A7B1-1BF3EE35D531}";
constexpr wchar_t InstallValue[] = L"HXM";
constexpr wchar_t ServicesFile[] = L"Tidewell.ini";
constexpr wchar_t UpdatePath[] = L"/software_update/getinfo.php?p_id=";
}  // namespace NonLocalizable

constexpr int InstallProductId = 14;
constexpr int UpdateProductId = 20;

}  // namespace

void TConfig::LoadInstallation() {
  using namespace NonLocalizable;
  Services = ReadServiceSettings(path + ServicesFile);
  SetupGUID = GetInstallGuid(InstallKey, InstallValue);
  const std::wstring running = RunningVersion();
  if (running != SetupVer) {
    // Stored by the next save: a run that never saves reports again.
    SetupVer = running;
    PostInstallStatus(InstallProductId, SetupVer, SetupGUID, Services.NewsAddress);
  }
}

void TConfig::DoCheckNewVer(bool ShowInfo) {
  fShowInfo = ShowInfo;
  const std::wstring url =
      ServiceUrl(Services.UpdateAddress, NonLocalizable::UpdatePath + std::to_wstring(UpdateProductId));
  if (url.empty()) {
    fShowInfo = false;  // the update service is turned off: nothing is asked, nothing said
    return;
  }
  const int running = AppInfo.wProductVersionMS;
  auto* check = new TCheckUpdate(running, url);
  check->FreeOnTerminate = true;
  // The finish event runs on this (the window) thread.
  check->OnFinish = [this, running](TCheckUpdate*, const std::wstring& infoFile, const std::vector<std::wstring>&,
                                    const std::wstring& downLink, int build, const std::wstring&, void*) {
    if (build > running) {
      Update_DownLink = downLink;
      Update_InfoFile = infoFile;
      Update_Build = build;
      PostMessageW(FWnd, WM_TW_UPDATERESULT, static_cast<WPARAM>(build), 0);
    } else if (fShowInfo) {
      PostMessageW(FWnd, WM_TW_UPDATERESULT, 0, 0);
    }
    fShowInfo = false;
  };
  if (!check->Start(THREAD_PRIORITY_IDLE)) {
    delete check;
    fShowInfo = false;
  }
}

std::wstring TConfig::TrimMsgIds(std::wstring ids, size_t limit) {
  // Whole ids go from the front, each with the comma before it.
  while (ids.size() > limit) {
    const size_t next = ids.find(L',', 1);
    if (next == std::wstring::npos) return {};
    ids.erase(0, next);
  }
  return ids;
}

void TConfig::AddReadMsgId(int id) { MsgIds = TrimMsgIds(MsgIds + L"," + std::to_wstring(id), MaxMsgIdsLength); }

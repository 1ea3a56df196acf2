#include "engine/IEScaner.h"

#include "base/TextUtils.h"
#include "engine/VexaRegistry.h"

const wchar_t* const TIEScaner::StartPageKey = L"Software\\Microsoft\\Internet Explorer\\Main";
const wchar_t* const TIEScaner::StartPageValue = L"Start Page";
const wchar_t* const TIEScaner::BlankStartPage = L"about:Tabs";
// Windows itself sets the start page to go.microsoft.com/fwlink/... redirects,
// also where they end up on msn.com or bing.com, so this one domain exempts
// every page the system sets. A page set directly to msn.com or bing.com was
// put there by the user or by some program; it is listed unselected, so
// nothing changes unless the user ticks it.
const wchar_t* const TIEScaner::MakerDomain = L"microsoft.com";

void TIEScaner::DoScan() {
  DoScanBegin();
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    const std::wstring page = ReadRegString(root, StartPageKey, StartPageValue, true);
    const std::wstring lower = LowerCase(page);
    if (lower.find(L"http") != std::wstring::npos && lower.find(MakerDomain) == std::wstring::npos)
      AddHomePage(root, page);
  }
  DoScanEnd();
}

void TIEScaner::AddHomePage(HKEY root, const std::wstring& url) {
  if (fExclusion && fExclusion->Contains(url)) return;
  auto item = std::make_unique<TAdHomePage>();
  item->RootKey = root;
  item->Key = StartPageKey;
  item->Value = StartPageValue;
  item->url = url;
  item->DisplayName = L"IE首页";
  item->TitleTran = L"IEHomePage";
  item->Tip = L"IE首页指向可能已经被修改";
  item->TipTran = L"IEHPChanged";
  item->AdType = adHomepage;
  item->Checked = false;
  item->IsBrowser = false;
  AddFoundItem(std::move(item));
}

void TIEScaner::DoFix() {
  FixCheckedItems<TAdHomePage>([this](TAdHomePage& item) { FixHomePage(item); });
}

void TIEScaner::FixHomePage(const TAdHomePage& item) {
  // Nothing is reported when the key cannot be opened: there is no file to name.
  const REGSAM access = GetRegAccess(item.Key, false, true);
  if (TQuarantineRun* run = QuarantineRun()) {
    run->ReplaceRegValue(item.RootKey, item.Key, item.Value, access & (KEY_WOW64_64KEY | KEY_WOW64_32KEY),
                         BlankStartPage);
    return;
  }
  TVexaRegistry reg(access);
  reg.SetRootKey(item.RootKey);
  if (reg.OpenKey(item.Key, true)) reg.WriteString(item.Value, BlankStartPage);
}

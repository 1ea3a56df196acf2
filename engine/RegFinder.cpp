#include "engine/RegFinder.h"

#include <shlwapi.h>

#include "base/FileUtils.h"
#include "base/TextUtils.h"
#include "engine/PathMatch.h"
#include "engine/SQLLiteHelper.h"
#include "engine/VexaRegistry.h"

namespace {

const wchar_t* const OverlayIdentifiersKey =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers\\";
const wchar_t* const WhiteNameSpaceTable = L"whitenamespace";
const wchar_t* const WhiteNameSpaceColumn = L"clsid";
const wchar_t* const BlackIconHandlerTable = L"blackiconhandler";
const wchar_t* const BlackIconHandlerColumn = L"regstr";

bool IsNameSpaceKind(TADType kind) { return kind == adDesktopNameSpace || kind == adComptureNameSpace; }

// The default value of a key, read through the access rule's read rights and view.
std::wstring ReadDefaultValue(HKEY root, const std::wstring& key) { return ReadRegString(root, key, L"", true); }

}  // namespace

TRegFinder::TRegFinder(const std::wstring& TranName, const std::wstring& Title, TADType AdType) {
  fTypeInfo.TranName = TranName;
  fTypeInfo.Title = Title;
  fTypeInfo.AdType = AdType;
}

bool TRegFinder::IsGuidString(const std::wstring& name) {
  return RegExMatch(L"{\\w{8}-\\w{4}-\\w{4}-\\w{4}-\\w{12}}", name);
}

void TRegFinder::DoScan() {
  DoScanBegin();
  for (const TAdRegTarget& target : fTargets) ScanRegTarget(target);
  DoScanEnd();
}

void TRegFinder::ScanRegTarget(const TAdRegTarget& target) {
  std::vector<std::wstring> names;
  GetRegSubKeyNames(target.root, target.Key, names, false);
  for (const std::wstring& name : names) {
    bool wanted = false;
    if (IsNameSpaceKind(target.AdType)) {
      // Without a database every entry counts as white-listed: nothing is listed.
      wanted = !DbRecordExists(WhiteNameSpaceTable, WhiteNameSpaceColumn, name, true) && IsGuidString(name);
    } else if (target.AdType == adIconHandler) {
      wanted = DbRecordExists(BlackIconHandlerTable, BlackIconHandlerColumn, name, false);
    }
    const std::wstring subKey = IncludeTrailingBackslash(target.Key) + name;
    if (wanted && KeyAcceptable(target.root, subKey)) AddRegItem(target, name, ReadDefaultValue(target.root, subKey));
    DoUpdate();
  }
}

bool TRegFinder::KeyAcceptable(HKEY root, const std::wstring& key) const {
  if (!RegKeyExists(root, key)) return false;
  // The window stores a key without its root, so an entry may match anywhere
  // in the name (a blank entry names nothing and is not in the index).
  if (fExclusionIndex && !fExclusionIndex->Empty() &&
      fExclusionIndex->AnyMatchesInside(LowerCase(RootKeyToName(root) + L"\\" + Trim(key))))
    return false;
  return RegKeyExists(root, key);
}

void TRegFinder::AddRegItem(const TAdRegTarget& target, const std::wstring& name, const std::wstring& fallbackName) {
  TNamespaceItem info;
  if (IsNameSpaceKind(target.AdType)) {
    info = DbNameSpaceInfo(name);
  } else if (target.AdType == adIconHandler) {
    const std::wstring clsid = ReadDefaultValue(HKEY_LOCAL_MACHINE, OverlayIdentifiersKey + name);
    if (IsGuidString(clsid)) info.Title = ReadDefaultValue(HKEY_CLASSES_ROOT, L"CLSID\\" + clsid + L"\\InProcServer32");
    info.Desc = DbIconHandlerInfo(name);
  }

  auto item = std::make_unique<TAdNameSpace>();
  if (!info.Title.empty()) {
    item->DisplayName = info.Title;
    if (!info.Desc.empty()) {
      item->Tip = info.Desc;
    } else {
      item->Tip = target.DefaultHint;
      item->TipTran = target.HintTran;
    }
    if (target.AdType == adIconHandler) item->FileName = info.Title;  // the handler's DLL
  } else {
    const std::wstring classKey = L"CLSID\\" + name;
    item->DisplayName = ReadDefaultValue(HKEY_CLASSES_ROOT, classKey);
    // Entries of the system's own and the office suite's classes are left alone.
    const std::wstring lowerName = LowerCase(item->DisplayName);
    for (const std::wstring& word : fInsertExClusion)
      if (lowerName.find(word) != std::wstring::npos) return;
    item->IconFile = ExtractPathFromCmdLine(ReadDefaultValue(HKEY_CLASSES_ROOT, classKey + L"\\DefaultIcon"));
    if (item->DisplayName.empty()) item->DisplayName = fallbackName;
    item->Tip = target.DefaultHint;
    item->TipTran = target.HintTran;
  }
  item->AdType = target.AdType;
  item->Checked = target.IsRecommended;
  item->RootKey = target.root;
  item->Key = IncludeTrailingBackslash(target.Key) + name;
  AddFoundItem(std::move(item));
}

void TRegFinder::DoFix() {
  FixCheckedItems<TAdNameSpace>([this](TAdNameSpace& item) { FixRegItem(item); });
}

void TRegFinder::FixRegItem(const TAdNameSpace& item) {
  // A key that cannot be deleted is not reported: the list only names files.
  RemoveRegistryKey(item.RootKey, item.Key);
  // A DLL named without a full path is found through the system's search
  // order, not in our current folder: which file that is cannot be told here,
  // so none is deleted.
  if (item.FileName.empty() || PathIsRelativeW(item.FileName.c_str()) || !FileExistsEx(item.FileName)) return;
  if (!RemoveFilePath(item.FileName)) {
    // Usually the shell has the handler loaded; it goes at the next start of Windows.
    if (TQuarantineRun* run = QuarantineRun())
      run->RemoveFileAtRestart(item.FileName);
    else
      DeleteFileOnReboot(item.FileName);
    DoDelFail();
  }
}

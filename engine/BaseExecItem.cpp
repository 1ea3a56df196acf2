/*
 * Holds the items one category finds and runs its scan and fix passes around the category's own
 * DoScan and DoFix. Scan drops the previous finds before DoScan, and Fix resets the current item
 * index once DoFix ends. Both keep fWorking set for as long as the pass runs. Each event carries
 * the category's fItemIndex, not an item's index. Removals go through the owner's quarantine run
 * when there is one; otherwise they delete directly.
 */
#include "engine/AdFixHelper.h"

#include <algorithm>

#include "base/FileUtils.h"
#include "engine/VexaRegistry.h"

namespace {

// Clears a flag when the pass leaves, also when it leaves by an error.
class TFlagReset {
public:
  // The flag is atomic, so another thread can read it while a pass runs.
  explicit TFlagReset(std::atomic<bool>& flag) : FFlag(flag) { FFlag = true; }
  ~TFlagReset() { FFlag = false; }
  TFlagReset(const TFlagReset&) = delete;
  TFlagReset& operator=(const TFlagReset&) = delete;

private:
  std::atomic<bool>& FFlag;
};

// An event with no handler is skipped.
void Fire(const TScanAndFixEvent& event, TBaseExecItem* sender, int32_t index) {
  if (event) event(sender, index);
}

}  // namespace

TBaseExecItem::TBaseExecItem() = default;

TBaseExecItem::~TBaseExecItem() { ClearItems(); }

// Items from an earlier scan are dropped first, so the list holds only this pass's finds.
void TBaseExecItem::Scan() {
  TFlagReset working(fWorking);
  ClearItems();
  DoScan();
}

// The local guard sets fCurItemIndex back to -1 even when DoFix throws, so GetDelFailFile returns
// an empty name outside a fix.
void TBaseExecItem::Fix() {
  TFlagReset working(fWorking);
  struct TCurReset {
    int32_t& index;
    ~TCurReset() { index = -1; }  // outside a fix no item is "current"
  } curReset{fCurItemIndex};
  DoFix();
}

void TBaseExecItem::ClearItems() { fItems.clear(); }

bool TBaseExecItem::hasCheckedItem() const {
  return std::any_of(fItems.begin(), fItems.end(), [](const TLnkItemPtr& item) { return item->Checked; });
}

// Gives the file of the item being fixed; this is empty while the index is -1 or out of range.
std::wstring TBaseExecItem::GetDelFailFile() const {
  const TLnkItem* item = Get(fCurItemIndex);
  return item ? item->FileName : std::wstring();
}

// A negative index, or one at or past Count(), gives nullptr rather than touching the vector.
TLnkItem* TBaseExecItem::Get(int32_t Index) const {
  if (Index < 0 || Index >= Count()) return nullptr;
  return fItems[static_cast<size_t>(Index)].get();
}

// Matches by pointer identity. Later items move down one slot, but their ItemIndex fields are left
// as they were.
bool TBaseExecItem::RemoveItem(TLnkItem* AItem) {
  auto it = std::find_if(fItems.begin(), fItems.end(), [AItem](const TLnkItemPtr& p) { return p.get() == AItem; });
  if (it == fItems.end()) return false;
  fItems.erase(it);
  return true;
}

// ItemIndex is taken before the push, so the first item gets 0 and the second gets 1. A null item
// is ignored.
void TBaseExecItem::AddFoundItem(TLnkItemPtr item) {
  if (!item) return;
  item->ExecItem = this;
  item->BtnRect = TItemRect{};
  item->ItemIndex = Count();
  fItems.push_back(std::move(item));
}

void TBaseExecItem::DeleteItemAt(int32_t index) {
  if (index < 0 || index >= Count()) return;
  fItems.erase(fItems.begin() + index);
}

// The current index is reset before handlers hear that the fix begins.
void TBaseExecItem::DoFixBegin() {
  fCurItemIndex = -1;
  Fire(FixBeginEvent, this, fItemIndex);
}

void TBaseExecItem::DoScanBegin() { Fire(ScanBeginEvent, this, fItemIndex); }
void TBaseExecItem::DoScanEnd() { Fire(ScanEndEvent, this, fItemIndex); }
void TBaseExecItem::DoFixEnd() { Fire(FixEndEvent, this, fItemIndex); }
void TBaseExecItem::DoUpdate() { Fire(UpdateEvent, this, fItemIndex); }
void TBaseExecItem::DoDelFail() { Fire(DelFailEvent, this, fItemIndex); }

// Without an owner, nothing is recorded.
void TBaseExecItem::ReportFailure() {
  if (fOwner) fOwner->RecordFailure(fItemIndex, CurrentErrorText());
}

// An error stored while the owner built its rules is rethrown on every call, so each category that
// asks sees it. Without an owner this returns nullptr.
TScanProgramRules* TBaseExecItem::ScanProgramRules() const {
  if (!fOwner) return nullptr;
  if (fOwner->fScanRulesError) std::rethrow_exception(fOwner->fScanRulesError);
  return fOwner->fScanRules.get();
}

TQuarantineRun* TBaseExecItem::QuarantineRun() const { return fOwner ? fOwner->fQuarantineRun.get() : nullptr; }

void TBaseExecItem::SetRemovalContext(const TLnkItem& item) {
  if (TQuarantineRun* run = QuarantineRun()) run->SetContext(CategoryName(*this), item.DisplayName);
}

// Without a quarantine run, a failed delete is tried once more, but only if beforeRetry exists and
// returns true.
bool TBaseExecItem::RemoveFilePath(const std::wstring& path, const std::function<bool()>& beforeRetry) {
  if (TQuarantineRun* run = QuarantineRun()) return run->RemoveFile(path, beforeRetry);
  if (DeleteFileForce(path)) return true;
  return beforeRetry && beforeRetry() && DeleteFileForce(path);
}

// Without a run, success also needs the path to be gone afterwards, not only the shell call to
// succeed.
bool TBaseExecItem::RemoveFolderPath(const std::wstring& path) {
  if (TQuarantineRun* run = QuarantineRun()) return run->RemoveFolder(path);
  return ShellDeletePath(path) && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// Only the WOW64 view bits of the access mask are kept; the direct delete without a run is given
// no view.
bool TBaseExecItem::RemoveRegistryKey(HKEY root, const std::wstring& key) {
  // Saved and deleted in the view the engine sees the key in.
  const REGSAM view = GetRegAccess(key, false, true) & (KEY_WOW64_64KEY | KEY_WOW64_32KEY);
  if (TQuarantineRun* run = QuarantineRun()) return run->RemoveRegKey(root, key, view);
  return DeleteRegKey(root, key);
}

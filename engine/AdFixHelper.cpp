#include "engine/AdFixHelper.h"

#include <algorithm>
#include <stdexcept>

#include "base/DebugLog.h"
#include "engine/FileScanIndex.h"
#include "engine/SQLLiteHelper.h"

namespace {

HANDLE StartThread(LPTHREAD_START_ROUTINE proc, void* param) {
  return CreateThread(nullptr, 0, proc, param, 0, nullptr);
}

// Waits for a thread to end while letting through the messages that other
// threads send to this one: the worker may be waiting in SendMessage for it.
void WaitPumpingSentMessages(HANDLE thread) {
  for (;;) {
    const DWORD result = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE);
    if (result != WAIT_OBJECT_0 + 1) return;  // ended, or the handle is unusable
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

std::wstring FromUtf8(const char* text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (n <= 1) return {};
  std::wstring w(static_cast<size_t>(n - 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, w.data(), n);
  return w;
}

}  // namespace

std::wstring CurrentErrorText() {
  try {
    throw;
  } catch (const std::exception& e) {
    const std::wstring text = FromUtf8(e.what());
    return text.empty() ? L"unknown error" : text;
  } catch (...) {
    return L"unknown error";
  }
}

TAdFixHelper::TAdFixHelper(const TMemIniFile* ConfigFile, HWND ParWin, const std::vector<std::wstring>* Exclusion)
    : fConfig(ConfigFile),
      fParWinHandle(ParWin),
      fThreadStarter(&StartThread),
      fQuarantine(std::make_shared<TQuarantine>(TQuarantine::DefaultRoot())) {
  TSQLLiteHelper::Instance();  // the first orchestrator brings the shared holder into being
  if (Exclusion && !Exclusion->empty()) SetExclusionList(*Exclusion);
}

TAdFixHelper::~TAdFixHelper() {
  // A worker still running would use freed categories: let it finish first.
  // One that has not begun is told to give up and is not waited for; it only
  // touches its own shared record when it runs at last.
  Stop();
  for (const auto& worker : fWorkers) {
    int waiting = TWorkThread::PhaseWaiting;
    if (worker->fPhase.compare_exchange_strong(waiting, TWorkThread::PhaseGivenUp)) continue;
    WaitPumpingSentMessages(worker->fHandle.Get());
  }
  ClearCategoryItems();
  fItems.clear();
}

int32_t TAdFixHelper::AddItem(std::unique_ptr<TBaseExecItem> Item) {
  if (!Item) return -1;
  std::lock_guard run(fRunLock);
  if (fBusy) return -1;  // a run walks the list
  TBaseExecItem* item = Item.get();
  item->fOwner = this;
  auto sender = [this](WPARAM code) {
    return [this, code](TBaseExecItem*, int32_t AIndex) { SendProgress(code, AIndex); };
  };
  item->FixBeginEvent = sender(ProgressFixBegin);
  item->FixEndEvent = sender(ProgressFixEnd);
  item->ScanBeginEvent = sender(ProgressScanBegin);
  item->ScanEndEvent = sender(ProgressScanEnd);
  item->UpdateEvent = sender(ProgressUpdate);
  item->DelFailEvent = sender(ProgressDelFail);
  item->AddItemEvent = nullptr;

  item->fBrowsers = fBrowsers;
  item->fAdIconList = &fAdIconList;
  item->fAdServices = &fAdServices;
  item->fDataBase = fDatabase;
  item->fExclusion = &fExclusionList;
  item->fExclusionIndex = &fExclusionIndex;

  fItems.push_back(std::move(Item));
  const int32_t index = Count() - 1;
  item->fItemIndex = index;
  if (OnAddType) {
    TAdTypeInfo info = item->TypeInfo();
    OnAddType(this, info);
  }
  return index;
}

void TAdFixHelper::ClearCategoryItems() {
  for (size_t i = fItems.size(); i-- > 0;) fItems[i]->ClearItems();
}

bool TAdFixHelper::ClearItems() {
  std::lock_guard run(fRunLock);
  if (fBusy) return false;
  ClearCategoryItems();
  return true;
}

bool TAdFixHelper::ClearExecItems() {
  std::lock_guard run(fRunLock);
  if (fBusy) return false;
  while (!fItems.empty()) fItems.pop_back();
  return true;
}

TBaseExecItem* TAdFixHelper::GetItem(int32_t Index) const {
  if (Index < 0 || Index >= Count()) throw std::out_of_range("category index out of range");
  return fItems[static_cast<size_t>(Index)].get();
}

bool TAdFixHelper::RemoveItem(TLnkItem* AItem) {
  std::lock_guard run(fRunLock);
  if (fBusy) return false;
  try {
    for (const auto& category : fItems)
      if (category->RemoveItem(AItem)) return true;
  } catch (...) {
  }
  return false;
}

bool TAdFixHelper::SetExclusionList(const std::vector<std::wstring>& Value) {
  std::lock_guard run(fRunLock);
  if (fBusy) return false;
  fExclusionList.Assign(Value);
  fExclusionIndex.Build(fExclusionList.Names());
  for (const auto& category : fItems) {
    category->fExclusion = &fExclusionList;
    category->fExclusionIndex = &fExclusionIndex;
  }
  return true;
}

void TAdFixHelper::Stop() {
  fAborted = true;
  for (const auto& category : fItems) category->Stop();
}

std::vector<TCategoryFailure> TAdFixHelper::Failures() const {
  std::lock_guard lock(fFailuresLock);
  return fFailures;
}

void TAdFixHelper::RecordFailure(int32_t index, const std::wstring& error) {
  TCategoryFailure failure;
  failure.Index = index;
  if (index >= 0 && index < Count()) failure.Category = CategoryName(*fItems[static_cast<size_t>(index)]);
  if (index < 0) failure.Category = L"quarantine";
  failure.Error = error;
  DebugLog(L"Category %d (%ls) failed: %ls", index, failure.Category.c_str(), error.c_str());
  std::lock_guard lock(fFailuresLock);
  fFailures.push_back(std::move(failure));
}

bool TAdFixHelper::BeginRun() {
  // Two runs at once would free items under each other's feet.
  std::lock_guard run(fRunLock);
  bool idle = false;
  if (!fBusy.compare_exchange_strong(idle, true)) return false;
  fAborted = false;
  for (const auto& category : fItems) category->fTerminated = false;
  std::lock_guard lock(fFailuresLock);
  fFailures.clear();
  fLastQuarantineRun.clear();
  return true;
}

void TAdFixHelper::Scan() {
  if (!BeginRun()) return;
  fCurItemIndex = -1;
  ClearCategoryItems();
  StartRun(wtScan);
}

void TAdFixHelper::Fix() {
  if (!BeginRun()) return;
  StartRun(wtClean);
}

void TAdFixHelper::StartRun(TWorkType job) {
  // Without a thread the run still happens, on the caller's thread, so the
  // window gets its begin and end messages either way.
  if (!fThreadMode || !StartWorker(job)) RunJob(job);
}

bool TAdFixHelper::StartWorker(TWorkType job) {
  // Workers of earlier runs that have ended are let go.
  std::erase_if(fWorkers, [](const std::shared_ptr<TWorkThread>& w) {
    return w->fPhase == TWorkThread::PhaseGivenUp || WaitForSingleObject(w->fHandle.Get(), 0) == WAIT_OBJECT_0;
  });
  auto worker = std::make_shared<TWorkThread>(this, job);
  auto* param = new std::shared_ptr<TWorkThread>(worker);
  HANDLE handle = fThreadStarter ? fThreadStarter(&TWorkThread::ThreadProc, param) : nullptr;
  if (!handle) {
    delete param;
    return false;
  }
  worker->fHandle.Set(handle);
  fWorkers.push_back(std::move(worker));
  return true;
}

void TAdFixHelper::RunJob(TWorkType job) {
  if (job == wtScan)
    DoScanAll();
  else
    DoFixAll();
}

void TAdFixHelper::SendProgress(WPARAM code, LPARAM index) {
  const HWND target = fParWinHandle;
  if (!target) return;
  {
    std::lock_guard lock(fSentProgressLock);
    fSentProgress = TSentProgress{code, index, true};
  }
  SendMessageW(target, WM_TW_ADFIX_PROGRESS, code, index);
  std::lock_guard lock(fSentProgressLock);
  fSentProgress.Pending = false;
}

bool TAdFixHelper::TakeProgress(WPARAM code, LPARAM index) {
  std::lock_guard lock(fSentProgressLock);
  if (!fSentProgress.Pending || fSentProgress.Code != code || fSentProgress.Index != index) return false;
  fSentProgress.Pending = false;
  return true;
}

void TAdFixHelper::ReadScanRules() {
  fScanRules.reset();
  fScanRulesError = nullptr;
  if (std::none_of(fItems.begin(), fItems.end(), [](const auto& c) { return c->ListsByProgramRules(); })) return;
  try {
    TAdAppList rules;
    GetAdAppList(rules);
    fScanRules = std::make_unique<TScanProgramRules>(std::move(rules));
  } catch (...) {
    // Each category that needed the rules fails with this error, as its own read would have.
    fScanRulesError = std::current_exception();
  }
}

void TAdFixHelper::DoScanAll() {
  SendProgress(ProgressScanBegin, ProgressWholeRun);
  // One read for the whole scan: the categories all list by the rules as they
  // were when it started.
  ReadScanRules();
  for (size_t i = 0; i < fItems.size() && !fAborted; ++i) {
    try {
      fCurItemIndex = static_cast<int32_t>(i);
      fItems[i]->fExclusion = &fExclusionList;
      fItems[i]->fExclusionIndex = &fExclusionIndex;
      fItems[i]->Scan();
    } catch (...) {
      // An error ends this category only; the others still run.
      RecordFailure(static_cast<int32_t>(i), CurrentErrorText());
    }
  }
  fScanRules.reset();
  fScanRulesError = nullptr;
  fBusy = false;
  SendProgress(ProgressScanEnd, ProgressWholeRun);
}

void TAdFixHelper::DoFixAll() {
  SendProgress(ProgressFixBegin, ProgressWholeRun);
  bool canRemove = true;
  if (fQuarantine) {
    fQuarantine->CompleteUnfinished();  // a fix killed earlier gets its outcomes first
    fQuarantineRun = fQuarantine->BeginRun();
    // Nothing is removed that could not be kept.
    canRemove = fQuarantineRun != nullptr;
    if (!canRemove) RecordFailure(-1, L"the quarantine cannot be written: " + fQuarantine->Root());
  }
  for (size_t i = 0; i < fItems.size() && !fAborted && canRemove; ++i) {
    try {
      fItems[i]->Fix();
    } catch (...) {
      RecordFailure(static_cast<int32_t>(i), CurrentErrorText());
    }
  }
  EndQuarantineRun();
  fBusy = false;
  SendProgress(ProgressFixEnd, ProgressWholeRun);
}

void TAdFixHelper::EndQuarantineRun() {
  if (!fQuarantineRun) return;
  fQuarantineRun->Finish();
  const std::wstring id = fQuarantineRun->Id();
  const bool empty = fQuarantineRun->ItemCount() == 0;
  fQuarantineRun.reset();  // its manifest is closed before the run may go
  if (empty) {
    fQuarantine->Purge(id);  // a fix that removed nothing leaves nothing to undo
    return;
  }
  {
    std::lock_guard lock(fFailuresLock);
    fLastQuarantineRun = id;
  }
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  fQuarantine->ApplyLimits(fQuarantineLimits, id, now);
}

DWORD WINAPI TWorkThread::ThreadProc(void* param) {
  const std::unique_ptr<std::shared_ptr<TWorkThread>> shared(static_cast<std::shared_ptr<TWorkThread>*>(param));
  TWorkThread& self = **shared;
  int waiting = PhaseWaiting;
  if (!self.fPhase.compare_exchange_strong(waiting, PhaseRunning)) return 0;  // the orchestrator went without us
  if (TAdFixHelper* owner = self.fOwner) {
    try {
      owner->RunJob(self.fWorkType);
    } catch (...) {
    }
  }
  return 0;  // the owner is not touched again: it waits for this thread's end
}

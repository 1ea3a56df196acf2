#include "engine/AdFixHelper.h"

#include <stdexcept>

#include "app/sys/Handles.h"
#include "engine/SQLLiteHelper.h"

TAdFixHelper::TAdFixHelper(const TMemIniFile* ConfigFile, HWND ParWin, const std::vector<std::wstring>* Exclusion)
    : fConfig(ConfigFile), fParWinHandle(ParWin) {
  TSQLLiteHelper::Instance();  // the first orchestrator brings the shared holder into being
  if (Exclusion && !Exclusion->empty()) SetExclusionList(*Exclusion);
}

TAdFixHelper::~TAdFixHelper() {
  // A worker still running would use freed categories: let it finish first. The
  // worker may be waiting in SendMessage for this very thread, so sent messages
  // are let through meanwhile.
  if (fRunningThreads > 0) Stop();
  while (fRunningThreads > 0) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_SENDMESSAGE);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  ClearItems();
  ClearExecItems();
}

int32_t TAdFixHelper::AddItem(std::unique_ptr<TBaseExecItem> Item) {
  if (!Item) return -1;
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
  item->fAdAppList.clear();
  GetAdAppList(item->fAdAppList);  // a snapshot: rules added later are not in it
  item->fAdIconList = &fAdIconList;
  item->fAdServices = &fAdServices;
  item->fDataBase = fDatabase;
  item->fExclusion = &fExclusionList;

  fItems.push_back(std::move(Item));
  const int32_t index = Count() - 1;
  item->fItemIndex = index;
  if (OnAddType) {
    TAdTypeInfo info = item->TypeInfo();
    OnAddType(this, info);
  }
  return index;
}

void TAdFixHelper::ClearItems() {
  for (size_t i = fItems.size(); i-- > 0;) fItems[i]->ClearItems();
}

void TAdFixHelper::ClearExecItems() {
  while (!fItems.empty()) fItems.pop_back();
}

TBaseExecItem* TAdFixHelper::GetItem(int32_t Index) const {
  if (Index < 0 || Index >= Count()) throw std::out_of_range("category index out of range");
  return fItems[static_cast<size_t>(Index)].get();
}

void TAdFixHelper::RemoveItem(TLnkItem* AItem) {
  try {
    for (const auto& category : fItems)
      if (category->RemoveItem(AItem)) return;
  } catch (...) {
  }
}

void TAdFixHelper::SetExclusionList(const std::vector<std::wstring>& Value) {
  fExclusionList.Assign(Value);
  for (const auto& category : fItems) category->fExclusion = &fExclusionList;
}

void TAdFixHelper::Stop() {
  fAborted = true;
  for (const auto& category : fItems) category->Stop();
}

bool TAdFixHelper::BeginRun() {
  // Two runs at once would free items under each other's feet.
  bool idle = false;
  if (!fBusy.compare_exchange_strong(idle, true)) return false;
  fAborted = false;
  for (const auto& category : fItems) category->fTerminated = false;
  return true;
}

void TAdFixHelper::Scan() {
  if (!BeginRun()) return;
  fCurItemIndex = -1;
  ClearItems();
  StartRun(wtScan);
}

void TAdFixHelper::Fix() {
  if (!BeginRun()) return;
  StartRun(wtClean);
}

void TAdFixHelper::StartRun(TWorkType job) {
  // Without a thread the run still happens, on the caller's thread, so the
  // window gets its begin and end messages either way.
  if (!fThreadMode || !TWorkThread::Start(this, job)) RunJob(job);
}

void TAdFixHelper::RunJob(TWorkType job) {
  if (job == wtScan)
    DoScanAll();
  else
    DoFixAll();
}

void TAdFixHelper::SendProgress(WPARAM code, LPARAM index) {
  if (HWND target = fParWinHandle) SendMessageW(target, WM_TW_ADFIX_PROGRESS, code, index);
}

void TAdFixHelper::DoScanAll() {
  SendProgress(ProgressScanBegin, ProgressWholeRun);
  for (size_t i = 0; i < fItems.size() && !fAborted; ++i) {
    try {
      fCurItemIndex = static_cast<int32_t>(i);
      fItems[i]->fExclusion = &fExclusionList;
      fItems[i]->Scan();
    } catch (...) {
      // An error ends this category only; the others still run.
    }
  }
  fBusy = false;
  SendProgress(ProgressScanEnd, ProgressWholeRun);
}

void TAdFixHelper::DoFixAll() {
  SendProgress(ProgressFixBegin, ProgressWholeRun);
  for (size_t i = 0; i < fItems.size() && !fAborted; ++i) {
    try {
      fItems[i]->Fix();
    } catch (...) {
    }
  }
  fBusy = false;
  SendProgress(ProgressFixEnd, ProgressWholeRun);
}

bool TWorkThread::Start(TAdFixHelper* owner, TWorkType job) {
  auto thread = std::unique_ptr<TWorkThread>(new TWorkThread(owner, job));
  if (owner) ++owner->fRunningThreads;
  TUniqueHandle<TKernelHandleTraits> handle(
      CreateThread(nullptr, 0, &TWorkThread::ThreadProc, thread.get(), CREATE_SUSPENDED, nullptr));
  if (!handle) {
    if (owner) --owner->fRunningThreads;
    return false;
  }
  thread.release();  // from here the thread owns itself
  ResumeThread(handle.Get());
  return true;
}

DWORD WINAPI TWorkThread::ThreadProc(void* self) {
  std::unique_ptr<TWorkThread> thread(static_cast<TWorkThread*>(self));
  if (TAdFixHelper* owner = thread->fOwner) {
    try {
      owner->RunJob(thread->fWorkType);
    } catch (...) {
    }
    --owner->fRunningThreads;  // the last touch of the owner
  }
  return 0;
}

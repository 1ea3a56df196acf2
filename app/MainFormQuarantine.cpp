// The main window's side of the quarantine: Undo of the last fix in the
// information strip, the logs of its scans and cleans, and the log folder.

#include "app/MainForm.h"

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>

#include "app/Config.h"
#include "app/LangTexts.h"
#include "base/DebugLog.h"
#include "base/FileUtils.h"

namespace {

constexpr DWORD UndoExitWaitMs = 3000;
constexpr int UndoLinkGap = 12;

}  // namespace

// What the undo's thread works on; shared with it, so a window that goes
// first leaves it nothing freed.
struct TFrmTidewellMain::TUndoJob {
  std::shared_ptr<TQuarantine> Quarantine;
  std::wstring Run;
  HWND Window = nullptr;
  std::vector<TRestoreResult> Results;
  bool Known = false;

  void Work() {
    Known = Quarantine->Restore(Run, 0, Results);
    if (Window) PostMessageW(Window, WM_TW_UNDO_DONE, 0, 0);
  }
  static DWORD WINAPI ThreadProc(void* param) {
    const std::unique_ptr<std::shared_ptr<TUndoJob>> job(static_cast<std::shared_ptr<TUndoJob>*>(param));
    (*job)->Work();
    return 0;
  }
};

void TFrmTidewellMain::OfferUndo() {
  TAdFixHelper* helper = Helper();
  fUndoRun = helper ? helper->LastQuarantineRun() : std::wstring();
  fUndo = TUndoState{};
  if (!fUndoRun.empty()) fUndo.Phase = TUndoState::Offered;
  fUndoHot = false;
}

void TFrmTidewellMain::StartUndo() {
  TAdFixHelper* helper = Helper();
  // Once per fix, and never beside a scan or fix of the orchestrator.
  if (fUndo.Phase != TUndoState::Offered || fUndoRun.empty() || !helper || helper->Busy() || !helper->Quarantine())
    return;
  fUndo.Phase = TUndoState::Running;
  fUndoHot = false;
  imginfo->Cursor = nullptr;
  UpdateScanButton();
  RepaintInfo();
  auto job = std::make_shared<TUndoJob>();
  job->Quarantine = helper->Quarantine();
  job->Run = fUndoRun;
  job->Window = Handle();
  fUndoJob = job;
  auto* param = new std::shared_ptr<TUndoJob>(job);
  fUndoThread.Set(CreateThread(nullptr, 0, &TUndoJob::ThreadProc, param, 0, nullptr));
  if (!fUndoThread) {
    // No thread: the restore happens here, and its message follows as ever.
    delete param;
    job->Work();
  }
}

void TFrmTidewellMain::UndoEnded() {
  if (!fUndoJob) return;
  // The thread posts its message last: it has ended or is about to.
  if (fUndoThread) WaitForSingleObject(fUndoThread.Get(), INFINITE);
  fUndoThread.Set(nullptr);
  const std::shared_ptr<TUndoJob> job = std::exchange(fUndoJob, nullptr);
  fUndo = UndoOutcome(job->Results);
  if (!job->Known) fUndo.Failed = std::max(fUndo.Failed, 1);
  // The undo leaves a log of its own, as a scan and a clean do.
  TRunLog log(TRunLog::DefaultFolder(), L"restore");
  log.Head(ProgramFileName(), Helper() ? Helper()->Database() : std::wstring());
  log.Line(L"Quarantine run: " + job->Run);
  for (const TRestoreResult& r : job->Results) log.Line(RestoreLine(r));
  UpdateScanButton();
  RepaintInfo();
}

void TFrmTidewellMain::WaitUndoBeforeExit() {
  if (fUndoThread && WaitForSingleObject(fUndoThread.Get(), UndoExitWaitMs) != WAIT_OBJECT_0)
    DebugLog(L"The undo did not end before the exit");
}

void TFrmTidewellMain::imginfoMouseMove(int x, int y) {
  const bool over = fUndo.Phase == TUndoState::Offered && PtInRect(&fUndoLink, POINT{x, y});
  imginfo->Cursor = over ? LoadCursorW(nullptr, IDC_HAND) : nullptr;
  if (over != fUndoHot) {
    fUndoHot = over;
    RepaintInfo();
  }
}

void TFrmTidewellMain::imginfoMouseUp(int x, int y) {
  if (fUndo.Phase == TUndoState::Offered && PtInRect(&fUndoLink, POINT{x, y})) StartUndo();
}

void TFrmTidewellMain::BeginRunLog(const wchar_t* kind) {
  fRunLog = std::make_unique<TRunLog>(TRunLog::DefaultFolder(), kind);
  if (!fRunLog->Ok()) DebugLog(L"The %ls log cannot be written in %ls", kind, TRunLog::DefaultFolder().c_str());
  fRunLog->Head(ProgramFileName(), Helper() ? Helper()->Database() : std::wstring());
}

void TFrmTidewellMain::LogCategory(int32_t index, bool fixing) {
  TAdFixHelper* helper = Helper();
  if (!fRunLog || !helper || index < 0 || index >= helper->Count()) return;
  const TBaseExecItem& category = *helper->GetItem(index);
  for (int32_t i = 0; i < category.Count(); ++i) {
    const TLnkItem& item = *category.Get(i);
    if (fixing && !item.Checked) continue;
    fRunLog->Line((fixing ? L"removing " : L"found ") + ItemLine(index, item) + L" (" + CategoryName(category) + L", " +
                  TreatmentText(item) + L")");
  }
}

void TFrmTidewellMain::EndRunLog(const std::wstring& summary) {
  if (!fRunLog) return;
  if (!summary.empty()) fRunLog->Line(summary);
  if (TAdFixHelper* helper = Helper())
    for (const TCategoryFailure& f : helper->Failures())
      fRunLog->Line(L"failed: category \"" + f.Category + L"\": " + f.Error);
  fRunLog.reset();
}

void TFrmTidewellMain::OpenLogFolder() {
  const std::wstring folder = TRunLog::DefaultFolder();
  const int made = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS && made != ERROR_FILE_EXISTS)
    DebugLog(L"The log folder cannot be made: %ls (%d)", folder.c_str(), made);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_FLAG_NO_UI;
  info.hwnd = Handle();
  info.lpVerb = L"open";
  info.lpFile = folder.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) DebugLog(L"Opening the log folder failed: %lu", GetLastError());
}

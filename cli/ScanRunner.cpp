#include "cli/ScanRunner.h"

TScanRunner::TScanRunner(TAdFixHelper& helper) : FHelper(helper) {
  CreateWnd(L"TTidewellScanConsole", L"", 0, 0, 0, 0, 0, 0, HWND_MESSAGE);
}

void TScanRunner::RunScan() { Run(false); }
void TScanRunner::RunFix() { Run(true); }

void TScanRunner::Run(bool fix) {
  FDone = false;
  FFinalCode = fix ? ProgressFixEnd : ProgressScanEnd;
  FHelper.SetParWinHandle(Handle());
  FHelper.SetThreadMode(Handle() != nullptr);  // without a window the run happens right here
  fix ? FHelper.Fix() : FHelper.Scan();
  MSG msg;
  while (!FDone && Handle() && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  FHelper.SetParWinHandle(nullptr);
}

LRESULT TScanRunner::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  if (msg != WM_TW_ADFIX_PROGRESS) return TWindowBase::WndProc(msg, wParam, lParam);
  try {
    if (wParam == ProgressDelFail && lParam >= 0 && lParam < FHelper.Count()) {
      // The category still names the failed item while this message is handled.
      ++FailCount;
      std::wstring file = FHelper.GetItem(static_cast<int32_t>(lParam))->GetDelFailFile();
      if (!file.empty()) Failed.push_back(file);
    }
    if (OnProgress) OnProgress(wParam, lParam);
  } catch (...) {
    // A report that cannot be made must not stop the run.
  }
  if (wParam == FFinalCode && lParam == ProgressWholeRun) {
    FDone = true;
    // Sent messages are handled inside GetMessage, which only returns for a posted one.
    PostMessageW(Handle(), WM_NULL, 0, 0);
  }
  return 0;
}

// The main window's two small windows: the about box and the list of what a
// fix could not delete.

#include "app/AboutForm.h"
#include "app/CaptureWnd.h"
#include "app/FailListForm.h"
#include "app/MainForm.h"

TFrmTidewellMain::~TFrmTidewellMain() = default;

void TFrmTidewellMain::ShowAbout() {
  TfrmAbout about;
  about.OwnerWindow = Handle();
  about.ShowModal();
}

void TFrmTidewellMain::ShowFailures() {
  // Made at the first fix that leaves failures and kept: every later report
  // shows the earlier lines too.
  if (!FFailForm) {
    FFailForm = std::make_unique<TFrmFailList>();
    FFailForm->OwnerWindow = Handle();
  }
  for (const std::wstring& path : fFailList) FFailForm->AppendLine(path);
  FFailForm->ShowModal();
}

// The configuration's part in the support centre and the news: it makes
// both at start and answers the main window's buttons.

#include "app/Config.h"

#include "app/NewsForm.h"
#include "app/SupportForm.h"
#include "online/GetNews.h"

namespace {
// SupportProductId goes to the support centre and NewsProductId to the news fetch.
constexpr int SupportProductId = 20;
constexpr int NewsProductId = 15;
}  // namespace

void TConfig::InitSupport(HWND mainWindow, bool trayStart) {
  // Made only once: later calls keep the first form, which is held by this raw pointer after
  // release().
  if (!FSupport)
    FSupport = TFrmVexaSupport::InitVexaSupport(SetupGUID, SupportProductId, SetupVer, false, nullptr, mainWindow,
                                                Services.FeedbackAddress, mainWindow, trayStart)
                   .release();
  // A new fetch is made only when none exists, for example after ShowNewsForm has freed the
  // previous one.
  if (!fGetNewsThread)
    fGetNewsThread = new TGetNews(mainWindow, NewsProductId, MsgIds,
                                  Texts().ReadLangText(L"Translation", L"LangCode", L""), Services.NewsAddress);
}

bool TConfig::HaveMesssages() const { return FSupport && FSupport->GetMessageCount() > 0; }

bool TConfig::HaveNews() const { return fGetNewsThread && !fGetNewsThread->Messages().empty(); }

void TConfig::ShowSupportForm() {
  if (FSupport) FSupport->ShowForm();
}

void TConfig::ShowNewsForm() {
  // Does nothing when there is no fetch or it holds no message.
  if (!HaveNews()) return;
  const TNewsInfo news = fGetNewsThread->Messages().front();
  Tfrmupdate::ShowNewsletter(news.title, news.url, news.id, news.width, news.height, news.color, FWnd);
  // The id is recorded before the fetch is deleted. With the pointer cleared, HaveNews is false
  // until InitSupport makes a new fetch.
  AddReadMsgId(news.id);
  delete fGetNewsThread;
  fGetNewsThread = nullptr;
}

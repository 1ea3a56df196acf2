#pragma once
// The main window of the program (class TFrmTidewellMain): scan and clean,
// the result list, the information strip, the protection switch, the tray
// icon and the messages other parts of the program send it.
//
// It owns the protection coordinator, whose orchestrator does every scan and
// fix on its own thread and reports through the progress message. A result
// row points at an item the orchestrator owns; a fix frees the items of one
// category between that category's fix-begins and fix-ends messages, so the
// window drops that category's rows at its fix-begins message and rebuilds
// the list at every fix-ends message: no row ever points at a freed item.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/AppPictures.h"
#include "app/RowImageCache.h"
#include "app/ScanResultTexts.h"
#include "app/TrayIcon.h"
#include "base/Handles.h"
#include "engine/RunLog.h"
#include "protection/AdMonitor.h"
#include "wrenui/WrenButton.h"
#include "wrenui/WrenDDForm.h"
#include "wrenui/WrenImage.h"
#include "wrenui/WrenListView.h"
#include "wrenui/WrenMsgBox.h"
#include "wrenui/WrenPopupMenu.h"
#include "wrenui/WrenTimer.h"
#include "wrenui/WrenToggle.h"

class TFrmFailList;
class TfrmCaptureWnd;

// A ring of dots whose bright dot moves on every 300 ms: "busy".
class TBusyRing : public TWrenUIGraphicControl {
public:
  TBusyRing(TWrenComponent* owner, TWrenControl* parent);
  bool Active() const { return FTimer->Enabled(); }
  void SetActive(bool active);
  int Frame() const { return FFrame; }

protected:
  void DrawControl(TWrenCanvas& canvas) override;

private:
  TWrenTimer* FTimer;
  int FFrame = 0;
};

class TFrmTidewellMain : public TWrenForm {
public:
  TFrmTidewellMain();
  ~TFrmTidewellMain() override;

  // Creates the window and everything it runs (FormCreate); false when the
  // window cannot be created.
  bool Create();
  // Shows the window, restores it when minimised and brings it to the front.
  void ShowAndActivate();
  void Localize();
  // Opens the settings dialog and applies a changed language and protection flag.
  void OnSettingsClick();
  // The native name of a language file base name ([Lang] "NativeLanguage" of
  // Languages\<name>.ini beside the program), or the base name itself.
  static std::wstring GetLangName(const std::wstring& name);

  // Set by the Exit command, message $0526 and the end of the session.
  bool fcanExit = false;
  TBtnStatus BtnStatus() const { return fBtnStatus; }
  // The protection coordinator, whose orchestrator scans and fixes.
  TAdMonitor* Monitor() const { return FMonitor.get(); }

  TWrenDDForm* dfrm1;
  TWrenPanel* pnltop;
  TWrenImage* img1;
  TBusyRing* ani1;
  TWrenImage* imginfo;
  TWrenLabel* lblrescan;
  TWrenButton* btnScan;
  TWrenPanel* pnlwork;
  TWrenListView* lstfiles;
  TWrenPanel* pnlbottom;
  TWrenSwitch* sw1;
  TWrenLabel* lblreal;
  TWrenTimer* tmr1;
  TWrenPopupMenu* pmsys;
  TWrenPopupMenu* pmfile;
  TWrenPopupMenu* pmtray;
  TWrenMsgBox* wmsg1;
  // Support centre and news: caption buttons with a badge while something is unread.
  TWrenButton* btnfeedback = nullptr;
  TWrenButton* btnNews = nullptr;
  // Report an advertisement (in the caption) and the share buttons (bottom right).
  TWrenButton* btnsubmit = nullptr;
  TWrenButton* btnemail = nullptr;
  TWrenButton* btnfacebook = nullptr;
  TWrenButton* btntwitter = nullptr;

protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept override;
  void Loaded() override;

private:
  void CreateComponents();
  void BuildMenus();
  TAdFixHelper* Helper() const { return FMonitor ? FMonitor->Helper.get() : nullptr; }

  // Scan and clean
  void btnScanClick();
  void StartScan();
  void StartFix();
  LRESULT Progress(WPARAM code, LPARAM index);
  void FixEnded();
  void ReloadList();
  void AddCategoryItems(TBaseExecItem& category);
  void DropCategoryRows(const TBaseExecItem& category);
  int CheckedCount() const;
  void UpdateScanButton();
  void RepaintInfo();
  void SetStatusImage(int index);
  void BulkTick(int how);  // 0 untick, 1 tick, 2 flip
  void IgnoreItem(TWrenLvItem* row);
  void OpenLocation();
  void ShowFailures();

  // Undo of the last fix, the run logs and the log folder (MainFormQuarantine.cpp)
  struct TUndoJob;
  // Posted by the undo's thread when it has ended.
  static constexpr UINT WM_TW_UNDO_DONE = WM_APP + 0x153;
  // At the end of a fix: Undo is offered when the fix kept what it removed.
  void OfferUndo();
  // Puts the offered run back on a thread of its own; the strip shows it.
  void StartUndo();
  // The undo's thread has ended: its counts go into the strip.
  void UndoEnded();
  bool Undoing() const { return fUndo.Phase == TUndoState::Running; }
  // Waits a bounded time for a running undo (at the exit).
  void WaitUndoBeforeExit();
  void imginfoMouseMove(int x, int y);
  void imginfoMouseUp(int x, int y);
  // The scan's or clean's log: begun with the run, a line per item, ended with the run.
  void BeginRunLog(const wchar_t* kind);
  void LogCategory(int32_t index, bool fixing);
  void EndRunLog(const std::wstring& summary);
  void OpenLogFolder();

  // Drawing
  void imginfoAfterDraw(TWrenCanvas& canvas, const RECT& rect);
  void img1AfterDraw(TWrenCanvas& canvas, const RECT& rect);
  void lstFilesAfterDrawBack(TWrenCanvas& canvas, const RECT& rect);
  void lstfilesAfterItemDraw(TWrenCanvas& canvas, TWrenLvItem* row, const RECT& rect);
  void lstFilesItemMouseMove(TWrenLvItem* row, int x, int y);
  void lstFilesItemMouseUP(TWrenLvItem* row, int x, int y);
  // The window's font: face and size of the language, in the window's text colour (taken at Localize).
  TWrenFont WindowFont() const { return fWindowFont; }
  // One of the window's pictures at the display scale, decoded once per scale.
  const TWrenImage32& Picture(TAppPicture which);
  int Scaled(int v) const;

  // Protection, tray and closing
  void sw1StateChange();
  void MonitorLog(TMonitorLogType type, const std::wstring& msg);
  void UpdateTrayHint();
  void PickProgram();
  void PickWindows();
  void ChangeLanguage(const std::wstring& lang);
  // The same after the message being handled (a menu click) has returned.
  void ChangeLanguageLater(const std::wstring& lang);
  void ShowAbout();
  // Menus (MainFormMenus.cpp)
  void BuildSystemMenu();
  void BuildTrayMenu();
  void pmsysPopup();
  void LanguageItemClick(TWrenMenuItem* item);
  void OpenContactPage();
  void wmsg1CaptionOwnerDraw(TWrenComponent* sender, TWrenCanvas& canvas, const RECT& rect);
  void CloseQuery();
  void Destroying();
  // What the start does once the window is painted: the rules, protection
  // when it is set on, and the sweep of running programs their rules block.
  void StartAfterShow();
  // Starts protection; when it cannot start, the switch, its label and the
  // saved setting say off and the user is told once.
  bool StartProtection();
  // Saves the settings; tells the user when they could not be written.
  bool SaveSettings();
  // Asks a running scan or fix to end at its next item and waits for it a
  // bounded time, answering the worker's progress messages meanwhile.
  void EndRunBeforeExit();

  // Report and share buttons (MainFormShare.cpp)
  void CreateShareButtons();
  void LocalizeShareButtons();
  // Left of the caption buttons, sized to its text.
  void PlaceSubmitButton();
  // Whether the language file's LangCode is exactly the Chinese set's.
  static bool IsChineseSet();
  void btnsubmitClick();
  void btnemailClick();
  void btnfacebookClick();
  void btntwitterClick();
  bool fChineseSet = false;

  // Online services (MainFormOnline.cpp)
  // The automatic update check at the first showing.
  void FirstShowOnline();
  // Answers the online services' messages; false for any other message.
  bool OnlineMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
  void UpdateOffer(WPARAM newBuild);
  bool fShownOnce = false;
  // The support and news buttons: made with the window; their hints set and
  // their places left of the caption buttons taken once the frame is laid out.
  void CreateSupportButtons();
  void PlaceSupportButtons();
  void btnfeedbackClick();
  void btnNewsClick();
  void DrawBadge(TWrenCanvas& canvas, const RECT& rect);

  std::unique_ptr<TAdMonitor> FMonitor;
  std::unique_ptr<TVexaTrayIcon> FTrayIcon;
  std::unique_ptr<TFrmFailList> FFailForm;
  std::unique_ptr<TfrmCaptureWnd> FCaptureWnd;
  TWrenLvItem* fMouserOverBtn = nullptr;
  TRowImageCache fRowImages;
  int fAdCount = 0;
  TBtnStatus fBtnStatus = bsNone;
  std::vector<std::wstring> fFailList;
  std::wstring fCurString;
  bool fNeedReboot = false;
  // Resolved once per language change and per display scale, not per paint.
  TWrenFont fWindowFont;
  std::map<TAppPicture, TWrenImage32> fPictures;
  // What a failed protection start said, shown once after the message that reported it.
  std::wstring fProtectionError;
  // The language picked in the menu; applied after the menu's click returns.
  std::wstring fPendingLang;
  bool fExiting = false;
  // The undo of the last fix: its run, its state, where its link is drawn (strip coordinates).
  std::wstring fUndoRun;
  TUndoState fUndo;
  RECT fUndoLink{};
  bool fUndoHot = false;
  std::shared_ptr<TUndoJob> fUndoJob;
  TUniqueKernelHandle fUndoThread;
  std::unique_ptr<TRunLog> fRunLog;
};

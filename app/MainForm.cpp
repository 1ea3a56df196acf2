/*
 * Builds and runs the main window. It lays out the controls, loads the settings and language, and
 * shows a tray icon; once the first paint is through, it creates the protection monitor and starts
 * it when the settings ask. Scans and fixes run in the helper and report through
 * WM_TW_ADFIX_PROGRESS, which Progress turns into states in fBtnStatus, list rows whose Data
 * points at the helper's TLnkItem objects, and repaints of the info strip. While a fix runs,
 * checks, menus, row drawing and ignoring stay off the rows. Closing only hides the window while
 * protection is on, unless an exit or session end allowed it; a real exit waits briefly for a run,
 * stops protection and ends the process.
 */
#include "app/MainForm.h"

#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <cmath>
#include <system_error>

#include "app/AppPictures.h"
#include "app/BlockLog.h"
#include "app/CaptureWnd.h"
#include "app/Config.h"
#include "app/DialogForms.h"
#include "app/FailListForm.h"
#include "app/LangTexts.h"
#include "app/LogonTask.h"
#include "app/NotifyWnd.h"
#include "app/ProgressPump.h"
#include "app/RegEditJump.h"
#include "app/ResultRowPainter.h"
#include "app/Startup.h"
#include "base/DebugLog.h"
#include "base/Handles.h"
#include "base/ProcessUtils.h"
#include "base/TextUtils.h"
#include "protection/GeneralThread.h"

namespace {

// The tray icon waits for the shell to take it: first try after a second, then every second.
constexpr UINT TrayRetryMs = 1000;
// How long an exit waits for a running scan or fix to stop at an item
// boundary; short enough for the end of the session.
constexpr DWORD ExitRunWaitMs = 3000;

// The window's own deferred work, posted to itself.
constexpr UINT WM_TW_PROTECTION_FAILED = WM_APP + 0x151;
// Posted by ChangeLanguageLater so the switch happens after the message being handled has
// returned.
constexpr UINT WM_TW_CHANGE_LANGUAGE = WM_APP + 0x152;
// 0x153 is the undo's end (MainForm.h).
constexpr UINT WM_TW_START_AFTER_SHOW = WM_APP + 0x154;

// The system's narrow text (the active code page) as wide text.
std::wstring WideFromAnsi(const std::string& text) {
  // Measures first, then converts; a failed measure gives n = 0 and so empty text.
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(std::max(n, 0)), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// Puts the argument in place of the first %s, or after a space when the text has none: Saved to
// %s. with C:\x gives Saved to C:\x.
std::wstring WithArgument(std::wstring text, const std::wstring& argument) {
  const size_t at = text.find(L"%s");
  return at == std::wstring::npos ? text + L" " + argument : text.replace(at, 2, argument);
}

// The window's layout at 96 dpi: the form with its shadow margin, and the
// work frame (900 x 534) under a caption of 56.
constexpr int FormWidth = 926, FormHeight = 616, ShadowMargin = 12, CaptionHeight = 56;
constexpr int WorkWidth = 900, TopHeight = 63, BottomHeight = 31;
constexpr int WorkHeight = FormHeight - 2 * ShadowMargin - 2 - CaptionHeight;  // 534
// 534 - 63 - 31 = 440: the list fills what the top and bottom strips leave, and the bottom strip
// starts at 63 + 440 = 503.
constexpr int ListHeight = WorkHeight - TopHeight - BottomHeight;

// The empty-list block.
constexpr int BlockWidth = 567, BlockHeight = 155, CaptionTop = 103, CaptionWidth = 150, CaptionGap = 58;
// Left offsets of the three feature pictures inside the empty-list block at 96 dpi; Scaled adjusts
// them.
constexpr int FeatureLeft[] = {34, 241, 448};

constexpr COLORREF Blue = RGB(30, 136, 229), BlueHot = RGB(66, 156, 236), BlueDown = RGB(21, 101, 192);
constexpr COLORREF Line = RGB(226, 230, 236);

// Each row's Data holds the TLnkItem it was made for in AddCategoryItems; a null row gives null.
TLnkItem* ItemOf(const TWrenLvItem* row) { return row ? static_cast<TLnkItem*>(row->Data) : nullptr; }

RECT ToRect(const TItemRect& r) { return RECT{r.Left, r.Top, r.Right, r.Bottom}; }

}  // namespace

// ---------------------------------------------------------------------------
// The busy ring

TBusyRing::TBusyRing(TWrenComponent* owner, TWrenControl* parent) : TWrenUIGraphicControl(owner, parent) {
  Transparent = true;
  // The timer steps the ring every 300 ms through eight frames.
  FTimer = new TWrenTimer(this);
  FTimer->SetInterval(300);
  FTimer->OnTimer = [this](TWrenComponent*) {
    FFrame = (FFrame + 1) % 8;
    Invalidate();
  };
}

void TBusyRing::SetActive(bool active) {
  FTimer->SetEnabled(active);
  Invalidate();
}

// Draws eight dots on a circle, each fainter the further it trails the current frame. The radius
// leaves 7 scaled pixels so the 4.5-pixel dots stay inside the control.
void TBusyRing::DrawControl(TWrenCanvas& canvas) {
  const double f = DFactor();
  const double cx = Width() / 2.0, cy = Height() / 2.0;
  const double radius = std::min(cx, cy) - 7 * f, dot = 4.5 * f;
  for (int i = 0; i < 8; ++i) {
    // Dot 0 sits at the top, and the angle grows by a quarter of pi per dot, clockwise on screen
    // because y grows downward.
    const double a = i * 3.14159265358979 / 4;
    const double x = cx + radius * std::sin(a), y = cy - radius * std::cos(a);
    // With frame 3, dot 3 has age 0 and alpha 255, and dot 2 has age 1 and alpha 225. Dot 4 has
    // age 7 and 255 - 210 = 45, which is raised to the floor of 50.
    const int age = (FFrame - i + 8) % 8;  // 0: the bright dot
    const uint8_t alpha = static_cast<uint8_t>(std::max(50, 255 - age * 30));
    canvas.FillEllipse(RECT{static_cast<int>(x - dot), static_cast<int>(y - dot), static_cast<int>(x + dot),
                            static_cast<int>(y + dot)},
                       Blue, alpha);
  }
}

// ---------------------------------------------------------------------------
// Creation

TFrmTidewellMain::TFrmTidewellMain() : TWrenForm(nullptr) {
  Name = L"FrmTidewellMain";
  ClassName = NonLocalizable::MainWindowClass;
  SetCaption(NonLocalizable::ApplicationTitle);
  Position = poScreenCenter;
  SetBounds(0, 0, FormWidth, FormHeight);
  CreateComponents();
}

// Creates the controls in a fixed order: the menus first, because the frame's caption button takes
// pmsys, then the frame, then the panels and controls on its work area.
void TFrmTidewellMain::CreateComponents() {
  pmsys = new TWrenPopupMenu(this);
  pmsys->Name = L"pmsys";
  pmfile = new TWrenPopupMenu(this);
  pmfile->Name = L"pmfile";
  pmtray = new TWrenPopupMenu(this);
  pmtray->Name = L"pmtray";

  dfrm1 = new TWrenDDForm(this);
  dfrm1->Name = L"dfrm1";
  dfrm1->Shadow = TWrenMargins{ShadowMargin, ShadowMargin, ShadowMargin, ShadowMargin};
  dfrm1->FormBtns = TWrenUIFormBtns{WbiClose, WbiMenu, WbiMinimize};
  dfrm1->BtnPopupMenu = pmsys;
  dfrm1->CaptionSet.Height = CaptionHeight;
  dfrm1->CaptionSet.Font = TWrenFont{L"Microsoft YaHei", 12.0, true, false, false, 0xFFFFFF};
  dfrm1->CaptionSet.OffSetX = 10;
  dfrm1->ColorSet.Caption = dfrm1->ColorSet.CaptionActive = Blue;
  dfrm1->ColorSet.Border = BlueDown;
  dfrm1->ColorSet.FormColor = 0xFFFFFF;
  dfrm1->FixSize = TWrenFixSize{960, 620, 0, 0};
  dfrm1->LogoSet.OffSetX = 16;
  TWrenControl* work = dfrm1->WorkFrame;

  pnltop = new TWrenPanel(this, work);
  pnltop->Name = L"pnltop";
  pnltop->SetBounds(0, 0, WorkWidth, TopHeight);
  pnltop->Color = 0xFFFFFF;
  pnltop->BorderColor = Line;
  pnltop->Borders = TWrenUIBorders{FbBottom};

  img1 = new TWrenImage(this, pnltop);
  img1->Name = L"img1";
  img1->SetBounds(20, 7, 48, 48);
  img1->Transparent = true;
  img1->OnAfterDraw = [this](TWrenComponent*, TWrenCanvas& c, const RECT& r) { img1AfterDraw(c, r); };

  // Same bounds as img1: Progress swaps the two, showing the ring while a scan runs.
  ani1 = new TBusyRing(this, pnltop);
  ani1->Name = L"ani1";
  ani1->SetBounds(20, 7, 48, 48);
  ani1->SetVisible(false);

  imginfo = new TWrenImage(this, pnltop);
  imginfo->Name = L"imginfo";
  imginfo->SetBounds(80, 9, 612, 45);
  imginfo->Transparent = true;
  imginfo->OnAfterDraw = [this](TWrenComponent*, TWrenCanvas& c, const RECT& r) { imginfoAfterDraw(c, r); };
  imginfo->OnMouseMove = [this](TWrenComponent*, const TWrenMouseEvent& e) { imginfoMouseMove(e.X, e.Y); };
  imginfo->OnMouseUp = [this](TWrenComponent*, const TWrenMouseEvent& e) {
    if (e.Button == mbLeft) imginfoMouseUp(e.X, e.Y);
  };
  // (-1, -1) lies outside the strip, so leaving it is handled as a move away.
  imginfo->OnMouseLeave = [this](TWrenComponent*) { imginfoMouseMove(-1, -1); };

  lblrescan = new TWrenLabel(this, pnltop);
  lblrescan->Name = L"lblrescan";
  lblrescan->SetCaption(LangText::Rescan.Default);
  lblrescan->SetBounds(652, 20, 94, 22);
  lblrescan->Alignment = waRight;
  lblrescan->Font.Underline = true;
  lblrescan->Font.Color = ResultColors::Link;
  lblrescan->Cursor = LoadCursorW(nullptr, IDC_HAND);
  lblrescan->SetVisible(false);
  lblrescan->OnClick = [this](TWrenComponent*) { StartScan(); };

  btnScan = new TWrenButton(this, pnltop);
  btnScan->Name = L"btnScan";
  btnScan->Caption = LangText::Scan.Default;
  btnScan->SetBounds(752, 12, 130, 38);
  btnScan->ColorSet = TWrenBtnColorSet{Blue, BlueHot, BlueDown, RGB(178, 200, 222), Blue};
  btnScan->FontSet.Font = TWrenFont{L"Microsoft YaHei", 12.0, true, false, false, 0xFFFFFF};
  btnScan->FontSet.Normal = btnScan->FontSet.Over = btnScan->FontSet.Down = btnScan->FontSet.Select = 0xFFFFFF;
  btnScan->FontSet.Disable = 0xF4F4F4;
  btnScan->TabStop = true;
  // One button for both steps: it scans while the list is empty and fixes otherwise.
  btnScan->OnClick = [this](TWrenComponent*) { btnScanClick(); };

  pnlwork = new TWrenPanel(this, work);
  pnlwork->Name = L"pnlwork";
  pnlwork->SetBounds(0, TopHeight, WorkWidth, ListHeight);
  pnlwork->Color = 0xFFFFFF;

  lstfiles = new TWrenListView(this, pnlwork);
  lstfiles->Name = L"lstfiles";
  lstfiles->SetBounds(0, 0, WorkWidth, ListHeight);
  lstfiles->HeadSetting.Visible = false;
  // One column sized to the list, with the header hidden; lstfilesAfterItemDraw paints each row
  // whole.
  lstfiles->AddHeadItem(L"", 100)->AutoSize = true;
  lstfiles->ShowCheckBox = true;
  lstfiles->ItemHeight = 40;
  lstfiles->HotTrack = true;
  lstfiles->MultiSelect = false;
  lstfiles->RightSelect = true;
  lstfiles->Color = 0xFFFFFF;
  lstfiles->BorderColor = WrenColorNone;
  lstfiles->ColorSet.Check = Blue;
  lstfiles->ColorSet.Line = RGB(240, 242, 245);
  lstfiles->TabStop = true;
  lstfiles->OnItemCheck = [this](TWrenComponent*, TWrenLvItem* row) {
    if (fBtnStatus == Bsfixing) {
      // The fix owns the items now: the mark goes back to what the item holds.
      row->Checked = !row->Checked;
      lstfiles->InvalidateItem(row);
      return;
    }
    // Outside a fix, the row's mark is copied to the item, which the fix reads, and the Fix button
    // is enabled or disabled to match.
    if (TLnkItem* item = ItemOf(row)) item->Checked = row->Checked;
    UpdateScanButton();
  };
  lstfiles->OnAfterItemDraw = [this](TWrenCanvas& c, int, TWrenLvItem* row, const RECT& r) {
    lstfilesAfterItemDraw(c, row, r);
  };
  lstfiles->OnAfterDrawBack = [this](TWrenComponent*, TWrenCanvas& c, const RECT& r) { lstFilesAfterDrawBack(c, r); };
  lstfiles->OnItemMouseMove = [this](TWrenComponent*, TWrenLvItem* row, TWrenShiftState, int x, int y) {
    lstFilesItemMouseMove(row, x, y);
  };
  lstfiles->OnItemMouseUP = [this](TWrenComponent*, TWrenLvItem* row, TWrenShiftState, int x, int y) {
    lstFilesItemMouseUP(row, x, y);
  };
  lstfiles->OnMouseUp = [this](TWrenComponent*, const TWrenMouseEvent& e) {
    if (e.Button != mbRight) return;
    POINT p;
    GetCursorPos(&p);
    pmfile->Popup(p.x, p.y);
  };
  lstfiles->OnMouseLeave = [this](TWrenComponent*) {
    // Clears the hot row when the mouse leaves the list and repaints that row.
    if (TWrenLvItem* row = std::exchange(fMouserOverBtn, nullptr)) lstfiles->InvalidateItem(row);
  };

  pnlbottom = new TWrenPanel(this, work);
  pnlbottom->Name = L"pnlbottom";
  pnlbottom->SetBounds(0, TopHeight + ListHeight, WorkWidth, BottomHeight);
  pnlbottom->Color = RGB(246, 248, 250);
  pnlbottom->BorderColor = Line;
  pnlbottom->Borders = TWrenUIBorders{FbTop};

  sw1 = new TWrenSwitch(this, pnlbottom);
  sw1->Name = L"sw1";
  sw1->SetBounds(16, 6, 40, 20);
  sw1->OnColor = Blue;
  sw1->OffColor = RGB(190, 196, 204);
  sw1->KnobColor = 0xFFFFFF;
  sw1->FrameColor = WrenColorNone;
  sw1->OnStateChange = [this](TWrenComponent*) { sw1StateChange(); };

  lblreal = new TWrenLabel(this, pnlbottom);
  lblreal->Name = L"lblreal";
  lblreal->SetBounds(64, 1, 300, BottomHeight - 1);
  lblreal->Font.Color = ResultColors::Text;

  CreateShareButtons();

  tmr1 = new TWrenTimer(this);
  tmr1->Name = L"tmr1";
  tmr1->SetInterval(200);
  // Repaints the info strip five times a second; Progress enables it only between the start and
  // the end of a scan.
  tmr1->OnTimer = [this](TWrenComponent*) { RepaintInfo(); };

  wmsg1 = new TWrenMsgBox(this);
  wmsg1->Name = L"wmsg1";
  wmsg1->OnCaptionOwnerDraw = [this](TWrenComponent* sender, TWrenCanvas& c, const RECT& r) {
    wmsg1CaptionOwnerDraw(sender, c, r);
  };

  CreateSupportButtons();

  // Closing is allowed only after an exit was asked for, or while protection is off.
  OnCloseQuery = [this](TWrenForm*, bool& canClose) { canClose = fcanExit || !Config.monitor; };
  // The texts were set when the window was made and follow every change of
  // language: a showing needs no second pass (and its repaint).
  OnShow = [this](TWrenComponent*) { FirstShowOnline(); };
}

// Row images and pictures depend on DFactor, so both are dropped here and made again at the
// current scale; Picture reloads lazily.
void TFrmTidewellMain::Loaded() {
  fRowImages.Reset(DFactor());
  fPictures.clear();
  dfrm1->LogoSet.Logo = LoadAppPicture(TAppPicture::MsgCaptionIcon, 1.0);
}

// Fails without a window handle. Dialogs and menus get the handle as owner, and the settings load
// before the language they name. The tray icon comes last, before the deferred start.
bool TFrmTidewellMain::Create() {
  if (!HandleNeeded()) return false;
  StartupTrace(L"window made");
  wmsg1->OwnerWindow = Handle();
  pmsys->OwnerWindow = pmfile->OwnerWindow = pmtray->OwnerWindow = Handle();

  Config.Loadconfig(L"", Handle());
  ChangeLanguage(Config.Lang);
  StartupTrace(L"settings and language");

  fcanExit = false;
  fBtnStatus = bsNone;

  FTrayIcon = std::make_unique<TVexaTrayIcon>(NonLocalizable::ApplicationTitle);
  // Sent, not posted, so the window is shown before the tray callback returns.
  FTrayIcon->OnDblClick = [this](TVexaTrayIcon&) { SendMessageW(Handle(), WM_TW_SHOWMAIN, 0, 0); };
  FTrayIcon->OnMouseUp = [this](TVexaTrayIcon&, TMouseButton button, TShiftState, int, int) {
    if (button != TMouseButton::mbRight) return;
    POINT p;
    GetCursorPos(&p);
    // The window takes the foreground first, so the menu closes when the user clicks elsewhere.
    SetForegroundWindow(Handle());
    pmtray->Popup(p.x, p.y);
  };
  FTrayIcon->ShowWithRetry(TrayRetryMs, [this] { UpdateTrayHint(); });
  StartupTrace(L"tray icon");

  // Protection's coordinator, the rules and the sweep of running programs wait
  // for the first paint: a shown window is painted before the message loop takes this.
  PostMessageW(Handle(), WM_TW_START_AFTER_SHOW, 0, 0);
  return true;
}

void TFrmTidewellMain::StartAfterShow() {
  // Runs once: a second message finds the monitor already made.
  if (FMonitor) return;
  const std::wstring data = IncludeTrailingBackslash(Config.DataPath);
  // The monitor reads its two rule files from the data folder.
  FMonitor = std::make_unique<TAdMonitor>(nullptr, data + L"cusadapp.ini", data + L"cuspopwnd.ini");
  FMonitor->OnLog = [this](TMonitorLogType type, const std::wstring& msg) { MonitorLog(type, msg); };
  FMonitor->OnProcessNotify = AskProgramStart;
  FMonitor->OnFileNotify = AskShortcutFile;
  UpdateScanButton();
  StartupTrace(L"protection made");
  FMonitor->LoadRules();
  StartupTrace(L"rules loaded");
  if (Config.monitor) {
    // Started once here, with one companion and one nudge; the logon task
    // follows. The switch shows on once protection runs.
    if (StartProtection()) {
      sw1->SetIsOn(true);
      ApplyLogonTask(true);
    }
    // The label shows whether protection really runs, since StartProtection turns the switch off
    // when it fails.
    lblreal->SetCaption(Tr(sw1->IsOn() ? LangText::ProtectionOn : LangText::ProtectionOff));
    StartupTrace(L"protection started");
  }
  // The sweep runs on a worker thread and captures the raw monitor pointer, not its owner.
  TAdMonitor* monitor = FMonitor.get();
  TGeneralThread::Run([monitor] {
    monitor->KillRuningProcess();
    StartupTrace(L"running programs swept");
  });
}

// ---------------------------------------------------------------------------
// Language and menus

void TFrmTidewellMain::ChangeLanguage(const std::wstring& lang) {
  Config.SetLang(lang);
  Localize();
}

// Only the last language asked for before the message arrives is applied.
void TFrmTidewellMain::ChangeLanguageLater(const std::wstring& lang) {
  fPendingLang = lang;
  PostMessageW(Handle(), WM_TW_CHANGE_LANGUAGE, 0, 0);
}

// Applies the current language to every text the window shows. Fonts come first, then the captions
// and hints of labels and buttons by name, the caption buttons' hints, the message box buttons,
// the protection label, the scan button and the tray hint. Last, the menus are rebuilt with the
// new texts.
void TFrmTidewellMain::Localize() {
  const TFormTexts texts(Name);
  TWrenFont windowFont;
  windowFont.Color = ResultColors::Text;
  fWindowFont = LangWrenFont(windowFont);
  SetCaption(texts.FrameCaption(NonLocalizable::ApplicationTitle));
  lblreal->Font = LangWrenFont(lblreal->Font);
  lblrescan->Font = LangWrenFont(lblrescan->Font);
  lstfiles->Font = WindowFont();
  // Buttons and labels: caption and hint by their names, the current texts as defaults.
  LocalizeLabels(*this, texts, true);
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* button = dynamic_cast<TWrenButton*>(Components(i));
    if (!button || button->Name.empty()) continue;
    button->Caption = texts.Caption(button->Name, button->Caption);
    button->Hint = texts.Hint(button->Name, button->Hint);
  }
  dfrm1->BtnHint = TWrenBtnHint{Tr(LangText::ButtonMinimize), Tr(LangText::ButtonMaximize), dfrm1->BtnHint.Theme,
                                Tr(LangText::ButtonRestore), Tr(LangText::ButtonClose), Tr(LangText::ButtonMenu)};
  // The frame is laid out again only once a window exists.
  if (Handle()) dfrm1->LayoutFrame();  // the caption buttons take the new hints
  PlaceSupportButtons();
  LocalizeShareButtons();
  TWrenMsgBtnCaptionSet& buttons = wmsg1->BtnCaptionSet;
  buttons.BtnOk = Tr(LangText::ButtonOK);
  buttons.BtnCancel = Tr(LangText::ButtonCancel);
  buttons.BtnYes = Tr(LangText::ButtonYes);
  buttons.BtnNo = Tr(LangText::ButtonNo);
  buttons.BtnClose = Tr(LangText::ButtonClose);
  lblreal->SetCaption(Tr(sw1->IsOn() ? LangText::ProtectionOn : LangText::ProtectionOff));
  UpdateScanButton();
  UpdateTrayHint();
  Invalidate();
  BuildMenus();
}

// The file menu's order is relied on. Item 0 opens the location and item 1 is a separator; items 2
// to 4 tick all, none or invert, matching BulkTick's 1, 0 and 2.
void TFrmTidewellMain::BuildMenus() {
  BuildSystemMenu();
  auto add = [](TWrenPopupMenu* menu, const TLangTextDef& text, std::function<void()> run) {
    TWrenMenuItem* item = menu->AddItem(Tr(text));
    if (run) item->OnClick = [run](TWrenMenuItem*) { run(); };
    return item;
  };

  // Cleared first, so rebuilding after a language change does not add the items twice.
  pmfile->Clear();
  add(pmfile, LangText::MenuOpen, [this] { OpenLocation(); });
  pmfile->AddItem(L"-");
  add(pmfile, LangText::MenuAll, [this] { BulkTick(1); });
  add(pmfile, LangText::MenuNone, [this] { BulkTick(0); });
  add(pmfile, LangText::MenuInvert, [this] { BulkTick(2); });
  // Open is enabled only for a selected row whose location can be opened, and the tick items only
  // when there are rows. During a fix all four are disabled.
  pmfile->OnBeforPopup = [this](TWrenComponent*, bool&) {
    const bool rowsReadable = fBtnStatus != Bsfixing;
    const TLnkItem* item = rowsReadable ? ItemOf(lstfiles->SelectedItem()) : nullptr;
    pmfile->Items(0)->Enabled = item && CanOpenLocation(*item);
    for (int i = 2; i <= 4; ++i) pmfile->Items(i)->Enabled = rowsReadable && lstfiles->Count() > 0;
  };

  BuildTrayMenu();
}

// ---------------------------------------------------------------------------
// Scan and clean

void TFrmTidewellMain::btnScanClick() {
  if (lstfiles->Count() == 0)
    StartScan();
  else
    StartFix();
}

void TFrmTidewellMain::StartScan() {
  TAdFixHelper* helper = Helper();
  if (!helper) return;
  helper->SetParWinHandle(Handle());
  if (helper->Busy() || Undoing()) return;
  // The hot row pointer is cleared before the rows are deleted, so it never names a freed row.
  fMouserOverBtn = nullptr;
  lstfiles->Clear();
  helper->SetExclusionList(Config.ExList);
  helper->Scan();
}

int TFrmTidewellMain::CheckedCount() const {
  int n = 0;
  for (int i = 0; i < lstfiles->Count(); ++i) n += lstfiles->Items(i)->Checked ? 1 : 0;
  return n;
}

// Refuses with a message when nothing is ticked, and silently while an undo runs. Otherwise it
// clears the reboot flag and hands the quarantine limits to the helper before the fix starts.
void TFrmTidewellMain::StartFix() {
  TAdFixHelper* helper = Helper();
  if (!helper) return;
  if (CheckedCount() == 0) {
    wmsg1->MsgDlg(Tr(LangText::Information), Tr(LangText::NoChckedItems), mtInformation, TWrenMsgDlgButtons{mbOK});
    return;
  }
  if (Undoing()) return;
  fNeedReboot = false;
  helper->SetParWinHandle(Handle());
  helper->SetQuarantineLimits(Config.QuarantineLimits());
  helper->Fix();
}

// WPARAM carries the progress code; LPARAM carries either ProgressWholeRun or the index of a
// helper category. Codes for the whole run change fBtnStatus, while per-category codes add, drop
// or reload rows.
LRESULT TFrmTidewellMain::Progress(WPARAM code, LPARAM index) {
  TAdFixHelper* helper = Helper();
  // Only the progress of our own run counts: another program can send this message too.
  if (!helper || !helper->TakeProgress(code, index)) return 0;
  // Leaving: the worker only has to get its answers until it stops.
  if (fExiting) return 0;
  const bool wholeRun = index == ProgressWholeRun;
  TBaseExecItem* category = nullptr;
  if (!wholeRun) {
    if (index < 0 || index >= helper->Count()) return 0;  // not a category we know
    category = helper->GetItem(static_cast<int32_t>(index));
  }
  switch (code) {
    case ProgressScanBegin:
      if (wholeRun) {
        fBtnStatus = bsScanning;
        // A new scan drops any undo offer left from the previous fix.
        fUndo = TUndoState{};
        BeginRunLog(L"scan");
        img1->SetVisible(false);
        ani1->SetVisible(true);
        ani1->SetActive(true);
        tmr1->SetEnabled(true);
        UpdateScanButton();
      }
      break;
    case ProgressScanEnd:
      if (wholeRun) {
        fBtnStatus = BsScanned;
        tmr1->SetEnabled(false);
        ani1->SetActive(false);
        ani1->SetVisible(false);
        // Picture 2 (clean) when nothing was found, 1 (found) otherwise; img1AfterDraw maps the
        // index to the picture.
        SetStatusImage(lstfiles->Count() == 0 ? 2 : 1);
        img1->SetVisible(true);
        UpdateScanButton();
        EndRunLog(std::to_wstring(lstfiles->Count()) + L" item(s) found");
      } else {
        LogCategory(static_cast<int32_t>(index), false);
        // Each category's rows arrive when its scan ends, so the list grows during the scan.
        AddCategoryItems(*category);
      }
      break;
    case ProgressUpdate: {
      fCurString = helper->CurString();
      // Keeps the window answering while the worker waits for us; the timer
      // repaints the strip during a scan.
      PumpPendingMessages(64);
      return 0;
    }
    case ProgressFixBegin:
      if (wholeRun) {
        fFailList.clear();
        fBtnStatus = Bsfixing;
        fUndo = TUndoState{};
        BeginRunLog(L"clean");
        // The row count before the fix, used for the removed total that FixEnded reports.
        fAdCount = lstfiles->Count();
        fNeedReboot = false;
        UpdateScanButton();
      } else {
        // A ticked item in an icon-handler category makes the fix ask for a reboot at its end.
        if (category->hasCheckedItem() && category->TypeInfo().AdType == adIconHandler) fNeedReboot = true;
        LogCategory(static_cast<int32_t>(index), true);
        DropCategoryRows(*category);
      }
      break;
    // A category's end rebuilds the whole list from what the helper still holds; the end of the
    // whole run finishes up through FixEnded.
    case ProgressFixEnd:
      if (wholeRun)
        FixEnded();
      else
        ReloadList();
      break;
    case ProgressDelFail:
      // Only a known category is recorded. A failure with an empty file name is logged by category
      // name and not added to the failure list.
      if (category) {
        const std::wstring failed = category->GetDelFailFile();
        if (!failed.empty()) fFailList.push_back(failed);
        if (fRunLog)
          fRunLog->Line(failed.empty() ? L"failed: could not delete part of an item of " + CategoryName(*category)
                                       : L"failed: could not delete: " + failed);
      }
      return 0;
    default:
      return 0;
  }
  // Every code that breaks out of the switch ends with the info strip repainted.
  RepaintInfo();
  return 0;
}

// Shows the clean picture, offers undo and logs a summary. It then asks for a reboot when an icon
// handler was fixed, lists the failures and rebuilds the list from what the helper kept.
void TFrmTidewellMain::FixEnded() {
  SetStatusImage(2);
  fBtnStatus = BsFixed;
  OfferUndo();
  // Removed is the row count before the fix minus the rows left, never below 0: 10 before and 3
  // left gives 7 removed.
  std::wstring summary = std::to_wstring(std::max(0, fAdCount - lstfiles->Count())) + L" removed, " +
                         std::to_wstring(fFailList.size()) + L" could not be deleted";
  if (!fUndoRun.empty()) summary += L"\r\nQuarantine run: " + fUndoRun;
  EndRunLog(summary);
  RepaintInfo();
  UpdateScanButton();
  if (fNeedReboot &&
      wmsg1->MsgDlg(Tr(LangText::Confirm), Tr(LangText::FixEndReboot), mtConfirmation,
                    TWrenMsgDlgButtons{mbYes, mbNo}) == mrYes) {
    RebootSystem();
    PostMessageW(Handle(), WM_CLOSE, 0, 0);
  }
  if (!fFailList.empty()) ShowFailures();
  ReloadList();
  RepaintInfo();
}

// Goes from the last row down, so deleting a row does not shift the rows still to be visited; the
// hot row pointer is cleared if its row goes.
void TFrmTidewellMain::DropCategoryRows(const TBaseExecItem& category) {
  // The category's fix frees its items before its fix-ends message: its rows
  // go now and come back, for what is left, when the list is rebuilt.
  for (int i = lstfiles->Count() - 1; i >= 0; --i) {
    TWrenLvItem* row = lstfiles->Items(i);
    if (ItemOf(row) && ItemOf(row)->ExecItem == &category) {
      if (row == fMouserOverBtn) fMouserOverBtn = nullptr;
      lstfiles->DeleteItem(i);
    }
  }
}

// Rebuilds every row from the helper's categories in order; the hot row pointer is cleared first
// because Clear frees the rows.
void TFrmTidewellMain::ReloadList() {
  TAdFixHelper* helper = Helper();
  fMouserOverBtn = nullptr;
  lstfiles->Clear();
  if (!helper) return;
  for (int32_t i = 0; i < helper->Count(); ++i) AddCategoryItems(*helper->GetItem(i));
}

void TFrmTidewellMain::AddCategoryItems(TBaseExecItem& category) {
  // COM is initialised as a single-threaded apartment for the duration of the loop.
  const TComInit com(COINIT_APARTMENTTHREADED);
  for (int32_t i = 0; i < category.Count(); ++i) {
    TLnkItem* item = category.Get(i);
    if (!item) continue;
    // Any link area from an earlier list is reset to empty, which contains no point, so a stale
    // rectangle is never hit.
    item->BtnRect = TItemRect{};
    TWrenLvItem* row = lstfiles->AddItem();
    row->Data = item;
    row->Checked = item->Checked;
    row->ImgIndex = fRowImages.IndexFor(*item);
  }
  UpdateScanButton();
}

// The button reads Scan when nothing is listed before a scan, during one or after a fix. In every
// other case it reads Fix, the rescan link shows unless a run is busy, and Fix is disabled while
// no row is ticked; after a fix with 2 rows left it reads Fix.
void TFrmTidewellMain::UpdateScanButton() {
  TAdFixHelper* helper = Helper();
  if (!helper) return;
  const bool busy = helper->Busy() || Undoing();
  btnScan->SetEnabled(!busy);
  if ((fBtnStatus == bsNone || fBtnStatus == bsScanning || fBtnStatus == BsFixed) && lstfiles->Count() == 0) {
    lblrescan->SetVisible(false);
    btnScan->Caption = Tr(LangText::Scan);
  } else {
    btnScan->Caption = Tr(LangText::Fix);
    lblrescan->SetVisible(!busy);
    if (CheckedCount() == 0) btnScan->SetEnabled(false);
  }
  btnScan->Invalidate();
}

void TFrmTidewellMain::RepaintInfo() { imginfo->Invalidate(); }

// The index is kept in img1's Tag and read back, clamped to 0..2, when img1 is painted.
void TFrmTidewellMain::SetStatusImage(int index) {
  img1->Tag = index;
  img1->Invalidate();
}

// how is 1 for all, 0 for none and 2 to invert; each row's mark is also copied to its item.
void TFrmTidewellMain::BulkTick(int how) {
  if (fBtnStatus == Bsfixing) return;
  for (int i = 0; i < lstfiles->Count(); ++i) {
    TWrenLvItem* row = lstfiles->Items(i);
    row->Checked = how == 2 ? !row->Checked : how == 1;
    if (TLnkItem* item = ItemOf(row)) item->Checked = row->Checked;
  }
  lstfiles->Invalidate();
  UpdateScanButton();
}

// Refused while the helper is busy or a fix runs. The exclusion entry, when the item yields one,
// goes into the settings. The row is deleted before the helper removes the item it points to, and
// the settings are then saved.
void TFrmTidewellMain::IgnoreItem(TWrenLvItem* row) {
  TAdFixHelper* helper = Helper();
  TLnkItem* item = ItemOf(row);
  // While the orchestrator works it owns its items: ignoring waits for its end.
  if (!helper || !item || helper->Busy() || fBtnStatus == Bsfixing) return;
  if (const std::optional<std::wstring> entry = IgnoreEntry(*item)) Config.ExList.push_back(*entry);
  fMouserOverBtn = nullptr;
  lstfiles->DeleteItem(row->Index());
  helper->RemoveItem(item);
  SaveSettings();
  UpdateScanButton();
}

// Opens Explorer with parameters made for the item, or the registry editor at the item's key and
// value. With SEE_MASK_FLAG_NO_UI, a failure shows no system dialog and is only logged.
void TFrmTidewellMain::OpenLocation() {
  if (fBtnStatus == Bsfixing) return;
  const TLnkItem* item = ItemOf(lstfiles->SelectedItem());
  if (!item || !CanOpenLocation(*item)) return;
  const TOpenLocation where = OpenLocationOf(*item);
  if (where.Kind == TOpenLocation::Explorer) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.hwnd = Handle();
    info.lpFile = L"explorer.exe";
    info.lpParameters = where.Parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) DebugLog(L"Opening the location failed: %lu", GetLastError());
  } else if (where.Kind == TOpenLocation::Registry) {
    JumpToRegKey(where.RegKey, where.RegValue);
  }
}

// ---------------------------------------------------------------------------
// Drawing

int TFrmTidewellMain::Scaled(int v) const { return WrenScaled(v, DFactor()); }

// Loads each picture once at the current scale and keeps it until Loaded clears the cache.
const TWrenImage32& TFrmTidewellMain::Picture(TAppPicture which) {
  auto found = fPictures.find(which);
  if (found == fPictures.end()) found = fPictures.emplace(which, LoadAppPicture(which, DFactor())).first;
  return found->second;
}

void TFrmTidewellMain::imginfoAfterDraw(TWrenCanvas& canvas, const RECT& rect) {
  const TInfoStripContent content =
      InfoStripContent(fBtnStatus, lstfiles->Count(), fAdCount,
                       TBlockCounters{Config.fileBlockTimes, Config.wndBlockTimes, Config.appBlockTimes}, fCurString);
  const bool undoShown = fBtnStatus == BsFixed && (fUndo.Phase == TUndoState::Running || fUndo.Phase == TUndoState::Done);
  const TInfoStripContent& shown = undoShown ? UndoStripContent(fUndo) : content;
  const int titleHeight = Scaled(25);
  const RECT textRect{rect.left, rect.top + titleHeight, rect.right, rect.bottom};
  DrawRuns(canvas, shown.Title, RECT{rect.left, rect.top, rect.right, rect.top + titleHeight}, WindowFont(), true);
  DrawRuns(canvas, shown.Text, textRect, WindowFont(), false);
  // Reset on every paint, so the link area exists only while it is drawn.
  fUndoLink = RECT{};
  if (fBtnStatus != BsFixed || fUndo.Phase != TUndoState::Offered) return;
  // "Undo" follows the fix's result on its line, as a link.
  TWrenFont font = WindowFont();
  int x = textRect.left;
  // The text runs are measured one by one, each with its own boldness, to find where the link
  // starts; 12 scaled pixels separate the link from the text.
  for (const TTextRun& run : shown.Text) {
    font.Bold = run.Bold;
    x += WrenMeasureTextRun(run.Text, font, DFactor());
  }
  if (!shown.Text.empty()) x += Scaled(12);
  font.Bold = false;
  font.Underline = true;
  font.Color = fUndoHot ? ResultColors::LinkHot : ResultColors::Link;
  const std::wstring undo = Tr(LangText::Undo);
  const int w = WrenMeasureTextRun(undo, font, DFactor());
  // Two pixels wider than the measured text, but never past the strip's right edge; the ellipsis
  // covers anything cut off.
  const RECT link{x, textRect.top, std::min<int>(x + w + 2, textRect.right), textRect.bottom};
  TWrenTextFormat fmt;
  fmt.Ellipsis = true;
  canvas.DrawText(undo, link, font, fmt);
  // Stored relative to the strip's own origin, the coordinates its mouse handlers receive.
  fUndoLink = RECT{link.left - rect.left, link.top - rect.top, link.right - rect.left, link.bottom - rect.top};
}

void TFrmTidewellMain::img1AfterDraw(TWrenCanvas& canvas, const RECT& rect) {
  // Nothing is drawn while the busy ring shows in its place.
  if (ani1->Active()) return;
  static constexpr TAppPicture pictures[] = {TAppPicture::StatusStart, TAppPicture::StatusFound,
                                             TAppPicture::StatusClean};
  // Tag is clamped, so any value still picks one of the three pictures.
  const intptr_t index = std::clamp<intptr_t>(img1->Tag, 0, 2);
  const TWrenImage32& picture = Picture(pictures[index]);
  if (!picture || picture->Empty()) return;
  const int x = rect.left + (rect.right - rect.left - picture->Width()) / 2;
  const int y = rect.top + (rect.bottom - rect.top - picture->Height()) / 2;
  canvas.DrawImage(*picture, RECT{x, y, x + picture->Width(), y + picture->Height()});
}

// Only an empty list shows the block, centred in the list, with three pictures at FeatureLeft and
// three captions 150 wide and 208 apart (150 + 58). At 96 dpi the captions start at 0, 208 and
// 416.
void TFrmTidewellMain::lstFilesAfterDrawBack(TWrenCanvas& canvas, const RECT& rect) {
  if (lstfiles->Count() > 0) return;
  const int w = Scaled(BlockWidth), h = Scaled(BlockHeight);
  const int left = rect.left + (rect.right - rect.left - w) / 2, top = rect.top + (rect.bottom - rect.top - h) / 2;
  static constexpr TAppPicture pictures[] = {TAppPicture::Feature1, TAppPicture::Feature2, TAppPicture::Feature3};
  static constexpr const TLangTextDef* captions[] = {&LangText::Feature1, &LangText::Feature2, &LangText::Feature3};
  TWrenFont font = WindowFont();
  TWrenTextFormat fmt;
  fmt.Align = waCenter;
  fmt.VAlign = wvTop;
  fmt.WordBreak = true;
  for (int i = 0; i < 3; ++i) {
    if (const TWrenImage32& picture = Picture(pictures[i]); picture && !picture->Empty()) {
      const int x = left + Scaled(FeatureLeft[i]), y = top;
      canvas.DrawImage(*picture, RECT{x, y, x + picture->Width(), y + picture->Height()});
    }
    const int cx = left + Scaled(i * (CaptionWidth + CaptionGap));
    canvas.DrawText(Tr(*captions[i]), RECT{cx, top + Scaled(CaptionTop), cx + Scaled(CaptionWidth), top + h}, font,
                    fmt);
  }
}

void TFrmTidewellMain::lstfilesAfterItemDraw(TWrenCanvas& canvas, TWrenLvItem* row, const RECT& rect) {
  TLnkItem* item = ItemOf(row);
  // No row is painted while a fix runs, since the helper may have freed the items.
  if (!item || fBtnStatus == Bsfixing) return;
  PaintResultRow(canvas, *item, fRowImages.Image(row->ImgIndex), row == fMouserOverBtn, WindowFont(), DFactor(), rect);
}

// A row becomes hot only while the pointer is inside its item's link rectangle. Moving between
// rows repaints both the old and the new hot row, and the hand cursor shows only over a link.
void TFrmTidewellMain::lstFilesItemMouseMove(TWrenLvItem* row, int x, int y) {
  TLnkItem* item = fBtnStatus == Bsfixing ? nullptr : ItemOf(row);
  const RECT link = item ? ToRect(item->BtnRect) : RECT{};
  if (item && PtInRect(&link, POINT{x, y})) {
    if (fMouserOverBtn != row) {
      if (fMouserOverBtn) lstfiles->InvalidateItem(fMouserOverBtn);
      fMouserOverBtn = row;
      lstfiles->InvalidateItem(row);
    }
    lstfiles->Cursor = LoadCursorW(nullptr, IDC_HAND);
    return;
  }
  lstfiles->Cursor = nullptr;
  if (TWrenLvItem* was = std::exchange(fMouserOverBtn, nullptr)) lstfiles->InvalidateItem(was);
}

void TFrmTidewellMain::lstFilesItemMouseUP(TWrenLvItem* row, int x, int y) {
  // Acts only when the button goes up over the link of the row that was hot.
  if (!fMouserOverBtn || row != fMouserOverBtn || fBtnStatus == Bsfixing) return;
  const TLnkItem* item = ItemOf(row);
  const RECT link = item ? ToRect(item->BtnRect) : RECT{};
  if (item && PtInRect(&link, POINT{x, y})) IgnoreItem(row);
}

// ---------------------------------------------------------------------------
// Protection, tray and closing

void TFrmTidewellMain::sw1StateChange() {
  Config.monitor = sw1->IsOn();
  if (FMonitor) {
    if (sw1->IsOn())
      StartProtection();
    else
      FMonitor->StopMonitor();
  }
  // The start-at-logon task follows the switch.
  ApplyLogonTask(sw1->IsOn());
  lblreal->SetCaption(Tr(sw1->IsOn() ? LangText::ProtectionOn : LangText::ProtectionOff));
  SaveSettings();
}

// Returns true when the monitor started. On an exception it stops whatever did start, turns the
// switch, the label and the setting off, saves without a dialog, and queues one message box with
// the error text.
bool TFrmTidewellMain::StartProtection() {
  std::string error;
  try {
    FMonitor->StartMonitor();
    return true;
  } catch (const std::system_error& e) {
    error = e.code().message();  // what() repeats the system's text
    DebugLog(L"Protection could not start: %hs", e.what());
  } catch (const std::exception& e) {
    error = e.what();
    DebugLog(L"Protection could not start: %hs", e.what());
  }
  // What did start goes again: protection is off as a whole.
  try {
    FMonitor->StopMonitor();
  } catch (const std::exception& e) {
    DebugLog(L"Stopping protection failed: %hs", e.what());
  }
  sw1->SetIsOn(false);
  lblreal->SetCaption(Tr(LangText::ProtectionOff));
  Config.monitor = false;
  if (!Config.SaveConfig()) DebugLog(L"The settings could not be saved");
  // Told after the message that got here has returned: at start-up the window is not shown yet.
  const bool queued = !fProtectionError.empty();
  // With a report already pending, only its text is replaced: two failures before the message
  // arrives give one box with the latest error. An empty text becomes ?.
  fProtectionError = WideFromAnsi(error);
  if (fProtectionError.empty()) fProtectionError = L"?";
  if (!queued) PostMessageW(Handle(), WM_TW_PROTECTION_FAILED, 0, 0);
  return false;
}

// Returns false after warning the user, naming Config.ini in the data folder.
bool TFrmTidewellMain::SaveSettings() {
  if (Config.SaveConfig()) return true;
  wmsg1->MsgDlg(Tr(LangText::Information), WithArgument(Tr(LangText::SettingsNotSaved), Config.DataPath + L"Config.ini"),
                mtWarning, TWrenMsgDlgButtons{mbOK});
  return false;
}

// Waits for any undo, then asks a busy run to stop and waits up to 3000 ms in slices of at most 50
// ms. fExiting makes Progress answer at once, so the worker's sent messages return quickly.
void TFrmTidewellMain::EndRunBeforeExit() {
  WaitUndoBeforeExit();
  TAdFixHelper* helper = Helper();
  if (!helper || !helper->Busy()) return;
  fExiting = true;
  helper->Stop();
  // The worker sends its progress and waits for the answer: sent messages are
  // answered while waiting, nothing else runs.
  const ULONGLONG deadline = GetTickCount64() + ExitRunWaitMs;
  for (ULONGLONG now = GetTickCount64(); helper->Busy() && now < deadline; now = GetTickCount64()) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 50)),
                              QS_SENDMESSAGE);
    MSG msg;
    // PM_QS_SENDMESSAGE makes the peek deliver pending sent messages only; no posted message is
    // taken.
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  if (helper->Busy()) DebugLog(L"The run did not stop before the exit");
}

// Counts the block in the settings and refreshes the strip and the tray hint.
void TFrmTidewellMain::MonitorLog(TMonitorLogType type, const std::wstring& msg) {
  RecordBlock(Config, type, msg);
  RepaintInfo();
  UpdateTrayHint();
}

void TFrmTidewellMain::PickProgram() {
  // dlgOpen1: one existing program file, to be blocked from now on.
  const std::wstring file = AskFileName(Handle(), L"exe\0*.exe;*.cmd;*.bat\0", L"exe",
                                         OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY);
  if (file.empty() || !FMonitor) return;
  FMonitor->AddMoniteProcess(file, L"", OptionBlock);
}

// The main window hides before the capture window opens; the capture window is made once and kept.
void TFrmTidewellMain::PickWindows() {
  if (!FMonitor) return;
  if (IsWindowVisible(Handle())) Hide();
  if (!FCaptureWnd) FCaptureWnd = std::make_unique<TfrmCaptureWnd>(*FMonitor, Handle(), wmsg1);
  FCaptureWnd->ShowAndPick();
}

// Nothing is set while the icon is not shown; empty counts leave the hint as it is.
void TFrmTidewellMain::UpdateTrayHint() {
  if (!FTrayIcon || !FTrayIcon->Visible()) return;
  const std::wstring counts = BlockCountText(Config.fileBlockTimes, Config.wndBlockTimes, Config.appBlockTimes);
  if (!counts.empty()) FTrayIcon->SetHint(counts);
}

// When another thread owns the foreground window, input is attached to that thread so
// SetForegroundWindow is honoured, then detached. A minimised window is restored.
void TFrmTidewellMain::ShowAndActivate() {
  Show();
  const DWORD self = GetCurrentThreadId();
  const HWND foreground = GetForegroundWindow();
  const DWORD other = foreground ? GetWindowThreadProcessId(foreground, nullptr) : 0;
  const bool attached = other && other != self && AttachThreadInput(self, other, TRUE);
  ShowWindow(Handle(), IsIconic(Handle()) ? SW_RESTORE : SW_SHOWNORMAL);
  SetForegroundWindow(Handle());
  BringWindowToTop(Handle());
  if (attached) AttachThreadInput(self, other, FALSE);
}

// While protection is on and no exit was asked for, a close only hides the window. Otherwise the
// run is ended, the settings saved and the window destroyed.
void TFrmTidewellMain::CloseQuery() {
  if (!fcanExit && Config.monitor) {
    Hide();
    return;
  }
  EndRunBeforeExit();
  if (!Config.SaveConfig()) DebugLog(L"The settings could not be saved at the exit");  // FormClose
  DestroyWindow(Handle());
}

// The tray icon is hidden and released and protection stopped before the process ends with code 0.
void TFrmTidewellMain::Destroying() {
  // Nothing runs after the main window: the system releases the mutex and
  // every other handle of the process.
  EndRunBeforeExit();
  if (FTrayIcon) FTrayIcon->SetVisible(false);
  FTrayIcon.reset();
  // The hint bars in other programs answer to this process: they go with it.
  if (FMonitor) {
    try {
      FMonitor->StopMonitor();
    } catch (const std::exception& e) {
      DebugLog(L"Stopping protection failed: %hs", e.what());
    }
  }
  ExitProcess(0);
}

// OnlineMessage sees each message first, and what neither it nor the switch handles goes to the
// base form. Exceptions are logged and answered with 0, since none may leave this noexcept
// procedure.
LRESULT TFrmTidewellMain::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  try {
    if (LRESULT result = 0; OnlineMessage(msg, wParam, lParam, result)) return result;
    switch (msg) {
      case WM_TW_ADFIX_PROGRESS:
        return Progress(wParam, lParam);
      case WM_TW_SHOWMAIN:
        ShowAndActivate();
        return 0;
      case WM_TW_EXIT:
        fcanExit = true;
        PostMessageW(Handle(), WM_CLOSE, 0, 0);
        return 0;
      // Agrees to end the session and lets the coming close really exit.
      case WM_QUERYENDSESSION:
        fcanExit = true;
        return TRUE;
      case WM_ENDSESSION:
        // The session really ends: leave with the settings saved, before the
        // system ends the process. Called off: a close hides the window again.
        if (wParam)
          CloseQuery();
        else
          fcanExit = false;
        return 0;
      case WM_TW_PROTECTION_FAILED:
        if (!fProtectionError.empty()) {
          // The text is taken before the box opens, so a failure while the box is open posts a new
          // message.
          const std::wstring error = std::exchange(fProtectionError, std::wstring());
          wmsg1->MsgDlg(Tr(LangText::Information), WithArgument(Tr(LangText::ProtectionStartFailed), error),
                        mtWarning, TWrenMsgDlgButtons{mbOK});
        }
        return 0;
      case WM_TW_UNDO_DONE:
        UndoEnded();
        return 0;
      case WM_TW_START_AFTER_SHOW:
        StartAfterShow();
        return 0;
      case WM_TW_CHANGE_LANGUAGE:
        if (!fPendingLang.empty()) ChangeLanguage(std::exchange(fPendingLang, std::wstring()));
        return 0;
      case WM_CLOSE:
        CloseQuery();
        return 0;
      case WM_DESTROY:
        Destroying();
        return 0;
    }
  } catch (const std::exception& e) {
    DebugLog(L"Main window message %u failed: %hs", msg, e.what());
    return 0;
  }
  return TWrenForm::WndProc(msg, wParam, lParam);
}

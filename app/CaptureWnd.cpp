/*
 * Runs a window pick and turns the result into a block rule. btnCaptureClick runs the full-screen
 * picker with this form and the main window hidden, saves the picked area as a temporary PNG, and
 * fills info, filename and param from the picked window through CaptureWin. The window button adds
 * a user window rule built from info to the monitor's helper and can send it with its picture to
 * the feedback service; the program button adds a process rule from filename. Both confirm in the
 * message box and hide the form, whose fields keep the last pick.
 */
#include "app/CaptureWnd.h"

#include "app/CatchForm.h"
#include "app/Config.h"
#include "app/DialogForms.h"
#include "app/ProtectionTexts.h"
#include "app/SubmitQusForm.h"
#include "protection/AdMonitor.h"
#include "protection/PopWndProtocol.h"
#include "protection/ProcessHelpers.h"

namespace {
constexpr TWrenColor CaptionColor = WrenRGB(45, 54, 72);
}  // namespace

TfrmCaptureWnd::TfrmCaptureWnd(TAdMonitor& monitor, HWND mainWindow, TWrenMsgBox* msgBox)
    : TWrenForm(nullptr), FMonitor(monitor), FMainWindow(mainWindow), FMsgBox(msgBox) {
  Name = L"frmCaptureWnd";
  ClassName = L"TfrmCaptureWnd";
  SetCaption(L"Capture Window");
  Position = poScreenCenter;
  Color = 0xFFFFFF;
  SetBounds(0, 0, 476, 327);
  // Without a shared box the form makes and owns its own, so FMsgBox is never null after this.
  if (!FMsgBox) FMsgBox = new TWrenMsgBox(this);

  DDForm = new TWrenDDForm(this);
  DDForm->Name = L"DDForm";
  DDForm->FormBtns = TWrenUIFormBtns{WbiClose};
  DDForm->ColorSet.Caption = DDForm->ColorSet.CaptionActive = CaptionColor;
  DDForm->ColorSet.Border = CaptionColor;
  DDForm->CaptionSet.Height = 36;
  DDForm->Shadow = TWrenMargins{13, 13, 13, 13};
  TWrenControl* work = DDForm->WorkFrame;
  // Escape hides rather than closes, keeping the form and its last pick for the next use.
  OnKeyDown = [this](WORD key, TWrenShiftState) {
    if (key != VK_ESCAPE) return false;
    Hide();
    return true;
  };

  // Primary buttons get white text on the dialog blue with a darker border; the others dark text
  // on white with a grey frame.
  auto button = [this, work](const wchar_t* name, const wchar_t* text, int l, int t, int w, bool primary) {
    auto* b = new TWrenButton(this, work);
    b->Name = name;
    b->Caption = text;
    b->SetBounds(l, t, w, 24);
    b->RoundValue = 0;  // square corners keep the one-pixel frame crisp on every side
    b->FontSet.Font = TWrenFont{L"Tahoma", 8.0, false, false, false, primary ? 0xFFFFFFu : 0x333333u};
    const TWrenColor text1 = primary ? 0xFFFFFF : 0x333333;
    b->FontSet.Normal = b->FontSet.Over = b->FontSet.Down = text1;
    if (primary) {
      b->ColorSet = TWrenBtnColorSet{DialogBlue, WrenRGB(0x42, 0x9C, 0xEC), DialogBlueDark, 0xE0E0E0, DialogBlue};
      b->BorderColor = DialogBlueDark;
    } else {
      b->ColorSet = TWrenBtnColorSet{0xFFFFFF, WrenRGB(0xF4, 0xF4, 0xF4), WrenRGB(0xE8, 0xE8, 0xE8), 0xF4F4F4, 0xFFFFFF};
      b->BorderColor = WrenRGB(0xC8, 0xC8, 0xC8);
    }
    return b;
  };
  auto label = [this, work](const wchar_t* name, const wchar_t* text, int t) {
    auto* l = new TWrenLabel(this, work);
    l->Name = name;
    l->SetCaption(text);
    l->Alignment = waRight;
    l->Font = TWrenFont{L"Tahoma", 8.0, false, false, false, 0x333333};
    l->SetBounds(24, t, 106, 16);
    return l;
  };
  auto edit = [this, work](const wchar_t* name, int t) {
    auto* e = new TWrenEdit(this, work);
    e->Name = name;
    e->Font = TWrenFont{L"Tahoma", 8.0, false, false, false, 0x333333};
    e->SetBounds(136, t, 287, 21);
    return e;
  };

  // btnWnd runs btn1Click (window rule) and btnProcess runs btn3Click (program rule).
  btnCaption = button(L"btnCaption", L"Another", 291, 17, 132, false);
  btnCaption->OnClick = [this](TWrenComponent*) { btnCaptureClick(); };
  lbl1 = label(L"lbl1", L"Window Caption:", 66);
  edttitle = edit(L"edttitle", 63);
  lbl2 = label(L"lbl2", L"Classname:", 106);
  edtclass = edit(L"edtclass", 103);
  lbl3 = label(L"lbl3", L"Filename:", 146);
  edtexename = edit(L"edtexename", 143);
  btnProcess = button(L"btnProcess", L"拦截这个程序", 125, 184, 112, false);
  btnProcess->OnClick = [this](TWrenComponent*) { btn3Click(); };
  btnWnd = button(L"btnWnd", L"拦截这个窗口", 245, 184, 112, true);
  btnWnd->OnClick = [this](TWrenComponent*) { btn1Click(); };

  chkSub = new TWrenCheckBox(this, work);
  chkSub->Name = L"chkSub";
  chkSub->Caption = ProtectionText::SubmitBox.Default;
  chkSub->Font = TWrenFont{L"Tahoma", 8.0, false, false, false, 0x333333};
  // Submitting is on by default.
  chkSub->SetChecked(true);
  chkSub->SetBounds(24, 218, 209, 20);

  lblSubmitHint = new TWrenLabel(this, work);
  lblSubmitHint->Name = L"lblSubmitHint";
  lblSubmitHint->SetCaption(ProtectionText::SubmitHint.Default);
  lblSubmitHint->Font = TWrenFont{L"Tahoma", 9.75, true, false, false, 0x333333};
  lblSubmitHint->SetBounds(8, 246, 431, 14);
  lblSubmitHint->SetAnchors(TWrenAnchors{akLeft, akBottom});
  // The hint stays hidden until a submission starts, and each new pick hides it again.
  lblSubmitHint->SetVisible(false);

  // Texts are applied on every show, so a language change takes effect the next time the form
  // appears.
  OnShow = [this](TWrenComponent*) { Localize(); };
}

void TfrmCaptureWnd::Localize() {
  const TFormTexts texts(Name);
  SetCaption(texts.FrameCaption(Caption()));
  DDForm->CaptionSet.Font.Name = LangFontName();
  DDForm->BtnHint.Close = Tr(LangText::ButtonClose);
  // Each named button owned by the form is looked up by its Name, with its current caption passed
  // along, and gets the language font.
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* b = dynamic_cast<TWrenButton*>(Components(i));
    if (!b || b->Name.empty()) continue;
    b->Caption = texts.Caption(b->Name, b->Caption);
    b->FontSet.Font = LangWrenFont(b->FontSet.Font);
  }
  for (TWrenLabel* l : {lbl1, lbl2, lbl3}) l->Font = LangWrenFont(l->Font);
  LocalizeLabels(*this, texts, false);
  for (TWrenEdit* e : {edttitle, edtclass, edtexename}) e->Font = LangWrenFont(e->Font);
  lblSubmitHint->SetCaption(Tr(ProtectionText::SubmitHint));
  lblSubmitHint->Font.Name = LangFontName();
  chkSub->Caption = Tr(ProtectionText::SubmitBox);
  chkSub->Font = LangWrenFont(chkSub->Font);
  FMsgBox->BtnCaptionSet.BtnOk = Tr(LangText::ButtonOK);
  Invalidate();
}

void TfrmCaptureWnd::ShowAndPick() {
  Show();
  btnCaptureClick();
}

void TfrmCaptureWnd::btnCaptureClick() {
  // The picker lives for this call only; its destructor frees the shared screen copy.
  TFrmCatch picker(Handle());
  picker.captWind = true;
  // captWind selects window mode; RunPicker hides this form and the main window for the pick and
  // shows them again, and only an OK result changes the fields.
  if (RunPicker(picker, {Handle(), FMainWindow}) == mrOk) {
    // A failed save keeps the previous picture path.
    if (std::wstring png = SavePickToTempPng(picker); !png.empty()) fwndbit = png;
    CaptureWin(picker.fCurWin);
  }
  // Shown again after every pick, cancelled or not.
  Show();
  lblSubmitHint->SetVisible(false);
}

void TfrmCaptureWnd::CaptureWin(HWND fCurWin) {
  if (!fCurWin) return;
  FillPopWinInfo(fCurWin, info);
  edttitle->SetText(info.Title);
  edtclass->SetText(info.WinClass);
  // The program file and its arguments come from the window's process.
  GetWindowProcessInfo(fCurWin, filename, param);
  edtexename->SetText(filename);
  // Collapses the selections so each field shows its start.
  for (TWrenEdit* e : {edttitle, edtclass, edtexename}) e->Select(0, 0);
}

void TfrmCaptureWnd::Confirm(const std::wstring& text) {
  // The box's owner is switched to this form for the dialog and restored afterwards, so a shared
  // box keeps its own owner.
  const HWND owner = FMsgBox->OwnerWindow;
  FMsgBox->OwnerWindow = Handle();
  FMsgBox->MsgDlg(Tr(ProtectionText::Information), text, mtInformation, TWrenMsgDlgButtons{mbOK});
  FMsgBox->OwnerWindow = owner;
}

void TfrmCaptureWnd::btn1Click() {
  // With neither class nor caption there is no window to make a rule from.
  if (info.WinClass.empty() && info.Title.empty()) return;
  // Marks the rule as a block made by the user before handing it to the monitor's helper.
  info.op = OptionBlock;
  info.user = true;
  FMonitor.Helper->AddCustomPopupWnd(info);
  // SubmitPick runs before the modal confirmation, so the hint it shows is on screen while the box
  // is up.
  if (chkSub->Checked()) SubmitPick();
  Confirm(Tr(ProtectionText::AddWnd));
  Hide();
}

void TfrmCaptureWnd::SubmitPick() {
  lblSubmitHint->SetVisible(true);
  Invalidate();
  auto submit = TQusSubmit::Create(Config.Services);
  // The window's details always go as one attachment; the picture goes as a copy of it with the
  // image type and the PNG path.
  const TAttachfile window = WindowAttachment(info, filename);
  submit->AddAttachFile(window);
  if (!fwndbit.empty()) {
    TAttachfile picture = window;
    picture.AtType = atImg;
    picture.FileName = fwndbit;
    submit->AddAttachFile(picture);
  }
  // The report goes on by itself (it keeps itself alive); its answer is not awaited.
  submit->Submit();
}

void TfrmCaptureWnd::btn3Click() {
  // Without a picked program there is nothing to block.
  if (filename.empty()) return;
  // The program is blocked together with the arguments it was seen running with.
  FMonitor.AddMoniteProcess(filename, param, OptionBlock);
  Confirm(Tr(ProtectionText::AddApp));
  Hide();
}

/*
 * Runs the feedback dialog: a memo, a contact field, a list of attachments (picked pictures,
 * screenshots, captured windows) and a Submit button that hands everything to a TQusSubmit upload.
 * fAttachFiles owns the attachments, and each list row's Data points at one of them. After every
 * add or delete, RefreshFileList rebuilds the rows, resizes the list, moves the bottom row of
 * buttons and grows the form. Layout numbers are at 96 dpi and pass through Scaled, which applies
 * DFactor only once the window exists. A submit disables Submit and swaps the tool buttons for a
 * hint until DoSubmitEnd reports the reply and closes the form.
 */
#include "app/SubmitQusForm.h"

#include <commdlg.h>

#include <cmath>

#include "app/CatchForm.h"
#include "app/DialogForms.h"
#include "app/LangTexts.h"
#include "base/SysUtils.h"
#include "online/UploadThread.h"
#include "protection/PopWndProtocol.h"
#include "protection/ProcessHelpers.h"

namespace {

// Layout at 96 dpi, in the work frame's coordinates.
constexpr int FormWidth = 470, FormHeight = 272;
// The list starts at 186, each row takes 22, and the buttons sit 8 below the list's bottom.
constexpr int ListTop = 186, ListRowHeight = 22, BottomGap = 8;
constexpr int LinkWidth = 70;

constexpr TLangTextDef Screenshot{L"Message", L"Screenshot", L"Screenshot"};
constexpr TLangTextDef CaptureWnd{L"Message", L"CaptureWnd", L"Capture Window"};
constexpr TLangTextDef Del{L"Message", L"Del", L"Delete"};
constexpr TLangTextDef SubmitOk{L"Message", L"submit_s", L"提交成功."};
constexpr TLangTextDef SubmitFailed{L"Message", L"submit_f", L"提交失败."};
constexpr TLangTextDef MsgInformation{L"Message", L"Information", L"Information"};

constexpr TWrenColor LinkColor = 0xA2661A, LinkHotColor = 0xE7A20D;  // blue-green-red

// Returns the text after the last slash or backslash, or the whole string when there is none;
// "C:\a\b.png" gives "b.png".
std::wstring BaseName(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Records the window's title, class and size, with the owning program's path as the attachment's
// file name.
TAttachfile WindowAttachment(const TPopWinInfo& info, const std::wstring& program) {
  TAttachfile window;
  window.AtType = atWin;
  window.FileName = program;
  window.Title = info.Title;
  window.ClassName = info.WinClass;
  window.width = info.width;
  window.height = info.height;
  return window;
}

TfrmSubmitQus::TfrmSubmitQus(TWrenComponent* owner, TServiceSettings services)
    : TWrenForm(owner), FServices(std::move(services)) {
  Name = L"frmSubmitQus";
  ClassName = L"TfrmSubmitQus";
  Position = poOwnerFormCenter;
  Color = 0xFFFFFF;
  SetBounds(0, 0, FormWidth, FormHeight);

  dfrm1 = CreateDialogFrame(*this);
  dfrm1->Name = L"dfrm1";
  TWrenControl* work = dfrm1->WorkFrame;

  wslbl1 = new TWrenLabel(this, work);
  wslbl1->Name = L"wslbl1";
  wslbl1->SetCaption(L"您有什么问题或建议想对我们说：");
  wslbl1->SetBounds(16, 10, 436, 22);

  mmo1 = new TWrenMemo(this, work);
  mmo1->Name = L"mmo1";
  mmo1->BorderColor = WrenRGB(0xC9, 0xD6, 0xE3);
  mmo1->SetBounds(16, 34, 436, 108);

  wslbl2 = new TWrenLabel(this, work);
  wslbl2->Name = L"wslbl2";
  wslbl2->SetCaption(L"联系方式：(QQ,电话,邮箱)");
  wslbl2->SetBounds(16, 150, 170, 26);

  edt1 = new TWrenEdit(this, work);
  edt1->Name = L"edt1";
  edt1->BorderColor = WrenRGB(0xC9, 0xD6, 0xE3);
  edt1->SetBounds(190, 150, 262, 26);

  lstFiles = new TWrenListView(this, work);
  lstFiles->Name = L"lstFiles";
  lstFiles->HeadSetting.Visible = false;
  lstFiles->ItemHeight = ListRowHeight - 2;  // and 2 between rows
  lstFiles->MarginSet.Item = 2;
  lstFiles->HotTrack = false;
  // The height is 0 because the list starts empty; RefreshFileList sets the real height.
  lstFiles->SetBounds(16, ListTop, 436, 0);
  lstFiles->OnAfterItemDraw = [this](TWrenCanvas& canvas, int, TWrenLvItem* item, const RECT& rect) {
    lstFilesAfterItemDraw(canvas, item, rect);
  };
  lstFiles->OnItemMouseUP = [this](TWrenComponent*, TWrenLvItem* item, TWrenShiftState, int x, int y) {
    lstFilesItemMouseUp(item, x, y);
  };
  lstFiles->OnItemMouseMove = [this](TWrenComponent*, TWrenLvItem* item, TWrenShiftState, int x, int y) {
    lstFilesItemMouseMove(item, x, y);
  };

  btnpic = new TWrenButton(this, work);
  btnpic->Name = L"btnpic";
  btnpic->Caption = L"添加图片";
  btnpic->Hint = L"添加图片";
  btnpic->ShowHint = true;
  btnpic->OnClick = [this](TWrenComponent*) { btnpicClick(); };

  btnshot = new TWrenButton(this, work);
  btnshot->Name = L"btnshot";
  btnshot->Caption = L"截图";
  btnshot->Hint = L"截图";
  btnshot->ShowHint = true;
  btnshot->OnClick = [this](TWrenComponent*) { btnshotClick(btnshot); };

  btnfile = new TWrenButton(this, work);
  btnfile->Name = L"btnfile";
  btnfile->Caption = L"抓窗口";
  btnfile->Hint = L"抓窗口";
  btnfile->ShowHint = true;
  btnfile->OnClick = [this](TWrenComponent*) { btnshotClick(btnfile); };

  lblSubmitHint = new TWrenLabel(this, work);
  lblSubmitHint->Name = L"lblSubmitHint";
  lblSubmitHint->SetCaption(L"正在提交请稍后..");
  lblSubmitHint->SetVisible(false);

  VexaPngButton3 = new TWrenStdButton(this, work);
  VexaPngButton3->Name = L"VexaPngButton3";
  VexaPngButton3->Caption = L"Submit";
  VexaPngButton3->OnClick = [this](TWrenComponent*) { VexaPngButton3Click(); };

  wmsg1 = new TWrenMsgBox(this);
  wmsg1->Name = L"wmsg1";

  // FHeigh is the form height with no attachments, and RefreshFileList adds the list's height to
  // it.
  FHeigh = FormHeight;
  PlaceBottom();
  Localize();
}

TfrmSubmitQus::~TfrmSubmitQus() {
  // A report still on its way must not find this form when it ends.
  if (FSubmit) {
    FSubmit->OnEndUpload_ = nullptr;
    FSubmit->OnUploadError_ = nullptr;
  }
}

// Bounds set before the window exists are at 96 dpi and scaled when it is
// made; afterwards they are in pixels of the form's scale.
int TfrmSubmitQus::Scaled(int v) const { return Handle() ? static_cast<int>(std::lround(v * DFactor())) : v; }

// For example, three files give 3 * 22 + 2 = 68; with no files the result is 0, so the list has no
// visible border.
int TfrmSubmitQus::ListUnits() const {
  // 22 a row, and the list's one-pixel border above and below.
  return fAttachFiles.empty() ? 0 : static_cast<int>(fAttachFiles.size()) * ListRowHeight + 2;
}

void TfrmSubmitQus::PlaceBottom() {
  // Once shown, bounds are in pixels of the form's scale.
  const int top = ListTop + ListUnits() + BottomGap;
  // Worked value: with three files, top = 186 + 68 + 8 = 262.
  btnpic->SetBounds(Scaled(16), Scaled(top), Scaled(104), Scaled(28));
  btnshot->SetBounds(Scaled(126), Scaled(top), Scaled(104), Scaled(28));
  btnfile->SetBounds(Scaled(236), Scaled(top), Scaled(104), Scaled(28));
  // Shown in the tool buttons' place while a report is on its way.
  lblSubmitHint->SetBounds(Scaled(16), Scaled(top), Scaled(324), Scaled(28));
  // Submit's right edge is 452, the list's right edge (16 + 436).
  VexaPngButton3->SetBounds(Scaled(452 - 96), Scaled(top), Scaled(96), Scaled(28));
}

void TfrmSubmitQus::Localize() {
  const TFormTexts texts(Name);
  for (TWrenLabel* l : {wslbl1, wslbl2, lblSubmitHint}) l->Font = LangWrenFont(l->Font);
  mmo1->Font = LangWrenFont(mmo1->Font);
  edt1->Font = LangWrenFont(edt1->Font);
  lstFiles->Font = LangWrenFont(lstFiles->Font);
  VexaPngButton3->FontSet.Font = LangWrenFont(VexaPngButton3->FontSet.Font);
  dfrm1->CaptionSet.Font.Name = Language.LangFontName();
  dfrm1->BtnHint.Close = Tr(LangText::ButtonClose);
  SetCaption(texts.FrameCaption(L""));
  LocalizeLabels(*this, texts, false);
  for (TWrenButton* b : {btnpic, btnshot, btnfile}) {
    b->Caption = texts.Caption(b->Name, b->Caption);
    b->FontSet.Font = LangWrenFont(b->FontSet.Font);
    b->Hint = texts.Hint(b->Name, b->Hint);
  }
  VexaPngButton3->Caption = texts.Caption(VexaPngButton3->Name, VexaPngButton3->Caption);
  wmsg1->BtnCaptionSet.BtnOk = Tr(LangText::ButtonOK);
}

void TfrmSubmitQus::AddAttach(const TAttachfile& file) {
  // Each attachment is a separate heap object, so a row's Data pointer stays valid when the vector
  // grows or another entry is erased.
  fAttachFiles.push_back(std::make_unique<TAttachfile>(file));
  RefreshFileList();
}

void TfrmSubmitQus::RefreshFileList() {
  lstFiles->Clear();
  // Clear removes the rows FHotLink could point at, so FHotLink is reset before new rows are
  // added.
  FHotLink = nullptr;
  for (const auto& file : fAttachFiles) {
    std::wstring caption;
    switch (file->AtType) {
      case atImg: caption = BaseName(file->FileName); break;
      case atShotcut: caption = Tr(Screenshot); break;
      case atWin: caption = Tr(CaptureWnd); break;
    }
    TWrenLvItem* row = lstFiles->AddItem(caption);
    // Rows follow fAttachFiles in order, and Data is how a row click finds its attachment.
    row->Data = file.get();
  }
  lstFiles->SetBounds(lstFiles->Left(), lstFiles->Top(), lstFiles->Width(), Scaled(ListUnits()));
  PlaceBottom();
  // The form grows with the list: at 96 dpi with three files, the height is 272 + 68 = 340.
  SetBounds(Left(), Top(), Width(), Scaled(FHeigh + ListUnits()));
  dfrm1->UserChangeWindowSize();
  dfrm1->RePaintDirectForm();
}

RECT TfrmSubmitQus::LinkRectOf(const RECT& row) const {
  const double f = DFactor();
  // The link covers the row's right 70 units, minus a 4-unit right margin, scaled by DFactor; at
  // factor 1.5 it runs from right - 105 to right - 6.
  return RECT{row.right - static_cast<int>(LinkWidth * f), row.top, row.right - static_cast<int>(4 * f), row.bottom};
}

RECT TfrmSubmitQus::DeleteLinkRect(int row) const {
  // An index outside the list gives an empty rectangle.
  if (row < 0 || row >= lstFiles->Count()) return {};
  return LinkRectOf(lstFiles->ItemRect(lstFiles->Items(row)));
}

void TfrmSubmitQus::lstFilesAfterItemDraw(TWrenCanvas& canvas, TWrenLvItem* item, const RECT& rect) {
  const RECT link = LinkRectOf(rect);
  TWrenFont font = LangWrenFont(lstFiles->Font);
  font.Underline = true;
  // Only the row in FHotLink gets the hot color.
  font.Color = FHotLink == item ? LinkHotColor : LinkColor;
  TWrenTextFormat format;
  format.Align = waRight;
  canvas.DrawText(Tr(Del), link, font, format);
}

void TfrmSubmitQus::lstFilesItemMouseMove(TWrenLvItem* item, int x, int y) {
  const RECT link = item ? LinkRectOf(lstFiles->ItemRect(item)) : RECT{};
  const TWrenLvItem* hot = item && PtInRect(&link, POINT{x, y}) ? item : nullptr;
  // The list is redrawn only when the hot link changes, not on every mouse move.
  if (hot == FHotLink) return;
  FHotLink = hot;
  lstFiles->Invalidate();
}

void TfrmSubmitQus::lstFilesItemMouseUp(TWrenLvItem* item, int x, int y) {
  if (!item) return;
  const RECT link = LinkRectOf(lstFiles->ItemRect(item));
  // Clicks on a row outside its Delete link do nothing.
  if (!PtInRect(&link, POINT{x, y})) return;
  const auto* data = static_cast<const TAttachfile*>(item->Data);
  // The attachment is matched by pointer identity with the row's Data, and the rows are then
  // rebuilt from what remains.
  std::erase_if(fAttachFiles, [data](const auto& file) { return file.get() == data; });
  RefreshFileList();
}

void TfrmSubmitQus::btnpicClick() {
  wchar_t file[MAX_PATH] = {};
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = Handle();
  // The filter is a pair of a name and a pattern, ended by the literal's own terminating null
  // after the explicit one.
  ofn.lpstrFilter = L"Pictures\0*.png;*.jpg;*.jpeg;*.gif;*.bmp\0";
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH;
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  // Cancelling the dialog, or a failure, adds nothing.
  if (!GetOpenFileNameW(&ofn)) return;
  TAttachfile picture;
  picture.AtType = atImg;
  picture.FileName = file;
  AddAttach(picture);
}

void TfrmSubmitQus::btnshotClick(TWrenButton* sender) {
  const bool window = sender == btnfile;
  TFrmCatch picker(Handle());
  picker.captWind = window;
  // This form and its owner window are passed to RunPicker with the picker; anything but OK adds
  // nothing.
  if (RunPicker(picker, {Handle(), OwnerWindow}) != mrOk) return;
  if (window) {
    // A window capture with no window picked adds nothing.
    if (!picker.fCurWin) return;
    TPopWinInfo info;
    FillPopWinInfo(picker.fCurWin, info);
    std::wstring program, params;
    GetWindowProcessInfo(picker.fCurWin, program, params);
    AddAttach(WindowAttachment(info, program));
  } else if (std::wstring png = SavePickToTempPng(picker); !png.empty()) {
    TAttachfile shot;
    shot.AtType = atShotcut;
    shot.FileName = png;
    AddAttach(shot);
  }
}

void TfrmSubmitQus::VexaPngButton3Click() {
  // There is nothing to send when there are no attachments and the memo is blank after trimming.
  if (fAttachFiles.empty() && Trim(mmo1->Text()).empty()) return;
  if (FSubmit) return;  // one report at a time
  VexaPngButton3->SetEnabled(false);
  ShowSubmitting(true);
  auto submit = TQusSubmit::Create(FServices);
  for (const auto& file : fAttachFiles) submit->AddAttachFile(*file);
  submit->user_contact = edt1->Text();
  submit->user_context = mmo1->Text();
  submit->OnEndUpload_ = [this](TUploadThread* sender) { DoSubmitEnd(sender->GetResult()); };
  submit->OnUploadError_ = [](TUploadThread*) {};  // the end event follows and reports it
  // FSubmit is stored before Submit so that a second click returns early and the destructor can
  // detach the callbacks.
  FSubmit = submit;
  if (!submit->Submit()) {
    // The feedback service is turned off: nothing was sent.
    FSubmit.reset();
    VexaPngButton3->SetEnabled(true);
    ShowSubmitting(false);
  }
}

void TfrmSubmitQus::ShowSubmitting(bool submitting) {
  for (TWrenButton* b : {btnpic, btnshot, btnfile}) b->SetVisible(!submitting);
  lblSubmitHint->SetVisible(submitting);
}

void TfrmSubmitQus::DoSubmitEnd(const std::wstring& reply) {
  DebugLog(L"Feedback reply: %ls", reply.c_str());
  // SubmitAccepted decides which message is shown; the form closes in either case once MsgDlg
  // returns.
  const bool accepted = SubmitAccepted(reply);
  wmsg1->OwnerWindow = Handle();
  wmsg1->MsgDlg(Tr(MsgInformation), Tr(accepted ? SubmitOk : SubmitFailed), mtInformation, TWrenMsgDlgButtons{mbOK});
  Close();
}

/*
 * Builds and runs the modal message box. WrenMsgDlgButtonOrder turns a button set into a
 * left-to-right list, which TWrenMsgForm's constructor lays out at 96 dpi, sized from the measured
 * message. Each button's Tag holds its modal result from WrenMsgDlgResult, so any button click
 * ends ShowModal with that value. TWrenMsgBox::MsgDlg owns the form only while ShowModal runs and
 * exposes it through FForm meanwhile. The check box's state is copied back to the box before the
 * form is destroyed.
 */
#include "wrenui/WrenMsgBox.h"
#include "wrenui/WrenPictures.h"

#include <algorithm>
#include <cmath>

#include "wrenui/WrenImage.h"

std::vector<TWrenMsgDlgBtn> WrenMsgDlgButtonOrder(TWrenMsgDlgButtons b) {
  using B = TWrenMsgDlgButtons;
  // The first entry takes the focus in Loaded, so {mbYes, mbNo} yields No then Yes and No is
  // focused. Any set not matched exactly yields no buttons, and then only the caption's cross ends
  // the box.
  if (b == B{mbYes, mbNo}) return {mbNo, mbYes};
  if (b == B{mbOK}) return {mbOK};
  if (b == B{mbYes, mbNo, mbCancel}) return {mbCancel, mbNo, mbYes};
  if (b == B{mbOK, mbCancel}) return {mbCancel, mbOK};
  if (b == B{mbAbort, mbIgnore}) return {mbAbort, mbIgnore};
  if (b == B{mbAbort, mbRetry, mbIgnore}) return {mbAbort, mbRetry, mbIgnore};
  if (b == B{mbYes, mbNo, mbCancel, mbYesToAll, mbNoToAll}) return {mbCancel, mbYesToAll, mbNo, mbNoToAll, mbYes};
  return {};
}

int WrenMsgDlgResult(TWrenMsgDlgBtn b) {
  // Indexed by the enum's value, so this order must match TWrenMsgDlgBtn's: mbOK (2) gives mrOk
  // and mbClose (11) gives mrClose.
  static const int results[] = {mrYes, mrNo, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrAll, mrNoToAll, mrYesToAll,
                                mrHelp, mrClose};
  return results[b];
}

const std::wstring& TWrenMsgBtnCaptionSet::For(TWrenMsgDlgBtn b) const {
  // Built in TWrenMsgDlgBtn's order so that b picks its own caption; it does not follow the field
  // order of the struct.
  const std::wstring* c[] = {&BtnYes, &BtnNo, &BtnOk, &BtnCancel, &BtnAbort, &BtnRetry, &BtnIgnore, &BtnAll,
                             &BtnNoToAll, &BtnYesToAll, &BtnHelp, &BtnClose};
  return *c[b];
}

TWrenMsgBox::TWrenMsgBox(TWrenComponent* owner) : TDDBaseComponent(owner) { FontMsg.Size = 10; }

TWrenMsgBox::~TWrenMsgBox() {
  // A box destroyed while its form shows first ends that form's modal loop with Cancel.
  if (FForm) FForm->SetModalResult(mrCancel);
}

int TWrenMsgBox::MsgDlg(const std::wstring& title, const std::wstring& msg, TWrenMsgDlgType dlgType,
                        TWrenMsgDlgButtons buttons, const std::wstring& checkInfo) {
  // A box still showing is closed first.
  if (FForm) {
    FForm->SetModalResult(mrCancel);
    FForm->Hide();
  }
  FChecked = false;
  // The handler may preset FChecked, which the constructor copies into the check box.
  WrenFire(OnInitCheckInfo, this, FChecked);
  // The form lives only until MsgDlg returns, so Showing() is non-null only during ShowModal.
  auto form = std::make_unique<TWrenMsgForm>(*this, title, msg, dlgType, buttons, checkInfo);
  TWrenMsgForm* previous = FForm;
  FForm = form.get();
  const int result = form->ShowModal();
  // Read here because the check box is destroyed along with the form at the end of this call.
  if (form->CheckBox) FChecked = form->CheckBox->Checked();
  // If FForm still equals previous it is cleared; otherwise the earlier form is restored. It is
  // dropped as well when it already holds a modal result.
  FForm = previous == FForm ? nullptr : previous;
  if (FForm && FForm->ModalResult() != mrNone) FForm = nullptr;
  return result;
}

TWrenMsgForm::TWrenMsgForm(TWrenMsgBox& box, const std::wstring& title, const std::wstring& msg,
                           TWrenMsgDlgType dlgType, TWrenMsgDlgButtons buttons, const std::wstring& checkInfo)
    : TWrenForm(nullptr), FBox(box), FType(dlgType) {
  Name = L"WrenMsgForm";
  ClassName = L"TWrenMsgForm";
  OwnerWindow = box.OwnerWindow;
  Position = OwnerWindow ? poOwnerFormCenter : poScreenCenter;
  SetCaption(title);
  DDForm = new TWrenDDForm(this);
  DDForm->Shadow = box.AlphaMargins;
  DDForm->CaptionSet.Height = box.CaptionHeight;
  if (box.LikeMain && box.MainDDForm) {
    DDForm->ColorSet = box.MainDDForm->ColorSet;
    DDForm->CaptionSet.Font = box.MainDDForm->CaptionSet.Font;
    DDForm->ImgStyle = box.MainDDForm->ImgStyle;
    DDForm->SkinStyle = box.MainDDForm->SkinStyle;
  }
  DDForm->FormBtns = TWrenUIFormBtns{WbiClose};
  // The caption's cross answers Close (8).
  OnCloseQuery = [](TWrenForm* f, bool&) {
    if (f->ModalResult() == mrNone) f->SetModalResult(mrClose);
  };

  // Layout at 96 dpi; the form scales it when it loads.
  const TWrenMargins& a = box.AlphaMargins;
  const int icon = 32, iconGap = 12;
  // With the defaults, 360 - 10 - 10 - 40 - 32 - 12 gives 256 pixels for the wrapped message.
  const int textMax = box.MinWidth - a.Left - a.Right - 2 * box.Margin - icon - iconGap;
  const SIZE text = WrenMeasureText(msg, box.FontMsg, 1.0, std::max(textMax, 100), true);
  const std::vector<TWrenMsgDlgBtn> order = WrenMsgDlgButtonOrder(buttons);
  const int n = static_cast<int>(order.size());
  const int checkH = checkInfo.empty() ? 0 : 26;
  const int w1 = a.Left + a.Right + 2 * box.Margin + icon + iconGap + text.cx;
  // Two buttons need 20 + 40 + 2 * (10 + 84) = 248, so MinWidth 360 wins.
  const int w2 = a.Left + a.Right + 2 * box.Margin + n * (box.BtnMargin + box.BtnWidth);
  const int width = std::max({w1, w2, box.MinWidth});
  const int textH = std::max<int>(text.cy + 2, icon);
  // One line of text with no check box gives 20 + 30 + 40 + 32 + 28 + 16 = 166, which is raised to
  // MinHeight 170.
  const int height = std::max<int>(a.Top + a.Bottom + box.CaptionHeight + 2 * box.Margin + textH + checkH +
                                       box.BtnHeight + box.BtnOffset,
                                   box.MinHeight);
  SetBounds(0, 0, width, height);
  const int clientW = width - a.Left - a.Right - 2;  // inside the 1-pixel border
  const int clientH = height - a.Top - a.Bottom - box.CaptionHeight - 2;
  TWrenControl* work = DDForm->WorkFrame;

  FIconRect = RECT{box.Margin, box.Margin, box.Margin + icon, box.Margin + icon};
  Message = new TWrenLabel(this, work);
  Message->Name = L"Message";
  Message->SetCaption(msg);
  Message->Font = box.FontMsg;
  Message->WordBreak = true;
  // A message shorter than the icon is centred against it; a taller one starts at its top.
  Message->Layout = text.cy < icon ? wvCenter : wvTop;
  Message->SetBounds(box.Margin + icon + iconGap, box.Margin, clientW - 2 * box.Margin - icon - iconGap, textH);
  auto* iconCtl = new TWrenImage(this, work);
  iconCtl->SetBounds(FIconRect.left, FIconRect.top, icon, icon);
  iconCtl->OnAfterDraw = [this](TWrenComponent*, TWrenCanvas& c, const RECT& r) { DrawIcon(c, r); };

  if (!checkInfo.empty()) {
    CheckBox = new TWrenCheckBox(this, work);
    CheckBox->Name = L"CheckInfo";
    CheckBox->Caption = checkInfo;
    CheckBox->SetChecked(box.Checked());
    CheckBox->TabStop = false;  // the buttons keep the focus; a press toggles it
    CheckBox->SetBounds(box.Margin + icon + iconGap, box.Margin + textH + 4, clientW - 2 * box.Margin - icon - iconGap, 22);
  }
  // Buttons, right-aligned, in table order from the left.
  int x = clientW - box.Margin - n * box.BtnWidth - (n - 1) * box.BtnMargin;
  // At height 170, clientH is 118, so the buttons' top is 118 - 16 - 28 + 4 = 78.
  const int y = clientH - box.BtnOffset - box.BtnHeight + 4;
  for (int i = 0; i < n; ++i) {
    auto* b = new TWrenStdButton(this, work);
    b->Name = L"Btn" + std::to_wstring(i);
    b->Caption = box.BtnCaptionSet.For(order[i]);
    b->Tag = WrenMsgDlgResult(order[i]);
    b->TabOrder = i;
    b->SetBounds(x, y, box.BtnWidth, box.BtnHeight);
    b->OnClick = [this](TWrenComponent* s) { SetModalResult(static_cast<int>(s->Tag)); };
    Buttons.push_back(b);
    x += box.BtnWidth + box.BtnMargin;
  }
  DDForm->OnCaptionOwnerDraw = box.OnCaptionOwnerDraw;
}

void TWrenMsgForm::Loaded() {
  if (!Buttons.empty()) SetFocusedControl(Buttons.front());
}

bool TWrenMsgForm::FormKeyDown(WORD key, TWrenShiftState shift) {
  if (Buttons.size() > 1 && (key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN)) {
    auto it = std::find(Buttons.begin(), Buttons.end(), FocusedControl());
    const int n = static_cast<int>(Buttons.size());
    // When the focus is not on a button, counting starts at index 0. Left then wraps to the last
    // button and Right moves to the second.
    int i = it == Buttons.end() ? 0 : static_cast<int>(it - Buttons.begin());
    i = (key == VK_LEFT || key == VK_UP) ? (i + n - 1) % n : (i + 1) % n;
    SetFocusedControl(Buttons[i]);
    return true;
  }
  return TWrenForm::FormKeyDown(key, shift);
}

void TWrenMsgForm::DrawIcon(TWrenCanvas& canvas, const RECT& r) {
  const TWrenImgSet& imgs = FBox.ImgMsg;
  if (!imgs.Empty() && imgs.StateCount > 0) {
    // The strip's cells follow TWrenMsgDlgType's order; a custom box uses CustomIcon instead.
    const int index = FType == mtCustom ? FBox.CustomIcon : static_cast<int>(FType);
    const RECT cell = WrenStripCell(RECT{0, 0, imgs.Img->Width(), imgs.Img->Height()}, imgs.StateCount, index);
    if (!IsRectEmpty(&cell)) {
      canvas.DrawImage(*imgs.Img, cell, r);
      return;
    }
  }
  // If the strip has no cell for the index, the built-in picture for the type is drawn. A custom
  // box with no image gets no icon.
  if (FType == mtCustom) return;
  static const TWrenPicture icons[] = {wpIconWarning, wpIconError, wpIconInformation, wpIconConfirmation};
  WrenDrawPicture(canvas, icons[FType], r, WrenColorNone);
}

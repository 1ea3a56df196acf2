/*
 * Builds and runs the risk notice. Each question makes a form on the stack; Run places it in the
 * corner, lists it in OpenList and shows it modally. FormShow translates the texts, breaks the
 * path into lines and starts a one-second timer, and each tick passed through WndProc lowers Tag
 * until the notice cancels itself at zero. Only the Allow and Deny buttons give mrYes or mrNo;
 * every other ending is mrCancel, which the two Ask functions turn into the coordinator's deny
 * values. Shortcut questions are kept to one per file by a case-blind set.
 */
#include "app/NotifyWnd.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "app/DialogForms.h"
#include "app/ProtectionTexts.h"
#include "base/SysUtils.h"

namespace {

constexpr TWrenColor Orange = WrenRGB(255, 157, 0);
constexpr TWrenColor OrangeHot = WrenRGB(255, 176, 51);
constexpr TWrenColor OrangeDown = WrenRGB(230, 137, 0);
constexpr int Shadow = 13;

// Run pushes and erases each notice around ShowModal, so nested notices stack with the front one
// last.
std::vector<TfrmProcNotify*> OpenList;

// The files whose question is open, compared without case.
struct TNoCase {
  // Both sides are lowered first, so "C:\A.lnk" and "c:\a.lnk" count as the same file.
  bool operator()(const std::wstring& a, const std::wstring& b) const { return LowerCase(a) < LowerCase(b); }
};
std::set<std::wstring, TNoCase>& OpenFiles() {
  static std::set<std::wstring, TNoCase> files;
  return files;
}

TWrenFont Tahoma(double size, TWrenColor color, bool bold = false) {
  return TWrenFont{L"Tahoma", size, bold, false, false, color};
}

// The path broken after its backslashes into lines of at most width pixels
// (at 96 dpi), so that a long path shows whole rather than only its end. A
// single part wider than that stays on a line of its own.
std::wstring PathInLines(const std::wstring& path, const TWrenFont& font, int width) {
  std::wstring text, line;
  // Each part runs up to and including its backslash, and the last part has none. For
  // "C:\Tools\x.exe" the parts are "C:\", "Tools\" and "x.exe". A part that would push the current
  // line past width first flushes that line.
  for (size_t start = 0; start < path.size();) {
    const size_t slash = path.find(L'\\', start);
    const size_t end = slash == std::wstring::npos ? path.size() : slash + 1;
    const std::wstring part = path.substr(start, end - start);
    // An empty line is never flushed, so the first part always joins it. Widths are measured at
    // scale 1.0.
    if (!line.empty() && WrenMeasureTextRun(line + part, font, 1.0) > width) {
      text += line + L"\r\n";
      line.clear();
    }
    line += part;
    start = end;
  }
  return text + line;
}

}  // namespace

const std::vector<TfrmProcNotify*>& TfrmProcNotify::OpenNotices() { return OpenList; }

TfrmProcNotify::TfrmProcNotify(const std::wstring& fileName, const std::wstring& desc, bool fileMode)
    : TWrenForm(nullptr), FFileMode(fileMode), FFileName(fileName) {
  Name = L"frmProcNotify";
  ClassName = L"TfrmProcNotify";
  SetCaption(L"Tidewell");
  TopMost = true;
  Color = 0xFFFFFF;
  SetBounds(0, 0, 398, 283);

  DDForm = new TWrenDDForm(this);
  DDForm->Name = L"DDForm";
  DDForm->FormBtns = TWrenUIFormBtns{WbiClose};
  DDForm->ColorSet.Caption = DDForm->ColorSet.CaptionActive = Orange;
  DDForm->ColorSet.Border = OrangeDown;
  DDForm->CaptionSet.Height = 30;
  DDForm->Shadow = TWrenMargins{Shadow, Shadow, Shadow, Shadow};
  TWrenControl* work = DDForm->WorkFrame;

  pnlTop = new TWrenPanel(this, work);
  pnlTop->Name = L"pnlTop";
  pnlTop->Color = Orange;
  pnlTop->Borders = TWrenUIBorders{};
  pnlTop->SetBounds(0, 0, 372, 73);
  pnlTop->SetAlign(alTop);
  pnlTop->OnAfterDraw = [this](TWrenComponent*, TWrenCanvas& canvas, const RECT&) {
    const double f = DFactor();
    auto px = [f](int v) { return static_cast<int>(std::lround(v * f)); };
    // Each term is rounded on its own. At a factor of 1.5 the shield's left is 50, its top is 8 +
    // 9 = 17, and it spans 75 pixels each way.
    DrawShield(canvas, RECT{px(33), px(5) + px(6), px(33) + px(50), px(5) + px(6) + px(50)});
  };

  lblTitle = new TWrenLabel(this, pnlTop);
  lblTitle->Name = L"lblTitle";
  lblTitle->Font = Tahoma(12, 0xFFFFFF, true);
  lblTitle->SetCaption(ProtectionText::NoticeTitle.Default);
  lblTitle->SetBounds(94, 13, 270, 22);

  lblDesc = new TWrenLabel(this, pnlTop);
  lblDesc->Name = L"lblDesc";
  lblDesc->Font = Tahoma(9.75, 0xFFFFFF);
  lblDesc->SetCaption(desc);
  lblDesc->SetBounds(94, 39, 270, 20);

  lblProgram = new TWrenLabel(this, work);
  lblProgram->Name = L"lblProgram";
  lblProgram->Font = Tahoma(8, 0x333333);
  lblProgram->SetCaption(ProtectionText::NoticeProgram.Default);
  lblProgram->SetBounds(33, 87, 300, 18);

  edtProgramName = new TWrenMemo(this, work);
  edtProgramName->Name = L"edtProgramName";
  edtProgramName->Color = 0xFFFFFF;
  edtProgramName->BorderColor = WrenRGB(0xD0, 0xD0, 0xD0);
  edtProgramName->Font = Tahoma(8, 0x333333);
  edtProgramName->SetOnlyRead(true);
  // Three lines of a long path fit the box's height.
  edtProgramName->MarginSet.Top = edtProgramName->MarginSet.Bottom = 1;
  edtProgramName->SetText(fileName);
  edtProgramName->SetBounds(33, 109, 326, 46);

  pnlBottom = new TWrenPanel(this, work);
  pnlBottom->Name = L"pnlBottom";
  pnlBottom->Color = 0xFFFFFF;
  pnlBottom->Borders = TWrenUIBorders{};
  pnlBottom->SetBounds(0, 228 - 50, 372, 50);
  pnlBottom->SetAlign(alBottom);

  // Buttons 117 wide placed at 120 and 242 leave a 5-pixel gap, with Allow on the right.
  auto makeButton = [this](const wchar_t* name, int left, bool primary) {
    auto* b = new TWrenButton(this, pnlBottom);
    b->Name = name;
    b->SetBounds(left, 13, 117, 24);
    b->RoundValue = 0;  // square corners keep the one-pixel frame crisp on every side
    if (primary) {
      b->ColorSet = TWrenBtnColorSet{Orange, OrangeHot, OrangeDown, 0xE0E0E0, Orange};
      b->BorderColor = OrangeDown;
      b->FontSet.Font = Tahoma(8, 0xFFFFFF);
      b->FontSet.Normal = b->FontSet.Over = b->FontSet.Down = 0xFFFFFF;
    } else {
      b->ColorSet = TWrenBtnColorSet{0xFFFFFF, WrenRGB(0xF4, 0xF4, 0xF4), WrenRGB(0xE8, 0xE8, 0xE8), 0xF4F4F4, 0xFFFFFF};
      b->BorderColor = WrenRGB(0xC8, 0xC8, 0xC8);
      b->FontSet.Font = Tahoma(8, 0x333333);
      b->FontSet.Normal = b->FontSet.Over = b->FontSet.Down = 0x333333;
    }
    return b;
  };
  btnDeny = makeButton(L"btnDeny", 120, false);
  btnAllow = makeButton(L"btnAllow", 242, true);
  // The modal result ends ShowModal inside Run.
  btnAllow->OnClick = [this](TWrenComponent*) { SetModalResult(mrYes); };
  btnDeny->OnClick = [this](TWrenComponent*) { SetModalResult(mrNo); };

  OnShow = [this](TWrenComponent*) { FormShow(); };
}

void TfrmProcNotify::DrawShield(TWrenCanvas& canvas, const RECT& r) {
  // A white shield with an orange tick: what the question protects.
  const int w = r.right - r.left, h = r.bottom - r.top;
  canvas.FillEllipse(r, 0xFFFFFF, 255);
  // The stroke is a twelfth of the width, at least 2. For a 50-pixel shield it is 4, and the tick
  // runs from (13,26) over (22,34) to (37,17), measured from the corner.
  const int t = std::max(2, w / 12);
  canvas.Line(r.left + w * 27 / 100, r.top + h * 52 / 100, r.left + w * 44 / 100, r.top + h * 69 / 100, Orange, 255, t);
  canvas.Line(r.left + w * 44 / 100, r.top + h * 69 / 100, r.left + w * 74 / 100, r.top + h * 35 / 100, Orange, 255, t);
}

void TfrmProcNotify::FormShow() {
  // The language fonts are set before the path is laid out, so its line breaks are measured in the
  // font that is shown.
  for (TWrenLabel* l : {lblTitle, lblDesc, lblProgram}) l->Font.Name = LangFontName();
  edtProgramName->Font.Name = LangFontName();
  // The box lays its lines out in the font it has when the text is set; the
  // width left for them keeps clear of a scroll bar.
  const int lineWidth = 326 - edtProgramName->MarginSet.Left - edtProgramName->MarginSet.Right - 14;
  edtProgramName->SetText(PathInLines(FFileName, edtProgramName->Font, lineWidth));
  edtProgramName->Select(0, 0);  // from the path's start
  for (TWrenButton* b : {btnDeny, btnAllow})
    b->FontSet.Font.Name = LangFontName();
  DDForm->CaptionSet.Font.Name = LangFontName();
  DDForm->BtnHint.Close = Tr(LangText::ButtonClose);
  btnDeny->Caption = Tr(FFileMode ? ProtectionText::DenyFile : ProtectionText::DenyProgram);
  btnAllow->Caption = Tr(ProtectionText::Allow);
  lblTitle->SetCaption(Tr(ProtectionText::NoticeTitle));
  lblProgram->SetCaption(Tr(ProtectionText::NoticeProgram));

  // Tag holds the seconds left, and Count() reads it.
  Tag = CountdownSeconds;
  SetTimer(Handle(), CountdownTimer, 1000, nullptr);
  Invalidate();
}

void TfrmProcNotify::CountDown() {
  // The first tick shows Allow(29), and the count never goes below 0.
  Tag = std::max<intptr_t>(Tag - 1, 0);
  btnAllow->Caption = Tr(ProtectionText::Allow) + L"(" + std::to_wstring(Tag) + L")";
  btnAllow->Invalidate();
  if (Tag == 0) {
    KillTimer(Handle(), CountdownTimer);
    // At zero the notice answers mrCancel, which Run reports as no answer.
    SetModalResult(mrCancel);
  }
}

LRESULT TfrmProcNotify::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  if (msg == WM_TIMER && wParam == CountdownTimer) {
    // Ticks that come after an answer has been set, or outside the modal loop, are swallowed. This
    // stops the count from moving on or setting a second result.
    if (Modal() && ModalResult() == mrNone) CountDown();
    return 0;
  }
  return TWrenForm::WndProc(msg, wParam, lParam);
}

int TfrmProcNotify::Run() {
  // Without a window there is nothing to show, and the question counts as unanswered.
  if (!HandleNeeded()) return mrCancel;
  // The corner of the primary monitor's work area, at the size the scale gave the window.
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi);
  // Width and Height are already scaled, so the window's right and bottom edges meet the work
  // area's.
  SetBounds(mi.rcWork.right - Width(), mi.rcWork.bottom - Height(), Width(), Height());
  OpenList.push_back(this);
  int result = mrCancel;
  try {
    result = ShowModal();
  } catch (...) {
  }
  OpenList.erase(std::remove(OpenList.begin(), OpenList.end(), this), OpenList.end());
  // The timer is stopped here too, for a window that closed before the count reached zero.
  KillTimer(Handle(), CountdownTimer);
  // Only the two buttons answer; any other way of closing is no answer.
  return result == mrYes || result == mrNo ? result : mrCancel;
}

int TfrmProcNotify::ProcessNotify(const std::wstring& FileName, const std::wstring& desc) {
  TfrmProcNotify form(FileName, desc, false);
  return form.Run();
}

int TfrmProcNotify::IconFileNotify(const std::wstring& FileName) {
  // A file that is already being asked about answers mrCancel at once.
  if (!OpenFiles().insert(FileName).second) return mrCancel;
  struct TForget {
    std::wstring Name;
    // The guard removes the name when the function leaves. Because locals are destroyed in reverse
    // order, this happens after the form has been destroyed.
    ~TForget() { OpenFiles().erase(Name); }
  } forget{FileName};
  TfrmProcNotify form(FileName, L"", true);
  return form.Run();
}

void AskProgramStart(const std::wstring& FileName, int32_t& deny, const std::wstring& desc) {
  // Allow becomes 2, Deny becomes 1, and a time-out or any other close becomes 0.
  switch (TfrmProcNotify::ProcessNotify(FileName, desc)) {
    case mrYes:
      deny = 2;
      break;
    case mrNo:
      deny = 1;
      break;
    default:
      deny = 0;
      break;
  }
}

void AskShortcutFile(const std::wstring& FileName, int32_t& deny, const std::wstring&) {
  // Allow counts the same as no answer here.
  if (TfrmProcNotify::IconFileNotify(FileName) == mrNo) deny = 1;
}

// A sizeable frameless window with a minimum size and minimise/maximise
// buttons, laid out as the main window is (a bar on top, a list filling the
// rest, a status line, a button kept at the right), driven with real input.
#include <gtest/gtest.h>

#include <memory>

#include "tests/wrenui/DemoFixture.h"
#include "tests/wrenui/GuiSupport.h"
#include "tests/support/TestSupport.h"
#include "wrenui/WrenButton.h"
#include "wrenui/WrenDDForm.h"
#include "wrenui/WrenListView.h"

namespace {

class TSizeableForm : public TWrenForm {
public:
  TSizeableForm() {
    Name = L"SizeableForm";
    ClassName = L"TWrenSizeableForm";
    SetCaption(L"可调整大小的窗口 Sizeable window");
    SetBounds(0, 0, 600, 400);
    DDForm = new TWrenDDForm(this);
    DDForm->Shadow = TWrenMargins{10, 10, 10, 10};
    DDForm->Sizeable = true;
    DDForm->FormBtns = TWrenUIFormBtns{WbiClose, WbiMinimize, WbiMaximize};
    DDForm->FixSize.MinWidth = 480;
    DDForm->FixSize.MinHeight = 320;
    TWrenControl* work = DDForm->WorkFrame;

    PnlBar = new TWrenPanel(this, work);
    PnlBar->Name = L"PnlBar";
    PnlBar->Borders = TWrenUIBorders{FbBottom};
    PnlBar->SetBounds(0, 0, 0, 44);
    PnlBar->SetAlign(alTop);
    BtnScan = new TWrenButton(this, PnlBar);
    BtnScan->Name = L"BtnScan";
    BtnScan->Caption = L"扫描 Scan";
    BtnScan->BorderColor = 0xC0C0C0;
    BtnScan->SetBounds(460, 6, 110, 32);
    BtnScan->SetAnchors(TWrenAnchors{akTop, akRight});

    LblStatus = new TWrenLabel(this, work);
    LblStatus->Name = L"LblStatus";
    LblStatus->SetCaption(L"就绪 Ready");
    LblStatus->SetBounds(0, 0, 0, 26);
    LblStatus->SetAlign(alBottom);

    LvItems = new TWrenListView(this, work);
    LvItems->Name = L"LvItems";
    LvItems->AddHeadItem(L"名称 Name", 200);
    LvItems->AddHeadItem(L"位置 Location", 100)->AutoSize = true;
    for (int i = 0; i < 40; ++i) LvItems->AddItem(L"项目 Item " + std::to_wstring(i))->AddSubitem(L"C:\\Temp");
    LvItems->SetAlign(alClient);
  }
  TWrenDDForm* DDForm;
  TWrenPanel* PnlBar;
  TWrenButton* BtnScan;
  TWrenLabel* LblStatus;
  TWrenListView* LvItems;
};

class SizeableFormTest : public TFormOnBackdrop<TSizeableForm> {
protected:
  void SetUp() override { ShowAt(40, 40, true); }
  static int W(const RECT& r) { return r.right - r.left; }
  static int H(const RECT& r) { return r.bottom - r.top; }
  // The children fill the work frame: the bar on top, the status line at the
  // bottom, the list between them, the button at the bar's right.
  void ExpectLaidOut(bool maximised = false) {
    const RECT work = Form->DDForm->WorkFrame->BoundsRect();
    const RECT bar = Form->PnlBar->BoundsRect(), lbl = Form->LblStatus->BoundsRect(), lv = Form->LvItems->BoundsRect();
    EXPECT_EQ(W(bar), W(work));
    EXPECT_EQ(lbl.bottom, H(work));
    EXPECT_EQ(W(lbl), W(work));
    EXPECT_EQ(lv.top, bar.bottom);
    EXPECT_EQ(lv.bottom, lbl.top);
    EXPECT_EQ(W(lv), W(work));
    // 8 pixels at 96 dpi, rounded as the layout was scaled.
    EXPECT_NEAR(W(bar) - Form->BtnScan->BoundsRect().right, Form->DDForm->Scaled(8), 1);
    // What the user sees: the window's own border at the body's bottom right,
    // the backdrop just outside it (off the screen when maximised).
    const RECT wr = WindowRect();
    const int s = Form->DDForm->Scaled(10);
    const int x = wr.right - s - 1, y = wr.bottom - s - 1;
    TWrenBitmap32 shot;
    ASSERT_TRUE(GrabScreen(RECT{x, y, x + 1, y + 1}, shot));
    const TWrenColor b = Form->DDForm->ColorSet.Border;
    EXPECT_EQ(Rgb(shot, 0, 0), (WrenRed(b) << 16) | (WrenGreen(b) << 8) | WrenBlue(b));
    if (!maximised) {
      ASSERT_TRUE(GrabScreen(RECT{x + 1, y + 1, x + 2, y + 2}, shot));
      EXPECT_EQ(Rgb(shot, 0, 0), 0xFF00FFu);
    }
  }

};

TEST_F(SizeableFormTest, BorderDragResizesReLaysAndStopsAtTheMinimumSize) {
  ExpectLaidOut();
  const RECT r0 = WindowRect();
  const int s = Form->DDForm->Scaled(10);
  // The bottom right corner of the body, two pixels in.
  const int cx = r0.right - s - 2, cy = r0.bottom - s - 2;
  DragFromTo(cx, cy, cx + 120, cy + 80);
  ASSERT_TRUE(PumpUntil([&] { return W(WindowRect()) != W(r0); }, 3000));
  PumpFor(100);
  const RECT r1 = WindowRect();
  EXPECT_EQ(r1.left, r0.left);
  EXPECT_EQ(r1.top, r0.top);
  // The pointer's absolute coordinates may land a pixel short.
  EXPECT_NEAR(W(r1), W(r0) + 120, 1);
  EXPECT_NEAR(H(r1), H(r0) + 80, 1);
  EXPECT_EQ(Form->Width(), W(r1));
  EXPECT_EQ(Form->Buffer().Width(), W(r1));
  ExpectLaidOut();
  SaveScreenRect(r1, L"sizeable_dragged");

  // The left edge dragged far inward stops at the minimum width; the right
  // edge stays where it was.
  const int lx = r1.left + s + 1, ly = (r1.top + r1.bottom) / 2;
  DragFromTo(lx, ly, lx + 500, ly);
  ASSERT_TRUE(PumpUntil([&] { return W(WindowRect()) != W(r1); }, 3000));
  PumpFor(100);
  const RECT r2 = WindowRect();
  // Wine's sizing loop stops the pointer one pixel inside the limit.
  EXPECT_NEAR(W(r2), Form->DDForm->Scaled(480), 1);
  EXPECT_EQ(r2.right, r1.right);
  EXPECT_EQ(H(r2), H(r1));
  ExpectLaidOut();
  SaveScreenRect(r2, L"sizeable_minimum");
}

TEST_F(SizeableFormTest, MaximiseFillsTheWorkAreaAndRestoreReturns) {
  const RECT r0 = WindowRect();
  TWrenCaptionBtn* max = Form->DDForm->CaptionButton(WbiMaximize);
  ASSERT_NE(max, nullptr);
  EXPECT_EQ(max->Hint, L"Maximize");
  POINT p = max->ClientToScreen(POINT{max->Width() / 2, max->Height() / 2});
  ClickAt(p.x, p.y);
  ASSERT_TRUE(PumpUntil([&] { return IsZoomed(Form->Handle()) != FALSE; }, 3000));
  PumpFor(200);
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int s = Form->DDForm->Scaled(10);
  RECT expected = work;
  InflateRect(&expected, s, s);
  const RECT rm = WindowRect();
  EXPECT_TRUE(EqualRect(&rm, &expected)) << rm.left << "," << rm.top << "," << rm.right << "," << rm.bottom;
  EXPECT_EQ(Form->Width(), W(rm));
  EXPECT_TRUE(max->Restore);
  EXPECT_EQ(max->Hint, L"Restore");
  ExpectLaidOut(true);
  // No border drag while maximised.
  EXPECT_EQ(SendMessageW(Form->Handle(), WM_NCHITTEST, 0, MAKELPARAM(work.left + 1, work.top + 100)), HTCLIENT);
  SaveScreenRect(work, L"sizeable_maximised");

  p = max->ClientToScreen(POINT{max->Width() / 2, max->Height() / 2});
  ClickAt(p.x, p.y);
  ASSERT_TRUE(PumpUntil([&] { return IsZoomed(Form->Handle()) == FALSE; }, 3000));
  PumpFor(200);
  const RECT rr = WindowRect();
  EXPECT_TRUE(EqualRect(&rr, &r0));
  EXPECT_FALSE(max->Restore);
  EXPECT_EQ(max->Hint, L"Maximize");
  ExpectLaidOut();
  SaveScreenRect(rr, L"sizeable_restored");
}
}  // namespace

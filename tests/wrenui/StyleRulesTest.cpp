// The pure rules of the skin model: state cells, strips, stretching, DPI
// sizes, background precedence, and how drawing leaves the pixels.
#include <gtest/gtest.h>

#include <cmath>

#include "wrenui/WrenStyle.h"

namespace {
constexpr uint32_t kNone = 0;

// A bitmap filled with one premultiplied colour.
std::shared_ptr<TWrenBitmap32> Solid(int w, int h, uint32_t argb) {
  auto b = std::make_shared<TWrenBitmap32>(w, h);
  b->Clear(argb);
  return b;
}
}  // namespace

TEST(WrenStateCell, EveryStateOnStripsOfOneToFiveCells) {
  // Columns: normal, over, down, disabled, selected.
  const int expected[5][5] = {
      {0, 0, 0, 0, 0},  // 1 cell
      {0, 1, 0, 0, 0},  // 2 cells: down and selected have no cell of their own
      {0, 1, 2, 0, 2},  // 3 cells: disabled shows normal, selected shows down
      {0, 1, 2, 3, 2},  // 4 cells: selected shows down
      {0, 1, 2, 3, 4},  // 5 cells
  };
  for (int count = 1; count <= 5; ++count)
    for (int s = bsNormal; s <= bsSelect; ++s)
      EXPECT_EQ(WrenStateCell(static_cast<TWrenUIBtnStatus>(s), count), expected[count - 1][s])
          << "state " << s << " with " << count << " cells";
}

TEST(WrenStateCell, StateFromFlagsDisabledFirstThenSelectedDownOver) {
  EXPECT_EQ(WrenControlState(false, true, true, true), bsDisable);
  EXPECT_EQ(WrenControlState(true, true, true, true), bsSelect);
  EXPECT_EQ(WrenControlState(true, false, true, true), bsDown);
  EXPECT_EQ(WrenControlState(true, false, false, true), bsOver);
  EXPECT_EQ(WrenControlState(true, false, false, false), bsNormal);
}

TEST(WrenStrip, CellsOfEqualWidthAndNothingForZeroCells) {
  const RECT strip{0, 0, 25, 10};  // 25 is not a multiple of 3: the last column is unused
  struct {
    int count, index;
    RECT cell;
  } cases[] = {
      {3, 0, {0, 0, 8, 10}}, {3, 2, {16, 0, 24, 10}}, {1, 0, {0, 0, 25, 10}},
      {0, 0, {0, 0, 0, 0}},  {3, 3, {0, 0, 0, 0}},    {30, 0, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const RECT got = WrenStripCell(strip, c.count, c.index);
    EXPECT_TRUE(EqualRect(&got, &c.cell)) << c.count << " cells, cell " << c.index << ": " << got.left << ","
                                          << got.right;
  }
  // A strip on an offset skin rectangle starts at its own left edge.
  const RECT skin = WrenStripCell(RECT{40, 5, 70, 15}, 3, 1);
  EXPECT_EQ(skin.left, 50);
  EXPECT_EQ(skin.right, 60);

  // Drawing with StateCount 0 leaves the target untouched.
  TWrenBitmap32 target(30, 10);
  TWrenCanvas canvas(target, POINT{0, 0}, RECT{0, 0, 30, 10});
  TWrenImgSet set;
  set.Img = Solid(30, 10, 0xFFFF0000);
  set.StateCount = 0;
  EXPECT_FALSE(WrenDrawStateImage(canvas, RECT{0, 0, 30, 10}, set, bsNormal, 255));
  EXPECT_EQ(target.Pixel(5, 5), kNone);
}

namespace {
// A 24 x 23 cell whose nine regions (split 6, 5, 18, 18) each have their own colour.
constexpr uint32_t kRegion[3][3] = {{0xFF110000, 0xFF220000, 0xFF330000},
                                     {0xFF440000, 0xFF550000, 0xFF660000},
                                     {0xFF770000, 0xFF880000, 0xFF990000}};
TWrenBitmap32 NineRegionCell() {
  TWrenBitmap32 cell(24, 23);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 24; ++x) cell.Row(y)[x] = kRegion[y < 5 ? 0 : y < 18 ? 1 : 2][x < 6 ? 0 : x < 18 ? 1 : 2];
  return cell;
}
// How many pixels of row y of bmp have the colour.
int CountInRow(const TWrenBitmap32& bmp, int y, uint32_t color) {
  int n = 0;
  for (int x = 0; x < bmp.Width(); ++x) n += bmp.Pixel(x, y) == color;
  return n;
}
int CountInColumn(const TWrenBitmap32& bmp, int x, uint32_t color) {
  int n = 0;
  for (int y = 0; y < bmp.Height(); ++y) n += bmp.Pixel(x, y) == color;
  return n;
}
}  // namespace

TEST(WrenStretch, NinePartsKeepCornersAndStretchTheMiddle) {
  const TWrenBitmap32 cell = NineRegionCell();
  TWrenBitmap32 out(100, 23);
  TWrenUIPadding split;
  split.Set(6, 5, 18, 18);
  WrenDrawCell(out, RECT{0, 0, 100, 23}, RECT{0, 0, 100, 23}, cell, RECT{0, 0, 24, 23}, split, 255);
  // Four corners of 6 x 5.
  for (int r : {0, 2})
    for (int c : {0, 2}) {
      const int y0 = r == 0 ? 0 : 18, x0 = c == 0 ? 0 : 94;
      for (int y = y0; y < y0 + 5; ++y)
        for (int x = x0; x < x0 + 6; ++x) ASSERT_EQ(out.Pixel(x, y), kRegion[r][c]) << x << "," << y;
    }
  // The middle column is 88 pixels wide in every row band; the middle row keeps 13 rows.
  EXPECT_EQ(CountInRow(out, 0, kRegion[0][1]), 88);
  EXPECT_EQ(CountInRow(out, 10, kRegion[1][1]), 88);
  EXPECT_EQ(CountInRow(out, 22, kRegion[2][1]), 88);
  EXPECT_EQ(CountInColumn(out, 50, kRegion[1][1]), 13);
  EXPECT_EQ(CountInRow(out, 10, kRegion[1][0]), 6);
  EXPECT_EQ(CountInRow(out, 10, kRegion[1][2]), 6);
}

TEST(WrenStretch, HorizontalOnlySplitGivesThreePartsOfFullHeight) {
  const TWrenBitmap32 cell = NineRegionCell();
  TWrenBitmap32 out(100, 46);
  TWrenUIPadding split;
  split.Set(6, 0, 18, 0);  // no vertical split
  const auto parts = WrenStretchParts(24, 23, split, RECT{0, 0, 100, 46});
  ASSERT_EQ(parts.size(), 3u);
  for (const TWrenPart& p : parts) {
    EXPECT_EQ(p.Src.bottom - p.Src.top, 23);
    EXPECT_EQ(p.Dst.bottom - p.Dst.top, 46);
  }
  WrenDrawCell(out, RECT{0, 0, 100, 46}, RECT{0, 0, 100, 46}, cell, RECT{0, 0, 24, 23}, split, 255);
  EXPECT_EQ(CountInRow(out, 0, kRegion[0][0]), 6);
  EXPECT_EQ(CountInRow(out, 0, kRegion[0][1]), 88);
  EXPECT_EQ(CountInRow(out, 0, kRegion[0][2]), 6);
  // Rows are stretched too: the 5 top rows become 10.
  EXPECT_EQ(CountInColumn(out, 50, kRegion[0][1]), 10);
}

TEST(WrenStretch, WithoutValidSplitTheWholeCellIsStretched) {
  const TWrenBitmap32 cell = NineRegionCell();
  TWrenUIPadding reversed;
  reversed.Set(18, 0, 6, 0);  // Left > Right: not a split
  for (const TWrenUIPadding& split : {TWrenUIPadding{}, reversed}) {
    const auto parts = WrenStretchParts(24, 23, split, RECT{0, 0, 48, 23});
    ASSERT_EQ(parts.size(), 1u);
    TWrenBitmap32 out(48, 23);
    WrenDrawCell(out, RECT{0, 0, 48, 23}, RECT{0, 0, 48, 23}, cell, RECT{0, 0, 24, 23}, split, 255);
    // Doubled across: every region's width doubles (nearest neighbour).
    EXPECT_EQ(CountInRow(out, 0, kRegion[0][0]), 12);
    EXPECT_EQ(CountInRow(out, 0, kRegion[0][1]), 24);
    EXPECT_EQ(CountInRow(out, 0, kRegion[0][2]), 12);
  }
}

TEST(WrenDpiSizes, ItemsNamedAndScaledAndLookedUpByExactFactor) {
  TWrenUISet set;
  EXPECT_EQ(set.GetDPIWidth(1.0), 0);  // no item
  set.Sizes.Add();
  EXPECT_EQ(set.GetDPIWidth(2.0), 16);  // one item answers for every factor
  set.Sizes.Add();
  set.Sizes.Add();
  const struct {
    const wchar_t* name;
    int size;
    double factor;
  } items[] = {{L"dpi0", 16, 1.0}, {L"dpi1", 20, 1.25}, {L"dpi2", 24, 1.5}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(set.Sizes.Items(i).Name, items[i].name);
    EXPECT_EQ(set.Sizes.Items(i).Width, items[i].size);
    EXPECT_EQ(set.Sizes.Items(i).Height, items[i].size);
    EXPECT_DOUBLE_EQ(set.Sizes.Items(i).DFactor, items[i].factor);
  }
  EXPECT_EQ(set.GetDPIWidth(1.5), 24);
  EXPECT_EQ(set.GetDPIHeight(1.25), 20);
  EXPECT_EQ(set.GetDPIWidth(1.0), 16);
  EXPECT_EQ(set.GetDPIWidth(1.75), 24);  // no item: the last one
  set.Sizes.Items(1).Width = 0;
  EXPECT_EQ(set.GetDPIWidth(1.25), 24);  // a zero width falls back to the last too
}

TEST(WrenBackground, PrecedenceSkinThenImageSetThenOwnImageThenColours) {
  EXPECT_EQ(WrenChooseBackground(true, true, true), bkSkin);
  EXPECT_EQ(WrenChooseBackground(false, true, true), bkImgSet);
  EXPECT_EQ(WrenChooseBackground(false, false, true), bkImgRes);
  EXPECT_EQ(WrenChooseBackground(false, false, false), bkColors);

  // The same order on pixels: each source in its own colour.
  auto skinBmp = Solid(40, 10, 0xFF0000FF);  // blue skin area
  TWrenSkinSet skin;
  skin.Rect = TWrenUIRect{0, 0, 40, 10};
  TWrenImgSet imgSet, imgRes;
  imgSet.Img = Solid(10, 10, 0xFF00FF00);  // green
  imgRes.Img = Solid(10, 10, 0xFFFF0000);  // red
  TWrenLook look;
  look.Skin = &skin;
  look.SkinBmp = skinBmp.get();
  look.ImgSet = &imgSet;
  look.ImgRes = &imgRes;
  look.Colors = TWrenBtnColorSet::All(WrenRGB(0x12, 0x34, 0x56));
  const struct {
    bool skin, set, res;
    uint32_t pixel;
  } cases[] = {{true, true, true, 0xFF0000FF},
               {false, true, true, 0xFF00FF00},
               {false, false, true, 0xFFFF0000},
               {false, false, false, 0xFF123456}};
  for (const auto& c : cases) {
    TWrenLook l = look;
    if (!c.skin) l.Skin = nullptr;
    if (!c.set) l.ImgSet = nullptr;
    if (!c.res) l.ImgRes = nullptr;
    TWrenBitmap32 out(20, 10);
    TWrenCanvas canvas(out, POINT{0, 0}, RECT{0, 0, 20, 10});
    WrenDrawBackground(canvas, RECT{0, 0, 20, 10}, bsNormal, l);
    EXPECT_EQ(out.Pixel(10, 5), c.pixel);
  }
  // An empty skin rectangle does not count as a skin.
  skin.Rect = TWrenUIRect{};
  TWrenBitmap32 out(20, 10);
  TWrenCanvas canvas(out, POINT{0, 0}, RECT{0, 0, 20, 10});
  EXPECT_EQ(WrenDrawBackground(canvas, RECT{0, 0, 20, 10}, bsNormal, look), bkImgSet);
}

TEST(WrenBackground, NoneDrawsNothingAndDisabledBorderIsGrey) {
  TWrenLook look;
  look.Colors = TWrenBtnColorSet::All(WrenColorNone);
  look.BorderColor = WrenColorNone;
  TWrenBitmap32 out(20, 10);
  {
    TWrenCanvas canvas(out, POINT{0, 0}, RECT{0, 0, 20, 10});
    WrenDrawBackground(canvas, RECT{0, 0, 20, 10}, bsNormal, look);
    canvas.FillRoundRect(RECT{0, 0, 20, 10}, 4, WrenColorNone);
  }
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(out.Pixel(x, y), kNone);

  look.Colors = TWrenBtnColorSet::All(0xFFFFFF);
  look.BorderColor = WrenRGB(255, 0, 0);
  for (TWrenColor border : {WrenRGB(255, 0, 0), WrenColorNone}) {
    look.BorderColor = border;
    TWrenCanvas canvas(out, POINT{0, 0}, RECT{0, 0, 20, 10});
    WrenDrawBackground(canvas, RECT{0, 0, 20, 10}, bsDisable, look);
    EXPECT_EQ(out.Pixel(0, 5), 0xFF808080u);
    EXPECT_EQ(out.Pixel(10, 0), 0xFF808080u);
    EXPECT_EQ(out.Pixel(10, 5), 0xFFFFFFFFu);
  }
  TWrenCanvas canvas(out, POINT{0, 0}, RECT{0, 0, 20, 10});
  look.BorderColor = WrenRGB(255, 0, 0);
  WrenDrawBackground(canvas, RECT{0, 0, 20, 10}, bsNormal, look);
  EXPECT_EQ(out.Pixel(0, 5), 0xFFFF0000u);
}

TEST(WrenCanvas, TextIsAntialiasedWithValidPremultipliedAlpha) {
  TWrenBitmap32 out(200, 40);
  {
    TWrenCanvas canvas(out, POINT{0, 0}, RECT{0, 0, 200, 40});
    TWrenFont font;
    font.Size = 14;
    font.Color = WrenRGB(0, 0, 0);
    canvas.DrawText(L"Wren 中文", RECT{0, 0, 200, 40}, font);
  }
  int opaque = 0, partial = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x) {
      const uint32_t p = out.Pixel(x, y), a = p >> 24;
      ASSERT_LE((p >> 16) & 0xFF, a);  // premultiplied: no channel above alpha
      if (a == 255) ++opaque;
      else if (a > 0) ++partial;
    }
  EXPECT_GT(opaque, 20);  // solid stems
  EXPECT_GT(partial, 20); // antialiased edges
  // The Chinese half drew glyphs too (not nothing): ink right of the Latin word.
  int inkRight = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 80; x < 200; ++x) inkRight += (out.Pixel(x, y) >> 24) > 128;
  EXPECT_GT(inkRight, 30);
}

TEST(WrenCanvas, TextTooLongForItsLineEndsInAnEllipsisThatFits) {
  TWrenFont font;
  const std::wstring text = L"Tidewell 删除目标文件及所在目录 C:\\Program Files\\Vendor\\app.exe";
  const int full = WrenMeasureTextRun(text, font, 1.0);
  ASSERT_GT(full, 100);
  EXPECT_EQ(WrenEllipsisText(text, font, 1.0, full + 1), text);
  for (const int width : {full - 1, full / 2, 40}) {
    const std::wstring cut = WrenEllipsisText(text, font, 1.0, width);
    EXPECT_EQ(cut.back(), L'\u2026') << width;
    EXPECT_LE(WrenMeasureTextRun(cut, font, 1.0), width);
    EXPECT_EQ(text.compare(0, cut.size() - 1, cut, 0, cut.size() - 1), 0) << "a prefix of the text";
  }
  EXPECT_EQ(WrenEllipsisText(text, font, 1.0, 1), L"\u2026");
  // A character outside the BMP is kept whole or dropped whole.
  const std::wstring wide = L"ab\U0001F600\U0001F600\U0001F600\U0001F600";
  for (int width = 1; width < WrenMeasureTextRun(wide, font, 1.0); ++width) {
    const std::wstring cut = WrenEllipsisText(wide, font, 1.0, width);
    ASSERT_GE(cut.size(), 1u);
    if (cut.size() >= 2) {
      EXPECT_FALSE(IS_HIGH_SURROGATE(cut[cut.size() - 2])) << width;
    }
  }
}

#include "wrenui/WrenButton.h"
#include "wrenui/WrenDDForm.h"
#include "wrenui/WrenMsgBox.h"
#include "wrenui/WrenPopupMenu.h"

TEST(WrenDDForm, OnSomethingThatIsNotAFormRaises) {
  TWrenPanel panel(nullptr, nullptr);
  try {
    new TWrenDDForm(&panel);
    FAIL() << "no error raised";
  } catch (const EWrenUIError& e) {
    EXPECT_STREQ(e.what(), "A parent control must TForm");
  }
  EXPECT_EQ(panel.ComponentCount(), 0);  // nothing left behind
  TWrenForm form;
  auto* dd = new TWrenDDForm(&form);
  EXPECT_EQ(form.Presenter(), dd);
  EXPECT_TRUE(dd->CanMove);
  EXPECT_FALSE(dd->CanMoveAny);
  EXPECT_EQ(dd->Alpha, 255);
  EXPECT_TRUE(dd->FormBtns == TWrenUIFormBtns{WbiClose});
  EXPECT_EQ(dd->DrawStyle, DsOwner);
}

TEST(WrenMsgBox, ButtonSetsGiveTheirButtonsInOrderAndResultCodes) {
  using B = TWrenMsgDlgButtons;
  const struct {
    B set;
    std::vector<TWrenMsgDlgBtn> order;
  } cases[] = {
      {B{mbYes, mbNo}, {mbNo, mbYes}},
      {B{mbOK}, {mbOK}},
      {B{mbYes, mbNo, mbCancel}, {mbCancel, mbNo, mbYes}},
      {B{mbOK, mbCancel}, {mbCancel, mbOK}},
      {B{mbAbort, mbIgnore}, {mbAbort, mbIgnore}},
      {B{mbAbort, mbRetry, mbIgnore}, {mbAbort, mbRetry, mbIgnore}},
      {B{mbYes, mbNo, mbCancel, mbYesToAll, mbNoToAll}, {mbCancel, mbYesToAll, mbNo, mbNoToAll, mbYes}},
      {B{mbYes, mbOK}, {}},
      {B{mbHelp}, {}},
      {B{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(WrenMsgDlgButtonOrder(c.set), c.order);
  const std::pair<TWrenMsgDlgBtn, int> results[] = {{mbYes, 6},   {mbNo, 7},      {mbOK, 1},       {mbCancel, 2},
                                                    {mbAbort, 3}, {mbRetry, 4},   {mbIgnore, 5},   {mbAll, 12},
                                                    {mbNoToAll, 13}, {mbYesToAll, 14}, {mbHelp, 9}, {mbClose, 8}};
  for (const auto& [b, r] : results) EXPECT_EQ(WrenMsgDlgResult(b), r);
}

TEST(WrenPopupMenu, PlacementNearTheWorkAreaCorner) {
  const RECT work{0, 0, 1280, 760};
  // Room enough: at the point.
  POINT p = TWrenPopupMenu::PlaceMenu(100, 100, 150, 200, work);
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.y, 100);
  // Near the bottom right corner: moved up to end at the bottom, and left of the point.
  p = TWrenPopupMenu::PlaceMenu(1270, 750, 150, 200, work);
  EXPECT_EQ(p.x, 1120);
  EXPECT_EQ(p.y, 560);
}

#include "wrenui/WrenFrameControl.h"

namespace {
// A 3-cell strip 30 x 12: red, green, blue cells.
std::shared_ptr<TWrenBitmap32> RgbStrip() {
  auto b = std::make_shared<TWrenBitmap32>(30, 12);
  const uint32_t c[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 30; ++x) b->Row(y)[x] = c[x / 10];
  return b;
}
}  // namespace

TEST(WrenLoadStyle, StyleSetsComeFromTheWindowAndOwnerEventsAskAtEachDrawing) {
  TWrenForm form;
  auto* dd = new TWrenDDForm(&form);
  auto* img = new TWrenImgStyle(&form);
  img->Btn.Img = RgbStrip();
  img->Btn.StateCount = 3;
  dd->ImgStyle = img;
  auto* styled = new TWrenButton(&form, dd->WorkFrame);
  styled->DrawStyle = DsStyle;
  styled->AutoFit = true;
  styled->SetBounds(0, 0, 40, 30);
  auto* owned = new TWrenButton(&form, dd->WorkFrame);
  owned->DrawStyle = DsOwner;
  owned->SetBounds(0, 40, 40, 30);
  int asked = 0;
  TWrenImgSet ownerSet;
  ownerSet.Img = RgbStrip();
  ownerSet.StateCount = 1;  // the whole strip as one cell
  owned->OnOwnerImgSet = [&](TWrenComponent*) -> const TWrenImgSet* {
    ++asked;
    return &ownerSet;
  };
  dd->FormLoaded();  // what the window does when it loads
  EXPECT_EQ(styled->DDForm, dd);
  const int expectedH = form.DFactor() > 1 ? static_cast<int>(std::lround(12 * form.DFactor())) : 12;
  EXPECT_EQ(styled->Height(), expectedH);  // AutoFit: the image's height
  TWrenBitmap32 out;
  styled->PaintTo(out);
  EXPECT_EQ(out.Pixel(5, 5), 0xFFFF0000u);  // normal cell of the style's strip
  styled->SetEnabled(false);
  styled->PaintTo(out);
  EXPECT_EQ(out.Pixel(5, 5), 0xFFFF0000u);  // 3 cells: disabled shows the normal one
  owned->PaintTo(out);
  owned->PaintTo(out);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(out.Pixel(2, 5), 0xFFFF0000u);
  EXPECT_EQ(out.Pixel(38, 5), 0xFF0000FFu);
  // DsColor ignores every set: its colour set only.
  owned->DrawStyle = DsColor;
  owned->ColorSet = TWrenBtnColorSet::All(WrenRGB(0x10, 0x20, 0x30));
  owned->PaintTo(out);
  EXPECT_EQ(out.Pixel(20, 5), 0xFF102030u);
  EXPECT_EQ(asked, 2);
}

TEST(WrenFrameControl, ShowContentMovesThePageIntoTheHostAndLinksItsControls) {
  TWrenForm host;
  auto* dd = new TWrenDDForm(&host);
  dd->WorkFrame->SetBounds(0, 0, 300, 200);
  TWrenUIFrameControl page;
  auto* btn = new TWrenButton(&page, page.Page);
  btn->SetBounds(10, 10, 80, 24);
  EXPECT_EQ(btn->Form(), &page);
  page.ShowContent(dd, dd->WorkFrame);
  EXPECT_EQ(btn->Form(), &host);
  EXPECT_EQ(btn->DDForm, dd);
  EXPECT_EQ(page.Page->Width(), 300);
  EXPECT_TRUE(btn->Showing());
  page.HideContent();
  EXPECT_FALSE(btn->Showing());
}

#include "wrenui/WrenPictures.h"

TEST(WrenLayout, AlignedControlsFillTheEdgesAndAnchoredOnesKeepTheirDistances) {
  TWrenForm form;  // no window: the layout alone
  form.SetBounds(0, 0, 400, 300);
  auto* top = new TWrenPanel(&form, &form);
  top->SetBounds(0, 0, 0, 40);
  top->SetAlign(alTop);
  auto* bottom = new TWrenPanel(&form, &form);
  bottom->SetBounds(0, 0, 0, 20);
  bottom->SetAlign(alBottom);
  auto* left = new TWrenPanel(&form, &form);
  left->SetBounds(0, 0, 50, 0);
  left->SetAlign(alLeft);
  auto* client = new TWrenPanel(&form, &form);
  client->SetAlign(alClient);
  // Inside the client panel, sized later: distances are taken once it has a size.
  auto* btn = new TWrenButton(&form, client);
  btn->SetBounds(250, 200, 80, 30);
  btn->SetAnchors(TWrenAnchors{akRight, akBottom});
  auto* wide = new TWrenButton(&form, client);
  wide->SetBounds(10, 10, 300, 30);
  wide->SetAnchors(TWrenAnchors{akLeft, akTop, akRight});
  auto rect = [](TWrenControl* c) {
    const RECT r = c->BoundsRect();
    return std::vector<LONG>{r.left, r.top, r.right, r.bottom};
  };
  EXPECT_EQ(rect(top), (std::vector<LONG>{0, 0, 400, 40}));
  EXPECT_EQ(rect(bottom), (std::vector<LONG>{0, 280, 400, 300}));
  EXPECT_EQ(rect(left), (std::vector<LONG>{0, 40, 50, 280}));
  EXPECT_EQ(rect(client), (std::vector<LONG>{50, 40, 400, 280}));
  EXPECT_EQ(rect(btn), (std::vector<LONG>{250, 200, 330, 230}));

  form.SetBounds(0, 0, 500, 350);
  EXPECT_EQ(rect(client), (std::vector<LONG>{50, 40, 500, 330}));
  EXPECT_EQ(rect(btn), (std::vector<LONG>{350, 250, 430, 280}));
  EXPECT_EQ(rect(wide), (std::vector<LONG>{10, 10, 410, 40}));
  // Shrunk below the stretched control's width and back: nothing is lost.
  form.SetBounds(0, 0, 100, 350);
  EXPECT_EQ(wide->Width(), 0);
  form.SetBounds(0, 0, 500, 350);
  EXPECT_EQ(rect(wide), (std::vector<LONG>{10, 10, 410, 40}));
  // A hidden aligned control gives its room to the others.
  top->SetVisible(false);
  EXPECT_EQ(rect(client), (std::vector<LONG>{50, 0, 500, 330}));
}

TEST(WrenPictures, EveryPictureAtEveryScaleAndTheScaleForEachFactor) {
  const std::pair<double, int> scales[] = {{1.0, 100}, {1.25, 150}, {1.5, 150}, {1.75, 200}, {2.0, 200}, {3.0, 200}};
  for (auto [factor, scale] : scales) EXPECT_EQ(WrenPictureScale(factor), scale) << factor;
  // Sizes at 100 %: glyphs 10, check 14, chevrons 10 x 6, sub-menu arrow 5 x 9,
  // three knob cells of 26, icons 32.
  struct {
    TWrenPicture Picture;
    int W, H;
  } const sizes[] = {{wpCaptionClose, 10, 10}, {wpCaptionMinimize, 10, 10}, {wpCaptionMaximize, 10, 10},
                     {wpCaptionRestore, 10, 10}, {wpCaptionMenu, 10, 10}, {wpCaptionSkin, 10, 10},
                     {wpCheck, 14, 14}, {wpArrowDown, 10, 6}, {wpArrowUp, 10, 6}, {wpArrowRight, 5, 9},
                     {wpKnob, 78, 26}, {wpIconWarning, 32, 32}, {wpIconError, 32, 32},
                     {wpIconInformation, 32, 32}, {wpIconConfirmation, 32, 32}};
  for (const auto& s : sizes)
    for (double f : {1.0, 1.5, 2.0}) {
      const TWrenImage32 img = WrenPictureImage(s.Picture, f);
      ASSERT_TRUE(img) << s.Picture << " at " << f;
      EXPECT_EQ(img->Width(), static_cast<int>(std::lround(s.W * f))) << s.Picture << " at " << f;
      EXPECT_EQ(img->Height(), static_cast<int>(std::lround(s.H * f))) << s.Picture << " at " << f;
    }
  // A mask takes the colour asked for, with its own alpha.
  const TWrenImage32 mask = WrenPictureImage(wpCaptionMaximize, 1.0);
  const TWrenImage32 red = WrenPictureImage(wpCaptionMaximize, 1.0, WrenRGB(255, 0, 0));
  ASSERT_TRUE(mask && red);
  EXPECT_EQ(mask->Pixel(0, 0), 0xFFFFFFFFu);  // the frame's corner, white
  EXPECT_EQ(red->Pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(red->Pixel(5, 5), 0u);  // the clear middle
}

/*
 * Unit tests for the list view's model, geometry and scroll arithmetic. Items and groups are
 * turned into rows, and hidden items and collapsed groups drop out. Each row's height comes from
 * the callback given to SetRowHeights and is kept as prefix sums in RowTops. TWrenLvGeometry maps
 * pixels to rows and columns: it uses a fixed ItemHeight unless Tops points at a model's RowTops.
 * TWrenScrollModel converts between a scroll position and a thumb offset in a track.
 */
#include "wrenui/ListViewModel.h"
#include "wrenui/ScrollModel.h"

#include <gtest/gtest.h>

namespace {

TEST(ListViewModel, ItemsSubItemsAndIndexes) {
  TWrenLvModel m;
  // Four items, item0 to item3, in no group and all visible, so each is its own row.
  for (int i = 0; i < 4; ++i) m.AddItem(L"item" + std::to_wstring(i));
  TWrenLvItem* item = m.Items(2);
  ASSERT_NE(item, nullptr);
  item->AddSubitem(L"a");
  item->AddSubitem(L"b");
  EXPECT_EQ(item->SubCount(), 2);
  EXPECT_EQ(item->SubItem(1)->Caption, L"b");
  EXPECT_EQ(item->SubItem(2), nullptr);
  EXPECT_EQ(item->SubItem(-1), nullptr);
  EXPECT_EQ(m.Items(4), nullptr);

  // The item that was at index 2 ("item2") now has index 1, so the pointer taken above still finds
  // it by its new index.
  m.DeleteItem(1);
  EXPECT_EQ(m.Count(), 3);
  EXPECT_EQ(item->Index(), 1) << "items after a deleted one move up";
  EXPECT_EQ(m.Items(1), item);
  m.DeleteItem(7);  // out of range: nothing happens
  EXPECT_EQ(m.Count(), 3);
  m.Clear();
  EXPECT_EQ(m.Count(), 0);
  EXPECT_EQ(m.RowCount(), 0);
}

// With items 1 and 4 hidden, the rows are the items captioned 0, 2, 3 and 5. So row 1 is "2", row
// 3 is "5", and item 5 sits at row 3.
TEST(ListViewModel, HiddenItemsAreNotRows) {
  TWrenLvModel m;
  for (int i = 0; i < 6; ++i) m.AddItem(std::to_wstring(i));
  m.Items(1)->SetVisible(false);
  m.Items(4)->SetVisible(false);
  EXPECT_EQ(m.RowCount(), 4);
  EXPECT_EQ(m.RowItem(1)->Caption, L"2");
  EXPECT_EQ(m.RowItem(3)->Caption, L"5");
  EXPECT_EQ(m.RowItem(4), nullptr);
  EXPECT_EQ(m.RowOf(m.Items(5)), 3);
  EXPECT_EQ(m.RowOf(m.Items(1)), -1);

  m.DeleteItem(1);  // deleting a hidden item
  EXPECT_EQ(m.RowCount(), 4);
  // After the delete the captions are 0, 2, 3, 4, 5, so Items(3) is the hidden "4". Showing it
  // gives rows 0, 2, 3, 4, 5, and "4" lands at row 3.
  m.Items(3)->SetVisible(true);
  EXPECT_EQ(m.RowCount(), 5);
  EXPECT_EQ(m.RowItem(3)->Caption, L"4");

  TWrenLvModel other;
  EXPECT_EQ(other.RowOf(m.Items(0)), -1) << "an item of another list";
}

// The rows as text: items by caption, group rows in brackets.
std::wstring Rows(const TWrenLvModel& m) {
  std::wstring s;
  for (int row = 0; row < m.RowCount(); ++row) {
    const TWrenGroupItem* group = m.RowGroup(row);
    s += group ? L"[" + group->Caption + L"]" : m.RowItem(row)->Caption;
    s += L" ";
    // Marks any row whose reverse lookup disagrees, so each expected string checks the row mapping
    // in both directions.
    if (group ? m.RowOfGroup(group) != row : m.RowOf(m.RowItem(row)) != row) s += L"(row?) ";
  }
  return s;
}

TEST(ListViewModel, GroupRowsFollowItemsInNoGroupAndCollapsedGroupsHideTheirs) {
  TWrenLvModel m;
  // Group rows are 40 pixels high and item rows 10, so every Total below is a count of groups and
  // visible items.
  m.SetRowHeights([](const TWrenLvItem*, const TWrenGroupItem* group) { return group ? 40 : 10; });
  TWrenGroupItem* a = m.AddGroup(L"A");
  TWrenGroupItem* b = m.AddGroup(L"B");
  m.AddItem(L"a0", a);
  m.AddItem(L"b0", b);
  m.AddItem(L"free");
  m.AddItem(L"a1", a);
  m.AddItem(L"b1", b);
  EXPECT_EQ(Rows(m), L"free [A] a0 a1 [B] b0 b1 ");
  // Two group rows and five item rows give 2*40 + 5*10 = 130.
  EXPECT_EQ(m.RowTops().Total(), 2 * 40 + 5 * 10);
  // Row 1 is the group row of A, so it has no item, and row 2 (a0) has no group.
  EXPECT_EQ(m.RowItem(1), nullptr);
  EXPECT_EQ(m.RowGroup(2), nullptr);

  a->SetExpanded(false);
  m.Items(4)->SetVisible(false);
  // Collapsing A hides a0 and a1, and hiding item 4 (b1) leaves b0 as the only item row under B.
  EXPECT_EQ(Rows(m), L"free [A] [B] b0 ");
  EXPECT_EQ(m.RowOf(m.Items(0)), -1) << "an item of a collapsed group has no row";
  EXPECT_EQ(m.RowTops().Total(), 2 * 40 + 2 * 10);

  // Appending: to the last group, a row at the end; to a collapsed group, no
  // row; in no group while groups exist, a row above them.
  m.AddItem(L"b2", b);
  EXPECT_EQ(Rows(m), L"free [A] [B] b0 b2 ");
  EXPECT_EQ(m.RowTops().Total(), 2 * 40 + 3 * 10);
  m.AddItem(L"a2", a);
  EXPECT_EQ(Rows(m), L"free [A] [B] b0 b2 ");
  EXPECT_EQ(a->ItemCount(), 3);
  m.AddItem(L"free2");
  a->SetExpanded(true);
  EXPECT_EQ(Rows(m), L"free free2 [A] a0 a1 a2 [B] b0 b2 ");
  EXPECT_EQ(m.RowTops().Total(), 2 * 40 + 7 * 10);

  // An item moved into a group takes its place in list order there.
  m.Items(2)->SetGroup(b);  // "free", index 2: between b0 and b1
  EXPECT_EQ(Rows(m), L"free2 [A] a0 a1 a2 [B] b0 free b2 ");
  EXPECT_EQ(b->Items(1)->Caption, L"free");
  m.DeleteItem(1);  // b0
  EXPECT_EQ(b->ItemCount(), 3);
  EXPECT_EQ(Rows(m), L"free2 [A] a0 a1 a2 [B] free b2 ");
  // A deleted group leaves its items in no group.
  m.DeleteGroup(0);
  EXPECT_EQ(Rows(m), L"a0 a1 a2 free2 [B] free b2 ");
  EXPECT_EQ(m.Groups(0), b);
  EXPECT_EQ(b->Index(), 0);
  // A new group's row comes last, its items after it.
  TWrenGroupItem* c = m.AddGroup(L"C");
  m.AddItem(L"c0", c);
  EXPECT_EQ(Rows(m), L"a0 a1 a2 free2 [B] free b2 [C] c0 ");
  // B and C give 2*40. The seven item rows are a0, a1, a2, free2, free, b2 and c0 (b1 is still
  // hidden), giving 7*10.
  EXPECT_EQ(m.RowTops().Total(), 2 * 40 + 7 * 10);
  // Clear removes only items, so both group rows remain until ClearGroups.
  m.Clear();
  EXPECT_EQ(Rows(m), L"[B] [C] ");
  m.ClearGroups();
  EXPECT_EQ(m.RowCount(), 0);
  TWrenLvModel other;
  EXPECT_EQ(other.AddItem(L"x", b)->Group(), nullptr) << "a group of another list is not taken";
}

TEST(ListViewGeometry, ColumnWidths) {
  TWrenLvModel m;
  m.AddHeadItem(L"name", 100);
  m.AddHeadItem(L"path", 50)->AutoSize = true;
  m.AddHeadItem(L"hidden", 70)->Visible = false;
  m.AddHeadItem(L"size", 60);
  m.AddHeadItem(L"more", 10)->AutoSize = true;
  // Width 401 minus the fixed visible columns (100 + 60) leaves 241 for the two auto-size columns.
  // They get 121 and 120, and the odd pixel goes to the first. The hidden column always gets 0.
  EXPECT_EQ(TWrenLvGeometry::ColumnWidths(m, 401), (std::vector<int>{100, 121, 0, 60, 120}));
  EXPECT_EQ(TWrenLvGeometry::ColumnWidths(m, 100), (std::vector<int>{100, 0, 0, 60, 0}))
      << "auto-size columns get nothing when the fixed ones fill the width";
  // At scale 1.5 each visible column's own width is scaled: 100→150, 50→75, 60→90, 10→15.
  EXPECT_EQ(TWrenLvGeometry::ColumnWidths(m, 600, 1.5, false), (std::vector<int>{150, 75, 0, 90, 15}))
      << "scaled, with the auto-size flags ignored";
}

TEST(ListViewGeometry, VisibleRowsDependOnScrollNotOnCount) {
  TWrenLvGeometry g;
  g.Width = 400;
  g.Height = 224;  // header 24 + 200 pixels of rows
  g.HeadHeight = 24;
  g.ItemHeight = 24;
  // Rows are 24 high in a 200-pixel view, so 8.33 rows fit. At scroll 24*50000+10 the view covers
  // 1200010..1200209, and row 50008 starts at 1200192 inside it. With no rows, the last visible
  // row is -1.
  struct { int rows, scroll, first, last; } cases[] = {
      {100, 0, 0, 8},            // rows 0..8, the ninth only partly
      {100000, 0, 0, 8},
      {100000, 24 * 50000 + 10, 50000, 50008},
      {100, 24, 1, 9},
      {5, 0, 0, 4},              // fewer rows than the view
      {0, 0, 0, -1},
  };
  for (auto& c : cases) {
    g.ScrollY = c.scroll;
    EXPECT_EQ(g.FirstVisibleRow(c.rows), c.first) << c.rows << "@" << c.scroll;
    EXPECT_EQ(g.LastVisibleRow(c.rows), c.last) << c.rows << "@" << c.scroll;
  }
  // The content is 100*24 = 2400 pixels, minus the 200 of the view. Five rows are 120 pixels,
  // fewer than the view, so there is no scroll at all.
  EXPECT_EQ(g.MaxScrollY(100), 100 * 24 - 200);
  EXPECT_EQ(g.MaxScrollY(5), 0);
  EXPECT_EQ(g.ClampScrollY(-30, 100), 0);
  EXPECT_EQ(g.ClampScrollY(1 << 30, 100000), 100000 * 24 - 200);
  // A wheel delta of -120 is one notch down and gives 3 rows * 24 = 72 pixels. The sign is
  // flipped, so +240 gives -144.
  EXPECT_EQ(g.WheelPixels(-120), 72) << "one notch down: three rows";
  EXPECT_EQ(g.WheelPixels(240), -144);
}

TEST(ListViewGeometry, HitTestRowColumnCheckAndHeader) {
  TWrenLvModel m;
  m.AddHeadItem(L"a", 100);
  m.AddHeadItem(L"b", 100);
  TWrenLvGeometry g;
  g.Width = 300;
  g.Height = 224;
  g.HeadHeight = 24;
  g.ItemHeight = 24;
  g.ShowCheckBox = true;
  g.CheckLeft = 6;
  g.CheckSize = 14;
  const auto widths = TWrenLvGeometry::ColumnWidths(m, g.Width);
  // Each case is a point, a scroll offset and the expected hit. The header spans y 0..23. The
  // columns are 0..99 and 100..199, and x 200..299 is beyond them. Row r spans 24 + 24*r - scroll.
  struct {
    int x, y, scroll;
    bool header, split, check;
    int row, column;
  } cases[] = {
      {50, 10, 0, true, false, false, -1, 0},
      {101, 10, 0, true, true, false, -1, 0},    // grip of column 0
      {150, 10, 0, true, false, false, -1, 1},
      {250, 10, 0, true, false, false, -1, -1},  // header right of the last column
      {50, 30, 0, false, false, false, 0, 0},
      {10, 24 + 24 + 12, 0, false, false, true, 1, 0},   // in row 1's box (6..20 across, 53..67 down)
      {6, 24 + 24 + 4, 0, false, false, false, 1, 0},    // just above the box
      {150, 24 + 24 * 3, 0, false, false, false, 3, 1},
      {150, 30, 24 * 40, false, false, false, 40, 1},    // scrolled
      {10, 30, 24 * 40 + 12, false, false, true, 40, 0},   // row half scrolled out: its box is at 17..31
      {50, 223, 24 * 91, false, false, false, 99, 0},
      {50, 200, 24 * 95, false, false, false, -1, -1},   // below the last row
      {-1, 30, 0, false, false, false, -1, -1},
      {300, 30, 0, false, false, false, -1, -1},
  };
  for (auto& c : cases) {
    g.ScrollY = c.scroll;
    // The rows argument is 100, so content ends at 2400. At scroll 24*95 = 2280, y = 200 is
    // content pixel 2456, which is past the end, so the result is row -1.
    auto hit = g.HitTest(c.x, c.y, 100, widths);
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " scrolled " << c.scroll);
    EXPECT_EQ(hit.InHeader, c.header);
    EXPECT_EQ(hit.OnSplit, c.split);
    EXPECT_EQ(hit.OnCheck, c.check);
    EXPECT_EQ(hit.Row, c.row);
    EXPECT_EQ(hit.Column, c.column);
  }
  g.ScrollY = 0;
  const RECT box = g.CheckRect(1, widths);
  EXPECT_EQ(box.left, 6);
  // Header 24 + row 0's 24 + (24 - 14)/2 = 5: the box is centred in row 1.
  EXPECT_EQ(box.top, 24 + 24 + 5);
  EXPECT_EQ(box.right - box.left, 14);
}

// Rows of 10, 20 and 30 pixels in turn, and where row r starts.
int MixedHeight(int index) { return 10 * (1 + index % 3); }
// Every three rows take 60 pixels and start at offsets 0, 10 and 30 within the triple. For
// example, MixedTop(60001) = 60*20000 + 10 = 1200010.
int MixedTop(int row) { return 60 * (row / 3) + (row % 3 == 0 ? 0 : row % 3 == 1 ? 10 : 30); }

TEST(ListViewGeometry, MixedRowHeightsFromPrefixSums) {
  TWrenLvModel m;
  int asked = 0;
  m.SetRowHeights([&](const TWrenLvItem* item, const TWrenGroupItem*) {
    ++asked;
    return MixedHeight(item->Index());
  });
  // The height callback runs once per item as it is added, hence 100000 calls.
  for (int i = 0; i < 100000; ++i) m.AddItem();
  TWrenLvGeometry g;
  g.Width = 300;
  g.Height = 224;  // header 24 + 200 pixels of rows
  g.HeadHeight = 24;
  g.ItemHeight = 24;
  // With Tops set, the geometry reads each row's top and height from the model's prefix sums
  // instead of ItemHeight.
  g.Tops = &m.RowTops();
  EXPECT_EQ(asked, 100000);
  const int rows = m.RowCount();
  // 33333 full triples of 60 pixels, plus row 99999 (index%3 == 0, so 10 high).
  EXPECT_EQ(g.ContentHeight(rows), 100000 / 3 * 60 + 10);
  EXPECT_EQ(g.MaxScrollY(rows), g.ContentHeight(rows) - 200);
  // At scroll 15 the view covers 15..214. Row 0 (0..9) is out, and row 11 begins at 210, so it is
  // in.
  struct { int scroll, first, last; } views[] = {
      {0, 0, 10},   // 0..199: row 10 spans 190..209
      {5, 0, 10},
      {15, 1, 11},  // 15..214: row 11 starts at 210
      {100000 / 3 * 60 + 10 - 200, 99989, 99999},  // scrolled to the end
      {MixedTop(60001), 60001, 60010},
  };
  for (auto& v : views) {
    g.ScrollY = v.scroll;
    SCOPED_TRACE(v.scroll);
    EXPECT_EQ(g.FirstVisibleRow(rows), v.first);
    EXPECT_EQ(g.LastVisibleRow(rows), v.last);
  }
  g.ScrollY = MixedTop(60001);
  const RECT r = g.RowRect(60002);
  // Row 60001 is at the top of the view and is 20 high, so row 60002 starts 20 pixels below the
  // header. Being 60002%3 == 2, it is 30 high.
  EXPECT_EQ(r.top, 24 + 20);
  EXPECT_EQ(r.bottom - r.top, 30);
  // Hits across a whole view land on the row drawn there.
  for (int y = 24; y < 224; ++y) {
    const auto hit = g.HitTest(50, y, rows, {300});
    ASSERT_GE(hit.Row, 0);
    const RECT row = g.RowRect(hit.Row);
    ASSERT_TRUE(y >= row.top && y < row.bottom) << y;
  }
  // A check box is centred in its own row.
  g.ShowCheckBox = true;
  const RECT box = g.CheckRect(60002, {300});
  // 24 + 20 + (30 - 14)/2 = 52.
  EXPECT_EQ(box.top, 24 + 20 + (30 - 14) / 2);
  // Appending more rows measures only them.
  asked = 0;
  m.AddItem();
  EXPECT_EQ(m.RowTops().Count(), 100001);
  EXPECT_EQ(asked, 1);
  // The new row starts where the old total ended, 1999990.
  EXPECT_EQ(m.RowTops().Top(100000), 100000 / 3 * 60 + 10);
}

TEST(ListViewGeometry, HiddenRowsLeaveTheirHeightOut) {
  TWrenLvModel m;
  m.SetRowHeights([](const TWrenLvItem* item, const TWrenGroupItem*) { return MixedHeight(item->Index()); });
  for (int i = 0; i < 9; ++i) m.AddItem(std::to_wstring(i));
  // Nine items form three triples of 60 pixels each.
  EXPECT_EQ(m.RowTops().Total(), 180);
  m.Items(2)->SetVisible(false);  // 30 pixels
  m.Items(4)->SetVisible(false);  // 20
  const TWrenLvRowTops& tops = m.RowTops();
  EXPECT_EQ(tops.Count(), 7);
  EXPECT_EQ(tops.Total(), 130);
  // The rows are now items 0, 1, 3, 5, 6, 7 and 8, so 180 - 30 - 20 = 130. Item 3 spans 30..39,
  // and pixel 40 starts item 5.
  EXPECT_EQ(m.RowItem(tops.RowAt(35))->Caption, L"3") << "rows 0, 1 take 30 pixels; item 3 is 10 high";
  EXPECT_EQ(m.RowItem(tops.RowAt(40))->Caption, L"5");
  // A negative pixel clamps to row 0. A pixel at or past Total gives Count, a row index one past
  // the last, whose height is 0.
  EXPECT_EQ(tops.RowAt(-3), 0);
  EXPECT_EQ(tops.RowAt(130), 7) << "below the last row";
  EXPECT_EQ(tops.Height(7), 0);
  // Heights the owner changes are taken again when asked to.
  m.SetRowHeights([](const TWrenLvItem*, const TWrenGroupItem*) { return 0; });
  EXPECT_EQ(m.RowTops().Total(), 7) << "a row is at least one pixel high";
}

TEST(ScrollModel, ThumbArithmeticWithLargeRanges) {
  TWrenScrollModel s;
  // Max is 2,399,500.
  s.Max = 100000 * 24 - 500;  // 100,000 rows of 24 pixels in a 500-pixel view
  s.PageSize = 500;
  EXPECT_EQ(s.ThumbLength(480, 20), 20) << "a long list keeps the thumb at its least length";
  EXPECT_EQ(s.ThumbOffset(480, 20), 0);
  s.SetPosition(s.Max);
  // The thumb travels over the 480 - 20 = 460 pixels of the track it does not cover, so the end of
  // the range is offset 460 and offset 230 is Max/2.
  EXPECT_EQ(s.ThumbOffset(480, 20), 460);
  EXPECT_EQ(s.PositionFromThumb(460, 480, 20), s.Max);
  EXPECT_EQ(s.PositionFromThumb(230, 480, 20), s.Max / 2);
  EXPECT_EQ(s.PositionFromThumb(-5, 480, 20), 0);
  // Position and offset must survive a round trip exactly, even when one pixel of travel covers
  // more than 5000 positions.
  for (int offset : {0, 1, 57, 230, 459, 460}) {
    s.SetPosition(s.PositionFromThumb(offset, 480, 20));
    EXPECT_EQ(s.ThumbOffset(480, 20), offset) << "dragging the thumb to " << offset;
  }
  // SetPosition clamps to 0..Max. It returns whether the position changed, so the clamp from 0 to
  // -4 back to 0... rather, the move from Max to -4 clamps to 0 and counts as a change.
  EXPECT_FALSE(s.SetPosition(s.Max + 1000)) << "already at the end";
  EXPECT_TRUE(s.SetPosition(-4));
  EXPECT_EQ(s.Position, 0);

  TWrenScrollModel small;
  small.Max = 100;
  small.PageSize = 300;
  // This matches track*PageSize/(Max+PageSize) = 400*300/400 = 300.
  EXPECT_EQ(small.ThumbLength(400, 20), 300);
  TWrenScrollModel none;
  EXPECT_FALSE(none.Scrollable());
  // A default model cannot scroll, and its thumb fills the whole 400-pixel track.
  EXPECT_EQ(none.ThumbLength(400, 20), 400);
}

}  // namespace

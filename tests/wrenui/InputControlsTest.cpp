// The text and list controls on the input demo window, driven with real
// mouse and keyboard input; screenshots go to the build folder.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>

#include "tests/wrenui/DemoFixture.h"
#include "tests/wrenui/GuiSupport.h"
#include "tests/support/TestSupport.h"
#include "wrenui/ScrollModel.h"
#include "wrenui/WrenClipboard.h"
#include "wrenui/WrenPopupMenu.h"
#include "wrenui/demo/InputDemoForm.h"

namespace {
const std::wstring kGrin = L"\U0001F600";

class InputControlsTest : public TFormOnBackdrop<TWrenInputDemoForm> {
protected:
  void SetUp() override { ShowAt(40, 40, true); }
  void Click(TWrenControl* c, int x, int y, bool right = false) {
    const POINT p = At(c, x, y);
    ClickAt(p.x, p.y, right);
    // Keys typed next go to the foreground window: wait until that is ours.
    if (c->TabStop)
      PumpUntil([&] { return c->Focused() && GetForegroundWindow() == Form->Handle(); }, 2000);
  }
  // Text pixels: how many pixels of a screen rectangle are darker than light grey.
  static int DarkPixels(const RECT& screen) {
    return PixelsWhere(screen, [](int r, int g, int b) { return r < 140 && g < 140 && b < 140; });
  }
  // How many pixels of a screen rectangle match (red, green, blue); -1 when it cannot be read.
  static int PixelsWhere(const RECT& screen, const std::function<bool(int, int, int)>& match) {
    TWrenBitmap32 shot;
    if (!GrabScreen(screen, shot)) return -1;
    int n = 0;
    for (int y = 0; y < shot.Height(); ++y)
      for (int x = 0; x < shot.Width(); ++x) {
        const uint32_t c = Rgb(shot, x, y);
        n += match((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF) ? 1 : 0;
      }
    return n;
  }
};

TEST_F(InputControlsTest, EditTypingChineseAndTextOutsideTheBmp) {
  TWrenEdit* edit = Form->EdtName;
  int changes = 0;
  edit->OnChange = [&](TWrenComponent*) { ++changes; };
  const RECT box = ScreenRect(edit);
  const int hintInk = DarkPixels(box);
  Click(edit, 10, edit->Height() / 2);
  ASSERT_TRUE(edit->Focused());
  TypeText(L"Tidewell 广告拦截 " + kGrin);
  EXPECT_EQ(edit->Text(), L"Tidewell 广告拦截 " + kGrin);
  EXPECT_GT(changes, 0);
  PumpFor(100);
  Shot(L"input_edit_typed");
  EXPECT_GT(DarkPixels(box), hintInk + 100) << "the typed text is drawn in dark ink, the grey hint is gone";

  PressKey(VK_BACK);
  EXPECT_EQ(edit->Text(), L"Tidewell 广告拦截 ") << "Backspace removes the whole surrogate pair";
  PressKey(VK_LEFT, false, true);  // Ctrl+Left: to the start of the Chinese word
  PressKey(VK_HOME, true);         // Shift+Home selects back to the start
  EXPECT_EQ(edit->SelText(), L"Tidewell ");
}

TEST_F(InputControlsTest, EditSelectCopyPasteAndUndoWithKeys) {
  TWrenEdit* edit = Form->EdtName;
  Click(edit, 10, edit->Height() / 2);
  TypeText(L"copy 中文");
  PressKey(VK_HOME);
  PressKey(VK_RIGHT, true, true);  // Shift+Ctrl+Right: "copy "
  EXPECT_EQ(edit->SelText(), L"copy ");
  PressKey('C', false, true);
  std::wstring clip;
  ASSERT_TRUE(WrenGetClipboardText(nullptr, clip));
  EXPECT_EQ(clip, L"copy ");

  PressKey(VK_END);
  PressKey('V', false, true);
  EXPECT_EQ(edit->Text(), L"copy 中文copy ");
  PressKey('Z', false, true);
  EXPECT_EQ(edit->Text(), L"copy 中文") << "undo takes the paste back";
  PressKey('A', false, true);
  PressKey('X', false, true);
  EXPECT_EQ(edit->Text(), L"");
  ASSERT_TRUE(WrenGetClipboardText(nullptr, clip));
  EXPECT_EQ(clip, L"copy 中文");
  PressKey('Z', false, true);
  EXPECT_EQ(edit->Text(), L"copy 中文");
  EXPECT_EQ(edit->SelText(), L"copy 中文") << "the cut text comes back selected";
  Shot(L"input_edit_selected");
}

TEST_F(InputControlsTest, EditSelectsByMouseDragAndDoubleClick) {
  TWrenEdit* edit = Form->EdtName;
  edit->SetText(L"alpha beta gamma");
  const int y = edit->Height() / 2;
  const POINT from = At(edit, 3, y), to = At(edit, edit->Width() - 4, y);
  DragFromTo(from.x, from.y, to.x, to.y);
  EXPECT_EQ(edit->SelText(), L"alpha beta gamma");

  // A double click on the middle word selects it.
  const int wordX = WrenMeasureTextRun(L"alpha be", edit->Font, edit->DFactor()) + 6;
  const POINT w = At(edit, wordX, y);
  {
    // Both clicks from one thread, well inside the double-click time.
    TBackground bg([&] {
      SendClickNow(w.x, w.y);
      SendClickNow(w.x, w.y);
    });
    bg.Wait();
    PumpFor(100);
  }
  EXPECT_EQ(edit->SelText(), L"beta");
  // Shift+click extends from there.
  MouseMoveTo(to.x, to.y);
  PressKey(VK_END, true);
  EXPECT_EQ(edit->SelText(), L"beta gamma");
}

TEST_F(InputControlsTest, EditFiltersTypedInput) {
  Click(Form->EdtNumber, 10, Form->EdtNumber->Height() / 2);
  TypeText(L"12a3b45678");
  EXPECT_EQ(Form->EdtNumber->Text(), L"123456") << "only digits, at most MaxLength";

  Click(Form->EdtPassword, 10, Form->EdtPassword->Height() / 2);
  TypeText(L"s3cr" + kGrin);
  EXPECT_EQ(Form->EdtPassword->Text(), L"s3cr" + kGrin);
  EXPECT_EQ(Form->EdtPassword->Model().DisplayText(), std::wstring(5, L'\u25CF'));
  WrenSetClipboardText(nullptr, L"unchanged");
  PressKey('A', false, true);
  PressKey('C', false, true);
  std::wstring clip;
  ASSERT_TRUE(WrenGetClipboardText(nullptr, clip));
  EXPECT_EQ(clip, L"unchanged") << "a password is never copied";

  Form->EdtName->SetOnlyRead(true);
  Form->EdtName->SetText(L"fixed");
  Click(Form->EdtName, 10, Form->EdtName->Height() / 2);
  TypeText(L"x");
  PressKey(VK_BACK);
  EXPECT_EQ(Form->EdtName->Text(), L"fixed");
  Shot(L"input_edit_filters");
}

TEST_F(InputControlsTest, EditContextMenuCopiesAndPastes) {
  TWrenEdit* edit = Form->EdtName;
  edit->SetText(L"menu 菜单");
  Click(edit, 10, edit->Height() / 2);
  PressKey('A', false, true);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  const double f = edit->DFactor();
  const int row = static_cast<int>(std::lround(28 * f)), line = static_cast<int>(std::lround(9 * f));
  std::vector<std::wstring> captions;
  std::vector<bool> enabled;
  TWrenPopupMenu* menu = nullptr;
  {
    // The menu tracks in a loop of its own: this thread clicks while the
    // test's thread sits in it. "Copy" is the fourth line, after a separator.
    TBackground bg([&] {
      if (!WaitUntil([&] { return (menu = edit->ContextMenu()) != nullptr && menu->Showing(); }, 5000)) return;
      Sleep(200);
      for (int i = 0; i < menu->Count(); ++i) {
        if (menu->Items(i)->IsLine()) continue;
        captions.push_back(menu->Items(i)->Caption);
        enabled.push_back(menu->Items(i)->Enabled);
      }
      SaveScreenRect(RECT{0, 0, 1280, 800}, L"input_edit_menu");
      const RECT body = menu->LevelRect(0);
      SendClickNow(body.left + 40, body.top + 1 + row + line + row + row / 2);
    });
    Click(edit, 20, edit->Height() / 2, true);
    bg.Wait();
  }
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(menu->Showing());
  EXPECT_EQ(captions, (std::vector<std::wstring>{L"Undo", L"Cut", L"Copy", L"Paste", L"Del", L"Select All"}));
  EXPECT_EQ(enabled, (std::vector<bool>{false, true, true, false, true, true}))
      << "nothing to undo, and the clipboard was empty";
  std::wstring clip;
  ASSERT_TRUE(WrenGetClipboardText(nullptr, clip));
  EXPECT_EQ(clip, L"menu 菜单");

  // "Paste" (the fifth line) at the end of the text.
  PressKey(VK_END);
  {
    TBackground bg([&] {
      if (!WaitUntil([&] { return menu->Showing(); }, 5000)) return;
      Sleep(200);
      const RECT body = menu->LevelRect(0);
      SendClickNow(body.left + 40, body.top + 1 + row + line + 2 * row + row / 2);
    });
    Click(edit, edit->Width() - 20, edit->Height() / 2, true);
    bg.Wait();
  }
  EXPECT_EQ(edit->Text(), L"menu 菜单menu 菜单");
}

TEST_F(InputControlsTest, MemoLinesKeysPasteAndUndo) {
  TWrenMemo* memo = Form->MemNotes;
  Click(memo, 10, 10);
  TypeText(L"第一行 first\rsecond line\rthird");
  EXPECT_EQ(memo->Text(), L"第一行 first\r\nsecond line\r\nthird");
  PressKey(VK_UP);
  PressKey(VK_HOME);
  PressKey(VK_DOWN, true);
  EXPECT_EQ(memo->SelText(), L"second line\r\n");
  WrenSetClipboardText(nullptr, L"pasted\r\nlines");
  PressKey('V', false, true);
  EXPECT_EQ(memo->Text(), L"第一行 first\r\npasted\r\nlinesthird");
  PressKey('Z', false, true);
  EXPECT_EQ(memo->Text(), L"第一行 first\r\nsecond line\r\nthird");
  Shot(L"input_memo");

  // Enough lines to scroll: the wheel moves the view, not the caret.
  for (int i = 0; i < 30; ++i) memo->AddTxt(L"line " + std::to_wstring(i));
  PressKey(VK_HOME, false, true);
  const int topInk = DarkPixels(ScreenRect(memo));
  const POINT mid = At(memo, memo->Width() / 2, memo->Height() / 2);
  WheelAt(mid.x, mid.y, -WHEEL_DELTA);
  PumpFor(100);
  EXPECT_EQ(memo->SelStart(), 0u);
  EXPECT_NE(DarkPixels(ScreenRect(memo)), topInk) << "other lines are shown";
}

TEST_F(InputControlsTest, ComboDropDownPicksAnItemAndFiresOnChange) {
  TWrenComboBox* combo = Form->CmbLanguage;
  int changes = 0;
  combo->OnChange = [&](TWrenComponent*) { ++changes; };
  Click(combo, combo->Width() - 10, combo->Height() / 2);
  ASSERT_TRUE(PumpUntil([&] { return combo->DroppedDown(); }, 2000));
  TWrenComboDropForm* drop = combo->DropForm();
  ASSERT_TRUE(IsWindowVisible(drop->Handle()));
  EXPECT_NE(GetForegroundWindow(), drop->Handle()) << "the drop-down never takes activation";
  RECT dr;
  GetWindowRect(drop->Handle(), &dr);
  const RECT box = ScreenRect(combo);
  EXPECT_EQ(dr.left, box.left);
  EXPECT_GE(dr.top, box.bottom);
  PumpFor(100);
  RECT shot = box;
  shot.bottom = dr.bottom;
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  IntersectRect(&shot, &shot, &screen);
  SaveScreenRect(shot, L"input_combo_open");

  const RECT item = drop->List()->ItemRect(2);
  const POINT p = drop->List()->ClientToScreen(POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2});
  ClickAt(p.x, p.y);
  ASSERT_TRUE(PumpUntil([&] { return !combo->DroppedDown(); }, 2000));
  EXPECT_EQ(combo->ItemIndex(), 2);
  EXPECT_EQ(combo->Text(), L"Deutsch");
  EXPECT_EQ(changes, 1);

  // Opened again and closed by a press elsewhere: nothing changes.
  Click(combo, 20, combo->Height() / 2);
  ASSERT_TRUE(PumpUntil([&] { return combo->DroppedDown(); }, 2000));
  Click(Form->LstRecent, 30, 10);
  EXPECT_TRUE(PumpUntil([&] { return !combo->DroppedDown(); }, 2000));
  EXPECT_EQ(changes, 1);

  // Keys: Down on the closed box picks the next item, F4 opens, Enter picks.
  Click(combo, 20, combo->Height() / 2);
  PumpUntil([&] { return combo->DroppedDown(); }, 2000);
  PressKey(VK_DOWN);
  PressKey(VK_RETURN);
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(combo->ItemIndex(), 3);
  EXPECT_EQ(changes, 2);
  PressKey(VK_DOWN);
  EXPECT_EQ(combo->ItemIndex(), 4);
  EXPECT_EQ(changes, 3);
}

TEST_F(InputControlsTest, EditableComboTakesTypedTextAndPicksFromItsList) {
  TWrenComboBox* combo = Form->CmbFolder;
  ASSERT_NE(combo->Editor(), nullptr);
  std::vector<std::wstring> seen;  // the text at each OnChange
  combo->OnChange = [&](TWrenComponent*) { seen.push_back(combo->Text()); };
  // At 150 % the window is wider than the screen: bring the box onto it.
  const int over = ScreenRect(combo).right - (GetSystemMetrics(SM_CXSCREEN) - 20);
  if (over > 0) {
    Form->SetBounds(Form->Left() - over, Form->Top(), Form->Width(), Form->Height());
    PumpFor(100);
  }
  const RECT box = ScreenRect(combo);
  const int emptyInk = DarkPixels(box);
  // A click on the text puts the caret there; the list stays shut.
  Click(combo->Editor(), 20, combo->Editor()->Height() / 2);
  ASSERT_TRUE(combo->Editor()->Focused());
  EXPECT_FALSE(combo->DroppedDown());
  TypeText(L"D:\\下载");
  EXPECT_EQ(combo->Text(), L"D:\\下载");
  EXPECT_EQ(combo->ItemIndex(), -1);
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen.front(), L"D");
  // Typed to the end of an item: that item is chosen.
  TypeText(L" Downloads");
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_GT(DarkPixels(box), emptyInk + 20);  // the typed text shows in the box
  Shot(L"input_combo_typed");

  // The arrow opens the list; a pick replaces the text and selects it, so
  // typing starts afresh.
  const size_t before = seen.size();
  Click(combo, combo->Width() - 10, combo->Height() / 2);
  ASSERT_TRUE(PumpUntil([&] { return combo->DroppedDown(); }, 2000));
  EXPECT_TRUE(combo->Editor()->Focused());
  const RECT item = combo->DropForm()->List()->ItemRect(2);
  const POINT p = combo->DropForm()->List()->ClientToScreen(POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2});
  ClickAt(p.x, p.y);
  ASSERT_TRUE(PumpUntil([&] { return !combo->DroppedDown(); }, 2000));
  EXPECT_EQ(combo->Text(), L"E:\\Backup");
  EXPECT_EQ(combo->ItemIndex(), 2);
  ASSERT_EQ(seen.size(), before + 1);
  EXPECT_EQ(combo->Editor()->SelText(), L"E:\\Backup");
  // Up goes to the item before; typing replaces the selected text.
  PressKey(VK_UP);
  EXPECT_EQ(combo->Text(), L"D:\\下载 Downloads");
  TypeText(L"F");
  EXPECT_EQ(combo->Text(), L"F");
  EXPECT_EQ(combo->ItemIndex(), -1);
  EXPECT_EQ(seen.back(), L"F");
  // From the program: no OnChange.
  const size_t count = seen.size();
  combo->SetItemIndex(0);
  EXPECT_EQ(combo->Text(), L"C:\\Temp");
  combo->SetText(L"C:\\Windows");
  EXPECT_EQ(combo->ItemIndex(), -1);
  EXPECT_EQ(combo->Text(), L"C:\\Windows");
  EXPECT_EQ(seen.size(), count);
}

TEST_F(InputControlsTest, ListBoxClickKeysAndWheel) {
  TWrenListBox* list = Form->LstRecent;
  int changes = 0;
  list->OnChange = [&](TWrenComponent*) { ++changes; };
  const RECT r = list->ItemRect(1);
  Click(list, 40, (r.top + r.bottom) / 2);
  EXPECT_EQ(list->ItemIndex(), 1);
  EXPECT_EQ(changes, 1);
  PressKey(VK_DOWN);
  EXPECT_EQ(list->ItemIndex(), 2);
  const POINT mid = At(list, 40, list->Height() / 2);
  WheelAt(mid.x, mid.y, -WHEEL_DELTA);
  EXPECT_GT(list->TopIndex(), 0);
  list->DeleteSelected();
  EXPECT_EQ(list->Count(), 11);
  EXPECT_EQ(list->Items(2)->Caption, L"最近扫描 Recent scan 4");
}

class ListViewEvents : public InputControlsTest {
protected:
  void SetUp() override {
    InputControlsTest::SetUp();
    Lv = Form->LvResults;
    Lv->OnItemClick = [&](TWrenComponent*, TWrenLvItem* item) { Clicks.push_back(item->Index()); };
    Lv->OnItemCheck = [&](TWrenComponent*, TWrenLvItem* item) { Checks.push_back(item->Index()); };
    Lv->OnItemMouseMove = [&](TWrenComponent*, TWrenLvItem* item, TWrenShiftState, int, int) {
      Moves.push_back(item->Index());
    };
    Lv->OnItemMouseUP = [&](TWrenComponent*, TWrenLvItem* item, TWrenShiftState, int, int) {
      Ups.push_back(item->Index());
    };
  }
  // Sizes of the list at 96 dpi, in pixels at the window's scale.
  int Px(int v) const { return static_cast<int>(std::lround(v * Lv->DFactor())); }
  // The middle of a cell of the row showing item `index`, in screen coordinates.
  POINT RowPoint(int index, int x) {
    const RECT r = Lv->ItemRect(Lv->Items(index));
    return At(Lv, x, (r.top + r.bottom) / 2);
  }
  TWrenListView* Lv = nullptr;
  std::vector<int> Clicks, Checks, Moves, Ups;
};

TEST_F(ListViewEvents, ClickCheckMoveAndUpNameTheRightItem) {
  POINT p = RowPoint(4, Px(300));
  ClickAt(p.x, p.y);
  EXPECT_EQ(Clicks, std::vector<int>{4});
  EXPECT_EQ(Ups, std::vector<int>{4});
  ASSERT_FALSE(Moves.empty());
  EXPECT_EQ(Moves.back(), 4);
  EXPECT_EQ(Lv->SelectedItem(), Lv->Items(4));

  const bool was = Lv->Items(2)->Checked;
  const RECT box = Lv->ItemRect(Lv->Items(2));
  const POINT check = At(Lv, 1 + Px(8) + Px(14) / 2, (box.top + box.bottom) / 2);  // border, margin, half the box
  ClickAt(check.x, check.y);
  EXPECT_EQ(Checks, std::vector<int>{2});
  EXPECT_NE(Lv->Items(2)->Checked, was);
  EXPECT_EQ(Clicks, std::vector<int>{4}) << "a check box press is a check, not an item click";

  Moves.clear();
  p = RowPoint(6, Px(500));
  // Wine may still deliver the move it makes after the release first, and
  // under load a move can come late: the pointer is moved again until one
  // over row 6 is the last seen.
  for (int attempt = 0; attempt < 3 && (Moves.empty() || Moves.back() != 6); ++attempt) {
    MouseMoveTo(p.x + attempt, p.y);
    PumpUntil([&] { return !Moves.empty() && Moves.back() == 6; }, 1000);
  }
  ASSERT_FALSE(Moves.empty());
  EXPECT_EQ(Moves.back(), 6);
  PumpFor(100);
  Shot(L"input_listview");
}

TEST_F(ListViewEvents, AfterItemDrawSeesOnlyVisibleRowsAndScrollingMovesThem) {
  std::set<int> drawn;
  Lv->OnAfterItemDraw = [&](TWrenCanvas&, int index, TWrenLvItem* item, const RECT& rect) {
    EXPECT_EQ(item->Index(), index);
    EXPECT_GT(rect.bottom, rect.top);
    drawn.insert(index);
  };
  Form->RePaintDirectForm();
  ASSERT_FALSE(drawn.empty());
  const int row = Px(28);
  const int perView = (Lv->Height() - row) / row + 2;
  EXPECT_EQ(*drawn.begin(), 0);
  EXPECT_LE(static_cast<int>(drawn.size()), perView) << "rows below the view are not drawn";

  // Wheel: three rows a notch.
  const POINT mid = RowPoint(3, Px(400));
  WheelAt(mid.x, mid.y, -2 * WHEEL_DELTA);
  EXPECT_EQ(Lv->ScrollY(), 6 * row);
  drawn.clear();
  Form->RePaintDirectForm();
  EXPECT_EQ(*drawn.begin(), 6);
  EXPECT_LE(static_cast<int>(drawn.size()), perView);

  // A click after scrolling names the item that is shown there.
  Clicks.clear();
  const POINT p = At(Lv, Px(300), 1 + row + row / 2);
  ClickAt(p.x, p.y);
  EXPECT_EQ(Clicks, std::vector<int>{6});

  // The scroll bar's thumb dragged to the end of its track shows the last
  // rows. At 150 % the window is larger than the screen: the bar may lie
  // right of it (nothing to drag) or its track end below it (it only moves on).
  const int sbX = Lv->Width() - 1 - Px(12) / 2;
  // Taken at the thumb's middle, placed by the scroll bar's own arithmetic: a
  // fixed point near its top edge lands on the track above it at some scales.
  const int head = Px(Lv->HeadSetting.Height), track = Lv->Height() - 2 - head;
  TWrenScrollModel thumb;
  thumb.Max = Lv->Count() * row - track;
  thumb.PageSize = track;
  thumb.Position = Lv->ScrollY();
  const int minThumb = Px(24);
  const POINT from =
      At(Lv, sbX, 1 + head + thumb.ThumbOffset(track, minThumb) + thumb.ThumbLength(track, minThumb) / 2);
  const POINT end = At(Lv, sbX, Lv->Height() + Px(100));
  const int screenBottom = GetSystemMetrics(SM_CYSCREEN) - 1;
  if (from.x < GetSystemMetrics(SM_CXSCREEN)) {
    DragFromTo(from.x, from.y, end.x, std::min<int>(end.y, screenBottom));
    drawn.clear();
    Form->RePaintDirectForm();
    ASSERT_FALSE(drawn.empty());
    if (end.y <= screenBottom) EXPECT_EQ(*drawn.rbegin(), Lv->Count() - 1);
    else EXPECT_GT(*drawn.begin(), 6);
  }
  Shot(L"input_listview_scrolled");
}

TEST_F(ListViewEvents, CaptionEditRenamesOnEnterDropsOnEscapeAndTheOwnerMayRefuse) {
  Lv->CaptionEdit = true;
  std::vector<std::wstring> renames;
  Lv->OnItemRename = [&](TWrenComponent*, TWrenLvItem*, std::wstring& caption, bool& accept) {
    renames.push_back(caption);
    accept = caption != L"refused";
  };
  const POINT p = RowPoint(1, Px(120));
  ClickAt(p.x, p.y);
  EXPECT_EQ(Lv->SelectedItem(), Lv->Items(1));
  EXPECT_FALSE(Lv->IsEditing());
  // A second click, not a double one, on the selected item's caption.
  PumpFor(GetDoubleClickTime() + 200);
  ClickAt(p.x, p.y);
  ASSERT_TRUE(Lv->IsEditing());
  TWrenEdit* box = Lv->CaptionEditor();
  ASSERT_TRUE(PumpUntil([&] { return box->Focused() && GetForegroundWindow() == Form->Handle(); }, 2000));
  EXPECT_EQ(box->SelText(), L"Item 1 项目");
  TypeText(L"改名 Renamed");
  Shot(L"input_listview_rename");
  PressKey(VK_RETURN);
  EXPECT_FALSE(Lv->IsEditing());
  EXPECT_FALSE(box->Showing());
  EXPECT_TRUE(Lv->Focused());
  EXPECT_EQ(Lv->Items(1)->Caption, L"改名 Renamed");
  EXPECT_EQ(renames, std::vector<std::wstring>{L"改名 Renamed"});

  // F2 edits too; Escape drops the text, a refused caption is not kept.
  PressKey(VK_F2);
  ASSERT_TRUE(Lv->IsEditing());
  TypeText(L"dropped");
  PressKey(VK_ESCAPE);
  EXPECT_EQ(Lv->Items(1)->Caption, L"改名 Renamed");
  EXPECT_EQ(renames.size(), 1u);
  PressKey(VK_F2);
  TypeText(L"refused");
  PressKey(VK_RETURN);
  EXPECT_EQ(Lv->Items(1)->Caption, L"改名 Renamed");
  EXPECT_EQ(renames.size(), 2u);
  // Leaving the box keeps the text.
  PressKey(VK_F2);
  TypeText(L"kept");
  Click(Form->EdtName, 10, 10);
  EXPECT_FALSE(Lv->IsEditing());
  EXPECT_EQ(Lv->Items(1)->Caption, L"kept");
  // The owner may keep an item from being edited.
  Lv->OnBeforeRename = [](TWrenComponent*, TWrenLvItem*, bool& canEdit) { canEdit = false; };
  Click(Lv, Px(120), 5 + Lv->ItemRect(Lv->Items(1)).top);
  PressKey(VK_F2);
  EXPECT_FALSE(Lv->IsEditing());
}

TEST_F(ListViewEvents, OwnerDrawReplacesARowAndAHeaderCell) {
  Lv->OnItemOwnerDraw = [](TWrenCanvas& canvas, int index, TWrenLvItem*, const RECT& rect, TWrenUIBtnStatus,
                           bool& handled) {
    if (index != 2) return;
    canvas.FillRect(rect, WrenRGB(255, 0, 0));
    handled = true;
  };
  Lv->OnHeadOwnerDraw = [](TWrenCanvas& canvas, int column, TWrenLvHeadItem*, const RECT& rect, TWrenUIBtnStatus,
                           bool& handled) {
    if (column != 1) return;
    canvas.FillRect(rect, WrenRGB(0, 255, 0));
    handled = true;
  };
  Lv->Invalidate();
  PumpFor(200);
  EXPECT_EQ(ScreenPixel(RowPoint(2, Px(100))), 0xFF0000u);
  EXPECT_NE(ScreenPixel(RowPoint(3, Px(100))), 0xFF0000u);
  EXPECT_EQ(ScreenPixel(At(Lv, Px(300), Px(10))), 0x00FF00u);  // the second header cell
  EXPECT_NE(ScreenPixel(At(Lv, Px(100), Px(10))), 0x00FF00u);
  Shot(L"input_listview_ownerdraw");
}

TEST_F(ListViewEvents, ItemFontTurnsARowAndACellRed) {
  std::set<int> askedColumns;
  Lv->OnItemFont = [&](TWrenComponent*, TWrenLvItem* item, int column, TWrenFont& font) {
    EXPECT_EQ(font, Lv->Font) << "each cell starts from the list's font";
    if (item->Index() == 3) askedColumns.insert(column);
    if (item->Index() == 3 || (item->Index() == 5 && column == 2)) {
      font.Color = WrenRGB(255, 0, 0);
      font.Bold = true;
      font.Size = 11;
    }
  };
  Lv->Invalidate();
  PumpFor(200);
  EXPECT_EQ(askedColumns, (std::set<int>{0, 1, 2}));
  // The screen rectangle of a cell of the row showing item `index`.
  auto cell = [&](int index, int column) {
    RECT r = Lv->ItemRect(Lv->Items(index));
    const RECT sub = Lv->Items(index)->SubItem(0)->SubRect, kind = Lv->Items(index)->SubItem(1)->SubRect;
    r.left = column == 0 ? 0 : column == 1 ? sub.left : kind.left;
    r.right = column == 0 ? sub.left : column == 1 ? sub.right : kind.right;
    const POINT tl = At(Lv, r.left, r.top);
    return RECT{tl.x, tl.y, tl.x + r.right - r.left, tl.y + r.bottom - r.top};
  };
  auto RedPixels = [](const RECT& screen) {
    return PixelsWhere(screen, [](int r, int g, int b) { return r > 170 && g < 90 && b < 90; });
  };
  for (int column : {0, 1, 2}) EXPECT_GT(RedPixels(cell(3, column)), 30) << "item 3, column " << column;
  EXPECT_EQ(RedPixels(cell(4, 0)), 0) << "the next row keeps the list's font";
  EXPECT_EQ(RedPixels(cell(5, 0)), 0);
  EXPECT_GT(RedPixels(cell(5, 2)), 30) << "one cell of item 5";
  Shot(L"input_listview_font");
}

}  // namespace

/*
 * Builds the grouped-list demo: one list view with check boxes, three groups filled from a local
 * table, and a status label that reports the last item or group clicked. Two callbacks shape
 * single rows: one makes two-line captions taller, the other sets bold red for names containing
 * 弹窗.
 */
#include "wrenui/demo/ListDemoForm.h"

TWrenListDemoForm::TWrenListDemoForm(TWrenComponent* owner) : TWrenForm(owner) {
  Name = L"WrenListDemo";
  ClassName = L"TWrenListDemoForm";
  SetCaption(L"WrenUI 分组列表 Grouped list");
  Position = poScreenCenter;
  SetBounds(0, 0, 560, 460);

  DDForm = new TWrenDDForm(this);
  DDForm->Shadow = TWrenMargins{10, 10, 10, 10};
  DDForm->FormBtns = TWrenUIFormBtns{WbiClose, WbiMinimize};
  TWrenControl* work = DDForm->WorkFrame;

  LvGroups = new TWrenListView(this, work);
  LvGroups->Name = L"LvGroups";
  LvGroups->ShowCheckBox = true;
  LvGroups->CaptionWordBreak = true;
  LvGroups->AddHeadItem(L"名称 Name", 300);
  LvGroups->AddHeadItem(L"类型 Kind", 100)->AutoSize = true;
  // A caption of two lines gets a row tall enough for both.
  LvGroups->OnMeasureItem = [](TWrenComponent*, TWrenLvItem* item, int& height) {
    // Only a caption holding a line break changes the height; other rows keep the height passed
    // in.
    if (item->Caption.find(L'\n') != std::wstring::npos) height = 48;
  };
  // Pop-up makers stand out: their names in bold red.
  LvGroups->OnItemFont = [](TWrenComponent*, TWrenLvItem* item, int column, TWrenFont& font) {
    // Only the name column is restyled; in this table that hits the PopAssist and PopSvc items.
    if (column == 0 && item->Caption.find(L"弹窗") != std::wstring::npos) {
      font.Bold = true;
      font.Color = WrenRGB(0xC8, 0x20, 0x20);
    }
  };
  LvGroups->SetBounds(16, 12, 508, 340);

  struct TDemoGroup {
    const wchar_t* Caption;
    const wchar_t* Kind;
    std::initializer_list<const wchar_t*> Items;
  };
  const TDemoGroup groups[] = {
      {L"广告程序 Adware", L"程序 Program",
       {L"AdHelper.exe", L"弹窗助手 PopAssist\nC:\\Program Files\\PopAssist", L"TrayDeals.exe", L"BarTool.exe"}},
      {L"快捷方式 Shortcuts", L"快捷方式 Shortcut", {L"购物 Shopping.lnk", L"Games.url", L"新闻 News.lnk"}},
      {L"服务 Services", L"服务 Service", {L"AdUpdate", L"PushSvc", L"DealsSync", L"弹窗服务 PopSvc"}},
  };
  for (const TDemoGroup& g : groups) {
    TWrenGroupItem* group = LvGroups->AddGroup(g.Caption);
    // Each item joins the current group and gets the group's kind as its single sub-item.
    for (const wchar_t* caption : g.Items) LvGroups->AddItem(caption, group)->AddSubitem(g.Kind);
  }
  LvGroups->ItemsChanged();  // the sub-items are in: measure with them

  LblStatus = new TWrenLabel(this, work);
  LblStatus->Name = L"LblStatus";
  LblStatus->SetCaption(L"Ready");
  LblStatus->SetBounds(16, 360, 508, 24);
  // Both handlers are set after LblStatus exists, since each writes to it.
  LvGroups->OnItemClick = [this](TWrenComponent*, TWrenLvItem* item) { LblStatus->SetCaption(L"Item: " + item->Caption); };
  LvGroups->OnGroupClick = [this](TWrenComponent*, TWrenGroupItem* group) {
    LblStatus->SetCaption(L"Group: " + group->Caption);
  };
}

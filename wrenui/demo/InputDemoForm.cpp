/*
 * Builds the second demo window in code: a frameless form whose work frame holds three edits, a
 * memo, two combo boxes, a list box and a list view. The rows argument sets how many generated
 * rows fill the list view. Every other control gets fixed demo content.
 */
#include "wrenui/demo/InputDemoForm.h"

TWrenInputDemoForm::TWrenInputDemoForm(int rows, TWrenComponent* owner) : TWrenForm(owner) {
  Name = L"WrenInputDemo";
  ClassName = L"TWrenInputDemoForm";
  SetCaption(L"WrenUI 输入与列表 Inputs and lists");
  Position = poScreenCenter;
  SetBounds(0, 0, 926, 616);

  DDForm = new TWrenDDForm(this);
  DDForm->Shadow = TWrenMargins{10, 10, 10, 10};
  DDForm->FormBtns = TWrenUIFormBtns{WbiClose, WbiMinimize};
  TWrenControl* work = DDForm->WorkFrame;

  EdtName = new TWrenEdit(this, work);
  EdtName->Name = L"EdtName";
  EdtName->TxtHint = L"输入名称 Type a name";
  EdtName->SetBounds(20, 16, 260, 30);

  EdtPassword = new TWrenEdit(this, work);
  EdtPassword->Name = L"EdtPassword";
  EdtPassword->SetPassWordChar(L'\u25CF');
  EdtPassword->TxtHint = L"Password";
  EdtPassword->SetBounds(300, 16, 180, 30);

  EdtNumber = new TWrenEdit(this, work);
  EdtNumber->Name = L"EdtNumber";
  // Accepts only digits, at most six of them.
  EdtNumber->SetOnlyNumber(true);
  EdtNumber->SetMaxLength(6);
  EdtNumber->TxtHint = L"Digits";
  EdtNumber->ExtraSet.Visible = true;
  EdtNumber->SetBounds(500, 16, 140, 30);

  CmbLanguage = new TWrenComboBox(this, work);
  CmbLanguage->Name = L"CmbLanguage";
  for (const wchar_t* lang : {L"简体中文", L"English", L"Deutsch", L"Français", L"日本語"}) CmbLanguage->AddItem(lang);
  // The first entry, 简体中文, starts selected.
  CmbLanguage->SetItemIndex(0);
  CmbLanguage->SetBounds(660, 16, 220, 30);

  MemNotes = new TWrenMemo(this, work);
  MemNotes->Name = L"MemNotes";
  MemNotes->TxtHint = L"备注 Notes";
  MemNotes->SetBounds(20, 60, 460, 110);

  LstRecent = new TWrenListBox(this, work);
  LstRecent->Name = L"LstRecent";
  for (int i = 1; i <= 12; ++i) LstRecent->AddItem(L"最近扫描 Recent scan " + std::to_wstring(i));
  LstRecent->SetBounds(500, 100, 380, 70);

  CmbFolder = new TWrenComboBox(this, work);
  CmbFolder->Name = L"CmbFolder";
  CmbFolder->Style = CbsDropDown;
  for (const wchar_t* folder : {L"C:\\Temp", L"D:\\下载 Downloads", L"E:\\Backup"}) CmbFolder->AddItem(folder);
  CmbFolder->SetBounds(500, 60, 380, 30);

  LvResults = new TWrenListView(this, work);
  LvResults->Name = L"LvResults";
  LvResults->ShowCheckBox = true;
  LvResults->AddHeadItem(L"名称 Name", 240);
  // Only the location column is set to size itself; name and kind keep 240 and 140.
  LvResults->AddHeadItem(L"位置 Location", 100)->AutoSize = true;
  LvResults->AddHeadItem(L"类型 Kind", 140);
  LvResults->SetBounds(20, 184, 860, 360);
  static const wchar_t* kinds[] = {L"广告程序 Adware", L"快捷方式 Shortcut", L"服务 Service", L"浏览器 Browser"};
  // Row i gets a path numbered i % 97, so folders repeat every 97 rows. Its kind cycles through
  // the four entries, and every third row from row 0 is ticked: row 100 gives Vendor3, Adware,
  // unticked.
  for (int i = 0; i < rows; ++i) {
    TWrenLvItem* item = LvResults->AddItem(L"Item " + std::to_wstring(i) + L" 项目");
    item->AddSubitem(L"C:\\Program Files\\Vendor" + std::to_wstring(i % 97) + L"\\app.exe");
    item->AddSubitem(kinds[i % 4]);
    item->Checked = i % 3 == 0;
  }
}

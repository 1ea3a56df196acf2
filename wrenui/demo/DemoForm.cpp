#include "wrenui/demo/DemoForm.h"

TWrenDemoForm::TWrenDemoForm(TWrenComponent* owner) : TWrenForm(owner) {
  Name = L"WrenDemo";
  ClassName = L"TWrenDemoForm";
  SetCaption(L"WrenUI 控件演示 Demo");
  Position = poScreenCenter;
  SetBounds(0, 0, 660, 460);

  DDForm = new TWrenDDForm(this);
  DDForm->Shadow = TWrenMargins{10, 10, 10, 10};
  DDForm->FormBtns = TWrenUIFormBtns{WbiClose, WbiMinimize, WbiMenu};
  TWrenControl* work = DDForm->WorkFrame;

  auto label = [&](const wchar_t* name, const wchar_t* text, int x, int y, int w, int h) {
    auto* l = new TWrenLabel(this, work);
    l->Name = name;
    l->SetCaption(text);
    l->SetBounds(x, y, w, h);
    return l;
  };

  BtnColor = new TWrenButton(this, work);
  BtnColor->Name = L"BtnColor";
  BtnColor->Caption = L"按钮 Button";
  BtnColor->RoundValue = 4;
  BtnColor->BorderColor = 0xC0C0C0;
  BtnColor->SetBounds(20, 20, 120, 32);
  BtnColor->Hint = L"A colour button";
  BtnColor->OnClick = [this](TWrenComponent*) { LblStatus->SetCaption(L"Clicked " + std::to_wstring(++ClickCount)); };

  BtnImage = new TWrenButton(this, work);
  BtnImage->Name = L"BtnImage";
  BtnImage->Caption = L"Image";
  BtnImage->SetBounds(150, 20, 100, 32);

  BtnToggle = new TWrenButton(this, work);
  BtnToggle->Name = L"BtnToggle";
  BtnToggle->Caption = L"Toggle";
  BtnToggle->ButtonCheck = true;
  BtnToggle->SetBounds(260, 20, 100, 32);

  BtnStd = new TWrenStdButton(this, work);
  BtnStd->Name = L"BtnStd";
  BtnStd->Caption = L"确定 OK";
  BtnStd->SetBounds(370, 20, 100, 32);

  LblChinese = label(L"LblChinese", L"中文标签：广告拦截与清理", 20, 66, 300, 24);
  LblChinese->Font.Size = 11;
  LblLink = label(L"LblLink", L"Link label", 330, 66, 120, 24);
  LblLink->Font.Color = 0xCC6600;
  LblLink->Font.Underline = true;
  LblLink->Cursor = LoadCursorW(nullptr, IDC_HAND);

  PnlBox = new TWrenPanel(this, work);
  PnlBox->Name = L"PnlBox";
  PnlBox->SetBounds(20, 100, 300, 80);
  PnlBox->Borders = TWrenUIBorders{FbTop, FbBottom};
  label(L"LblInPanel", L"Panel with top and bottom borders", 10, 10, 280, 24)->SetParent(PnlBox);

  LblStatus = label(L"LblStatus", L"Ready", 20, 380, 400, 24);
}

/*
 * Builds the demo window in code: a frameless TWrenDDForm supplies the work frame that parents
 * every control, each given 96-dpi bounds and demo settings. Click, state and menu handlers write
 * to LblStatus and to the public counters ClickCount, SwitchEvents and LastMenuPick. MakeStrip
 * paints the rounded colour cells used by the strip button, the picture and the animation frames.
 */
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

  // Creates a label with name, text and bounds on the work frame and returns it for further
  // styling.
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
  // The counter is incremented before printing, so the first click shows "Clicked 1". LblStatus is
  // only created at the end of the constructor, so this handler must not run while the form is
  // being built.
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
  // The helper always parents to the work frame, so this label is moved into the panel afterwards.
  label(L"LblInPanel", L"Panel with top and bottom borders", 10, 10, 280, 24)->SetParent(PnlBox);

  // A button drawn from its own strip: four cells of distinct colours.
  BtnStrip = new TWrenButton(this, work);
  BtnStrip->Name = L"BtnStrip";
  BtnStrip->Caption = L"Strip";
  // White captions for the three states with dark cells; the disabled caption colour keeps its
  // default.
  BtnStrip->FontSet.Normal = BtnStrip->FontSet.Over = BtnStrip->FontSet.Down = 0xFFFFFF;
  // Four 24 x 23 cells, one per state, which is why StateCount is 4 below.
  BtnStrip->ImgRes.Img = MakeStrip({WrenRGB(0x30, 0x80, 0xD0), WrenRGB(0x40, 0xA0, 0xF0), WrenRGB(0x20, 0x50, 0x90),
                                    WrenRGB(0xA0, 0xA0, 0xA0)}, 24, 23);
  BtnStrip->ImgRes.StateCount = 4;
  BtnStrip->ImgRes.Split.Set(6, 5, 18, 18);
  BtnStrip->SetBounds(480, 20, 100, 32);

  ChkOption = new TWrenCheckBox(this, work);
  ChkOption->Name = L"ChkOption";
  ChkOption->Caption = L"启用 Enable option";
  ChkOption->SetBounds(340, 100, 200, 24);
  RadA = new TWrenCheckBox(this, work);
  RadA->Name = L"RadA";
  RadA->Caption = L"Radio A";
  RadA->RadioItem = true;
  RadA->SetChecked(true);
  RadA->SetBounds(340, 128, 120, 24);
  RadB = new TWrenCheckBox(this, work);
  RadB->Name = L"RadB";
  RadB->Caption = L"Radio B";
  RadB->RadioItem = true;
  RadB->SetBounds(460, 128, 120, 24);

  SwProtect = new TWrenSwitch(this, work);
  SwProtect->Name = L"SwProtect";
  SwProtect->OnColor = WrenRGB(0x2B, 0x8A, 0xD0);  // the system hot-light colour is a pale grey under Wine
  SwProtect->SetBounds(340, 160, 60, 26);
  // Each change is counted in SwitchEvents, and the new state is read back with IsOn() for the
  // status line.
  SwProtect->OnStateChange = [this](TWrenComponent*) {
    ++SwitchEvents;
    LblStatus->SetCaption(SwProtect->IsOn() ? L"Protection on" : L"Protection off");
  };
  label(L"LblSwitch", L"实时保护 Protection", 410, 160, 170, 26);

  ImgPicture = new TWrenImage(this, work);
  ImgPicture->Name = L"ImgPicture";
  ImgPicture->Picture = MakeStrip({WrenRGB(0x2B, 0x8A, 0xD0)}, 48, 48);
  ImgPicture->SetBounds(20, 200, 64, 64);
  // Runs after the picture is drawn and writes a bold white character centred in the given rect,
  // over the image.
  ImgPicture->OnAfterDraw = [](TWrenComponent*, TWrenCanvas& c, const RECT& r) {
    TWrenFont f;
    f.Bold = true;
    f.Color = 0xFFFFFF;
    TWrenTextFormat fmt;
    fmt.Align = waCenter;
    c.DrawText(L"盾", r, f, fmt);
  };

  Frames = new TWrenUIBMP32List(this);
  Frames->ImgWidth = Frames->ImgHeight = 16;
  // Three 16 x 16 cells make a 48 x 16 strip that matches the list's 16 x 16 frame size set above.
  Frames->AddImage(*MakeStrip({WrenRGB(0xD0, 0x30, 0x30), WrenRGB(0x30, 0xD0, 0x30), WrenRGB(0x30, 0x30, 0xD0)}, 16, 16));
  ImgBusy = new TWrenImgAni(this, work);
  ImgBusy->Name = L"ImgBusy";
  ImgBusy->ImageList = Frames;
  ImgBusy->SetBounds(100, 216, 32, 32);

  MsgBox = new TWrenMsgBox(this);
  BtnMsg = new TWrenButton(this, work);
  BtnMsg->Name = L"BtnMsg";
  BtnMsg->Caption = L"消息框 Message";
  BtnMsg->BorderColor = 0xC0C0C0;
  BtnMsg->SetBounds(150, 216, 130, 32);
  BtnMsg->OnClick = [this](TWrenComponent*) {
    // The owner is taken from the form's handle at each click, after the form has been shown.
    MsgBox->OwnerWindow = Handle();
    const int r = MsgBox->MsgDlg(L"提示 Notice", L"确定要清理选中的项目吗？\nRemove the ticked items?", mtConfirmation,
                                 TWrenMsgDlgButtons{mbYes, mbNo, mbCancel}, L"不再提示 Do not ask again");
    LblStatus->SetCaption(L"Message result " + std::to_wstring(r));
  };

  Menu = new TWrenPopupMenu(this);
  Menu->AddItem(L"设置 Settings");
  Menu->AddItem(L"-");
  Menu->AddItem(L"About");
  DDForm->BtnPopupMenu = Menu;

  CtxMenu = new TWrenPopupMenu(this);
  // Shared by every clickable item: stores the caption in LastMenuPick and shows it. View and the
  // "-" entry get no handler.
  auto pick = [this](TWrenMenuItem* it) {
    LastMenuPick = it->Caption;
    LblStatus->SetCaption(L"Menu: " + it->Caption);
  };
  CtxMenu->AddItem(L"Open")->OnClick = pick;
  TWrenMenuItem* view = CtxMenu->AddItem(L"View");
  for (const wchar_t* c : {L"Large", L"Small", L"List"}) {
    TWrenMenuItem* r = view->AddItem(c);
    r->RadioItem = true;
    // The three view items form radio group 1; Large starts checked.
    r->GroupIndex = 1;
    r->OnClick = pick;
  }
  view->Items(0)->Checked = true;
  CtxMenu->AddItem(L"-");
  CtxMenu->AddItem(L"退出 Exit")->OnClick = pick;
  BtnMenu = new TWrenButton(this, work);
  BtnMenu->Name = L"BtnMenu";
  BtnMenu->Caption = L"菜单 Menu";
  BtnMenu->BorderColor = 0xC0C0C0;
  BtnMenu->SetBounds(290, 216, 110, 32);
  BtnMenu->OnClick = [this](TWrenComponent*) {
    CtxMenu->OwnerWindow = Handle();
    // Opens at the button's bottom-left corner in screen coordinates: a 32-pixel-high button at
    // screen (100, 200) gives (100, 232).
    const POINT p = BtnMenu->ClientToScreen(POINT{0, BtnMenu->Height()});
    CtxMenu->Popup(p.x, p.y);
  };

  LblStatus = label(L"LblStatus", L"Ready", 20, 380, 400, 24);
}

TWrenImage32 TWrenDemoForm::MakeStrip(std::initializer_list<TWrenColor> colors, int cellW, int cellH) {
  auto img = std::make_shared<TWrenBitmap32>(cellW * static_cast<int>(colors.size()), cellH);
  int i = 0;
  for (TWrenColor c : colors) {
    TWrenCanvas canvas(*img, POINT{0, 0}, RECT{0, 0, img->Width(), cellH});
    // The image is cellW times the colour count wide. Cell i spans x from i * cellW to (i + 1) *
    // cellW as a rounded rect of radius 5, so with 24-wide cells, i = 2 covers 48 to 72.
    canvas.FillRoundRect(RECT{i * cellW, 0, (i + 1) * cellW, cellH}, 5, c);
    ++i;
  }
  return img;
}

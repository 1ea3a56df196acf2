// The WrenUI demo program: shows every control on one window.
#include <windows.h>

#include "wrenui/demo/DemoForm.h"
#include "wrenui/demo/InputDemoForm.h"
#include "wrenui/demo/ListDemoForm.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  TWrenDemoForm form;
  form.OnClose = [](TWrenForm*, TWrenCloseAction&) { PostQuitMessage(0); };
  form.Show();
  // The text and list controls have windows of their own.
  TWrenInputDemoForm inputs;
  inputs.OnClose = form.OnClose;
  inputs.Show();
  TWrenListDemoForm lists;
  lists.OnClose = form.OnClose;
  lists.Show();
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

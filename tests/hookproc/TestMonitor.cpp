/*
 * The monitor thread creates a message-only window whose creation parameter is the TTestMonitor,
 * so Proc finds the object through GWLP_USERDATA. Every registered monitor message is recorded and
 * answered under FLock, and Hold lets a test freeze the sender inside its SendMessage until it is
 * released. The constructor waits on a promise until the window exists; the destructor releases
 * any hold, closes the window and joins the thread.
 */
#include "tests/hookproc/TestMonitor.h"

#include <future>

#include "wire/PopWndWire.h"

namespace {
constexpr const wchar_t* MonitorClass = PopWndWire::CoordinatorClass;
}

TTestMonitor::TTestMonitor() : FMessage(RegisterWindowMessageW(PopWndWire::MonitorMessageName)) {
  std::promise<HWND> ready;
  auto created = ready.get_future();
  FThread = std::thread([this, &ready] {
    WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = MonitorClass;
    RegisterClassExW(&wc);
    HWND hwnd = CreateWindowExW(0, MonitorClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), this);
    // The constructor blocks on this value. With a null handle Run is skipped, the thread ends at
    // once and FWindow stays null.
    ready.set_value(hwnd);
    if (hwnd) Run();
  });
  FWindow = created.get();
}

TTestMonitor::~TTestMonitor() {
  // Release first: a held Answer blocks the window thread, which then would never handle WM_CLOSE,
  // and join would hang.
  Hold(false);
  if (FWindow) PostMessageW(FWindow, WM_CLOSE, 0, 0);
  FThread.join();
}

void TTestMonitor::Run() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
}

LRESULT CALLBACK TTestMonitor::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Stored at WM_NCCREATE, the first message that carries the create parameters; any message
  // before it finds self null and gets the default handling.
  if (msg == WM_NCCREATE)
    SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  auto* self = reinterpret_cast<TTestMonitor*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self && msg == self->FMessage) return self->Answer(wParam, lParam);
  if (msg == WM_CLOSE) {
    DestroyWindow(hwnd);
    return 0;
  }
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT TTestMonitor::Answer(WPARAM code, LPARAM lParam) {
  const HWND window = reinterpret_cast<HWND>(lParam);
  std::unique_lock lock(FLock);
  FCalls.push_back({code, window});
  auto it = FAnswers.find(window);
  const LRESULT answer = it != FAnswers.end() ? it->second : FDefault;
  // FHolding is true only while this call waits, which is what Holding reports.
  FHolding = FHeld;
  FReleased.wait(lock, [this] { return !FHeld; });
  FHolding = false;
  // Only queries get the scripted answer, which is -1 unless set otherwise; every other code gets
  // 0.
  return code == PopWndWire::CodeQuery ? answer : 0;
}

void TTestMonitor::SetDefaultAnswer(LRESULT answer) {
  std::lock_guard lock(FLock);
  FDefault = answer;
}

void TTestMonitor::SetAnswer(HWND window, LRESULT answer) {
  std::lock_guard lock(FLock);
  FAnswers[window] = answer;
}

void TTestMonitor::Hold(bool held) {
  {
    std::lock_guard lock(FLock);
    FHeld = held;
  }
  FReleased.notify_all();
}

bool TTestMonitor::Holding() const {
  std::lock_guard lock(FLock);
  return FHolding;
}

std::vector<TTestMonitor::TCall> TTestMonitor::Calls() const {
  std::lock_guard lock(FLock);
  return FCalls;
}

size_t TTestMonitor::Count(WPARAM code) const {
  std::lock_guard lock(FLock);
  size_t n = 0;
  for (const TCall& c : FCalls) n += c.Code == code;
  return n;
}

size_t TTestMonitor::Count(WPARAM code, HWND window) const {
  std::lock_guard lock(FLock);
  size_t n = 0;
  for (const TCall& c : FCalls) n += c.Code == code && c.Window == window;
  return n;
}

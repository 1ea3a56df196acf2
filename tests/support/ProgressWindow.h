#pragma once
// A window on its own thread that records every progress message of the
// orchestrator, as the main window does.

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "engine/AdFixHelper.h"

using TProgressMsg = std::pair<WPARAM, LPARAM>;
using TProgressMsgs = std::vector<TProgressMsg>;

// A window on its own thread that records every progress message, as the main
// window does. OnProgress runs on the window's thread while the sender waits.
class TProgressWindow {
public:
  TProgressWindow() {
    FThread = std::thread([this] { Run(); });
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [this] { return FStarted; });
  }
  ~TProgressWindow() {
    PostMessageW(FHandle, WM_CLOSE, 0, 0);
    FThread.join();
  }
  HWND Handle() const { return FHandle; }

  // Called on the window thread for each progress message (set before a run).
  std::function<void(WPARAM, LPARAM)> OnProgress;

  // Waits for the final message of a run ((2, 1001) or (5, 1001)).
  bool WaitFinal() {
    std::unique_lock lock(FLock);
    const bool ok = FChanged.wait_for(lock, std::chrono::seconds(20), [this] { return FFinals > 0; });
    if (ok) --FFinals;
    return ok;
  }
  TProgressMsgs Take() {
    std::lock_guard lock(FLock);
    return std::exchange(FMessages, {});
  }
  // Whether every message so far came from another thread through SendMessage.
  bool AllSentFromOtherThread() const { return FAllCrossThread; }

private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<TProgressWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_TW_ADFIX_PROGRESS && self) {
      if ((InSendMessageEx(nullptr) & (ISMEX_SEND | ISMEX_REPLIED)) != ISMEX_SEND) self->FAllCrossThread = false;
      if (self->OnProgress) self->OnProgress(wp, lp);
      std::lock_guard lock(self->FLock);
      self->FMessages.emplace_back(wp, lp);
      if (lp == ProgressWholeRun && (wp == ProgressScanEnd || wp == ProgressFixEnd)) {
        ++self->FFinals;
        self->FChanged.notify_all();
      }
      return 0;
    }
    if (msg == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(hwnd, msg, wp, lp);
  }

  void Run() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &WndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TwProgressTestWindow";
    RegisterClassW(&wc);  // a second registration fails harmlessly
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    {
      std::lock_guard lock(FLock);
      FHandle = hwnd;
      FStarted = true;
    }
    FChanged.notify_all();
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  }

  std::thread FThread;
  HWND FHandle = nullptr;
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FStarted = false;
  int FFinals = 0;
  TProgressMsgs FMessages;
  bool FAllCrossThread = true;
};


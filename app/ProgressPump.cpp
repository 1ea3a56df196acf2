/*
 * Dispatches at most limit queued messages without waiting; a WM_QUIT is posted again and stops
 * the pump.
 */
#include "app/ProgressPump.h"

#include <windows.h>

void PumpPendingMessages(int limit) {
  MSG msg;
  for (int i = 0; i < limit && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

#pragma once
// Shared pieces of the protection benchmarks: a plain rule database of many
// generated rules, a clock, percentiles and a message pump.

#include <windows.h>

#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "bench/BenchStats.h"

// Makes a plain (unencrypted) rule database at path holding `programs` program
// rules "adprog<N>.exe" and `windows` window rules "AdWnd<N>"/"Hot offer <N>",
// any size; option N % 3 each. False (with a message) on failure.
bool MakeBenchRuleDb(const std::wstring& path, int programs, int windows);
// Dispatches this thread's messages for at most ms or until done() is true.
template <typename TDone>
bool Pump(TDone done, DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    if (done()) return true;
    if (GetTickCount64() >= end) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

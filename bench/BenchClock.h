#pragma once
// The benchmarks' one clock: the performance counter, in milliseconds or microseconds.

#include <windows.h>

inline double NowUs() {
  static const double scale = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return 1e6 / static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) * scale;
}

inline double NowMs() { return NowUs() / 1000.0; }

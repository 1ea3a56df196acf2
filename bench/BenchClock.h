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

inline double FileTimeMs(const FILETIME& t) {
  return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4;
}

// CPU time of the calling thread (user and kernel), in milliseconds: a fairer
// figure than the wall clock on a machine whose cores other work shares.
inline double ThreadCpuMs() {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
  return FileTimeMs(kernel) + FileTimeMs(user);
}

// CPU time a process has used so far (user and kernel), in milliseconds; -1
// when it cannot be read.
inline double ProcessCpuMs(HANDLE process = GetCurrentProcess()) {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return -1;
  return FileTimeMs(kernel) + FileTimeMs(user);
}

#pragma once
// Percentiles of a run of samples, printed the same way by every benchmark,
// and the median of timed batches for the window benchmarks.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/BenchClock.h"

// Prints "label n=… p50=… us p99=… us max=… us" and answers p99.
inline double PrintPercentiles(const char* label, std::vector<double> samples) {
  if (samples.empty()) {
    std::printf("%-34s no samples\n", label);
    return 0;
  }
  std::sort(samples.begin(), samples.end());
  auto at = [&](double q) { return samples[std::min(samples.size() - 1, static_cast<size_t>(q * samples.size()))]; };
  std::printf("%-34s n=%zu  p50=%8.1f us  p99=%8.1f us  max=%8.1f us\n", label, samples.size(), at(0.50), at(0.99),
              samples.back());
  return at(0.99);
}

// The middle sample (the upper one of an even count); 0 without samples.
inline double Median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples.empty() ? 0 : samples[samples.size() / 2];
}

// Dispatches the messages already waiting for this thread.
inline void PumpPending() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Microseconds per run of step, the median of `rounds` batches of `runs`
// (step gets the run's number); waiting messages are dispatched between batches.
inline double MedianBatchUs(int rounds, int runs, const std::function<void(int)>& step) {
  std::vector<double> batch;
  for (int r = 0; r < rounds; ++r) {
    const double t0 = NowUs();
    for (int i = 0; i < runs; ++i) step(r * runs + i);
    batch.push_back((NowUs() - t0) / runs);
    PumpPending();
  }
  std::sort(batch.begin(), batch.end());
  return batch[batch.size() / 2];
}

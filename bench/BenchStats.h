#pragma once
// Percentiles of a run of samples, printed the same way by every benchmark.

#include <algorithm>
#include <cstdio>
#include <vector>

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

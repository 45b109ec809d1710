#pragma once
// Interleaved rounds: every round runs each variant once (the measured work and its baseline), so
// a busy spell of the machine falls on all of them alike, and a figure is the median over the
// rounds of the ratio taken within each round. One slow round moves the median hardly at all,
// where a mean or a ratio of totals would carry it.

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/timing.h"

namespace rr::bench {

// seconds[variant][round] for `rounds` rounds of `variants`, each returning the seconds it
// measured (its own set-up left out). The order within a round turns by one each round, so no
// variant always runs first or last.
inline std::vector<std::vector<double>> run_rounds(int rounds, const std::vector<std::function<double()>>& variants) {
  std::vector<std::vector<double>> seconds(variants.size());
  for (int round = 0; round < rounds; ++round)
    for (size_t k = 0; k < variants.size(); ++k) {
      const size_t v = (k + size_t(round)) % variants.size();
      seconds[v].push_back(variants[v]());
    }
  return seconds;
}

// The per-round ratios numerator / denominator.
inline std::vector<double> round_ratios(const std::vector<double>& numerator, const std::vector<double>& denominator) {
  std::vector<double> ratios;
  for (size_t i = 0; i < std::min(numerator.size(), denominator.size()); ++i)
    ratios.push_back(denominator[i] > 0.0 ? numerator[i] / denominator[i] : 0.0);
  return ratios;
}

inline double median_ratio(const std::vector<double>& numerator, const std::vector<double>& denominator) {
  return median(round_ratios(numerator, denominator));
}

// "label: median (per round: a b c ...)", for the lines above a benchmark's last one.
inline void print_rounds(const std::string& label, const std::vector<double>& values, const char* format = "%.2f") {
  std::printf("%s: ", label.c_str());
  std::printf(format, median(values));
  std::printf(" (per round:");
  for (double v : values) {
    std::printf(" ");
    std::printf(format, v);
  }
  std::printf(")\n");
}

}  // namespace rr::bench

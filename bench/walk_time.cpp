// The folder walk alone: expandInputs on the arguments, five times, and the
// median time in milliseconds. Built by bench/walk against a build's library.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "history/read/inputs.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  std::vector<double> times;
  std::size_t files = 0;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    files = history::expandInputs(arguments).files.size();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  std::printf("%zu %.1f\n", files, times[times.size() / 2]);
  return 0;
}

// A small fixed pool for independent jobs over an index range.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace quivlet::util {

// Runs task(i) for every i in [0, n) on at most `workers` threads (the calling thread is one
// of them) and returns when all are done. Tasks take indexes in order as threads free up.
inline void run_pool(size_t n, size_t workers, const std::function<void(size_t)>& task) {
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t i; (i = next.fetch_add(1)) < n;) task(i);
  };
  size_t count = std::min(n, std::max<size_t>(workers, 1));
  std::vector<std::jthread> threads;
  threads.reserve(count);
  for (size_t k = 1; k < count; ++k) threads.emplace_back(worker);
  if (count > 0) worker();
}

}  // namespace quivlet::util

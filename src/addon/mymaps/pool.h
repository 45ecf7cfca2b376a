// A bounded pool: task(i) for every i in [0, n), at most `limit` running at once, on
// threads that live for one call. Returns when every task has ended. Tasks must not throw.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace quivlet::mymaps {

template <typename Task>
void runBounded(size_t n, size_t limit, Task&& task) {
  const size_t workers = std::min(n, std::max<size_t>(limit, 1));
  if (workers == 0) return;
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next.fetch_add(1); i < n; i = next.fetch_add(1)) task(i);
  };
  std::vector<std::jthread> threads;
  threads.reserve(workers - 1);
  for (size_t w = 1; w < workers; ++w) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones running take the remaining tasks
    }
  }
  work();  // the calling thread is one of the workers
}

}  // namespace quivlet::mymaps

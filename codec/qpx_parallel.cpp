/*
 * Spreads indexed tasks over threads that draw from one atomic counter, so a worker with short
 * tasks simply takes more. The caller works too, then joins the rest, because they use its local
 * variables.
 */
#include "codec/qpx_parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace qpx_internal {

int WorkerCount(std::size_t count, int threads) {
  // One worker even without tasks keeps `workers - 1` in RunTasks from going negative.
  if (count == 0) return 1;
  return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), count));
}

void RunTasks(std::size_t count, int threads, const std::function<void(std::size_t index, int worker)>& task) {
  const int workers = WorkerCount(count, threads);
  std::atomic<std::size_t> next{0};
  auto work = [&](int worker) {
    for (std::size_t index = next.fetch_add(1); index < count; index = next.fetch_add(1)) task(index, worker);
  };
  std::vector<std::thread> started;
  try {
    started.reserve(static_cast<std::size_t>(workers - 1));
    for (int worker = 1; worker < workers; ++worker) started.emplace_back(work, worker);
  } catch (...) {
    // No more threads: those that run share the tasks.
  }
  work(0);
  for (std::thread& thread : started) thread.join();
}

}  // namespace qpx_internal

// Runs independent tasks of a search on a few threads, the caller's included.
#pragma once

#include <cstddef>
#include <functional>

namespace qpx_internal {

// Calls task(index, worker) once for every index in [0, count), on up to
// `threads` threads (the caller's thread is worker 0; workers are numbered
// below min(threads, count)). Tasks are handed out in index order. Where a
// thread cannot be started, the threads that run take its tasks over, so
// every task runs whatever the system allows. Returns when all have run.
// Tasks must not throw.
void RunTasks(std::size_t count, int threads, const std::function<void(std::size_t index, int worker)>& task);

// The number of workers RunTasks uses for `count` tasks on `threads` threads.
int WorkerCount(std::size_t count, int threads);

}  // namespace qpx_internal

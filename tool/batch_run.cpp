#include "tool/batch_run.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "qpx/format.h"
#include "tool/output_paths.h"

namespace qpx_tool {
namespace {

FileOutcome Guarded(const FileWork& work, std::size_t index) {
  try {
    return work(index);
  } catch (const std::bad_alloc&) {
    FileOutcome outcome;
    outcome.ok = false;
    outcome.error = QpxErrorName(QpxError::NoMemory);
    return outcome;
  }
}

void Emit(const FileOutcome& outcome, ProgressLine& progress) {
  if (!outcome.output.empty()) {
    progress.Clear();
    std::fwrite(outcome.output.data(), 1, outcome.output.size(), stdout);
    std::fflush(stdout);
  }
  if (!outcome.error.empty()) {
    progress.Clear();
    std::fprintf(stderr, "qpx: %s\n", outcome.error.c_str());
    std::fflush(stderr);
  }
}

// The files from the largest to the smallest (equal sizes in input order):
// a large file started last would keep one thread busy after all the others
// are done.
std::vector<std::size_t> LargestFirst(const std::vector<std::string>& names) {
  std::vector<std::uintmax_t> sizes(names.size(), 0);
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(FileSystemPath(names[i]), error);
    if (!error) sizes[i] = size;
  }
  std::vector<std::size_t> order(names.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
  return order;
}

}  // namespace

int DefaultJobs() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(std::min(cores, 1024u));
}

bool RunBatch(const std::vector<std::string>& names, int jobs, const FileWork& work, ProgressLine& progress) {
  const std::size_t count = names.size();
  bool allOk = true;
  std::vector<std::optional<FileOutcome>> outcomes(count);
  std::mutex mutex;
  std::condition_variable finished;
  std::atomic<std::size_t> next{0};
  std::size_t done = 0;    // finished files, guarded by mutex
  std::size_t latest = 0;  // the file finished last, guarded by mutex
  const std::size_t threads = std::min<std::size_t>(static_cast<std::size_t>(std::max(jobs, 1)), count);

  const std::vector<std::size_t> order = threads > 1 ? LargestFirst(names) : std::vector<std::size_t>{};
  const auto worker = [&] {
    for (std::size_t taken = next.fetch_add(1); taken < count; taken = next.fetch_add(1)) {
      const std::size_t i = order[taken];
      FileOutcome outcome = Guarded(work, i);
      {
        std::lock_guard lock(mutex);
        outcomes[i] = std::move(outcome);
        ++done;
        latest = i;
      }
      finished.notify_one();
    }
  };

  std::vector<std::jthread> pool;  // joined on every way out of this function
  if (threads > 1) {
    try {
      for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(worker);
    } catch (const std::system_error&) {
      // Fewer threads than asked for: those that started share the files.
    }
  }
  if (pool.empty()) {
    for (std::size_t i = 0; i < count; ++i) {
      const FileOutcome outcome = Guarded(work, i);
      allOk = allOk && outcome.ok;
      Emit(outcome, progress);
      progress.Show(i + 1, names[i]);
    }
    return allOk;
  }

  // Writes every outcome as soon as all before it are written.
  std::unique_lock lock(mutex);
  std::size_t counted = 0;  // finished files the progress line shows
  for (std::size_t written = 0; written < count;) {
    finished.wait(lock, [&] { return outcomes[written].has_value() || done != counted; });
    while (written < count && outcomes[written]) {
      const FileOutcome outcome = std::move(*outcomes[written]);
      outcomes[written].reset();
      ++written;
      allOk = allOk && outcome.ok;
      lock.unlock();
      Emit(outcome, progress);
      lock.lock();
    }
    counted = done;
    progress.Show(counted, names[latest]);
  }
  return allOk;
}

}  // namespace qpx_tool

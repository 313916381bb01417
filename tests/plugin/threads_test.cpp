// Several host threads at once, each with its own pictures: the pixels each
// one reads are its own file's, and its saves are its own.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "qpx/codec.h"
#include "tests/plugin/plugin_host.h"
#include "tests/support/test_images.h"

namespace plugin_test {
namespace {

// path has no extension: the source file adds ".qpx" and the saved copy "-saved.qpx", so a
// thread's saves never replace the file it reads.
struct ThreadPicture {
  int width, height;
  Bytes bgra;
  std::string path;
};

TEST(Threads, DifferentFilesAtOnceGetTheirOwnPixels) {
  // One host serves all the threads. It is declared before them and they are joined before it goes
  // out of scope, so the library stays loaded while they run.
  PluginHost host;
  ASSERT_TRUE(host.ok()) << host.error();
  qpx_test::TempDir dir;
  constexpr int kThreads = 8;
  constexpr int kRounds = 12;

  std::vector<ThreadPicture> pictures;
  for (int i = 0; i < kThreads; ++i) {
    // Sizes run from 20 by 9 for thread 0 to 69 by 30 for thread 7, so another thread's picture
    // already shows by its size.
    const int width = 20 + 7 * i, height = 9 + 3 * i;
    ThreadPicture picture{width, height, qpx_test::MakeSprite(width, height, 100 + i),
                          dir.File(std::to_string(i) + "-thread")};
    // The remainders mix the encodings: thread 5 gets filter 1, order 2 and Zlib.
    QpxBlock file = EncodeQpx(picture.bgra.data(), width, height, static_cast<QpxFilter>(i % 4),
                              static_cast<QpxChannelOrder>(i % 3), i % 2 ? QpxMethod::Zlib : QpxMethod::Stored, 9);
    ASSERT_TRUE(qpx_test::WriteBytes(picture.path + ".qpx", Bytes(file.data(), file.data() + file.size())));
    pictures.push_back(std::move(picture));
  }

  std::atomic<int> ready{0};
  // Each thread changes only its own element, so the counters need no lock. They are read after
  // the joins.
  std::vector<int> wrongReads(kThreads, 0), wrongSaves(kThreads, 0), refusals(kThreads, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      // The reference stays valid because pictures is complete before the first thread starts and
      // does not change afterwards.
      const ThreadPicture& picture = pictures[i];
      const Bytes expected = ExchangeRedAndBlue(picture.bgra);
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();  // start together
      for (int round = 0; round < kRounds; ++round) {
        std::optional<HostPicture> read = ReadThroughPlugin(host, picture.path + ".qpx");
        if (!read) {
          ++refusals[i];
          // A refused read also skips the save of this round.
          continue;
        }
        if (read->width != picture.width || read->height != picture.height || read->rgba != expected) ++wrongReads[i];
        // Every other thread also saves the pixels and reads its own file back.
        if (i % 2 == 0 && round % 3 == 0) {
          // Threads 0, 2, 4 and 6 get here in rounds 0, 3, 6 and 9, which makes up to 16 saves
          // among the reads.
          const std::string saved = picture.path + "-saved.qpx";
          std::optional<HostPicture> back;
          if (SaveThroughPlugin(host, saved, picture.width, picture.height, expected)) back = ReadThroughPlugin(host, saved);
          // back stays empty when the save was refused, so refused saves and failed reads count
          // here as well as wrong pixels.
          if (!back || back->rgba != expected) ++wrongSaves[i];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(refusals[i], 0) << "thread " << i;
    EXPECT_EQ(wrongReads[i], 0) << "thread " << i;
    EXPECT_EQ(wrongSaves[i], 0) << "thread " << i;
  }
}

}  // namespace
}  // namespace plugin_test

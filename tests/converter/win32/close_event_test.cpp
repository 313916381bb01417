// Closing the console window while a job writes its output: the close routine
// removes the unfinished file and the process ends with exit code 0. Existing
// files stay as they were, and every output that is there is complete.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "qpx/codec.h"
#include "bridge/qpx_image.h"
#include "tests/converter/png_fixture.h"
#include "tests/converter/win32/transcript_run.h"
#include "tests/support/test_images.h"

#ifndef QPX_CLOSE_EVENT_PROBE
#error "QPX_CLOSE_EVENT_PROBE names the probe program"
#endif

namespace converter_test {
namespace {

std::wstring Wide(const std::string& text) { return std::filesystem::path(text).wstring(); }

// Runs the probe in `folder`, its transcript going to a file as in a batch
// file; its exit code, or -1.
int RunProbe(const std::string& folder, const std::string& list, const wchar_t* mode = L"") {
  const std::wstring probe = std::filesystem::absolute(QPX_CLOSE_EVENT_PROBE).wstring();
  return RunToTranscript(probe, L"\"" + Wide(list) + L"\" " + mode, Wide(folder), Wide(folder + "/transcript.txt"));
}

class ConsoleCloseEvent : public testing::Test {
 protected:
  // Stored 32-bit output of 16 MiB a job: most of a job's time is its write.
  static constexpr int kSide = 2048;

  void SetUp() override {
    sprite_ = qpx_test::MakeSprite(kSide, kSide, 5);
    ASSERT_TRUE(WritePng(dir_.File("big.png"), sprite_, kSide, kSide));
    ASSERT_TRUE(qpx_test::WriteBytes(dir_.File("keep.qpx"), {'o', 'l', 'd'}));
    std::string list;
    for (int job = 0; job < 20; ++job) list += "big.png /o out" + std::to_string(job) + ".qpx\n";
    list += "big.png /o keep.qpx\n";
    ASSERT_TRUE(qpx_test::WriteBytes(dir_.File("list.txt"), {list.begin(), list.end()}));
  }

  // No temporary file is left, every output there is complete, and the run
  // did not reach its last job.
  void ExpectNothingHalfWritten() {
    bool keepReplaced = false;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_NE(entry.path().extension(), ".tmp") << name << " was left behind";
      if (name == "keep.qpx") keepReplaced = std::filesystem::file_size(entry.path()) != 3;
      if (entry.path().extension() != ".qpx" || name == "keep.qpx") continue;
      QpxBlock file = LoadQpxFile(entry.path().string());
      int width = 0, height = 0;
      QpxBlock pixels = file ? DecodeQpx(file.data(), file.size(), width, height) : QpxBlock();
      ASSERT_TRUE(pixels) << name << " is not a whole QPX file";
      EXPECT_TRUE(std::equal(sprite_.begin(), sprite_.end(), pixels.data())) << name;
    }
    EXPECT_FALSE(keepReplaced) << "the run went on after it should have ended";
  }

  qpx_test::TempDir dir_;
  std::vector<std::uint8_t> sprite_;
};

// The registered routine, called as Windows calls it: the converter's
// cleanup runs and the process ends with exit code 0.
TEST_F(ConsoleCloseEvent, DuringAWriteLeavesNoPartialFile) {
  EXPECT_EQ(RunProbe(dir_.path(), "list.txt"), 0) << "3: no write was caught";
  ExpectNothingHalfWritten();
}

// A process killed while it writes runs no code of its own: the temporary
// file goes with its last handle all the same.
TEST_F(ConsoleCloseEvent, AKillDuringAWriteLeavesNoPartialFileEither) {
  EXPECT_EQ(RunProbe(dir_.path(), "list.txt", L"kill"), 7) << "3: no write was caught";
  ExpectNothingHalfWritten();
}

}  // namespace
}  // namespace converter_test

// Writing files that survive a crash: a new file appears complete or not at
// all, an existing one is replaced only by a complete file, and a process
// killed while it writes leaves nothing behind. Both ways of writing run: the
// unnamed file where the file system has them, and the named temporary file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/interrupts.h"
#include "platform/posix/files_testing.h"
#include "tests/support/test_images.h"

namespace {

namespace seams = platform::files_testing;

std::vector<std::uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }

bool Refuse(std::size_t) { return false; }

// The write end of the pipe on which a child says that its write is under way.
int announceFd = -1;
bool AnnounceAndWait(std::size_t) {
  const char line[] = "written\n";
  if (::write(announceFd, line, sizeof line - 1) < 0) ::_exit(3);
  for (;;) ::pause();  // until the test ends the process
}

enum class Way { Unnamed, TemporaryName };

std::string NameOf(Way way) { return way == Way::Unnamed ? "UnnamedFile" : "TemporaryName"; }
std::string WayName(const testing::TestParamInfo<Way>& info) { return NameOf(info.param); }
void PrintTo(Way way, std::ostream* out) { *out << NameOf(way); }

class FileWrites : public testing::TestWithParam<Way> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    if (GetParam() == Way::Unnamed && !seams::UnnamedFilesWorkIn(dir_.path())) {
      GTEST_SKIP() << "the file system of " << dir_.path() << " makes no unnamed files";
    }
    seams::AllowUnnamedFiles(GetParam() == Way::Unnamed);
  }
  void TearDown() override {
    seams::AllowUnnamedFiles(true);
    seams::SetWrittenHook(nullptr);
  }

  std::string Path(const std::string& name) const { return dir_.File(name); }
  std::vector<std::uint8_t> Bytes(const std::string& name) const { return qpx_test::ReadBytes(Path(name)); }
  bool Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    return platform::WriteFileReplacing(Path(name), bytes.data(), bytes.size());
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  qpx_test::TempDir dir_;
};

TEST_P(FileWrites, WriteANewFileAndReplaceAnOldOne) {
  const std::vector<std::uint8_t> first = qpx_test::MakeNoise(100000, 1), second = Text("shorter");
  ASSERT_TRUE(Write("out.qpx", first));
  EXPECT_EQ(Bytes("out.qpx"), first);
  EXPECT_EQ(Names(), std::vector<std::string>{"out.qpx"});
  ASSERT_TRUE(Write("out.qpx", second));
  EXPECT_EQ(Bytes("out.qpx"), second);
  EXPECT_EQ(Names(), std::vector<std::string>{"out.qpx"});  // no temporary name left

  // Either way the file gets the permissions a newly created file gets.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat info {};
  ASSERT_EQ(::stat(Path("out.qpx").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);

  // An empty file is a file too; a relative path counts from the current folder.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  EXPECT_TRUE(platform::WriteFileReplacing("empty.qpx", "", 0));
  std::filesystem::current_path(before);
  EXPECT_TRUE(Bytes("empty.qpx").empty());
  EXPECT_EQ(Names(), (std::vector<std::string>{"empty.qpx", "out.qpx"}));
}

// Contents handed out in pieces of uneven lengths, empty ones among them.
class Pieces : public platform::FileContents {
 public:
  explicit Pieces(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  bool Next(const void*& data, std::size_t& size) override {
    if (at_ >= bytes_.size()) return false;
    size = std::min(bytes_.size() - at_, (calls_++ % 4) * 7000);
    data = bytes_.data() + at_;
    at_ += size;
    return true;
  }
  bool Rewind() override {
    at_ = 0;
    return true;
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t at_ = 0;
  std::size_t calls_ = 0;
};

std::size_t lastWrittenSize = 0;
bool Remember(std::size_t size) {
  lastWrittenSize = size;
  return true;
}

TEST_P(FileWrites, ContentsInPiecesGiveTheWholeFile) {
  const std::vector<std::uint8_t> bytes = qpx_test::MakeNoise(123457, 4);
  seams::SetWrittenHook(Remember);
  Pieces pieces(bytes);
  ASSERT_TRUE(platform::WriteFileReplacing(Path("pieces.qpx"), pieces));
  EXPECT_EQ(Bytes("pieces.qpx"), bytes);
  EXPECT_EQ(lastWrittenSize, bytes.size());  // the whole file was there before it got its name
  Pieces again(bytes);
  seams::SetWrittenHook(Refuse);
  EXPECT_FALSE(platform::WriteFileReplacing(Path("refused.qpx"), again));
  EXPECT_EQ(Names(), std::vector<std::string>{"pieces.qpx"});
}

TEST_P(FileWrites, AFailedWriteLeavesTheOldFileAndNothingElse) {
  seams::SetWrittenHook(Refuse);  // as a disk that fills up at the end of the data
  EXPECT_FALSE(Write("new.qpx", Text("new")));
  EXPECT_TRUE(Names().empty());

  ASSERT_TRUE(qpx_test::WriteBytes(Path("old.qpx"), Text("old")));
  EXPECT_FALSE(Write("old.qpx", Text("new contents")));
  EXPECT_EQ(Bytes("old.qpx"), Text("old"));
  EXPECT_EQ(Names(), std::vector<std::string>{"old.qpx"});

  seams::SetWrittenHook(nullptr);
  std::filesystem::create_directory(Path("folder"));
  EXPECT_FALSE(Write("folder", Text("x")));
  EXPECT_FALSE(Write("missing/x.qpx", Text("x")));
  EXPECT_FALSE(platform::WriteFileReplacing("", "x", 1));
  EXPECT_EQ(Names(), (std::vector<std::string>{"folder", "old.qpx"}));
  EXPECT_TRUE(std::filesystem::is_empty(Path("folder")));
}

// A child process writes `name` and stops once every byte is in the new file;
// the test looks at the folder then, ends the child with `signalNumber` and
// returns the names left.
struct Interrupted {
  std::vector<std::string> whileWriting;
  std::vector<std::string> afterwards;
  int signal = 0;
};

class InterruptedWrites : public FileWrites {
 protected:
  Interrupted WriteAndEnd(const std::string& name, int signalNumber) {
    Interrupted result;
    int announce[2];
    if (::pipe(announce) != 0) return result;
    const std::vector<std::uint8_t> data = qpx_test::MakeNoise(1 << 20, 2);
    const std::string path = Path(name);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(announce[0]);
      announceFd = announce[1];
      platform::InstallInterruptCleanup();
      seams::SetWrittenHook(AnnounceAndWait);
      platform::WriteFileReplacing(path, data.data(), data.size());
      ::_exit(2);  // the hook never returns
    }
    ::close(announce[1]);
    std::string line;
    char c = 0;
    while (line.size() < 8 && ::read(announce[0], &c, 1) == 1) line.push_back(c);
    ::close(announce[0]);
    EXPECT_EQ(line, "written\n") << "the child did not get to the end of its data";
    result.whileWriting = Names();
    ::kill(child, signalNumber);
    int status = 0;
    ::waitpid(child, &status, 0);
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.afterwards = Names();
    return result;
  }
};

bool HasTemporaryName(const std::vector<std::string>& names) {
  return std::any_of(names.begin(), names.end(), [](const std::string& n) { return n.ends_with(".tmp"); });
}

TEST_P(InterruptedWrites, AnInterruptOrAKillLeavesNothingButTheOldFile) {
  std::vector<int> signals = {SIGTERM, SIGINT, SIGHUP};
  // A kill that no handler sees: only the unnamed file can leave nothing then.
  if (GetParam() == Way::Unnamed) signals.push_back(SIGKILL);
  for (const int signalNumber : signals) {
    const Interrupted fresh = WriteAndEnd("new.qpx", signalNumber);
    EXPECT_EQ(fresh.signal, signalNumber);
    EXPECT_TRUE(fresh.afterwards.empty()) << "signal " << signalNumber;
    // While the data goes in, only the fallback shows a name for it.
    EXPECT_EQ(HasTemporaryName(fresh.whileWriting), GetParam() == Way::TemporaryName);

    ASSERT_TRUE(qpx_test::WriteBytes(Path("old.qpx"), Text("old")));
    const Interrupted replacing = WriteAndEnd("old.qpx", signalNumber);
    EXPECT_EQ(replacing.signal, signalNumber);
    EXPECT_EQ(replacing.afterwards, std::vector<std::string>{"old.qpx"}) << "signal " << signalNumber;
    EXPECT_EQ(Bytes("old.qpx"), Text("old")) << "signal " << signalNumber;
    std::filesystem::remove(Path("old.qpx"));
  }
}

INSTANTIATE_TEST_SUITE_P(BothWays, FileWrites, testing::Values(Way::Unnamed, Way::TemporaryName), WayName);
INSTANTIATE_TEST_SUITE_P(BothWays, InterruptedWrites, testing::Values(Way::Unnamed, Way::TemporaryName), WayName);

}  // namespace

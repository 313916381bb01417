// The console's reading of lines: line breaks across buffer refills, and input
// from a file or a pipe left unread past the line for whoever reads next.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/posix/line_reader.h"
#include "tests/support/test_images.h"

namespace {

using platform::posix::LineReader;

// An open file holding `text`, read from its start.
class TextFile {
 public:
  explicit TextFile(const std::string& text) {
    const std::string path = dir_.File("input");
    EXPECT_TRUE(qpx_test::WriteBytes(path, {text.begin(), text.end()}));
    fd_ = ::open(path.c_str(), O_RDONLY);
  }
  ~TextFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  qpx_test::TempDir dir_;
  int fd_ = -1;
};

// A pipe holding `text`, its writing end closed.
class TextPipe {
 public:
  explicit TextPipe(const std::string& text) {
    int ends[2];
    if (::pipe(ends) != 0) return;
    fd_ = ends[0];
    EXPECT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));  // within its capacity
    ::close(ends[1]);
  }
  ~TextPipe() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

std::vector<std::string> AllLines(LineReader& reader) {
  std::vector<std::string> lines;
  std::string line;
  while (reader.ReadLine(line)) lines.push_back(line);
  EXPECT_EQ(line, "");
  return lines;
}

// What a descriptor still holds after the reader is done with it.
std::string Rest(int fd) {
  std::string rest;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) rest.append(buffer, static_cast<std::size_t>(got));
  return rest;
}

struct LinesCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;
};

void PrintTo(const LinesCase& c, std::ostream* out) { *out << c.name; }

class LineReading : public testing::TestWithParam<LinesCase> {};

// Whole buffers (a terminal's way), single bytes (a file's or pipe's way) and
// odd sizes in between split the same lines, whatever falls on a refill.
TEST_P(LineReading, SameLinesForEveryReadSize) {
  const LinesCase& c = GetParam();
  for (const std::size_t readSize : {std::size_t{4096}, std::size_t{1}, std::size_t{7}, std::size_t{4095}}) {
    TextFile file(c.text);
    LineReader reader(file.fd(), readSize);
    EXPECT_EQ(AllLines(reader), c.lines) << "reads of " << readSize;
    if (c.text.size() < 60000) {  // what a pipe holds with no one reading
      TextPipe pipe(c.text);
      LineReader fromPipe(pipe.fd(), readSize);
      EXPECT_EQ(AllLines(fromPipe), c.lines) << "pipe, reads of " << readSize;
    }
  }
}

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

INSTANTIATE_TEST_SUITE_P(
    Breaks, LineReading,
    testing::Values(
        LinesCase{"Lf", "a\nb\n", {"a", "b"}}, LinesCase{"Cr", "a\rb\r", {"a", "b"}},
        LinesCase{"CrLf", "a\r\nb\r\n", {"a", "b"}}, LinesCase{"CrCrLf", "a\r\r\nb", {"a", "", "b"}},
        LinesCase{"LfCr", "a\n\rb", {"a", "", "b"}}, LinesCase{"NoFinalBreak", "a\nlast", {"a", "last"}},
        LinesCase{"Empty", "", {}}, LinesCase{"OnlyCrLf", "\r\n", {""}},
        // A line longer than the buffer spans refills.
        LinesCase{"LongLine", Repeat('x', 10000) + "\ny", {Repeat('x', 10000), "y"}},
        // The CR is the buffer's last byte, its LF the first of the next refill.
        LinesCase{"CrLfAcrossRefill", Repeat('x', 4095) + "\r\nz\r\n", {Repeat('x', 4095), "z"}},
        LinesCase{"LfStartsRefill", Repeat('x', 4096) + "\nz", {Repeat('x', 4096), "z"}},
        LinesCase{"ManyRefills", Repeat('x', 70000) + "\r\n" + Repeat('y', 9000), {Repeat('x', 70000), Repeat('y', 9000)}}),
    [](const testing::TestParamInfo<LinesCase>& param) { return std::string(param.param.name); });

TEST(LineReader, FromAFileOneLineTakesNothingPastItsEnd) {
  struct {
    std::string text;
    std::string line;
    std::string rest;
  } cases[] = {
      {"yes\nanswers for the next reader\n", "yes", "answers for the next reader\n"},
      {"yes\r\nnext", "yes", "next"},  // the LF of a CR LF is the line's own
      {"yes\rnext", "yes", "next"},    // a byte after a lone CR is put back
      {"yes\r", "yes", ""},
      {"\nnext", "", "next"},
      {"last", "last", ""},
  };
  for (const auto& c : cases) {
    TextFile file(c.text);
    LineReader reader(file.fd(), 1);
    std::string line;
    EXPECT_TRUE(reader.ReadLine(line)) << c.text;
    EXPECT_EQ(line, c.line) << c.text;
    EXPECT_EQ(Rest(file.fd()), c.rest) << c.text;
  }
}

TEST(LineReader, FromAPipeOneLineTakesNothingPastItsBreak) {
  // A pipe cannot give a byte back: after a CR the LF stays, and the next
  // ReadLine of this reader would skip it.
  struct {
    std::string text;
    std::string rest;
  } cases[] = {{"yes\nthe rest\n", "the rest\n"}, {"yes\r\nthe rest", "\nthe rest"}, {"yes\rthe rest", "the rest"}};
  for (const auto& c : cases) {
    TextPipe pipe(c.text);
    LineReader reader(pipe.fd(), 1);
    std::string line;
    EXPECT_TRUE(reader.ReadLine(line)) << c.text;
    EXPECT_EQ(line, "yes") << c.text;
    EXPECT_EQ(Rest(pipe.fd()), c.rest) << c.text;
  }
  TextPipe pipe("one\r\ntwo\r\n");
  LineReader reader(pipe.fd(), 1);
  EXPECT_EQ(AllLines(reader), (std::vector<std::string>{"one", "two"}));
}

TEST(LineReader, AClosedOrEmptyInputGivesNoLine) {
  LineReader closed(-1, 1);
  std::string line = "stale";
  EXPECT_FALSE(closed.ReadLine(line));
  EXPECT_EQ(line, "");
  TextPipe empty("");
  LineReader fromEmpty(empty.fd(), 4096);
  EXPECT_FALSE(fromEmpty.ReadLine(line));
  EXPECT_FALSE(fromEmpty.ReadLine(line));  // and stays at its end
}

}  // namespace

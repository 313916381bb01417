// The built QpxConverter and POSIX signals: the terminal going away (SIGHUP,
// the console's close notification here) and the interrupts.
#include <signal.h>

#include "tests/converter/converter_run.h"

namespace converter_test {
namespace {

// The same fixture under a name of its own: these cases exist on POSIX only.
class ConverterSignals : public ConverterRun {};

TEST_F(ConverterSignals, HangUpDuringAPauseEndsTheRun) {
  Sprite("later.png", 6, 6);
  WriteList("missing.png\nlater.png\n");
  InteractiveConverter run(dir_.path(), {"list.txt"});
  const std::string expected = kHeader + Lines({"Reading list file...", "Done", "", Converting("missing.png"),
                                                kCannotLoad, kToContinue});
  ASSERT_TRUE(run.WaitForOutputEnding(expected)) << run.output();
  run.Signal(SIGHUP);
  const ProcessResult result = run.Finish();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, expected);
  EXPECT_FALSE(Exists("later.qpx"));
}

TEST_F(ConverterSignals, HangUpIgnoredFromTheStartStaysIgnored) {
  const Picture later = Sprite("later.png", 6, 6);
  WriteList("missing.png\nlater.png\n");
  InteractiveConverter run(dir_.path(), {"list.txt"}, /*ignoreHangUp=*/true);  // as under nohup
  ASSERT_TRUE(run.WaitForOutputEnding(kToContinue + "\r\n")) << run.output();
  ASSERT_TRUE(run.WaitUntilReadingInput());
  // A hang-up that is not ignored is pending once kill returns and ends the
  // run before its read can see the end of the input; an ignored one is gone.
  run.Signal(SIGHUP);
  run.CloseInput();  // every later pause ends at once
  const ProcessResult result = run.Finish();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, kHeader + Lines({"Reading list file...", "Done", "", Converting("missing.png"), kCannotLoad,
                                            kToContinue, "", Converting("later.png"), "", "Done", kToExit}));
  ExpectDecodesTo("later.qpx", later);
}

TEST_F(ConverterSignals, EndingDuringAConversionLeavesNoPartialFile) {
  // A large picture so that the signal most likely lands while the job runs;
  // whenever it lands, the output is either the old file or a complete one,
  // and no temporary file is left, even after a kill that no handler sees.
  const Picture big = Sprite("big.png", 1024, 768, 3);
  WriteList("big.png /best\nbig.png /sf /zc\n");
  for (const int signalNumber : {SIGHUP, SIGINT, SIGTERM, SIGKILL}) {
    WriteFile("big.qpx", "old");
    const std::vector<std::string> before = FolderNames();
    InteractiveConverter run(dir_.path(), {"list.txt", "/a"});
    ASSERT_TRUE(run.WaitForOutputEnding(Converting("big.png") + "\r\n")) << run.output();
    run.Signal(signalNumber);
    const ProcessResult result = run.Finish();
    if (signalNumber == SIGHUP) {
      EXPECT_EQ(result.exitCode, 0);
    } else {
      EXPECT_EQ(result.signal, signalNumber);  // interrupts end the process as they always do
    }
    EXPECT_EQ(FolderNames(), before) << "signal " << signalNumber;
    if (Bytes("big.qpx") != std::vector<std::uint8_t>({'o', 'l', 'd'})) ExpectDecodesTo("big.qpx", big);
  }
}

}  // namespace
}  // namespace converter_test

// The built QpxConverter end to end: transcripts byte for byte, the files it
// writes, pauses, quiet and auto mode, and failures.
#include "tests/converter/converter_run.h"

namespace converter_test {
namespace {

// --- Start-up and the list file -----------------------------------------

TEST_F(ConverterRun, NoParametersShowsTheHeaderAndWaitsForEnter) {
  InteractiveConverter run(dir_.path(), {});
  const std::string expected = kHeader + Lines({"Error: No list file as parameter.", kToExit});
  ASSERT_TRUE(run.WaitForOutputEnding(expected)) << run.output();
  ASSERT_TRUE(run.WaitUntilReadingInput());
  run.Send("\n");
  const ProcessResult result = run.Finish();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, expected);
}

TEST_F(ConverterRun, QuietModeWritesNothingAndNeverReads) {
  // Standard input stays open and empty: a read would block until the test gives up.
  InteractiveConverter run(dir_.path(), {"", "/q"});
  const ProcessResult result = run.Finish(10s);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "");

  const Picture s = Sprite("s.png", 20, 16);
  WriteList("missing.png\ns.png /best\ns.png /qc /o q.qpx\n");
  for (const char* quiet : {"/quite", "/Q", "/Quiet", "/QUIET"}) {
    std::filesystem::remove(Path("s.qpx"));
    InteractiveConverter job(dir_.path(), {"list.txt", "/a", quiet});
    const ProcessResult jobResult = job.Finish(10s);
    EXPECT_EQ(jobResult.exitCode, 0) << quiet;
    EXPECT_EQ(jobResult.output, "") << quiet;
    ExpectDecodesTo("s.qpx", s);
  }
}

TEST_F(ConverterRun, ListFileThatCannotBeOpened) {
  std::filesystem::create_directory(Path("folder"));
  const std::string expected = kHeader + Lines({"Reading list file...", "", "Error: Can't open list file"});
  for (const std::string list : {"missing.txt", "folder"}) {
    EXPECT_EQ(Run({list, "/auto"}).output, expected) << list;
    EXPECT_EQ(Run({list}, Input("\n")).output, expected + Lines({kToExit})) << list;
  }
  // The first parameter is the list file even when it reads like a switch.
  WriteList("");
  EXPECT_EQ(Run({"/q", "list.txt"}, ClosedInput()).output, expected + Lines({kToExit}));
}

TEST_F(ConverterRun, EmptyListFile) {
  WriteList("  \r\n\r\n");
  EXPECT_EQ(Run({"list.txt"}).output, kHeader + Lines({"Reading list file...", "Done", "", "Done", kToExit}));
  EXPECT_EQ(Run({"list.txt", "/A"}).output, kHeader + Lines({"Reading list file...", "Done", "", "Done"}));
}

// --- Jobs ----------------------------------------------------------------

TEST_F(ConverterRun, TypicalRunWithAFailingLoad) {
  const Picture a = Sprite("a.png", 33, 21);
  WriteList("a.png\r\nb.png\r\n");
  const ProcessResult result = Run({"list.txt"}, Input("\n\n"));
  EXPECT_EQ(result.output, kHeader + Lines({"Reading list file...", "Done", "", Converting("a.png"), "",
                                            Converting("b.png"), kCannotLoad, kToContinue, "", "Done", kToExit}));
  EXPECT_EQ(Bytes("a.qpx"), Encoded(a, QpxFilter::None, QpxChannelOrder::None, QpxMethod::Stored, 0));
  EXPECT_FALSE(Exists("b.qpx"));
}

TEST_F(ConverterRun, AutoModeGoesOnAfterEveryKindOfFailure) {
  Sprite("rgb.png", 12, 10, 3, /*withAlpha=*/false);  // loads as 24 bits
  Sprite("s.png", 12, 10);
  WriteFile("text.png", "not a picture");
  const Picture last = Sprite("last.png", 9, 7, 5);
  WriteList("missing.png\ntext.png\nrgb.png /zc\ns.png /qc\nrgb.png /best\nlast.png /af /zc\n");
  const ProcessResult result = Run({"list.txt", "/auto"});
  EXPECT_EQ(result.output,
            kHeader + Lines({"Reading list file...", "Done",                      //
                             "", Converting("missing.png"), kCannotLoad,          //
                             "", Converting("text.png"), kCannotLoad,             //
                             "", Converting("rgb.png"), kCannotConvert,           //
                             "", Converting("s.png"), kCannotConvert,             //
                             "", Converting("rgb.png"), kCannotConvert,           //
                             "", Converting("last.png"), "", "Done"}));
  EXPECT_FALSE(Exists("rgb.qpx"));
  EXPECT_FALSE(Exists("s.qpx"));
  ExpectDecodesTo("last.qpx", last);
}

TEST_F(ConverterRun, LevelRules) {
  const Picture s = Sprite("s.png", 40, 30);
  WriteList(
      "s.png /zc /o zc.qpx\n"
      "s.png /zc /cl 0 /o zc0.qpx\n"
      "s.png /cl 5 /o stored.qpx\n"
      "s.png /ZC /CL 5 /o zc5.qpx\n"
      "s.png /zc /cl -1 /o default.qpx\n"
      "s.png /zc /cl 10 /o refused.qpx\n"
      "s.png /zc /cl 4294967301 /o wrapped.qpx\n"  // 2^32 + 5
      "s.png /sf /as /zc /o road.qpx\n");
  Run({"list.txt", "/a"});
  using F = QpxFilter;
  using O = QpxChannelOrder;
  using M = QpxMethod;
  EXPECT_EQ(Bytes("zc.qpx"), Encoded(s, F::None, O::None, M::Zlib, 9));
  EXPECT_EQ(Bytes("zc0.qpx"), Encoded(s, F::None, O::None, M::Zlib, 9));
  EXPECT_EQ(Bytes("stored.qpx"), Encoded(s, F::None, O::None, M::Stored, 0));
  EXPECT_EQ(Bytes("zc5.qpx"), Encoded(s, F::None, O::None, M::Zlib, 5));
  EXPECT_EQ(Bytes("default.qpx"), Encoded(s, F::None, O::None, M::Zlib, -1));
  EXPECT_EQ(Bytes("road.qpx"), Encoded(s, F::Sub, O::AlphaSort, M::Zlib, 9));
  // Levels zlib refuses give the stored form; one beyond int's range does not wrap into level 5.
  EXPECT_EQ(Bytes("refused.qpx"), Encoded(s, F::None, O::None, M::Stored, 0));
  EXPECT_EQ(Bytes("wrapped.qpx"), Encoded(s, F::None, O::None, M::Stored, 0));
  EXPECT_NE(Bytes("zc5.qpx"), Bytes("stored.qpx"));
}

TEST_F(ConverterRun, BestWritesItsFiveTrialLinesAndTheSmallestFile) {
  const Picture s = Sprite("s.png", 48, 40, 7);
  WriteList("s.png /best /sf /cl 1\n\"s.png\" /B /o quiet.qpx\n");
  const ProcessResult result = Run({"list.txt", "/a"});

  std::vector<std::uint8_t> winner;
  const std::string trialLines = TrialLines(s, &winner);
  EXPECT_EQ(result.output, kHeader + Lines({"Reading list file...", "Done", "", Converting("s.png")}) + trialLines +
                               Lines({"", Converting("s.png")}) + trialLines + Lines({"", "Done"}));
  EXPECT_EQ(Bytes("s.qpx"), winner);
  EXPECT_EQ(Bytes("quiet.qpx"), winner);

  // Quiet mode hands in no report: no trial lines, the same file.
  std::filesystem::remove(Path("s.qpx"));
  EXPECT_EQ(Run({"list.txt", "/quite"}).output, "");
  EXPECT_EQ(Bytes("s.qpx"), winner);
}

TEST_F(ConverterRun, EveryWrittenFileDecodesToTheInputPixels) {
  const Picture s = Sprite("s.png", 37, 23, 11);
  const Picture dot = Sprite("dot.png", 1, 1, 2);
  const Picture wide = Sprite("wide.png", 300, 2, 4);
  WriteList(
      "s.png /sf /as /zc /o 1.qpx\n"
      "s.png /uf /cs /zc /cl 1 /o 2.qpx\n"
      "s.png /af /as /o 3.qpx\n"
      "s.png /cs /uf /o 4.qpx\n"
      "s.png /best /o 5.qpx\n"
      "dot.png /af /cs /zc\n"
      "dot.png /best /o dot-best.qpx\n"
      "wide.png /sf /cs /zc /cl 9\n");
  Run({"list.txt", "/a"});
  for (const char* name : {"1.qpx", "2.qpx", "3.qpx", "4.qpx", "5.qpx"}) ExpectDecodesTo(name, s);
  ExpectDecodesTo("dot.qpx", dot);
  ExpectDecodesTo("dot-best.qpx", dot);
  ExpectDecodesTo("wide.qpx", wide);
}

TEST_F(ConverterRun, OutputPaths) {
  const Picture s = Sprite("s.png", 8, 8);
  std::filesystem::create_directories(Path("img.old"));
  std::filesystem::create_directories(Path("my pics"));
  std::filesystem::create_directories(Path("lists"));
  Sprite("img.old/photo", 8, 8);  // no extension, a dot only in the folder name
  Sprite("my pics/a b.png", 8, 8);
  Sprite("Archive.Tar.Png", 8, 8);
  WriteList("s.png /o out\n\"img.old/photo\"\n\"my pics/a b.png\" /zc\nArchive.Tar.Png\n", "lists/list.txt");
  const ProcessResult result = Run({"lists/list.txt", "/a"});  // paths count from the current folder
  EXPECT_EQ(result.output, kHeader + Lines({"Reading list file...", "Done", "", Converting("s.png"), "",
                                            Converting("img.old/photo"), "", Converting("my pics/a b.png"), "",
                                            Converting("Archive.Tar.Png"), "", "Done"}));
  ExpectDecodesTo("out", s);
  EXPECT_FALSE(Exists("s.qpx"));
  EXPECT_TRUE(Exists("img.old/photo.qpx"));
  EXPECT_TRUE(Exists("my pics/a b.qpx"));
  EXPECT_TRUE(Exists("Archive.Tar.qpx"));
}

TEST_F(ConverterRun, TwoJobsWithOneOutputPathLeaveTheLaterFile) {
  Sprite("a.png", 10, 10, 1);
  const Picture b = Sprite("b.png", 12, 9, 2);
  WriteList("a.png /o same.qpx /zc\nb.png /o same.qpx\n");
  Run({"list.txt", "/a"});
  EXPECT_EQ(Bytes("same.qpx"), Encoded(b, QpxFilter::None, QpxChannelOrder::None, QpxMethod::Stored, 0));
}

TEST_F(ConverterRun, FailedJobsLeaveExistingOutputFilesAsTheyWere) {
  Sprite("rgb.png", 10, 10, 1, /*withAlpha=*/false);
  Sprite("s.png", 10, 10);
  WriteFile("keep.qpx", "old contents");
  WriteFile("rgb.qpx", "old rgb");
  WriteList("missing.png /o keep.qpx\nrgb.png /o keep.qpx\ns.png /qc /o keep.qpx\nrgb.png /best\n");
  const ProcessResult result = Run({"list.txt"}, ClosedInput());  // each pause ends at once
  EXPECT_EQ(result.output, kHeader + Lines({"Reading list file...", "Done",                                //
                                            "", Converting("missing.png"), kCannotLoad, kToContinue,       //
                                            "", Converting("rgb.png"), kCannotConvert, kToContinue,        //
                                            "", Converting("s.png"), kCannotConvert, kToContinue,          //
                                            "", Converting("rgb.png"), kCannotConvert, kToContinue,        //
                                            "", "Done", kToExit}));
  EXPECT_EQ(Bytes("keep.qpx"), std::vector<std::uint8_t>({'o', 'l', 'd', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't', 's'}));
  EXPECT_EQ(Bytes("rgb.qpx"), std::vector<std::uint8_t>({'o', 'l', 'd', ' ', 'r', 'g', 'b'}));
}

TEST_F(ConverterRun, WriteFailuresAreReportedAndLeaveNoFile) {
  if (!FileSizeLimitAvailable()) GTEST_SKIP() << "no file size limit for a child process here";
  // Noise does not compress: the stored 64 x 64 file (16 KiB) cannot be written
  // past a 4 KiB file size limit, as on a full disk; the 2 x 2 one can.
  const std::vector<std::uint8_t> noise = qpx_test::MakeNoise(64 * 64 * 4, 9);
  ASSERT_TRUE(converter_test::WritePng(Path("noise.png"), noise, 64, 64));
  const Picture small = Sprite("small.png", 2, 2);
  WriteFile("big.qpx", "old");
  WriteList("noise.png /o big.qpx\nnoise.png /best /o best.qpx\nsmall.png\nsmall.png /o no/such/folder.qpx\n");
  const std::vector<std::string> before = FolderNames();

  const ProcessResult result = Run({"list.txt", "/a"}, FileSizeLimit(4096));
  const Picture noisePicture{noise, 64, 64};
  EXPECT_EQ(result.output, kHeader + Lines({"Reading list file...", "Done",                     //
                                            "", Converting("noise.png"), kCannotConvert,        //
                                            "", Converting("noise.png")}) +                     //
                               TrialLines(noisePicture) +                                       //
                               Lines({kCannotConvert,                                           //
                                      "", Converting("small.png"),                              //
                                      "", Converting("small.png"), kCannotConvert, "", "Done"}));
  EXPECT_EQ(Bytes("big.qpx"), std::vector<std::uint8_t>({'o', 'l', 'd'}));
  ExpectDecodesTo("small.qpx", small);
  std::vector<std::string> after = FolderNames();
  std::vector<std::string> expected = before;
  expected.push_back("small.qpx");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(after, expected);  // no temporary file left behind
}

// --- Pauses ----------------------------------------------------------------

TEST_F(ConverterRun, PausesWaitForOneLineEachWhateverItsEnding) {
  const Picture s = Sprite("s.png", 6, 6);
  WriteList("missing.png\ns.png\n");
  InteractiveConverter run(dir_.path(), {"list.txt"});
  std::string expected = kHeader + Lines({"Reading list file...", "Done", "", Converting("missing.png"), kCannotLoad,
                                          kToContinue});
  ASSERT_TRUE(run.WaitForOutputEnding(expected)) << run.output();
  ASSERT_TRUE(run.WaitUntilReadingInput());
  run.Send("\r\n");  // one answer: the LF belongs to the CR
  expected += Lines({"", Converting("s.png"), "", "Done", kToExit});
  ASSERT_TRUE(run.WaitForOutputEnding(expected)) << run.output();
  ASSERT_TRUE(run.WaitUntilReadingInput());
  run.Send("any text\r");
  const ProcessResult result = run.Finish();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, expected);
  ExpectDecodesTo("s.qpx", s);
}

TEST_F(ConverterRun, APauseLeavesTheRestOfTheInputForTheNextReader) {
  // As in `{ QpxConverter list; cat; } < answers`: each pause takes its line
  // and no more, from a file or from a pipe.
  WriteList("missing.png\n");
  const std::string transcript = kHeader + Lines({"Reading list file...", "Done", "", Converting("missing.png"),
                                                  kCannotLoad, kToContinue, "", "Done", kToExit});
  struct {
    const char* what;
    bool throughPipe;
    std::string input;
    std::string rest;
  } cases[] = {
      {"file", false, "go on\nend\nfor the next command\nand more\n", "for the next command\nand more\n"},
      {"file, CR LF", false, "go on\r\nend\r\nnext\r\n", "next\r\n"},  // an answer's LF is its own
      {"file, CR", false, "go on\rend\rnext", "next"},
      {"pipe", true, "go on\nend\nfor the next command\n", "for the next command\n"},
      {"pipe, CR LF", true, "go on\r\nend\r\nnext\r\n", "\nnext\r\n"},  // a pipe cannot give the LF back
      {"file, too few answers", false, "go on\n", ""},
  };
  for (const auto& c : cases) {
    RunOptions options = Input(c.input);
    options.inputThroughPipe = c.throughPipe;
    const ProcessResult result = Run({"list.txt"}, options);
    EXPECT_EQ(result.output, transcript) << c.what;
    EXPECT_EQ(result.unreadInput, c.rest) << c.what;
  }
}

}  // namespace
}  // namespace converter_test

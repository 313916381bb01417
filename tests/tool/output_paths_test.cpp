// Where encode and decode write: beside each input, to one file, or into a folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_images.h"
#include "tool/output_paths.h"

namespace qpx_tool {
namespace {

// The extension is whatever follows the last dot of the final path component. So "archive.tar.gz"
// loses just "gz", "a." has an empty extension and gains no second dot, and the dot in "dir.d"
// belongs to the folder, which leaves "name" without an extension and gets ".png" appended.
TEST(ReplaceExtension, KeepsEverythingButTheExtension) {
  EXPECT_EQ(ReplaceExtension("a.png", "qpx"), "a.qpx");
  EXPECT_EQ(ReplaceExtension("dir/archive.tar.gz", "qpx"), "dir/archive.tar.qpx");
  EXPECT_EQ(ReplaceExtension("a.", "qpx"), "a.qpx");
  EXPECT_EQ(ReplaceExtension("dir.d/name", "png"), "dir.d/name.png");
  EXPECT_EQ(ReplaceExtension("sprite.QPX", "png"), "sprite.png");
}

TEST(PlanOutputs, BesideEachInput) {
  const OutputPlan plan = PlanOutputs({"a.png", "sub/b.tif", "c"}, nullptr, "qpx");
  EXPECT_EQ(plan.error, "");
  EXPECT_EQ(plan.paths, (std::vector<std::string>{"a.qpx", "sub/b.qpx", "c.qpx"}));
  EXPECT_EQ(plan.folderToMake, "");
}

// With a single input the output path may mean a file or a folder. It counts as a folder if one
// exists there or if the path ends in a slash; otherwise it is taken as the file name exactly as
// given, here with its ".bin".
TEST(PlanOutputs, OneInputToAFileOrIntoAFolder) {
  qpx_test::TempDir dir;
  const std::string file = dir.File("picture.bin");
  EXPECT_EQ(PlanOutputs({"x/a.png"}, &file, "qpx").paths, (std::vector<std::string>{file}));

  const std::string folder = dir.path();  // exists
  const OutputPlan into = PlanOutputs({"x/a.png"}, &folder, "qpx");
  EXPECT_EQ(into.paths, (std::vector<std::string>{dir.File("a.qpx")}));
  EXPECT_EQ(into.folderToMake, "");

  const std::string slashed = dir.File("new") + "/";  // missing, but named as a folder
  const OutputPlan made = PlanOutputs({"a.png"}, &slashed, "qpx");
  EXPECT_EQ(made.paths, (std::vector<std::string>{dir.File("new") + "/a.qpx"}));
  EXPECT_EQ(made.folderToMake, slashed);
}

// Two inputs force the path to mean a folder even though nothing exists there and it has no
// trailing slash. Its parent "out" is missing as well, so MakeOutputFolder has to create both
// levels. An empty string from it means success.
TEST(PlanOutputs, SeveralInputsIntoAFolderMadeIfMissing) {
  qpx_test::TempDir dir;
  const std::string folder = dir.File("out/deeper");
  const OutputPlan plan = PlanOutputs({"a.png", "x/b.bmp"}, &folder, "qpx");
  EXPECT_EQ(plan.error, "");
  EXPECT_EQ(plan.paths, (std::vector<std::string>{folder + "/a.qpx", folder + "/b.qpx"}));
  EXPECT_EQ(plan.folderToMake, folder);
  EXPECT_EQ(MakeOutputFolder(plan), "");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST(PlanOutputs, Refusals) {
  qpx_test::TempDir dir;
  const std::string file = dir.File("taken");
  ASSERT_TRUE(qpx_test::WriteBytes(file, {1, 2, 3}));
  EXPECT_EQ(PlanOutputs({"a.png", "b.png"}, &file, "qpx").error, file + " is not a folder");
  // Different stems give a.png and b.png, so no clash is reported here; the next case shares the
  // stem "a" and clashes once both extensions are replaced.
  EXPECT_EQ(PlanOutputs({"a.png", "b.tif"}, nullptr, "png").error, "");
  EXPECT_EQ(PlanOutputs({"a.png", "a.tif"}, nullptr, "qpx").error, "a.png and a.tif would both be written to a.qpx");
  const std::string folder = dir.path();
  EXPECT_EQ(PlanOutputs({"x/a.png", "y/a.png"}, &folder, "qpx").error,
            "x/a.png and y/a.png would both be written to " + dir.File("a.qpx"));
}

}  // namespace
}  // namespace qpx_tool

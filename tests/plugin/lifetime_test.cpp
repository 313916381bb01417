// Loading and unloading the library: what the host still holds when it
// unloads the plug-in is freed then, and the library loads again afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "qpx/codec.h"
#include "tests/plugin/plugin_host.h"
#include "tests/support/test_images.h"

namespace plugin_test {
namespace {

TEST(Lifetime, UnloadReleasesWhatTheHostStillHolds) {
  qpx_test::TempDir dir;
  const Bytes bgra = qpx_test::MakeSprite(12, 8, 6);
  QpxBlock file = EncodeQpx(bgra.data(), 12, 8, QpxFilter::Sub, QpxChannelOrder::None, QpxMethod::Zlib, 9);
  const std::string good = dir.File("good.qpx");
  ASSERT_TRUE(qpx_test::WriteBytes(good, Bytes(file.data(), file.data() + file.size())));
  const std::string bad = dir.File("bad.qpx");
  ASSERT_TRUE(qpx_test::WriteBytes(bad, Bytes(40, 'z')));
  const std::string unfinished = dir.File("unfinished.qpx");

  ASSERT_FALSE(IsLoaded());
  {
    PluginHost host;
    ASSERT_TRUE(host.ok()) << host.error();
    // One handle in each state, none released.
    ASSERT_NE(host.LoadPictureInit(good.c_str()), nullptr);  // holds the file
    void* decoded = host.LoadPictureInit(good.c_str());
    PictureInfo info;
    ASSERT_EQ(GetInfo(host, decoded, info), 1);  // holds the pixels
    void* failed = host.LoadPictureInit(bad.c_str());
    ASSERT_EQ(GetInfo(host, failed, info), 0);  // holds nothing
    void* saving = host.SavePictureInit(unfinished.c_str(), 12, 8, 32, 72, nullptr, nullptr, 0);
    ASSERT_NE(saving, nullptr);
    const Bytes line(12 * 4, 0x7F);
    ASSERT_EQ(host.SavePicturePutLine(saving, 2, line.data()), 1);
    ASSERT_TRUE(IsLoaded());
  }
  // The library is gone (the leak checker of the sanitizer build sees what it
  // did not free), and a save the host never finished wrote no file.
  EXPECT_FALSE(IsLoaded());
  EXPECT_FALSE(std::filesystem::exists(unfinished));

  PluginHost again;
  ASSERT_TRUE(again.ok()) << again.error();
  std::optional<HostPicture> read = ReadThroughPlugin(again, good);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->rgba, ExchangeRedAndBlue(bgra));
}

}  // namespace
}  // namespace plugin_test

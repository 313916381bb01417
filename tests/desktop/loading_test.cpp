// Loading QPX files through gdk-pixbuf: every filter, channel order and form
// gives exactly the encoded pixels, from a file and incrementally in pieces
// of every size, with gdk-pixbuf's callbacks and size requests.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <tuple>

#include "tests/desktop/pixbuf_fixtures.h"
#include "tests/support/test_images.h"

namespace qpx_desktop_test {
namespace {

using Transforms = std::tuple<QpxFilter, QpxChannelOrder, QpxMethod>;

// Runs each of its tests once for every combination of filter, channel order and method listed in
// the instantiation below.
class TransformsLoad : public testing::TestWithParam<Transforms> {
 protected:
  std::vector<std::uint8_t> File(const Picture& picture) const {
    const auto [filter, order, method] = GetParam();
    return EncodeFile(picture, filter, order, method);
  }
};

TEST_P(TransformsLoad, FromFileGivesExactPixels) {
  qpx_test::TempDir dir;
  // Odd sides, a single row and a single column catch row and edge mistakes.
  for (const auto& [width, height] : {std::pair{37, 23}, std::pair{1, 1}, std::pair{61, 1}, std::pair{1, 45}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    // The last argument differs for each size: 37 x 23 gives 37 * 131 + 23 = 4870, 1 x 1 gives
    // 132.
    const Picture picture = MakeTestPicture(width, height, static_cast<std::uint32_t>(width * 131 + height));
    const std::string path = dir.File("sprite.qpx");
    ASSERT_TRUE(qpx_test::WriteBytes(path, File(picture)));
    const Loaded loaded = LoadFromFile(path);
    // The message is evaluated only when the assertion fails, so a null `error` is not
    // dereferenced on success. On failure the test ends before the pixels are compared.
    ASSERT_EQ(loaded.error, nullptr) << loaded.error->message;
    ExpectExactPixels(loaded.pixbuf.get(), picture);
  }
}

TEST_P(TransformsLoad, IncrementallyInPiecesGivesExactPixels) {
  const Picture picture = MakeTestPicture(29, 17, 5);
  const std::vector<std::uint8_t> file = File(picture);
  // One byte at a time crosses every header field boundary; 13 and 22 split
  // the header's parts; the whole file arrives in one piece last.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{13}, std::size_t{22}, std::size_t{1000}, file.size()}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    const Loaded loaded = LoadIncrementally(file, piece);
    ASSERT_EQ(loaded.error, nullptr) << loaded.error->message;
    ExpectExactPixels(loaded.pixbuf.get(), picture);
  }
}

// Builds names such as "SubAlphaSortZlib". The enum values serve as indices, so both arrays must
// keep the order of the enums; GoogleTest needs each name to be unique and free of spaces.
std::string TransformsName(const testing::TestParamInfo<Transforms>& info) {
  static const char* const filters[] = {"NoFilter", "Sub", "Up", "Average"};
  static const char* const orders[] = {"NoOrder", "AlphaSort", "ChannelsSort"};
  return std::string(filters[static_cast<int>(std::get<0>(info.param))]) +
         orders[static_cast<int>(std::get<1>(info.param))] +
         (std::get<2>(info.param) == QpxMethod::Zlib ? "Zlib" : "Stored");
}

// Combine forms the full product: 4 filters, 3 orders and 2 methods give 24 runs of each test.
INSTANTIATE_TEST_SUITE_P(
    EveryFilterOrderAndForm, TransformsLoad,
    testing::Combine(testing::Values(QpxFilter::None, QpxFilter::Sub, QpxFilter::Up, QpxFilter::Average),
                     testing::Values(QpxChannelOrder::None, QpxChannelOrder::AlphaSort, QpxChannelOrder::ChannelsSort),
                     testing::Values(QpxMethod::Stored, QpxMethod::Zlib)),
    TransformsName);

TEST(QpxLoading, BytesBehindTheFileAreIgnored) {
  const Picture picture = MakeTestPicture(20, 12, 2);
  qpx_test::TempDir dir;
  for (const QpxMethod method : {QpxMethod::Stored, QpxMethod::Zlib}) {
    std::vector<std::uint8_t> file = EncodeFile(picture, QpxFilter::Up, QpxChannelOrder::AlphaSort, method);
    const std::vector<std::uint8_t> trailer = qpx_test::MakeNoise(5000, 3);
    file.insert(file.end(), trailer.begin(), trailer.end());
    ASSERT_TRUE(qpx_test::WriteBytes(dir.File("tail.qpx"), file));
    const Loaded fromFile = LoadFromFile(dir.File("tail.qpx"));
    ASSERT_EQ(fromFile.error, nullptr) << fromFile.error->message;
    ExpectExactPixels(fromFile.pixbuf.get(), picture);
    // With 5000 bytes of noise in pieces of 333, about fifteen writes arrive after the picture is
    // complete, and the loader must accept them without an error.
    const Loaded incremental = LoadIncrementally(file, 333);
    ASSERT_EQ(incremental.error, nullptr) << incremental.error->message;
    ExpectExactPixels(incremental.pixbuf.get(), picture);
  }
}

// What the loader's signals saw.
struct Signals {
  int sizeCalls = 0;
  int sizeWidth = 0, sizeHeight = 0;
  int prepared = 0;
  // Sum of the updated areas; it equals width times height when the updates cover the picture
  // once.
  int updatedPixels = 0;
};

TEST(QpxLoading, SignalsTellTheSizeEarlyThenThePicture) {
  const Picture picture = MakeTestPicture(40, 30, 9);
  const std::vector<std::uint8_t> file = EncodeFile(picture, QpxFilter::Sub, QpxChannelOrder::None, QpxMethod::Zlib);
  // Naming the type spares gdk-pixbuf the format detection, for which it would hold back the first
  // bytes. The 14-byte write below therefore reaches the module at once.
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("qpx", nullptr);
  ASSERT_NE(loader, nullptr);
  Signals seen;
  // The plus sign turns the lambda into a plain function pointer, which G_CALLBACK can cast.
  // GObject passes `&seen` as the last argument, so `seen` has to outlive the loader.
  g_signal_connect(loader, "size-prepared", G_CALLBACK(+[](GdkPixbufLoader*, int w, int h, Signals* s) {
                     ++s->sizeCalls;
                     s->sizeWidth = w;
                     s->sizeHeight = h;
                   }),
                   &seen);
  g_signal_connect(loader, "area-prepared", G_CALLBACK(+[](GdkPixbufLoader*, Signals* s) { ++s->prepared; }), &seen);
  g_signal_connect(loader, "area-updated",
                   G_CALLBACK(+[](GdkPixbufLoader*, int, int, int w, int h, Signals* s) { s->updatedPixels += w * h; }),
                   &seen);
  // The header alone tells the size, before any pixel data.
  ASSERT_TRUE(gdk_pixbuf_loader_write(loader, file.data(), 14, nullptr));
  EXPECT_EQ(seen.sizeCalls, 1);
  EXPECT_EQ(seen.sizeWidth, 40);
  EXPECT_EQ(seen.sizeHeight, 30);
  EXPECT_EQ(seen.prepared, 0);
  ASSERT_TRUE(gdk_pixbuf_loader_write(loader, file.data() + 14, file.size() - 14, nullptr));
  // The complete file is decoded at once, not at close.
  EXPECT_EQ(seen.prepared, 1);
  EXPECT_EQ(seen.updatedPixels, 40 * 30);
  ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
  ExpectExactPixels(gdk_pixbuf_loader_get_pixbuf(loader), picture);
  // Neither the second write nor the close may announce the size again.
  EXPECT_EQ(seen.sizeCalls, 1);
  // The loader owns the pixbuf compared above, so it is released last.
  g_object_unref(loader);
}

TEST(QpxLoading, AskedSizeIsHonouredByScaling) {
  const Picture picture = MakeTestPicture(64, 48, 4);
  qpx_test::TempDir dir;
  ASSERT_TRUE(qpx_test::WriteBytes(dir.File("big.qpx"),
                                   EncodeFile(picture, QpxFilter::Average, QpxChannelOrder::ChannelsSort, QpxMethod::Zlib)));
  GError* error = nullptr;
  // Fitting 64 x 48 into 32 x 32 takes the smaller of the factors 32 / 64 and 32 / 48, so the
  // height becomes 48 * 0.5 = 24.
  Pixbuf scaled(gdk_pixbuf_new_from_file_at_size(dir.File("big.qpx").c_str(), 32, 32, &error));
  ASSERT_NE(scaled, nullptr) << error->message;
  EXPECT_EQ(gdk_pixbuf_get_width(scaled.get()), 32);  // aspect ratio kept
  EXPECT_EQ(gdk_pixbuf_get_height(scaled.get()), 24);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(scaled.get()));

  // FALSE gives up the aspect ratio, so both sides are taken as asked. `error` is still null here,
  // as GLib requires of an error passed in.
  Pixbuf stretched(gdk_pixbuf_new_from_file_at_scale(dir.File("big.qpx").c_str(), 16, 40, FALSE, &error));
  ASSERT_NE(stretched, nullptr) << error->message;
  EXPECT_EQ(gdk_pixbuf_get_width(stretched.get()), 16);
  EXPECT_EQ(gdk_pixbuf_get_height(stretched.get()), 40);
}

TEST(QpxLoading, FileInfoReadsOnlyTheHeader) {
  const Picture picture = MakeTestPicture(300, 200, 6);
  std::vector<std::uint8_t> file = EncodeFile(picture, QpxFilter::Up, QpxChannelOrder::None, QpxMethod::Zlib);
  // Cut the data short: the size is known from the header alone, and asking
  // for it must not need (or decode) the rest.
  file.resize(100);
  qpx_test::TempDir dir;
  ASSERT_TRUE(qpx_test::WriteBytes(dir.File("header.qpx"), file));
  int width = 0, height = 0;
  // The format belongs to gdk-pixbuf and is not freed, while the name read from it is a copy that
  // is.
  GdkPixbufFormat* format = gdk_pixbuf_get_file_info(dir.File("header.qpx").c_str(), &width, &height);
  ASSERT_NE(format, nullptr);
  gchar* name = gdk_pixbuf_format_get_name(format);
  EXPECT_STREQ(name, "qpx");
  g_free(name);
  // 300 is 0x012C, stored as 2C 01, so a width read from one byte or in the wrong order would
  // show.
  EXPECT_EQ(width, 300);
  EXPECT_EQ(height, 200);
}

TEST(QpxLoading, SeveralThreadsLoadAtOnce) {
  // The module tells gdk-pixbuf it is thread-safe, so gdk-pixbuf calls it
  // from several threads at once without a lock of its own.
  constexpr int kThreads = 4;
  // Even rounds load from the file and odd ones incrementally, so each thread takes either way six
  // times.
  constexpr int kRounds = 12;
  qpx_test::TempDir dir;
  std::vector<Picture> pictures;
  std::vector<std::vector<std::uint8_t>> files;
  // All pictures and files are finished before the first thread starts; the threads only read
  // them, so they need no lock.
  for (int i = 0; i < kThreads; ++i) {
    pictures.push_back(MakeTestPicture(50 + i, 40 - i, static_cast<std::uint32_t>(100 + i)));
    // The values 0 to 3 are the four filters, one for each thread; a larger kThreads would run
    // past them.
    files.push_back(EncodeFile(pictures.back(), static_cast<QpxFilter>(i), QpxChannelOrder::AlphaSort, QpxMethod::Zlib));
    ASSERT_TRUE(qpx_test::WriteBytes(dir.File(std::to_string(i) + ".qpx"), files.back()));
  }
  // A damaged file among them: its error must stay with its own load.
  std::vector<std::uint8_t> damaged = files[0];
  // Changes the zlib checksum at the very end, so the error comes only after the data has been
  // unpacked.
  damaged.back() ^= 0x01;

  // Atomic, so that counts from threads failing at the same moment are not lost.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // `i` is captured by value because the loop changes it while threads run. The rest is captured
    // by reference and stays alive until the joins below.
    threads.emplace_back([&, i] {
      for (int round = 0; round < kRounds; ++round) {
        const Loaded loaded = round % 2 == 0 ? LoadFromFile(dir.File(std::to_string(i) + ".qpx"))
                                             : LoadIncrementally(files[i], 97);
        if (!loaded.pixbuf || PixbufToPicture(loaded.pixbuf.get()).bgra != pictures[i].bgra) ++wrong;
        const Loaded broken = LoadIncrementally(damaged, 50);
        // The order matters: the message is read only once an error is known to exist. Finding
        // DecompressionFailed shows that this load got its own error despite the good loads around
        // it.
        if (broken.pixbuf || !broken.error ||
            std::string(broken.error->message).find(QpxErrorName(QpxError::DecompressionFailed)) == std::string::npos) {
          ++wrong;
        }
      }
    });
  }
  // Joining comes before `wrong` is read and before the captured locals go away. By then 4 threads
  // have made 12 * 2 loads each, 96 in all.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace qpx_desktop_test

#include "codec/qpx_row_encoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "codec/qpx_deflate.h"
#include "codec/qpx_error.h"
#include "codec/qpx_internal.h"
#include "codec/qpx_transforms.h"

namespace qpx_internal {

TransformedStream::TransformedStream(RowSource& rows, std::size_t width, std::size_t height, QpxFilter filter,
                                     QpxChannelOrder order)
    : rows_(rows), width_(width), height_(height), filter_(filter), order_(order) {
  switch (order) {
    case QpxChannelOrder::AlphaSort:
      parts_[0] = Part::Alpha;
      parts_[1] = Part::Triples;
      partCount_ = 2;
      break;
    case QpxChannelOrder::ChannelsSort:
      parts_[0] = Part::Plane0;
      parts_[1] = Part::Plane1;
      parts_[2] = Part::Plane2;
      parts_[3] = Part::Plane3;
      partCount_ = 4;
      break;
    default:
      parts_[0] = Part::Pixels;
      partCount_ = 1;
      break;
  }
}

bool TransformedStream::Prepare() {
  if (width_ == 0 || height_ == 0) return true;
  buffers_ = QpxBlock::AllocateForOverwrite(static_cast<std::int64_t>(width_ * 4 * 4));
  return static_cast<bool>(buffers_);
}

// Row y with the filter applied. Rows come in order within a part, so the
// row above is the one read last.
const std::uint8_t* TransformedStream::FilteredRow(std::size_t y) {
  const std::size_t rowBytes = width_ * 4;
  const std::uint8_t* row = rows_.Row(y, buffers_.data() + (y & 1) * rowBytes);
  const std::uint8_t* above = y == 0 ? nullptr : above_;
  std::uint8_t* filtered = buffers_.data() + 2 * rowBytes;
  const std::uint8_t* result = filtered;
  switch (filter_) {
    case QpxFilter::Sub: qpx_kernels::SubFilterRow(row, filtered, width_); break;
    case QpxFilter::Up: qpx_kernels::UpFilterRow(row, above, filtered, width_); break;
    case QpxFilter::Average: qpx_kernels::AverageFilterRow(row, above, filtered, width_); break;
    default: result = row; break;
  }
  above_ = row;
  return result;
}

bool TransformedStream::NextRow() {
  while (part_ < partCount_) {
    if (nextRow_ < height_) {
      const std::uint8_t* filtered = FilteredRow(nextRow_++);
      std::uint8_t* reordered = buffers_.data() + 3 * width_ * 4;
      switch (parts_[part_]) {
        case Part::Pixels:
          pending_ = filtered;
          pendingLength_ = width_ * 4;
          break;
        case Part::Alpha:
        case Part::Triples:
          qpx_kernels::AlphaSort(filtered, reordered, width_);
          pending_ = parts_[part_] == Part::Alpha ? reordered : reordered + width_;
          pendingLength_ = parts_[part_] == Part::Alpha ? width_ : 3 * width_;
          break;
        default: {
          qpx_kernels::ChannelsSort(filtered, reordered, width_);
          const auto plane = static_cast<std::size_t>(static_cast<int>(parts_[part_]) - static_cast<int>(Part::Plane0));
          pending_ = reordered + plane * width_;
          pendingLength_ = width_;
          break;
        }
      }
      return true;
    }
    ++part_;
    nextRow_ = 0;
    above_ = nullptr;
  }
  return false;
}

std::size_t TransformedStream::Read(std::uint8_t* out, std::size_t capacity) {
  std::size_t done = 0;
  while (done < capacity) {
    if (pendingLength_ == 0 && !NextRow()) break;
    const std::size_t count = std::min(pendingLength_, capacity - done);
    std::memcpy(out + done, pending_, count);
    pending_ += count;
    pendingLength_ -= count;
    done += count;
  }
  return done;
}

}  // namespace qpx_internal

using namespace qpx_internal;

namespace {

// Input handed to zlib at a time: small enough to stay in the cache.
constexpr std::size_t kPieceSize = 256 * 1024;
// The output block grows by a sixteenth of the data at a time, at least this much.
constexpr std::size_t kMinimumGrowth = 64 * 1024;

QpxBlock Fail(QpxError code) {
  SetQpxLastError(code);
  return {};
}

// zlib's deflate state with compress2's parameters, ended on every path.
class Deflater {
 public:
  explicit Deflater(int level) { ready_ = deflateInit(&stream_, level) == Z_OK; }
  ~Deflater() {
    if (ready_) deflateEnd(&stream_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  bool ready() const { return ready_; }
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

enum class Deflated {
  Complete,  // the stream stands at offset 22 of `file`; `packed` is its length
  Refused,   // zlib refused the level or had no memory of its own: the stored fallback applies
  NoMemory,  // the codec's allocator failed (code 1)
};

// The stream compress2 writes for the `len` bytes of `data` at `level`: fed
// piece by piece, which gives the same bytes at levels 1 to 9, since their
// output does not depend on how the input arrives.
Deflated Compress(TransformedStream& data, std::size_t len, int level, QpxBlock& file, std::size_t& packed) {
  if (!CompressionMayRun()) return Deflated::Refused;
  Deflater deflater(level);
  if (!deflater.ready()) return Deflated::Refused;
  QpxBlock piece = QpxBlock::AllocateForOverwrite(static_cast<std::int64_t>(std::min(kPieceSize, len)));
  if (!piece) return Deflated::NoMemory;
  const std::size_t most = kQpxCompressedHeaderSize + CompressedCapacity(len);  // compress2's capacity
  const std::size_t growth = std::max(len / 16, kMinimumGrowth);
  file = QpxBlock::AllocateForOverwrite(static_cast<std::int64_t>(std::min(most, kQpxCompressedHeaderSize + growth)));
  if (!file) return Deflated::NoMemory;

  z_stream& z = deflater.stream();
  z.next_out = file.data() + kQpxCompressedHeaderSize;
  z.avail_out = static_cast<uInt>(file.size() - kQpxCompressedHeaderSize);
  std::size_t given = 0;
  for (;;) {
    if (z.avail_in == 0 && given < len) {
      const std::size_t count = data.Read(piece.data(), std::min(piece.size(), len - given));
      if (count == 0) return Deflated::Refused;  // cannot happen: the stream holds len bytes
      given += count;
      z.next_in = piece.data();
      z.avail_in = static_cast<uInt>(count);
    }
    if (z.avail_out == 0) {
      const std::size_t used = file.size();
      if (used >= most) return Deflated::Refused;  // more than compress2 has room for
      if (!file.Resize(static_cast<std::int64_t>(std::min(most, used + growth)))) return Deflated::NoMemory;
      z.next_out = file.data() + used;
      z.avail_out = static_cast<uInt>(file.size() - used);
    }
    const int status = deflate(&z, given == len ? Z_FINISH : Z_NO_FLUSH);
    if (status == Z_STREAM_END) break;
    if (status != Z_OK && status != Z_BUF_ERROR) return Deflated::Refused;
  }
  packed = static_cast<std::size_t>(z.total_out);
  return Deflated::Complete;
}

// Level 0 writes stored deflate blocks whose lengths follow the buffers
// deflate is given, so only compress2's own one-shot call gives its stream:
// the whole data, and an output block of compress2's capacity.
Deflated CompressWhole(TransformedStream& data, std::size_t len, QpxBlock& file, std::size_t& packed) {
  QpxBlock whole = QpxBlock::AllocateForOverwrite(static_cast<std::int64_t>(len));
  if (!whole) return Deflated::NoMemory;
  (void)data.Read(whole.data(), len);
  const std::size_t capacity = CompressedCapacity(len);
  file = QpxBlock::AllocateForOverwrite(static_cast<std::int64_t>(kQpxCompressedHeaderSize + capacity));
  if (!file) return Deflated::NoMemory;
  uLongf produced = static_cast<uLongf>(capacity);
  if (!CompressionMayRun() ||
      compress2(file.data() + kQpxCompressedHeaderSize, &produced, whole.data(), static_cast<uLong>(len), 0) != Z_OK) {
    return Deflated::Refused;
  }
  packed = static_cast<std::size_t>(produced);
  return Deflated::Complete;
}

// The stored form of the data the stream gives, behind a header with `flags`.
QpxBlock StoredFile(TransformedStream& data, std::size_t len, int width, int height, std::uint8_t flags) {
  QpxBlock file = QpxBlock::AllocateForOverwrite(static_cast<std::int64_t>(kQpxHeaderSize + len));
  if (!file) return file;
  WriteHeader(file.data(), width, height, flags);
  (void)data.Read(file.data() + kQpxHeaderSize, len);  // the stream holds exactly len bytes
  return file;
}

}  // namespace

namespace qpx_internal {

QpxBlock EncodeQpxRows(RowSource& rows, int width, int height, QpxFilter filter, QpxChannelOrder order,
                       QpxMethod method, int level) {
  if (width < 1 || height < 1 || width > kQpxMaxSide || height > kQpxMaxSide) return Fail(QpxError::NoMemory);
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  const std::uint64_t len64 = static_cast<std::uint64_t>(w) * h * 4;
  if (len64 > static_cast<std::uint64_t>(kQpxMaxPixelBytes)) return Fail(QpxError::NoMemory);
  const auto len = static_cast<std::size_t>(len64);
  const std::uint8_t flags = TransformFlags(filter, order);

  TransformedStream data(rows, w, h, filter, order);
  if (!data.Prepare()) return {};
  switch (method) {
    case QpxMethod::Stored:
      return StoredFile(data, len, width, height, flags);
    case QpxMethod::Zlib: {
      QpxBlock file;
      std::size_t packed = 0;
      const Deflated deflated =
          level == 0 ? CompressWhole(data, len, file, packed) : Compress(data, len, level, file, packed);
      switch (deflated) {
        case Deflated::Complete:
          if (!FinishCompressedFile(file, width, height, flags, len, packed)) return {};
          return file;
        case Deflated::NoMemory:
          return {};
        case Deflated::Refused:
          break;
      }
      // zlib refused: the stored form of the untouched pixels.
      file.Release();
      TransformedStream untouched(rows, w, h, QpxFilter::None, QpxChannelOrder::None);
      if (!untouched.Prepare()) return {};
      return StoredFile(untouched, len, width, height, 0);
    }
    default:
      return Fail(QpxError::MethodUnavailable);
  }
}

}  // namespace qpx_internal

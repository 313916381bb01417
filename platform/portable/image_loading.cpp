// Loading an input file into an image slot: read the whole file, pick the
// reader by the file's first bytes, hand the decoded image to the facility.
#include "platform/image_loading.h"

#include <new>

#include "platform/files.h"
#include "platform/loaders/image_readers.h"

namespace platform {
namespace loaders {

std::unique_ptr<Image> ReadImageFile(Bytes file, const ReadLimits& limits) {
  if (IsBmp(file)) return ReadBmp(file, limits);
  struct Reader {
    bool (*accepts)(Bytes);
    std::unique_ptr<Image> (*read)(Bytes, const ReadLimits&);
  };
  static constexpr Reader kReaders[] = {
      {IsIcon, ReadIcon}, {IsTga, ReadTga},   {IsPng, ReadPng}, {IsTiff, ReadTiff},
      {IsJpeg, ReadJpeg}, {IsJp2, ReadJp2},
  };
  for (const Reader& reader : kReaders) {
    if (reader.accepts(file)) return reader.read(file, limits);
  }
  return nullptr;
}

}  // namespace loaders

namespace {

// The whole file, or an empty buffer when it cannot be read.
struct FileBytes {
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t size = 0;
};

FileBytes ReadWholeFile(const std::string& path) {
  FileBytes bytes;
  InputFile file(path);
  if (!file.IsOpen()) return bytes;
  const std::int64_t length = file.Length();
  if (length <= 0 || static_cast<std::uint64_t>(length) > SIZE_MAX) return bytes;
  try {
    bytes.data = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    return bytes;
  }
  // A file that shrank since its length was asked is taken as far as it goes.
  bytes.size = file.Read(bytes.data.get(), static_cast<std::size_t>(length));
  return bytes;
}

}  // namespace

bool LoadImage(int slot, const std::string& path) {
  if (slot < 0 || slot >= kImageSlotCount) return false;
  SetSlotImage(slot, nullptr);
  try {
    const FileBytes bytes = ReadWholeFile(path);
    if (bytes.size == 0) return false;
    std::unique_ptr<Image> decoded = loaders::ReadImageFile(loaders::Bytes(bytes.data.get(), bytes.size));
    if (decoded == nullptr) return false;
    Image* image = AdoptImage(std::move(decoded));
    if (image == nullptr) return false;
    SetSlotImage(slot, image);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace platform

#include "desktop/pixbuf/incremental_load.h"

#include <algorithm>
#include <cstring>

#include "desktop/pixbuf/pixbuf_errors.h"
#include "desktop/pixbuf/promised_length.h"
#include "qpx/codec.h"
#include "qpx/format.h"

namespace qpx_pixbuf {

bool IncrementalLoad::Take(const std::uint8_t* bytes, std::size_t size, GError** error) {
  switch (state_) {
    case State::Delivered:
    case State::Abandoned: return true;  // nothing more is needed
    case State::Failed:
      SetAlreadyFailedError(error);
      return false;
    case State::Collecting: break;
  }
  // Keep no byte behind the end the header promises.
  std::size_t keep = size;
  if (const auto promised = PromisedLength(bytes_.data(), bytes_.size())) {
    keep = static_cast<std::size_t>(std::min<std::uint64_t>(size, *promised - bytes_.size()));
  }
  bytes_.insert(bytes_.end(), bytes, bytes + keep);

  if (!headerChecked_ && bytes_.size() >= kQpxHeaderSize) {
    if (!CheckHeader(error)) return Fail();
    if (state_ == State::Abandoned) {
      bytes_ = {};
      return true;
    }
  }
  const auto promised = PromisedLength(bytes_.data(), bytes_.size());
  if (!promised) return true;
  if (bytes_.size() > *promised) bytes_.resize(static_cast<std::size_t>(*promised));
  if (bytes_.size() < *promised) return true;
  return Deliver(error);
}

bool IncrementalLoad::Finish(GError** error) {
  switch (state_) {
    case State::Delivered:
    case State::Abandoned: return true;
    case State::Failed:
      SetAlreadyFailedError(error);
      return false;
    case State::Collecting: break;
  }
  // The file ended before the header's promise was met; the decoder says
  // what is wrong with what came.
  return Deliver(error);
}

// Refuses a stream that is no QPX file as soon as its header is in, and tells
// the caller the picture's size.
bool IncrementalLoad::CheckHeader(GError** error) {
  headerChecked_ = true;
  if (std::memcmp(bytes_.data(), kQpxMagic, sizeof kQpxMagic) != 0) {
    SetDecodeError(error, QpxError::BadMagic);
    return false;
  }
  if (bytes_[kQpxVersionOffset] != kQpxVersion) {
    SetDecodeError(error, QpxError::BadVersion);
    return false;
  }
  int width = bytes_[kQpxWidthOffset] | (bytes_[kQpxWidthOffset + 1] << 8);
  int height = bytes_[kQpxHeightOffset] | (bytes_[kQpxHeightOffset + 1] << 8);
  if (width == 0 || height == 0) {
    SetEmptyImageError(error);
    return false;
  }
  if (sizeFunc_ != nullptr) {
    // The module cannot decode at a smaller size; gdk-pixbuf scales the
    // finished picture to the size asked. A side of 0 means no picture is wanted.
    sizeFunc_(&width, &height, userData_);
    if (width == 0 || height == 0) state_ = State::Abandoned;
  }
  return true;
}

bool IncrementalLoad::Deliver(GError** error) {
  pixbuf_ = DecodeToPixbuf(bytes_.data(), bytes_.size(), error);
  if (!pixbuf_) return Fail();
  bytes_ = {};
  state_ = State::Delivered;
  if (preparedFunc_ != nullptr) preparedFunc_(pixbuf_.get(), nullptr, userData_);
  if (updatedFunc_ != nullptr) {
    updatedFunc_(pixbuf_.get(), 0, 0, gdk_pixbuf_get_width(pixbuf_.get()), gdk_pixbuf_get_height(pixbuf_.get()),
                 userData_);
  }
  return true;
}

}  // namespace qpx_pixbuf

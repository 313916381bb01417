// An incremental load: the bytes gdk-pixbuf hands over piece by piece are
// collected until the file is complete, then decoded in one go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "desktop/pixbuf/pixbuf_loader.h"
#include "desktop/pixbuf/qpx_pixbuf.h"

namespace qpx_pixbuf {

class IncrementalLoad {
 public:
  IncrementalLoad(GdkPixbufModuleSizeFunc sizeFunc, GdkPixbufModulePreparedFunc preparedFunc,
                  GdkPixbufModuleUpdatedFunc updatedFunc, gpointer userData)
      : sizeFunc_(sizeFunc), preparedFunc_(preparedFunc), updatedFunc_(updatedFunc), userData_(userData) {}

  // Takes the next bytes of the file. Tells the size as soon as the header is
  // in, and decodes and hands over the picture once the file is complete;
  // bytes behind the end of the file are ignored.
  bool Take(const std::uint8_t* bytes, std::size_t size, GError** error);
  // The end of the input: fails unless the picture was handed over (or the
  // caller asked for no picture at all through the size callback).
  bool Finish(GError** error);

 private:
  enum class State {
    Collecting,  // waiting for more of the file
    Delivered,   // the picture went to the caller
    Abandoned,   // the size callback asked for a size of 0: no picture wanted
    Failed,
  };

  bool CheckHeader(GError** error);
  bool Deliver(GError** error);
  bool Fail() {
    state_ = State::Failed;
    bytes_ = {};
    return false;
  }

  GdkPixbufModuleSizeFunc sizeFunc_;
  GdkPixbufModulePreparedFunc preparedFunc_;
  GdkPixbufModuleUpdatedFunc updatedFunc_;
  gpointer userData_;

  State state_ = State::Collecting;
  bool headerChecked_ = false;
  std::vector<std::uint8_t> bytes_;
  PixbufRef pixbuf_;  // kept until the load ends, as gdk-pixbuf expects
};

}  // namespace qpx_pixbuf

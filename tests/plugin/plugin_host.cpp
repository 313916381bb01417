/*
 * Loads the plug-in library at run time, finds its exports by name and drives them as a viewer
 * would. The constructor fills one function pointer per export; the read and save helpers call
 * through these pointers, and whatever handle their Init call returns goes to the matching Exit.
 * The helpers do not test the pointers for null, so ok() must be true before they are used.
 */
#include "tests/plugin/plugin_host.h"

#include <cstring>

#include "tests/plugin/loaded_library.h"

namespace plugin_test {
namespace {

// Function is deduced from the member passed in, so the address gets the type declared for that
// export. Names are appended to error, so one message can list several missing exports.
template <typename Function>
bool Resolve(void* library, const char* name, Function& function, std::string& error) {
  function = reinterpret_cast<Function>(FindExport(library, name));
  if (function == nullptr) error += std::string("missing export ") + name + "; ";
  return function != nullptr;
}

}  // namespace

PluginHost::PluginHost(const std::string& path) {
  library_ = OpenLibrary(path, error_);
  if (library_ == nullptr) return;
  bool all = true;
  // &= does not short-circuit: after a missing export the later ones are still looked up, and
  // error_ names them too.
  all &= Resolve(library_, "gfpGetPluginInfo", GetPluginInfo, error_);
  all &= Resolve(library_, "gfpLoadPictureInit", LoadPictureInit, error_);
  all &= Resolve(library_, "gfpLoadPictureGetInfo", LoadPictureGetInfo, error_);
  all &= Resolve(library_, "gfpLoadPictureGetLine", LoadPictureGetLine, error_);
  all &= Resolve(library_, "gfpLoadPictureGetColormap", LoadPictureGetColormap, error_);
  all &= Resolve(library_, "gfpLoadPictureExit", LoadPictureExit, error_);
  all &= Resolve(library_, "gfpSavePictureIsSupported", SavePictureIsSupported, error_);
  all &= Resolve(library_, "gfpSavePictureInit", SavePictureInit, error_);
  all &= Resolve(library_, "gfpSavePicturePutLine", SavePicturePutLine, error_);
  all &= Resolve(library_, "gfpSavePictureExit", SavePictureExit, error_);
  ok_ = all;
}

PluginHost::~PluginHost() {
  if (library_ != nullptr) CloseLibrary(library_);
}

int GetInfo(const PluginHost& host, void* handle, PictureInfo& info) {
  return host.LoadPictureGetInfo(handle, &info.pictureType, &info.width, &info.height, &info.resolution,
                                 &info.bitsPerPixel, &info.bytesPerLine, &info.hasColormap, info.label,
                                 static_cast<int>(sizeof info.label));
}

std::optional<HostPicture> ReadThroughPlugin(const PluginHost& host, const std::string& path) {
  void* handle = host.LoadPictureInit(path.c_str());
  if (handle == nullptr) return std::nullopt;
  PictureInfo info;
  std::optional<HostPicture> picture;
  if (GetInfo(host, handle, info) == 1) {
    HostPicture read{info.width, info.height, Bytes(static_cast<std::size_t>(info.bytesPerLine) * info.height)};
    bool allLines = true;
    // The target offset depends on the line number and not on the order of the calls: with height
    // 3 and bytesPerLine 8, the lines go to offsets 16, 8 and 0.
    for (int line = info.height - 1; line >= 0; --line) {
      allLines &= host.LoadPictureGetLine(handle, line, read.rgba.data() + static_cast<std::size_t>(line) *
                                                                             info.bytesPerLine) == 1;
    }
    if (allLines) picture = std::move(read);
  }
  // Also reached when GetInfo or a line failed, so the handle is released on every path.
  host.LoadPictureExit(handle);
  return picture;
}

bool SaveThroughPlugin(const PluginHost& host, const std::string& path, int width, int height, const Bytes& rgba) {
  if (host.SavePictureIsSupported(width, height, 32, 0) != 1) return false;
  int pictureType = -1;
  char label[32] = {};
  void* handle = host.SavePictureInit(path.c_str(), width, height, 32, 72, &pictureType, label, sizeof label);
  if (handle == nullptr) return false;
  bool allLines = true;
  for (int line = 0; line < height; ++line) {
    allLines &= host.SavePicturePutLine(handle, line, rgba.data() + static_cast<std::size_t>(line) * width * 4) == 1;
  }
  host.SavePictureExit(handle);
  return allLines;
}

Bytes ExchangeRedAndBlue(Bytes pixels) {
  // The bound i + 3 leaves an incomplete last pixel as it is: of 6 bytes, only 0 and 2 are
  // exchanged.
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
  return pixels;
}

bool IsLoaded(const std::string& path) { return LibraryIsLoaded(path); }

}  // namespace plugin_test

// A host for the built Xqpx.usr: loads the library as XnView does (dlopen,
// or LoadLibraryW on Windows) and calls its exports through the addresses it
// finds by name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plugin/plugin_api.h"

namespace plugin_test {

using Bytes = std::vector<std::uint8_t>;

class PluginHost {
 public:
  explicit PluginHost(const std::string& path = XQPX_PLUGIN_PATH);
  ~PluginHost();  // unloads the library
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  // True when the library loaded and all ten exports were found.
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }

  decltype(&gfpGetPluginInfo) GetPluginInfo = nullptr;
  decltype(&gfpLoadPictureInit) LoadPictureInit = nullptr;
  decltype(&gfpLoadPictureGetInfo) LoadPictureGetInfo = nullptr;
  decltype(&gfpLoadPictureGetLine) LoadPictureGetLine = nullptr;
  decltype(&gfpLoadPictureGetColormap) LoadPictureGetColormap = nullptr;
  decltype(&gfpLoadPictureExit) LoadPictureExit = nullptr;
  decltype(&gfpSavePictureIsSupported) SavePictureIsSupported = nullptr;
  decltype(&gfpSavePictureInit) SavePictureInit = nullptr;
  decltype(&gfpSavePicturePutLine) SavePicturePutLine = nullptr;
  decltype(&gfpSavePictureExit) SavePictureExit = nullptr;

 private:
  void* library_ = nullptr;
  bool ok_ = false;
  std::string error_;
};

// What GetInfo reports, each variable starting at -1 so that an untouched one shows.
struct PictureInfo {
  int pictureType = -1, width = -1, height = -1, resolution = -1;
  int bitsPerPixel = -1, bytesPerLine = -1, hasColormap = -1;
  char label[64] = {};
};
int GetInfo(const PluginHost& host, void* handle, PictureInfo& info);

// A picture as the host receives it: lines of R, G, B, A bytes, top line first.
struct HostPicture {
  int width = 0;
  int height = 0;
  Bytes rgba;
};

// Reads a file as XnView does: Init, GetInfo, every line (bottom line first,
// to use the free order), Exit. Nothing when Init, GetInfo or a line fails.
std::optional<HostPicture> ReadThroughPlugin(const PluginHost& host, const std::string& path);

// Saves R, G, B, A lines as XnView does: IsSupported, Init, PutLine for every
// line, Exit. False when the plug-in refuses the picture or a line.
bool SaveThroughPlugin(const PluginHost& host, const std::string& path, int width, int height, const Bytes& rgba);

// Exchanges bytes 0 and 2 of every pixel: BGRA to RGBA and back.
Bytes ExchangeRedAndBlue(Bytes pixels);

// Whether the library at `path` is loaded into this process.
bool IsLoaded(const std::string& path = XQPX_PLUGIN_PATH);

}  // namespace plugin_test

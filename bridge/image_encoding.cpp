// Encoding platform images: the codec's operations fed through ImageToBgra.
#include "bridge/qpx_image.h"
#include "platform/image_facility.h"

QpxBlock EncodeQpxImage(platform::Image* image, QpxFilter filter, QpxChannelOrder order, QpxMethod method,
                        int level) {
  QpxBlock bgra = ImageToBgra(image);
  if (!bgra) return bgra;
  return EncodeQpx(bgra.data(), platform::ImageWidth(image), platform::ImageHeight(image), filter, order, method,
                   level);
}

bool SaveQpxFile(platform::Image* image, const std::string& path, QpxFilter filter, QpxChannelOrder order,
                 QpxMethod method, int level) {
  QpxBlock file = EncodeQpxImage(image, filter, order, method, level);
  if (!file) return false;
  return WriteQpxFile(path, file);
}

QpxBlock EncodeQpxBest(platform::Image* image, const QpxTrialReport& report) {
  QpxBlock bgra = ImageToBgra(image);
  if (!bgra) return bgra;
  return EncodeQpxBest(bgra.data(), platform::ImageWidth(image), platform::ImageHeight(image), report);
}

bool SaveQpxFileBest(platform::Image* image, const std::string& path, const QpxTrialReport& report) {
  QpxBlock file = EncodeQpxBest(image, report);
  if (!file) return false;
  return WriteQpxFile(path, file);
}

// Between the codec and the platform: QPX files on disk, and platform images
// as the codec's BGRA buffers.
#pragma once

#include <string>

#include "qpx/codec.h"

namespace platform {
struct Image;
}

// --- Files ---------------------------------------------------------------

// Reads the whole file into one block. Codes: 3 cannot open, 5 shorter than
// 18 bytes, 1 no memory, 4 short read.
QpxBlock LoadQpxFile(const std::string& path);

// Writes a finished file block to `path`, replacing an existing file only by a
// complete one; code 2 on failure.
bool WriteQpxFile(const std::string& path, const QpxBlock& file);

// --- Images --------------------------------------------------------------

// Copies a 32-bit image into a new BGRA buffer. Codes 15, 1, 13, 14.
QpxBlock ImageToBgra(platform::Image* image);

// Copies a BGRA buffer into a new 32-bit image. Takes over the buffer and
// releases it on every path. Codes 12, 13, 14, 15.
platform::Image* BgraToImage(QpxBlock buffer, int width, int height);

// Reads, decodes and copies a QPX file into a new image; the code of the
// failing step stays.
platform::Image* LoadQpxImage(const std::string& path);

// EncodeQpx fed from a 32-bit platform image through ImageToBgra.
QpxBlock EncodeQpxImage(platform::Image* image, QpxFilter filter, QpxChannelOrder order,
                        QpxMethod method, int level);

// Encodes the image and writes the file; code 2 when the file cannot be
// written. An existing file at `path` is replaced only by a complete file.
bool SaveQpxFile(platform::Image* image, const std::string& path, QpxFilter filter,
                 QpxChannelOrder order, QpxMethod method, int level);

// The smallest-output search on a platform image.
QpxBlock EncodeQpxBest(platform::Image* image, const QpxTrialReport& report = {});

// EncodeQpxBest, then writes the file as SaveQpxFile does.
bool SaveQpxFileBest(platform::Image* image, const std::string& path, const QpxTrialReport& report = {});

// What `info` tells about a QPX file.
#pragma once

#include <cstdint>
#include <string>

namespace qpx_tool {

struct FileSummary {
  std::string path;
  std::string error;  // the codec's name of the failure; empty for a good file
  std::uint64_t fileBytes = 0;
  int width = 0;
  int height = 0;
  bool zlib = false;  // compressed form, else stored
  int filter = 0;     // QpxFilter
  int order = 0;      // QpxChannelOrder the reader undoes
  std::int64_t rawBytes = 0;     // transformed pixel data before compression
  std::int64_t packedBytes = 0;  // the zlib stream, or the stored data
};

// Reads the file and decodes it whole, so that a damaged stream is found too.
FileSummary SummarizeQpxFile(const std::string& path);

// "sprite.qpx: 64x48, 3012 bytes, zlib, filter sub, order alpha, raw 12288, packed 2990, ratio 24.33%"
std::string SummaryLine(const FileSummary& summary);

// One JSON object with the same facts ("error" instead for a bad file).
std::string SummaryJson(const FileSummary& summary);

// A JSON string literal of the text: quotes, backslashes and control
// characters escaped; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(std::string_view text);

}  // namespace qpx_tool

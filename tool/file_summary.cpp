#include "tool/file_summary.h"

#include <cstdio>

#include "bridge/qpx_image.h"
#include "common/little_endian.h"
#include "qpx/codec.h"

namespace qpx_tool {
namespace {

const char* FilterWord(int filter) {
  static constexpr const char* kWords[] = {"none", "sub", "up", "average"};
  return kWords[filter & 3];
}

const char* OrderWord(int order) {
  static constexpr const char* kWords[] = {"none", "alpha", "channels"};
  return order >= 0 && order <= 2 ? kWords[order] : "none";
}

// packed / raw, the share of the pixel data the file needs.
double Ratio(const FileSummary& summary) {
  return summary.rawBytes > 0 ? static_cast<double>(summary.packedBytes) / static_cast<double>(summary.rawBytes) : 0.0;
}

// Length of the UTF-8 sequence at text[i], or 0 when none starts there.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  std::uint32_t low = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, low = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, low = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, low = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  std::uint32_t code = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(i + k) & 0x3F);
  }
  if (code < low || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

FileSummary SummarizeQpxFile(const std::string& path) {
  FileSummary summary;
  summary.path = path;
  QpxBlock file = LoadQpxFile(path);
  if (!file) {
    summary.error = QpxErrorName(QpxLastError());
    return summary;
  }
  int width = 0;
  int height = 0;
  if (!DecodeQpx(file.data(), file.size(), width, height)) {
    summary.error = QpxErrorName(QpxLastError());
    return summary;
  }
  // The decoder accepted the header and everything it promises.
  const std::uint8_t* bytes = file.data();
  const std::uint8_t flags = bytes[kQpxFlagsOffset];
  summary.fileBytes = file.size();
  summary.width = width;
  summary.height = height;
  summary.zlib = (flags & FlagZlib) != 0;
  summary.filter = (flags & FilterMask) >> kQpxFilterShift;
  summary.order = (flags & FlagAlphaSort) != 0 ? 1 : (flags & FlagChannelsSort) != 0 ? 2 : 0;
  if (summary.zlib) {
    summary.rawBytes = static_cast<std::int32_t>(little_endian::Read32(bytes + kQpxRawSizeOffset));
    summary.packedBytes = little_endian::Read32(bytes + kQpxPackedSizeOffset);
  } else {
    summary.rawBytes = summary.packedBytes = std::int64_t{width} * height * 4;
  }
  return summary;
}

std::string SummaryLine(const FileSummary& summary) {
  if (!summary.error.empty()) return summary.path + ": " + summary.error;
  char text[256];
  std::snprintf(text, sizeof text, ": %dx%d, %llu bytes, %s, filter %s, order %s, raw %lld, packed %lld, ratio %.2f%%",
                summary.width, summary.height, static_cast<unsigned long long>(summary.fileBytes),
                summary.zlib ? "zlib" : "stored", FilterWord(summary.filter), OrderWord(summary.order),
                static_cast<long long>(summary.rawBytes), static_cast<long long>(summary.packedBytes),
                100.0 * Ratio(summary));
  return summary.path + text;
}

std::string SummaryJson(const FileSummary& summary) {
  if (!summary.error.empty()) {
    return "{\"file\": " + JsonString(summary.path) + ", \"error\": " + JsonString(summary.error) + "}";
  }
  char text[320];
  std::snprintf(text, sizeof text,
                ", \"width\": %d, \"height\": %d, \"bytes\": %llu, \"form\": \"%s\", \"filter\": \"%s\", "
                "\"order\": \"%s\", \"raw\": %lld, \"packed\": %lld, \"ratio\": %.6f}",
                summary.width, summary.height, static_cast<unsigned long long>(summary.fileBytes),
                summary.zlib ? "zlib" : "stored", FilterWord(summary.filter), OrderWord(summary.order),
                static_cast<long long>(summary.rawBytes), static_cast<long long>(summary.packedBytes), Ratio(summary));
  return "{\"file\": " + JsonString(summary.path) + text;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else if (c >= 0x80) {
      const std::size_t length = Utf8Length(text, i);
      if (length == 0) {
        out += "\\ufffd";
        ++i;
        continue;
      }
      out.append(text.substr(i, length));
      i += length;
      continue;
    } else {
      out.push_back(static_cast<char>(c));
    }
    ++i;
  }
  out.push_back('"');
  return out;
}

}  // namespace qpx_tool

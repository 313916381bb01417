#include "platform/paths.h"

namespace platform {

std::optional<ExtensionSpan> FindExtension(std::string_view path) {
  for (std::size_t p = path.size(); p-- > 0;) {
    const char c = path[p];
    if (c == '/' || c == '\\') return std::nullopt;
    if (c == '.') {
      const std::size_t start = p + 1;
      const std::size_t quote = path.find('"', start);
      const std::size_t end = quote == std::string_view::npos ? path.size() : quote;
      return ExtensionSpan{start, end - start};
    }
  }
  return std::nullopt;
}

std::string_view ExtensionOf(std::string_view path) {
  const std::optional<ExtensionSpan> extension = FindExtension(path);
  if (!extension) return {};
  return path.substr(extension->start, extension->length);
}

std::string LowerCaseAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace platform

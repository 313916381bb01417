// A strict reader of JSON text (RFC 8259), for checking what `qpx info
// --json` writes: anything that is not valid JSON is refused.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tool_test {

struct JsonValue {
  enum class Kind { Null, Boolean, Number, String, Array, Object } kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;  // a string's value, UTF-8
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;

  const JsonValue& operator[](const std::string& name) const;  // a Null value when missing
};

// The value of the whole text, or nothing when the text is not exactly one JSON value.
std::optional<JsonValue> ParseJson(std::string_view text);

}  // namespace tool_test

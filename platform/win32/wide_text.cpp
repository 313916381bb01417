/*
 * Both directions call the system twice, first for the length and then to fill a string of exactly
 * that size; a failed conversion gives empty text.
 */
#include "platform/win32/wide_text.h"

#include <windows.h>

#include <climits>

namespace platform::win32 {

namespace {

// An empty result alone is ambiguous: ok is true for empty input and false for a failure.
std::wstring Convert(std::string_view text, UINT codePage, DWORD flags, bool& ok) {
  ok = false;
  if (text.empty()) {
    ok = true;
    return {};
  }
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return {};
  const int length = static_cast<int>(text.size());
  const int needed = ::MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  if (::MultiByteToWideChar(codePage, flags, text.data(), length, wide.data(), needed) != needed) return {};
  ok = true;
  return wide;
}

}  // namespace

std::wstring WideFromText(std::string_view text) {
  bool ok = false;
  // With this flag a malformed byte, such as a lone 0xE9, fails the call, which leads to the ANSI
  // attempt below.
  std::wstring wide = Convert(text, CP_UTF8, MB_ERR_INVALID_CHARS, ok);
  if (ok) return wide;
  return Convert(text, CP_ACP, 0, ok);
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return {};
  const int length = static_cast<int>(text.size());
  // The length is explicit, so no terminator is counted: a single U+00E9 needs 2 bytes.
  const int needed = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string narrow(static_cast<std::size_t>(needed), '\0');
  if (::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, narrow.data(), needed, nullptr, nullptr) != needed) {
    return {};
  }
  return narrow;
}

}  // namespace platform::win32

// The edge between the C interface and the codec: failures become a code and
// an empty result, and nothing thrown inside crosses over to a C caller.
#pragma once

#include "codec/qpx_error.h"

namespace qpx_c {

// Sets `code` and gives `result`: the failure path of a C function.
template <typename Result>
Result Fail(QpxError code, Result result) {
  SetQpxLastError(code);
  return result;
}

// Runs `body` and gives its result. The codec reports its failures as codes,
// but the standard library underneath may still throw (std::bad_alloc); any
// exception becomes `onException` with the code NoMemory.
template <typename Result, typename Body>
Result Guarded(Result onException, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    SetQpxLastError(QpxError::NoMemory);
    return onException;
  }
}

}  // namespace qpx_c

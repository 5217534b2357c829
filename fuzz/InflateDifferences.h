// The malformed deflate data that libdeflate reads and zlib refuses, so that the whole-buffer
// readers take it while the block-wise ones raise: a dynamic block declaring 287 or 288
// literal/length codes or 31 or 32 distance codes (none of them used), a code-length repeat
// that runs past the last length, and the fixed code's literal/length symbols 286 and 287,
// which libdeflate takes for a length of 258. The README lists them among the deliberate
// differences.
#pragma once

#include <string>

namespace ktfuzz {

// Whether zlib's message names one of those kinds.
inline bool OnlyLibdeflateReads(const std::string& zlibMessage) {
  for (const char* kind : {"too many length or distance symbols", "invalid bit length repeat",
                           "invalid literal/length code"}) {
    if (zlibMessage.find(kind) != std::string::npos) return true;
  }
  return false;
}

}  // namespace ktfuzz

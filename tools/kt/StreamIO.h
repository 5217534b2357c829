// Standard input and output and named files as the library's streams, for the commands
// of the hashing and compression services. "-" names standard input or output.
#pragma once

#include <cstdio>
#include <string>

#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>
#include "Commands.h"

namespace kt {

// All of the input (a file, or standard input for "-") in a memory stream at position 0.
inline void LoadInput(const std::string& name, rtl::TMemoryStream& into) {
  into.Clear();
  if (name == "-") {
    const std::string bytes = ReadStdin();
    into.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  } else {
    into.LoadFromFile(rtl::Utf8ToString(name));
  }
  into.SetPosition(0);
}

// Writes the stream's bytes to a file (created anew) or to standard output for "-".
inline void StoreOutput(const std::string& name, rtl::TMemoryStream& bytes) {
  if (name == "-") {
    std::fwrite(bytes.Memory(), 1, static_cast<size_t>(bytes.Size()), stdout);
    std::fflush(stdout);
  } else {
    bytes.SaveToFile(rtl::Utf8ToString(name));
  }
}

}  // namespace kt

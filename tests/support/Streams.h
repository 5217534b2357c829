// Memory streams as byte strings, for tests that compare what a stream holds.
#pragma once

#include <cstdint>
#include <string>

#include <doZeraDazivod23/platform/rtl/Streams.h>

namespace kttest {

// The stream's bytes, whatever its position.
inline std::string Bytes(rtl::TMemoryStream& s) {
  return {reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size())};
}

// Replaces the stream's bytes and rewinds it.
inline void Fill(rtl::TMemoryStream& s, const std::string& bytes) {
  s.Clear();
  s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  s.SetPosition(0);
}

}  // namespace kttest

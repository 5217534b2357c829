// The member layout that the library's gzip writers share (not exported).
#pragma once

#include <cstdint>

#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>

namespace ktgzip {

// The 10-byte header with the name flag, MTIME holding adler (most significant byte first),
// then the name in the ANSI code page with its zero byte: "1" when empty, cut at a zero
// character.
void WriteHeader(rtl::TStream& dest, const rtl::String& fileName, uint32_t adler);

// CRC-32 and the size modulo 2^32, least significant byte first.
void WriteTrailer(rtl::TStream& dest, uint32_t crc, uint64_t size);

// The source read differently the second time: EZCompressionError.
[[noreturn]] void SourceChanged();

}  // namespace ktgzip

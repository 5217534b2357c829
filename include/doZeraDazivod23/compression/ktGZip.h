// The unit ktGZip: gzip members and zlib streams over whole streams, on zlib.
#pragma once

#include <cstdint>

#include <doZeraDazivod23/core/ktExport.h>
#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>

// zlib's four named levels: none (stored blocks), best speed, zlib's default, best.
enum TktCompressionLevel : uint8_t { gzNone = 0, gzFastest = 1, gzDefault = 2, gzMax = 3 };

// Writes one gzip member holding all of ASource (from its first byte; its position ends at
// its end) at ADest's position, which ends after the member. MTIME holds the Adler-32 of the
// data, most significant byte first; the name is stored in the ANSI code page, "1" when
// empty, cut at a zero character. A level outside the enumeration raises EZCompressionError.
KT_API void ktCompressStream(rtl::TStream& ASource, rtl::TStream& ADest, TktCompressionLevel ALevel,
                             const rtl::String& AFileName);

// Reads the member that ktCompressStream writes, from ASource's position to its end, checks
// the data against the Adler-32 in MTIME and writes it at ADest's position in one write;
// returns the stored name (empty when the member has none). Anything else - not a member,
// an unterminated name, a source shorter than header and trailer, bad deflate data, trailing
// bytes, a check value that does not match - raises EZDecompressionError and leaves ADest
// unchanged. The gzip trailer is not checked, except to tell in the message a member of
// another gzip writer (its data matches the trailer's CRC-32) from damaged data.
KT_API rtl::AnsiString ktDecompressStream(rtl::TStream& ASource, rtl::TStream& ADest);

// Writes a zlib stream (2-byte header, deflate data, Adler-32) of all of ASource (from its
// first byte; its position ends at its end) at ADest's position.
KT_API void ktDeflateStream(rtl::TStream& ASource, rtl::TStream& ADest, TktCompressionLevel ALevel);

// Inflates all of ASource (from its first byte) as one zlib stream, checking its header and
// Adler-32, and writes the data at ADest's position in one write. Bad, truncated or foreign
// data raises EZDecompressionError and leaves ADest unchanged; bytes after the stream's end
// are ignored.
KT_API void ktInflateStream(rtl::TStream& ASource, rtl::TStream& ADest);

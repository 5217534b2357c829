// The unit ktGZip: gzip members and zlib streams over whole streams, on zlib.
#pragma once

#include <cstdint>

#include <doZeraDazivod23/core/ktExport.h>
#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>

// zlib's four named levels: none (stored blocks), best speed, zlib's default, best.
enum TktCompressionLevel : uint8_t { gzNone = 0, gzFastest = 1, gzDefault = 2, gzMax = 3 };

// Writes one gzip member holding all of ASource (from its first byte; its position ends at
// its end) at ADest's position, which ends after the member. ASource is read twice, for the
// check value and then the data; ADest is written front to back, so it need not seek. A
// source that reads differently the second time raises EZCompressionError. MTIME holds the
// Adler-32 of the data, most significant byte first; the name is stored in the ANSI code
// page, "1" when empty, cut at a zero character. A level outside the enumeration raises
// EZCompressionError.
KT_API void ktCompressStream(rtl::TStream& ASource, rtl::TStream& ADest, TktCompressionLevel ALevel,
                             const rtl::String& AFileName);

// The block that ktCompressStreamParallel deflates at a time.
inline constexpr int64_t ktParallelGZipBlock = 256 * 1024;

// The member of ktCompressStream, its data deflated in blocks of ktParallelGZipBlock bytes on
// AThreads threads (0: one per processor, ktProcessorCount; 1: the calling thread alone),
// each block with the 32 KiB before it as dictionary and all but the last ended by an empty
// stored block, so that they join into one deflate stream. The bytes depend on the data,
// level and name alone, never on AThreads; a source of one block or less gives
// ktCompressStream's member byte for byte. ASource must seek: its size is taken at the start
// and it is read twice (each thread reads its blocks by position, one read at a time), a
// memory stream in place; a source that reads differently the second time, or whose size
// changed, raises EZCompressionError. Memory stays within a few blocks a thread. Errors and
// what is left in ADest are those of ktCompressStream.
KT_API void ktCompressStreamParallel(rtl::TStream& ASource, rtl::TStream& ADest,
                                     TktCompressionLevel ALevel, const rtl::String& AFileName,
                                     int AThreads);

// Reads the member that ktCompressStream writes, from ASource's position to its end, checks
// the data against the Adler-32 in MTIME and writes it at ADest's position in one write (a
// memory stream positioned at its end receives it in its own memory, without a copy);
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
// are ignored. A memory stream positioned at its end receives the data in its own memory.
KT_API void ktInflateStream(rtl::TStream& ASource, rtl::TStream& ADest);

// Block-wise forms of ktDecompressStream and ktInflateStream for data of any size, in a few
// hundred KiB of memory: ASource is read in blocks from its position (it need not seek or
// know its size) and ADest is written as the data comes. They accept and reject what the
// whole-stream forms do (a stored name of more than 1 MiB aside, which is rejected), but a
// failure may come after part of the data is written: write to a file that is discarded
// unless the call returns. Bytes after a zlib stream's end are ignored.
KT_API rtl::AnsiString ktDecompressStreamInBlocks(rtl::TStream& ASource, rtl::TStream& ADest);
KT_API void ktInflateStreamInBlocks(rtl::TStream& ASource, rtl::TStream& ADest);

// CRC-32 of a whole stream: the reflected polynomial 0xEDB88320 of gzip and ZIP.
#pragma once

#include <cstddef>
#include <cstdint>

#include <doZeraDazivod23/core/ktExport.h>
#include <doZeraDazivod23/platform/rtl/Streams.h>

// The CRC-32 of every byte of AStream from its first, whatever its position; the position
// is the same afterwards, also when a read fails. An empty stream gives 0. A stream that
// delivers fewer bytes than its Size raises EReadError.
KT_API uint32_t ktCRC32(rtl::TStream& AStream);
// The CRC-32 of ACrc's message followed by the ASize bytes at AData, the way zlib's crc32
// chains: begin with 0; no bytes give ACrc back. Carry-less multiplication where the
// processor has it (ktSimd.h), the table code elsewhere; the values are the same.
KT_API uint32_t ktCRC32Update(uint32_t ACrc, const void* AData, size_t ASize);

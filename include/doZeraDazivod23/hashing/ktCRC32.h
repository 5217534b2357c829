// CRC-32 of a whole stream: the reflected polynomial 0xEDB88320 of gzip and ZIP.
#pragma once

#include <cstdint>

#include <doZeraDazivod23/core/ktExport.h>
#include <doZeraDazivod23/platform/rtl/Streams.h>

// The CRC-32 of every byte of AStream from its first, whatever its position; the position
// is the same afterwards, also when a read fails. An empty stream gives 0. A stream that
// delivers fewer bytes than its Size raises EReadError.
KT_API uint32_t ktCRC32(rtl::TStream& AStream);

// A small reader of the archives the tests write: the end record, the central directory,
// and each entry's local header and data, checked against each other.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kttest {

// Parses a whole archive held in a string and reports mismatches as failures of the calling
// GoogleTest test. ReadZip finds the end record from the back, follows it to the central
// directory, and from each header there jumps to the local header, slices out the data and
// inflates it through RawInflate when the method is 8. The checks are EXPECTs, so parsing goes on
// after a mismatch, while a position past the end throws std::out_of_range from at, compare or
// substr.
struct ZipEntry {
  std::string Name;
  uint16_t Method = 0, Date = 0, Time = 0;
  uint32_t Crc = 0, CompressedSize = 0, Size = 0, Offset = 0;
  std::string Data;  // uncompressed
};

struct ZipContents {
  std::vector<ZipEntry> Entries;
  std::string Comment;
  uint32_t CentralStart = 0;
};

// Low byte first: 34 12 gives 0x1234. The cast through uint8_t keeps a byte such as 0xE9 from
// being sign-extended into the high bits.
inline uint16_t Le16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b.at(at)) |
                               (static_cast<uint8_t>(b.at(at + 1)) << 8));
}
inline uint32_t Le32(const std::string& b, size_t at) {
  return Le16(b, at) | (uint32_t{Le16(b, at + 2)} << 16);
}
inline uint64_t Le64(const std::string& b, size_t at) {
  return Le32(b, at) | (uint64_t{Le32(b, at + 4)} << 32);
}

inline std::string RawInflate(const std::string& in, size_t expected) {
  std::string out(expected, '\0');
  z_stream z{};
  // Negative window bits mean raw deflate, as ZIP stores it, with no zlib header or checksum.
  inflateInit2(&z, -15);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // One call must finish the stream, so data longer than expected fails here; shorter data shows
  // later, as the size shrinks to total_out.
  const int rc = inflate(&z, Z_FINISH);
  EXPECT_EQ(rc, Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

// Reads an archive that starts at offset 0 of bytes and whose end record ends the bytes.
inline ZipContents ReadZip(const std::string& bytes) {
  ZipContents zip;
  size_t eocd = std::string::npos;
  // Searches backwards from the last place a 22-byte record fits. The comment length must reach
  // exactly to the end, so a signature inside the comment or data is passed over.
  for (size_t i = bytes.size() >= 22 ? bytes.size() - 22 : 0; i != std::string::npos; --i) {
    if (bytes.compare(i, 4, "PK\x05\x06") == 0 && i + 22 + Le16(bytes, i + 20) == bytes.size()) {
      eocd = i;
      break;
    }
    if (i == 0) break;
  }
  EXPECT_NE(eocd, std::string::npos) << "no end record";
  if (eocd == std::string::npos) return zip;
  const uint16_t count = Le16(bytes, eocd + 10);
  EXPECT_EQ(Le16(bytes, eocd + 8), count);
  const uint32_t size = Le32(bytes, eocd + 12);
  zip.CentralStart = Le32(bytes, eocd + 16);
  EXPECT_EQ(zip.CentralStart + size, eocd);
  zip.Comment = bytes.substr(eocd + 22, Le16(bytes, eocd + 20));
  size_t p = zip.CentralStart;
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(bytes.compare(p, 4, "PK\x01\x02"), 0);
    ZipEntry e;
    e.Method = Le16(bytes, p + 10);
    e.Time = Le16(bytes, p + 12);
    e.Date = Le16(bytes, p + 14);
    e.Crc = Le32(bytes, p + 16);
    e.CompressedSize = Le32(bytes, p + 20);
    e.Size = Le32(bytes, p + 24);
    const uint16_t nameLen = Le16(bytes, p + 28);
    const uint16_t extra = Le16(bytes, p + 30), comment = Le16(bytes, p + 32);
    e.Offset = Le32(bytes, p + 42);
    e.Name = bytes.substr(p + 46, nameLen);
    p += 46 + nameLen + extra + comment;
    // The local header repeats the central one.
    const size_t l = e.Offset;
    EXPECT_EQ(bytes.compare(l, 4, "PK\x03\x04"), 0) << e.Name;
    EXPECT_EQ(Le16(bytes, l + 8), e.Method) << e.Name;
    EXPECT_EQ(Le16(bytes, l + 10), e.Time) << e.Name;
    EXPECT_EQ(Le16(bytes, l + 12), e.Date) << e.Name;
    EXPECT_EQ(Le32(bytes, l + 14), e.Crc) << e.Name;
    EXPECT_EQ(Le32(bytes, l + 18), e.CompressedSize) << e.Name;
    EXPECT_EQ(Le32(bytes, l + 22), e.Size) << e.Name;
    EXPECT_EQ(bytes.substr(l + 30, Le16(bytes, l + 26)), e.Name);
    // The local header has its own extra length, which may differ from the central one, so the
    // data's start is computed from the local fields.
    const std::string stored =
        bytes.substr(l + 30 + Le16(bytes, l + 26) + Le16(bytes, l + 28), e.CompressedSize);
    e.Data = e.Method == 8 ? RawInflate(stored, e.Size) : stored;
    EXPECT_EQ(e.Data.size(), e.Size) << e.Name;
    EXPECT_EQ(
        crc32(0L, reinterpret_cast<const Bytef*>(e.Data.data()), static_cast<uInt>(e.Data.size())),
        e.Crc)
        << e.Name;
    zip.Entries.push_back(e);
  }
  EXPECT_EQ(p, eocd);
  return zip;
}

}  // namespace kttest

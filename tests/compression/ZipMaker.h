// Archives made by hand for the reader's tests: every field of every record can be set,
// so that each malformation is one changed value.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kttest {

// Builds a ZIP archive in memory from a list of entries. MadeZip::Bytes appends local headers and
// data to one string while it gathers the central directory in a second, then joins the two and
// adds the end records; numbers go out low byte first through the Put functions. Sizes, checksums,
// offsets and counts are computed unless an override of zero or more replaces them, and nothing
// checks that the fields agree, so a contradictory archive is built as readily as a sound one.
inline void Put16(std::string& b, uint32_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>((v >> 8) & 0xFF);
}
// The low half goes first, so 0x04034B50 comes out as the bytes 50 4B 03 04, which begin with
// "PK".
inline void Put32(std::string& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
inline void Put64(std::string& b, uint64_t v) {
  Put32(b, static_cast<uint32_t>(v));
  Put32(b, static_cast<uint32_t>(v >> 32));
}

// The negative window bits give bare deflate data without zlib's header and trailer, which is the
// form ZIP holds. The buffer has the size deflateBound allows for, so a single call with Z_FINISH
// completes the stream, and the string is then cut to the bytes produced.
inline std::string RawDeflate(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline uint32_t Crc(const std::string& data) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// One entry as it will be written; Make() fills the derived fields.
struct MadeEntry {
  MadeEntry(std::string name, std::string data) : Name(std::move(name)), Data(std::move(data)) {}
  std::string Name;
  std::string Data;  // uncompressed
  // Only 8 makes Bytes() compress the data; any other value is stated in the headers while the
  // data is written as it is.
  uint16_t Method = 8;
  uint16_t Flags = 0;
  // The high byte names the host system, here 0 for MS-DOS; a Unix entry has 3 there and its mode
  // in the upper half of External.
  uint16_t MadeBy = 20;
  uint32_t External = 0;
  // Written as given, so the caller supplies whole extra fields with their own ids and lengths.
  std::string CentralExtra, LocalExtra, Comment;
  std::string LocalName;  // empty: Name
  // Overrides of what the records state (when set).
  int64_t Crc = -1, Size = -1, Compressed = -1, Offset = -1;
  bool Descriptor = false;  // a data descriptor with signature after the data (bit 3)
};

struct MadeZip {
  MadeZip() = default;
  explicit MadeZip(std::vector<MadeEntry> entries) : Entries(std::move(entries)) {}
  std::vector<MadeEntry> Entries;
  std::string Comment;
  uint16_t Disk = 0;
  int64_t CentralOffset = -1, CentralSize = -1, Count = -1;
  // ZIP64 end record and locator before the end record, whose fields then say 0xFFFF.
  bool Zip64End = false;

  std::string Bytes() const {
    std::string out, central;
    for (MadeEntry e : Entries) {
      const std::string stored = e.Method == 8 ? RawDeflate(e.Data) : e.Data;
      // The test is for zero or more, so that 0 can itself be stated as a wrong checksum; only a
      // negative value means computed.
      const uint32_t crc = e.Crc >= 0 ? static_cast<uint32_t>(e.Crc) : Crc(e.Data);
      const uint32_t size =
          e.Size >= 0 ? static_cast<uint32_t>(e.Size) : static_cast<uint32_t>(e.Data.size());
      const uint32_t compressed = e.Compressed >= 0 ? static_cast<uint32_t>(e.Compressed)
                                                    : static_cast<uint32_t>(stored.size());
      // Taken before the header is appended, so it is where this entry's local header starts:
      // after a first entry named "x" with two stored bytes and no extra, the next offset is 30 +
      // 1 + 2 = 33.
      const uint32_t offset =
          e.Offset >= 0 ? static_cast<uint32_t>(e.Offset) : static_cast<uint32_t>(out.size());
      const uint16_t flags = static_cast<uint16_t>(e.Flags | (e.Descriptor ? 8 : 0));
      const std::string& localName = e.LocalName.empty() ? e.Name : e.LocalName;
      Put32(out, 0x04034B50);
      Put16(out, 20);
      Put16(out, flags);
      Put16(out, e.Method);
      Put32(out, 0);  // time and date
      // With a descriptor the local header states zeros, and the real values follow the data and
      // stand in the central record.
      Put32(out, e.Descriptor ? 0 : crc);
      Put32(out, e.Descriptor ? 0 : compressed);
      Put32(out, e.Descriptor ? 0 : size);
      Put16(out, static_cast<uint32_t>(localName.size()));
      Put16(out, static_cast<uint32_t>(e.LocalExtra.size()));
      out += localName + e.LocalExtra + stored;
      if (e.Descriptor) {
        Put32(out, 0x08074B50);
        Put32(out, crc);
        Put32(out, compressed);
        Put32(out, size);
      }
      Put32(central, 0x02014B50);
      Put16(central, e.MadeBy);
      Put16(central, 20);
      Put16(central, flags);
      Put16(central, e.Method);
      Put16(central, 0);
      Put16(central, (1 << 5) | 1);  // 1980-01-01
      Put32(central, crc);
      Put32(central, compressed);
      Put32(central, size);
      Put16(central, static_cast<uint32_t>(e.Name.size()));
      Put16(central, static_cast<uint32_t>(e.CentralExtra.size()));
      Put16(central, static_cast<uint32_t>(e.Comment.size()));
      Put16(central, 0);
      Put16(central, 0);
      Put32(central, e.External);
      Put32(central, offset);
      central += e.Name + e.CentralExtra + e.Comment;
    }
    const size_t start = out.size();
    out += central;
    const uint64_t count64 = Count >= 0 ? static_cast<uint64_t>(Count) : Entries.size();
    const uint64_t centralSize =
        CentralSize >= 0 ? static_cast<uint64_t>(CentralSize) : central.size();
    const uint64_t centralOffset =
        CentralOffset >= 0 ? static_cast<uint64_t>(CentralOffset) : start;
    if (Zip64End) {
      // Remembered before the record is written, because the locator below must point at its first
      // byte.
      const size_t at = out.size();
      Put32(out, 0x06064B50);
      // The record's size without its signature and this field: 2 + 2 + 4 + 4 + 4 * 8 = 44.
      Put64(out, 44);
      Put16(out, 45);
      Put16(out, 45);
      Put32(out, Disk);
      Put32(out, Disk);
      Put64(out, count64);
      Put64(out, count64);
      Put64(out, centralSize);
      Put64(out, centralOffset);
      Put32(out, 0x07064B50);
      Put32(out, 0);
      Put64(out, at);
      Put32(out, 1);
    }
    Put32(out, 0x06054B50);
    Put16(out, Disk);
    Put16(out, Disk);
    // All bits set sends a reader to the ZIP64 record for the true value; the disk numbers above
    // keep theirs.
    const uint32_t count = Zip64End ? 0xFFFF : static_cast<uint32_t>(count64);
    Put16(out, count);
    Put16(out, count);
    Put32(out, Zip64End ? 0xFFFFFFFF : static_cast<uint32_t>(centralSize));
    Put32(out, Zip64End ? 0xFFFFFFFF : static_cast<uint32_t>(centralOffset));
    Put16(out, static_cast<uint32_t>(Comment.size()));
    return out + Comment;
  }
};

}  // namespace kttest

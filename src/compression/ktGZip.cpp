// Gzip members that carry the data's Adler-32 in MTIME, and zlib streams.
#include <doZeraDazivod23/compression/ktGZip.h>

#include <zlib.h>

#include <cstring>
#include <memory>

#include <doZeraDazivod23/core/ktCore.h>
#include "compression/ktZStream.h"

namespace {

constexpr uint8_t kMagic[3] = {0x1F, 0x8B, 0x08};
constexpr uint8_t kFlagName = 0x08;

[[noreturn]] void BadMember(const char* why) {
  throw rtl::EZDecompressionError(rtl::U(std::string("Decompression error: ") + why));
}

void PutLE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

void PutBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

uint32_t GetBE32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The bytes from the stream's position to its end: in place for a memory stream, otherwise
// read into owned storage.
struct Bytes {
  const uint8_t* Data = nullptr;
  size_t Size = 0;
  std::unique_ptr<uint8_t[]> Owned;
};

Bytes RestOf(rtl::TStream& stream) {
  Bytes bytes;
  const int64_t position = stream.Position();
  const int64_t size = stream.Size();
  const int64_t rest = size > position ? size - position : 0;
  if (auto* memory = dynamic_cast<rtl::TCustomMemoryStream*>(&stream)) {
    bytes.Data = memory->Memory() + position;
    bytes.Size = static_cast<size_t>(rest);
    memory->SetPosition(std::max(size, position));
    return bytes;
  }
  bytes.Owned = std::make_unique<uint8_t[]>(static_cast<size_t>(rest));
  stream.ReadBuffer(bytes.Owned.get(), rest);
  bytes.Data = bytes.Owned.get();
  bytes.Size = static_cast<size_t>(rest);
  return bytes;
}

void WriteAll(rtl::TStream& dest, const ktzlib::Buffer& data) {
  if (data.Size() != 0) dest.WriteBuffer(data.Data(), static_cast<int64_t>(data.Size()));
}

}  // namespace

void ktCompressStream(rtl::TStream& ASource, rtl::TStream& ADest, TktCompressionLevel ALevel,
                      const rtl::String& AFileName) {
  const int level = ktzlib::ZLevel(ALevel);
  rtl::AnsiString name = ktStrToAnsi(AFileName, 0);
  // A zero byte ends the name field: a name may not carry one.
  name.resize(std::strlen(name.c_str()));
  if (name.empty()) name = "1";

  // Header with MTIME left as zeros until the Adler-32 of the data is known.
  const int64_t start = ADest.Position();
  uint8_t header[10] = {0x1F, 0x8B, 0x08, kFlagName, 0, 0, 0, 0, 0, 0};
  ADest.WriteBuffer(header, sizeof header);
  ADest.WriteBuffer(name.c_str(), static_cast<int64_t>(name.size()) + 1);

  uLong crc = crc32_z(0L, Z_NULL, 0);
  uLong adler = adler32_z(0L, Z_NULL, 0);
  uint64_t size = 0;
  ktzlib::Deflater deflater(ADest, level, -MAX_WBITS);
  ktzlib::ForEachBlock(ASource, [&](const uint8_t* data, size_t n) {
    crc = crc32_z(crc, data, n);
    adler = adler32_z(adler, data, n);
    size += n;
    deflater.Add(data, n);
  });
  deflater.Finish();

  uint8_t trailer[8];
  PutLE32(trailer, static_cast<uint32_t>(crc));
  PutLE32(trailer + 4, static_cast<uint32_t>(size));
  ADest.WriteBuffer(trailer, sizeof trailer);
  const int64_t end = ADest.Position();

  uint8_t mtime[4];
  PutBE32(mtime, static_cast<uint32_t>(adler));
  ADest.SetPosition(start + 4);
  ADest.WriteBuffer(mtime, sizeof mtime);
  ADest.SetPosition(end);
}

rtl::AnsiString ktDecompressStream(rtl::TStream& ASource, rtl::TStream& ADest) {
  const Bytes in = RestOf(ASource);
  // ID1 ID2 CM FLG MTIME XFL OS, and the 8-byte trailer.
  if (in.Size < 10 + 8) BadMember("input is shorter than a gzip header and trailer");
  if (std::memcmp(in.Data, kMagic, sizeof kMagic) != 0) BadMember("input is not a gzip member");
  const uint8_t flags = in.Data[3];
  const uint32_t check = GetBE32(in.Data + 4);
  const size_t dataEnd = in.Size - 8;
  size_t pos = 10;
  rtl::AnsiString name;
  if (flags & kFlagName) {
    const void* zero = std::memchr(in.Data + pos, 0, in.Size - pos);
    if (zero == nullptr) BadMember("the file name of the gzip member has no end");
    const size_t len = static_cast<size_t>(static_cast<const uint8_t*>(zero) - (in.Data + pos));
    name.assign(reinterpret_cast<const char*>(in.Data + pos), len);
    pos += len + 1;
  }
  if (pos > dataEnd) BadMember("the gzip member is truncated");

  // The trailer's size (modulo 2^32) is only a first guess of the output's size.
  const uint32_t sizeHint = static_cast<uint32_t>(in.Data[in.Size - 4]) |
                            (static_cast<uint32_t>(in.Data[in.Size - 3]) << 8) |
                            (static_cast<uint32_t>(in.Data[in.Size - 2]) << 16) |
                            (static_cast<uint32_t>(in.Data[in.Size - 1]) << 24);
  size_t consumed = 0;
  const ktzlib::Buffer out =
      ktzlib::Inflate(in.Data + pos, dataEnd - pos, -MAX_WBITS, sizeHint, &consumed);
  if (consumed != dataEnd - pos) BadMember("unexpected bytes after the compressed data");
  if (adler32_z(adler32_z(0L, Z_NULL, 0), out.Data(), out.Size()) != check) {
    // Other gzip writers keep a time in MTIME; their data may well be intact.
    const uint32_t trailerCrc = static_cast<uint32_t>(in.Data[dataEnd]) |
                                (static_cast<uint32_t>(in.Data[dataEnd + 1]) << 8) |
                                (static_cast<uint32_t>(in.Data[dataEnd + 2]) << 16) |
                                (static_cast<uint32_t>(in.Data[dataEnd + 3]) << 24);
    if (crc32_z(crc32_z(0L, Z_NULL, 0), out.Data(), out.Size()) == trailerCrc) {
      BadMember(
          "the time field does not hold the Adler-32 of the data, so this library did not "
          "write the member; its data matches its CRC-32 (gzip -d unpacks it)");
    }
    BadMember(
        "incorrect data check (the data matches neither the Adler-32 in the time field nor "
        "the CRC-32 in the trailer)");
  }
  WriteAll(ADest, out);
  return name;
}

void ktDeflateStream(rtl::TStream& ASource, rtl::TStream& ADest, TktCompressionLevel ALevel) {
  ktzlib::Deflater deflater(ADest, ktzlib::ZLevel(ALevel), MAX_WBITS);
  ktzlib::ForEachBlock(ASource, [&](const uint8_t* data, size_t n) { deflater.Add(data, n); });
  deflater.Finish();
}

void ktInflateStream(rtl::TStream& ASource, rtl::TStream& ADest) {
  ASource.SetPosition(0);
  const Bytes in = RestOf(ASource);
  WriteAll(ADest, ktzlib::Inflate(in.Data, in.Size, MAX_WBITS, 0, nullptr));
}

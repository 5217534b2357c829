// Gzip members that carry the data's Adler-32 in MTIME, and zlib streams.
#include <doZeraDazivod23/compression/ktGZip.h>

#include <zlib.h>

#include <cstring>
#include <memory>

#include <doZeraDazivod23/core/ktCore.h>
#include <doZeraDazivod23/hashing/ktCRC32.h>
#include "compression/ktGZipLayout.h"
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

uint32_t GetLE32(const uint8_t* p) {
  return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

// The data does not match the Adler-32 in MTIME. Other gzip writers keep a time there: their
// data may well be intact, matching the trailer's CRC-32.
[[noreturn]] void BadCheck(bool crcMatches) {
  if (crcMatches) {
    BadMember(
        "the time field does not hold the Adler-32 of the data, so this library did not "
        "write the member; its data matches its CRC-32 (gzip -d unpacks it)");
  }
  BadMember(
      "incorrect data check (the data matches neither the Adler-32 in the time field nor "
      "the CRC-32 in the trailer)");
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
  bytes.Owned = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(rest));
  stream.ReadBuffer(bytes.Owned.get(), rest);
  bytes.Data = bytes.Owned.get();
  bytes.Size = static_cast<size_t>(rest);
  return bytes;
}

// The memory stream that data can be inflated into in place: one whose position is at its
// end, so that the data is appended and nothing it holds is overwritten, and that is not the
// source (whose memory the input is).
rtl::TMemoryStream* AppendTarget(rtl::TStream& dest, const rtl::TStream& source) {
  auto* memory = dynamic_cast<rtl::TMemoryStream*>(&dest);
  return memory != nullptr && &dest != &source && memory->Position() == memory->Size() ? memory
                                                                                       : nullptr;
}

// The longest stored name that the block-wise reader takes.
constexpr size_t kMaxNameInBlocks = 1 << 20;

void WriteAll(rtl::TStream& dest, const ktzlib::Buffer& data) {
  if (data.Size() != 0) dest.WriteBuffer(data.Data(), static_cast<int64_t>(data.Size()));
}

}  // namespace

namespace ktgzip {

void WriteHeader(rtl::TStream& dest, const rtl::String& fileName, uint32_t adler) {
  rtl::AnsiString name = ktStrToAnsi(fileName, 0);
  // A zero byte ends the name field: a name may not carry one.
  name.resize(std::strlen(name.c_str()));
  if (name.empty()) name = "1";
  uint8_t header[10] = {0x1F, 0x8B, 0x08, kFlagName, 0, 0, 0, 0, 0, 0};
  PutBE32(header + 4, adler);
  dest.WriteBuffer(header, sizeof header);
  dest.WriteBuffer(name.c_str(), static_cast<int64_t>(name.size()) + 1);
}

void WriteTrailer(rtl::TStream& dest, uint32_t crc, uint64_t size) {
  uint8_t trailer[8];
  PutLE32(trailer, crc);
  PutLE32(trailer + 4, static_cast<uint32_t>(size));
  dest.WriteBuffer(trailer, sizeof trailer);
}

void SourceChanged() {
  throw rtl::EZCompressionError(u"Compression error: the source changed while it was read");
}

}  // namespace ktgzip

void ktCompressStream(rtl::TStream& ASource, rtl::TStream& ADest, TktCompressionLevel ALevel,
                      const rtl::String& AFileName) {
  const int level = ktzlib::ZLevel(ALevel);

  // MTIME carries the Adler-32 of the data, so a first pass over the source finds it and
  // the member is then written front to back: ADest need not seek.
  uLong adler = adler32_z(0L, Z_NULL, 0);
  ktzlib::ForEachBlock(ASource,
                       [&](const uint8_t* data, size_t n) { adler = adler32_z(adler, data, n); });
  ktgzip::WriteHeader(ADest, AFileName, static_cast<uint32_t>(adler));

  uint32_t crc = 0;
  uLong again = adler32_z(0L, Z_NULL, 0);
  uint64_t size = 0;
  ktzlib::Deflater deflater(ADest, level, -MAX_WBITS);
  ktzlib::ForEachBlock(ASource, [&](const uint8_t* data, size_t n) {
    crc = ktCRC32Update(crc, data, n);
    again = adler32_z(again, data, n);
    size += n;
    deflater.Add(data, n);
  });
  deflater.Finish();
  // A source that changed between the passes would leave a member that fails its check.
  if (again != adler) ktgzip::SourceChanged();
  ktgzip::WriteTrailer(ADest, static_cast<uint32_t>(crc), size);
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
  const auto checkData = [&](size_t consumed, const uint8_t* data, size_t size) {
    if (consumed != dataEnd - pos) BadMember("unexpected bytes after the compressed data");
    if (ktzlib::Adler32(1, data, size) != check) {
      BadCheck(ktCRC32Update(0, data, size) == GetLE32(in.Data + dataEnd));
    }
  };
  size_t consumed = 0;
  if (auto* memory = AppendTarget(ADest, ASource)) {
    const int64_t base = memory->Size();
    ktzlib::InflateAppend(in.Data + pos, dataEnd - pos, -MAX_WBITS, sizeHint, &consumed, *memory);
    try {
      checkData(consumed, memory->Memory() + base, static_cast<size_t>(memory->Size() - base));
    } catch (...) {
      memory->SetSize(base);
      throw;
    }
    memory->SetPosition(memory->Size());
    return name;
  }
  const ktzlib::Buffer out =
      ktzlib::Inflate(in.Data + pos, dataEnd - pos, -MAX_WBITS, sizeHint, &consumed);
  checkData(consumed, out.Data(), out.Size());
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
  if (auto* memory = AppendTarget(ADest, ASource)) {
    ktzlib::InflateAppend(in.Data, in.Size, MAX_WBITS, 0, nullptr, *memory);
    memory->SetPosition(memory->Size());
    return;
  }
  WriteAll(ADest, ktzlib::Inflate(in.Data, in.Size, MAX_WBITS, 0, nullptr));
}

rtl::AnsiString ktDecompressStreamInBlocks(rtl::TStream& ASource, rtl::TStream& ADest) {
  ktzlib::BlockReader in(ASource);
  // ID1 ID2 CM FLG MTIME XFL OS, and the 8-byte trailer.
  if (!in.Want(10 + 8 - 1)) BadMember("input is shorter than a gzip header and trailer");
  if (std::memcmp(in.Data(), kMagic, sizeof kMagic) != 0) BadMember("input is not a gzip member");
  const uint8_t flags = in.Data()[3];
  const uint32_t check = GetBE32(in.Data() + 4);
  in.Take(10);
  rtl::AnsiString name;
  if (flags & kFlagName) {
    for (;;) {
      const void* zero = std::memchr(in.Data(), 0, in.Size());
      const size_t len = zero != nullptr
                             ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - in.Data())
                             : in.Size();
      if (name.size() + len > kMaxNameInBlocks)
        BadMember("the file name of the gzip member is too long");
      name.append(reinterpret_cast<const char*>(in.Data()), len);
      if (zero != nullptr) {
        in.Take(len + 1);
        break;
      }
      in.Take(len);
      if (!in.Fill()) BadMember("the file name of the gzip member has no end");
    }
  }
  if (!in.Want(8 - 1)) BadMember("the gzip member is truncated");

  // The CRC-32 too: it tells a foreign member from a damaged one once the data is gone.
  uint32_t adler = 1, crc = 0;
  ktzlib::InflateBlocks(in, -MAX_WBITS, 8, [&](const uint8_t* data, size_t n) {
    adler = ktzlib::Adler32(adler, data, n);
    crc = ktCRC32Update(crc, data, n);
    ADest.WriteBuffer(data, static_cast<int64_t>(n));
  });
  if (in.Want(8)) BadMember("unexpected bytes after the compressed data");
  if (adler != check) BadCheck(crc == GetLE32(in.Data()));
  return name;
}

void ktInflateStreamInBlocks(rtl::TStream& ASource, rtl::TStream& ADest) {
  ktzlib::BlockReader in(ASource);
  ktzlib::InflateBlocks(in, MAX_WBITS, 0, [&](const uint8_t* data, size_t n) {
    ADest.WriteBuffer(data, static_cast<int64_t>(n));
  });
}

// gzip members of any writer, for kt gunzip and kt gzip -l: the header read field by field,
// and the data of a member the library's reader does not take (it reads MTIME as its own
// check value) unpacked through the library's zlib inflater.
#pragma once

#include <cstdint>
#include <string>

#include <doZeraDazivod23/compression/ktGZip.h>
#include <doZeraDazivod23/hashing/ktCRC32.h>
#include <doZeraDazivod23/platform/rtl/Exceptions.h>
#include <doZeraDazivod23/platform/rtl/Streams.h>
#include "Commands.h"
#include "StreamIO.h"

namespace kt {

// The header of the member that fills a stream which can seek.
struct GzipHeader {
  int64_t Size = 0;    // of the whole member, header and trailer included
  uint8_t Flags = 0;   // FLG
  uint8_t Extra = 0;   // XFL
  uint8_t System = 0;  // OS
  int64_t DataAt = 0;  // where the deflate data starts: the header's length
  std::string Name;    // FNAME's bytes, "" when there is none
  // Whether the member has the header the library writes (only FNAME, XFL and OS 0), so
  // that its own reader takes it; any other is another writer's.
  bool LibraryForm() const { return Flags == 8 && Extra == 0 && System == 0; }
};

// Reads the header from source's start, leaving the position after it. Raises
// FileError(file, "not in gzip format") for anything shorter than a header and a trailer,
// not a deflate member, or with a name or comment that does not end.
inline GzipHeader ReadGzipHeader(rtl::TStream& source, const std::string& file) {
  const auto bad = [&] { return FileError(file, "not in gzip format"); };
  GzipHeader h;
  h.Size = source.Size();
  source.SetPosition(0);
  uint8_t head[10];
  if (h.Size < 18 || source.Read(head, 10) != 10 || head[0] != 0x1f || head[1] != 0x8b ||
      head[2] != 8)
    throw bad();
  h.Flags = head[3];
  h.Extra = head[8];
  h.System = head[9];
  int64_t at = 10;
  if ((h.Flags & 4) != 0) {  // FEXTRA: a length and that many bytes
    uint8_t length[2];
    if (source.Read(length, 2) != 2) throw bad();
    at += 2 + (length[0] | length[1] << 8);
  }
  for (const uint8_t flag : {8, 16}) {  // FNAME, FCOMMENT: each ends at a zero byte
    if ((h.Flags & flag) == 0) continue;
    source.SetPosition(at);
    for (uint8_t c = 1; c != 0; ++at) {
      if (source.Read(&c, 1) != 1) throw bad();
      if (flag == 8 && c != 0) h.Name += static_cast<char>(c);
    }
  }
  if ((h.Flags & 2) != 0) at += 2;  // FHCRC
  if (at + 8 > h.Size) throw bad();
  h.DataAt = at;
  source.SetPosition(at);
  return h;
}

namespace detail {

// Adler-32 (RFC 1950, section 8.2) carried over writes.
struct Adler32 {
  uint32_t A = 1, B = 0;
  void Add(const uint8_t* data, size_t size) {
    while (size > 0) {
      const size_t n = size < 5552 ? size : 5552;  // the most bytes before B can overflow
      for (size_t i = 0; i < n; ++i) B += A += data[i];
      A %= 65521;
      B %= 65521;
      data += n;
      size -= n;
    }
  }
  uint32_t Value() const { return B << 16 | A; }
};

// The member's deflate data as a zlib stream: a header, the data, and check as its Adler-32.
class ZlibView : public rtl::TStream {
  RTL_CLASS(ZlibView, rtl::TStream)
 public:
  ZlibView(rtl::TStream& source, int64_t end, uint32_t check) : FSource(source), FEnd(end) {
    FTail[0] = static_cast<uint8_t>(check >> 24);
    FTail[1] = static_cast<uint8_t>(check >> 16);
    FTail[2] = static_cast<uint8_t>(check >> 8);
    FTail[3] = static_cast<uint8_t>(check);
  }
  int64_t Read(void* buffer, int64_t count) override {
    auto* out = static_cast<uint8_t*>(buffer);
    if (count <= 0) return 0;
    int64_t n = 0;
    if (FHead < 2) {
      out[0] = kHead[FHead++];
      n = 1;
    } else if (const int64_t left = FEnd - FSource.Position(); left > 0) {
      n = FSource.Read(out, count < left ? count : left);
    } else if (FTailAt < 4) {
      out[0] = FTail[FTailAt++];
      n = 1;
    }
    FAt += n;
    return n;
  }
  int64_t Write(const void*, int64_t) override {
    throw rtl::EWriteError(u"Stream write error: the view is read only");
  }
  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override {
    if (offset == 0 && origin == rtl::TSeekOrigin::soCurrent) return FAt;
    throw rtl::EStreamError(u"Seek error: the view is read front to back");
  }

 private:
  static constexpr uint8_t kHead[2] = {0x78, 0x9c};
  rtl::TStream& FSource;
  int64_t FEnd;
  int FHead = 0;
  uint8_t FTail[4];
  int FTailAt = 0;
  int64_t FAt = 0;
};

// Sums what is written (Adler-32, CRC-32, count) and passes it on to dest, if any.
class SummingSink : public ForwardOutput {
  RTL_CLASS(SummingSink, ForwardOutput)
 public:
  explicit SummingSink(rtl::TStream* dest) : FDest(dest) {}
  uint32_t Adler() const { return FAdler.Value(); }
  uint32_t Crc() const { return FCrc; }

 protected:
  void Take(const void* buffer, int64_t count) override {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    FAdler.Add(bytes, static_cast<size_t>(count));
    FCrc = ktCRC32Update(FCrc, bytes, static_cast<size_t>(count));
    if (FDest != nullptr) FDest->WriteBuffer(buffer, count);
  }

 private:
  rtl::TStream* FDest;
  Adler32 FAdler;
  uint32_t FCrc = 0;
};

}  // namespace detail

// Unpacks the member of header h in source (which can seek) into dest, whoever wrote it,
// and checks the data against the trailer's CRC-32 and ISIZE; returns the stored name. The
// data is inflated twice: first to learn its Adler-32, which the library's inflater checks,
// then into dest. Bad data raises EZDecompressionError, maybe after part of it was written.
// One member only: a second one after it fails the trailer's check.
inline rtl::AnsiString UnpackAnyMember(rtl::TStream& source, const GzipHeader& h,
                                       rtl::TStream& dest) {
  const int64_t end = h.Size - 8;
  detail::SummingSink probe(nullptr);
  try {
    source.SetPosition(h.DataAt);
    detail::ZlibView view(source, end, 0);
    ktInflateStreamInBlocks(view, probe);
  } catch (const rtl::EZDecompressionError&) {
    // The check value given was a guess; the second pass tells good data from bad.
  }
  source.SetPosition(h.DataAt);
  detail::ZlibView view(source, end, probe.Adler());
  detail::SummingSink sink(&dest);
  ktInflateStreamInBlocks(view, sink);
  uint8_t trailer[8];
  source.SetPosition(end);
  source.ReadBuffer(trailer, 8);
  const auto le32 = [&](int at) {
    return static_cast<uint32_t>(trailer[at] | trailer[at + 1] << 8 | trailer[at + 2] << 16 |
                                 static_cast<uint32_t>(trailer[at + 3]) << 24);
  };
  if (le32(0) != sink.Crc() || le32(4) != static_cast<uint32_t>(sink.Count()))
    throw rtl::EZDecompressionError(
        u"Decompression error: the data does not match the gzip "
        u"trailer (damaged, or more than one member)");
  return rtl::AnsiString(h.Name.c_str());
}

}  // namespace kt

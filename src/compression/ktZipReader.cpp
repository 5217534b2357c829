// The ZIP reader: the end records, the central directory and its checks, and each entry's
// data, checked while it is inflated.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <numeric>
#include <string>

#include <doZeraDazivod23/compression/ktZipReader.h>
#include <doZeraDazivod23/core/ktCore.h>
#include <doZeraDazivod23/hashing/ktCRC32.h>
#include <doZeraDazivod23/platform/rtl/SysUtils.h>
#include <doZeraDazivod23/threading/ktOrderedPool.h>
#include "compression/ktZipReading.h"

namespace ktzip_internal {

namespace {

// Each signature is written as Le32 reads it: the file's bytes 'P', 'K', 5, 6 come out as
// 0x06054B50.
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kZip64EndSignature = 0x06064B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kDescriptorSignature = 0x08074B50;
// These are the sizes of the fixed parts. Names, extra fields and comments follow them, with
// lengths of their own.
constexpr size_t kEndSize = 22, kLocatorSize = 20, kZip64EndSize = 56;
constexpr size_t kCentralSize = 46, kLocalSize = 30;
constexpr uint16_t kFlagEncrypted = 1, kFlagDescriptor = 1 << 3, kFlagUtf8 = 1 << 11;
// Upper bound of the input and output buffers that ReadEntryData works with, so an entry's size
// does not set the memory it needs.
constexpr size_t kPiece = 256 * 1024;
// Deflate makes at most 258 bytes of a 2-bit code (the longest match, coded in a block of
// fixed codes): nothing can inflate to more than 1032 times its size, plus a block's worth.
constexpr uint64_t kMaxDeflateRatio = 1032;

// Put together byte by byte, so p needs no alignment and the host's byte order does not matter.
// Nothing checks bounds here: the caller must have made sure that the bytes are there.
uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Le32(const uint8_t* p) {
  return Le16(p) | (uint32_t{Le16(p + 2)} << 16);
}
uint64_t Le64(const uint8_t* p) {
  return Le32(p) | (uint64_t{Le32(p + 4)} << 32);
}

rtl::String Num(uint64_t v) {
  return rtl::U(std::to_string(v));
}

rtl::String Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", v);
  return rtl::U(text);
}

// Gives the text for the message about an unsupported method. ReadEntryData handles 0 and 8
// itself, so they have no case here.
rtl::String MethodName(uint16_t method) {
  switch (method) {
    case 1:
      return u"shrink (1)";
    case 2:
    case 3:
    case 4:
    case 5:
      return u"reduce (" + Num(method) + u")";
    case 6:
      return u"implode (6)";
    case 9:
      return u"deflate64 (9)";
    case 12:
      return u"bzip2 (12)";
    case 14:
      return u"LZMA (14)";
    case 93:
      return u"Zstandard (93)";
    case 95:
      return u"xz (95)";
    case 98:
      return u"PPMd (98)";
    case 99:
      return u"AES encryption (99)";
    default:
      return u"method " + Num(method);
  }
}

// pread takes the offset with each call and leaves the file's position alone, so the workers of
// TktZipReader::Test can read through one object without a lock.
class FileArchive final : public ArchiveSource {
 public:
  explicit FileArchive(const rtl::String& fileName)
      : FFile(fileName, rtl::fmOpenRead | rtl::fmShareDenyNone) {
    FSize = static_cast<uint64_t>(FFile.Size());
  }
  size_t ReadAt(uint64_t offset, void* buffer, size_t n) override {
    size_t done = 0;
    while (done < n) {
      const ssize_t got = ::pread(FFile.Handle(), static_cast<uint8_t*>(buffer) + done, n - done,
                                  static_cast<off_t>(offset + done));
      // A signal that came before any byte was read is no failure: the same piece is asked for
      // again.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        Fail(TktZipFailure::Io, u"Cannot read the ZIP archive: " + rtl::SysErrorMessage(errno));
      }
      // At the end of the file the short count is returned instead of raising. ReadExactly turns
      // it into UnexpectedEnd, while ReadEntryData and FindEnd also call ReadAt directly and judge
      // the count themselves.
      if (got == 0) break;
      done += static_cast<size_t>(got);
    }
    return done;
  }

 private:
  rtl::TFileStream FFile;
};

// Reads through a stream that it does not own, so the stream must outlive it. Moving to the offset
// and reading are two steps on one shared position; the lock keeps another thread from moving it
// in between.
class StreamArchive final : public ArchiveSource {
 public:
  explicit StreamArchive(rtl::TStream& stream) : FStream(stream) {
    FSize = static_cast<uint64_t>(stream.Size());
  }
  size_t ReadAt(uint64_t offset, void* buffer, size_t n) override {
    std::lock_guard<std::mutex> lock(FLock);
    FStream.SetPosition(static_cast<int64_t>(offset));
    size_t done = 0;
    while (done < n) {
      const int64_t got =
          FStream.Read(static_cast<uint8_t*>(buffer) + done, static_cast<int64_t>(n - done));
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    return done;
  }

 private:
  rtl::TStream& FStream;
  std::mutex FLock;
};

// The extra fields of a central header, with the ZIP64 values applied to entry.
void ReadExtras(const uint8_t* p, size_t n, TktZipEntry& entry, uint16_t& diskStart,
                rtl::AnsiString& unicodePath, bool needSize, bool needCompressed, bool needOffset,
                bool needDisk) {
  // The first ZIP64 field counts and a repeated one is skipped, so the values in entry are not
  // replaced twice.
  bool zip64Seen = false;
  while (n >= 4) {
    const uint16_t id = Le16(p), length = Le16(p + 2);
    if (length > n - 4) break;  // a truncated last field is ignored, as readers do
    const uint8_t* data = p + 4;
    if (id == 0x0001 && !zip64Seen) {
      zip64Seen = true;
      // The field holds values just for the header fields that stood at their maximum, in the
      // fixed order size, compressed size, offset, disk. So at advances by what is taken: if the
      // offset alone is needed, it is read from bytes 0 to 7, not 16 to 23. Changing the order of
      // the calls below would mix the values up.
      size_t at = 0;
      const auto take64 = [&](uint64_t& field) {
        if (at + 8 > length) {
          Fail(TktZipFailure::Damaged,
               u"ZIP entry " + Quoted(entry.StoredName) + u": its ZIP64 extra field is too short");
        }
        field = Le64(data + at);
        at += 8;
      };
      if (needSize) take64(entry.Size);
      if (needCompressed) take64(entry.CompressedSize);
      if (needOffset) take64(entry.LocalHeaderOffset);
      // The disk number has 32 bits here but diskStart has 16, and the caller just asks whether it
      // is 0. Reducing it to 0 or 1 keeps 65536 from turning into 0. If the number is absent,
      // diskStart stays 0xFFFF and the caller refuses the entry.
      if (needDisk && at + 4 <= length) diskStart = static_cast<uint16_t>(Le32(data + at) ? 1 : 0);
    } else if (id == 0x7075 && length >= 5 && data[0] == 1) {
      // The field carries the CRC of the stored name it was made for. If a tool renamed the entry
      // and left the field behind, the CRC no longer fits and the old Unicode name is ignored.
      const uint32_t crc = Le32(data + 1);
      if (crc == ktCRC32Update(0, entry.StoredName.data(), entry.StoredName.size())) {
        unicodePath.assign(reinterpret_cast<const char*>(data + 5), length - 5);
      }
    } else if (id == 0x5455 && length >= 5 && (data[0] & 1) != 0) {
      // Bit 0 of the first byte says that a modification time is present. It is signed, and
      // ModificationTime uses it from 0 upwards, falling back to the DOS fields for a negative
      // one.
      entry.ExtendedTime = static_cast<int32_t>(Le32(data + 1));
    }
    p += 4 + length;
    n -= 4 + length;
  }
  // A maximum value in the header is a mere marker. Without the ZIP64 field the real value is
  // unknown, and taking 0xFFFFFFFF as a size or offset would be wrong.
  if ((needSize || needCompressed || needOffset) && !zip64Seen) {
    Fail(TktZipFailure::Damaged,
         u"ZIP entry " + Quoted(entry.StoredName) + u": its ZIP64 extra field is missing");
  }
}

struct EndRecord {
  uint64_t Entries = 0, CentralSize = 0, CentralOffset = 0;
  uint64_t End = 0;  // where the central directory must end: the first end record
  rtl::AnsiString Comment;
  bool Zip64 = false;
};

// Finds the end record by searching backwards, lets a ZIP64 end record replace its values, and
// returns only when the directory lies before the end records and has room for the entries it
// claims. ReadDirectory relies on those bounds for its allocations.
EndRecord FindEnd(ArchiveSource& source) {
  const uint64_t size = source.Size();
  if (size < kEndSize) {
    Fail(TktZipFailure::NotAnArchive, u"The file is too short for a ZIP archive (" + Num(size) +
                                          u" bytes, and an end record needs 22)");
  }
  // The archive comment is at most 65535 bytes long, so the record starts within the last 65557
  // bytes and nothing before them needs to be read.
  const size_t tail = static_cast<size_t>(std::min<uint64_t>(size, kEndSize + 0xFFFF));
  std::vector<uint8_t> bytes(tail);
  source.ReadExactly(size - tail, bytes.data(), tail, u"the end record");
  // One past the last possible start, because the loop condition lowers it before use. For a file
  // of just 22 bytes it is 1, and the single position tried is 0.
  size_t at = tail - kEndSize + 1;
  bool found = false;
  while (at-- > 0) {
    // The signature alone could occur by chance, so the comment length must also fit in what
    // follows. Fewer bytes than follow are accepted, which allows data after the archive.
    if (Le32(&bytes[at]) == kEndSignature && at + kEndSize + Le16(&bytes[at + 20]) <= tail) {
      found = true;
      break;
    }
  }
  if (!found) {
    Fail(TktZipFailure::NotAnArchive,
         u"No ZIP end of central directory record was found: the file is not a ZIP archive");
  }
  const uint8_t* e = &bytes[at];
  EndRecord end;
  end.End = size - tail + at;
  const uint16_t disk = Le16(e + 4), centralDisk = Le16(e + 6);
  const uint16_t onDisk = Le16(e + 8), total = Le16(e + 10);
  end.Entries = total;
  end.CentralSize = Le32(e + 12);
  end.CentralOffset = Le32(e + 16);
  end.Comment.assign(reinterpret_cast<const char*>(e + 22), Le16(e + 20));
  uint8_t locator[kLocatorSize];
  // The locator stands directly before the end record, with the ZIP64 end record somewhere before
  // it. In a file too small for both, locator stays unset, which is why the test before it is used
  // repeats this condition.
  if (end.End >= kLocatorSize + kZip64EndSize) {
    source.ReadExactly(end.End - kLocatorSize, locator, kLocatorSize, u"the ZIP64 locator");
  }
  // Fields at their maximum send readers to the ZIP64 end record.
  const bool marked = disk == 0xFFFF || centralDisk == 0xFFFF || onDisk == 0xFFFF ||
                      total == 0xFFFF || end.CentralSize == 0xFFFFFFFF ||
                      end.CentralOffset == 0xFFFFFFFF;
  if (end.End >= kLocatorSize + kZip64EndSize && Le32(locator) == kZip64LocatorSignature) {
    const uint64_t at64 = Le64(locator + 8);
    // The subtraction cannot wrap, since End was just found to be at least the sum of both sizes.
    const bool inside = at64 <= end.End - kLocatorSize - kZip64EndSize;
    uint8_t r[kZip64EndSize];
    const bool found64 = inside && source.ReadAt(at64, r, kZip64EndSize) == kZip64EndSize &&
                         Le32(r) == kZip64EndSignature;
    // A plain archive's directory may end in the locator's signature by chance (a name's
    // bytes): a locator that leads nowhere counts only where the end record needs one.
    if (!found64 && marked) {
      Fail(TktZipFailure::Damaged, inside ? u"The ZIP64 locator points at no ZIP64 end record"
                                          : u"The ZIP64 end record lies outside the file");
    }
    if (found64) {
      // An archive on one disk has every disk number 0, at most one disk in all, and as many
      // entries on this disk as in total.
      if (Le32(locator + 16) > 1 || Le32(locator + 4) != 0 || Le32(r + 16) != 0 ||
          Le32(r + 20) != 0 || Le64(r + 24) != Le64(r + 32)) {
        Fail(TktZipFailure::Unsupported, u"The ZIP archive spans several disks");
      }
      end.Zip64 = true;
      end.Entries = Le64(r + 32);
      end.CentralSize = Le64(r + 40);
      end.CentralOffset = Le64(r + 48);
      // The directory must now end before the ZIP64 end record, so the bounds check below uses its
      // offset instead of that of the plain end record.
      end.End = at64;
    }
  }
  // Skipped for ZIP64, where these fields may hold the marker 0xFFFF and the disks were already
  // checked above.
  if (!end.Zip64 && (disk != 0 || centralDisk != 0 || onDisk != total)) {
    Fail(TktZipFailure::Unsupported, u"The ZIP archive spans several disks");
  }
  // Comparing with the room that is left, instead of adding offset and size, keeps huge ZIP64
  // values from wrapping round to a small sum.
  if (end.CentralOffset > end.End || end.CentralSize > end.End - end.CentralOffset) {
    Fail(TktZipFailure::Damaged, u"The ZIP central directory (" + Num(end.CentralSize) +
                                     u" bytes at offset " + Num(end.CentralOffset) +
                                     u") lies outside the file");
  }
  // An entry takes at least 46 bytes, so a directory of 460 bytes holds no more than 10. This also
  // limits what ReadDirectory reserves for a false count.
  if (end.Entries > end.CentralSize / kCentralSize) {
    Fail(TktZipFailure::Damaged, u"The ZIP central directory of " + Num(end.CentralSize) +
                                     u" bytes cannot hold the " + Num(end.Entries) +
                                     u" entries it claims");
  }
  return end;
}

// Entries whose local header and data would share bytes with the next one's, or with the
// central directory.
void CheckOverlaps(const std::vector<TktZipEntry>& entries, uint64_t centralStart) {
  // Indexes are sorted instead of the entries, which keep the directory's order. Once sorted by
  // offset, each entry needs comparing with its next neighbour only.
  std::vector<size_t> order(entries.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return entries[a].LocalHeaderOffset < entries[b].LocalHeaderOffset;
  });
  for (size_t i = 0; i < order.size(); ++i) {
    const TktZipEntry& e = entries[order[i]];
    // The length of the local extra field is not known from the directory, so this is the least
    // room the entry can take. Two entries at the same offset always fail, as the end lies at
    // least 30 bytes further. The sum cannot wrap because ReadDirectory has limited both the
    // offset and the compressed size to the directory's start.
    const uint64_t end = e.LocalHeaderOffset + kLocalSize + e.StoredName.size() + e.CompressedSize;
    const uint64_t next =
        i + 1 < order.size() ? entries[order[i + 1]].LocalHeaderOffset : centralStart;
    if (end > next) {
      Fail(
          TktZipFailure::Damaged,
          u"ZIP entry " + Quoted(e.StoredName) +
              (i + 1 < order.size() ? u" overlaps entry " + Quoted(entries[order[i + 1]].StoredName)
                                    : rtl::String(u" overlaps the central directory")));
    }
  }
}

}  // namespace

// The high byte of the version-made-by field names the host system: 0x031E gives 3.
bool UnixHost(uint16_t madeBy) {
  const int host = madeBy >> 8;
  return host == 3 || host == 19;  // Unix, OS X
}

// Always throws. The callers count on not getting control back, and go on without a return of
// their own.
void Fail(TktZipFailure kind, const rtl::String& message) {
  throw EktZipReadError(kind, message);
}

rtl::String Quoted(const rtl::AnsiString& utf8Name) {
  return u"\"" + rtl::Utf8ToString(utf8Name) + u"\"";
}

void ArchiveSource::ReadExactly(uint64_t offset, void* buffer, size_t n, const rtl::String& what) {
  // The offset is tested first, so that FSize - offset cannot wrap. Reading may still come up
  // short, for instance when the file has shrunk since its size was taken.
  if (offset > FSize || n > FSize - offset || ReadAt(offset, buffer, n) != n) {
    Fail(TktZipFailure::UnexpectedEnd, u"The ZIP archive ends inside " + what);
  }
}

std::unique_ptr<ArchiveSource> FileSource(const rtl::String& fileName) {
  return std::make_unique<FileArchive>(fileName);
}

std::unique_ptr<ArchiveSource> StreamSource(rtl::TStream& stream) {
  return std::make_unique<StreamArchive>(stream);
}

Inflater::Inflater() {
  // Negative window bits select raw deflate data, without the zlib header and checksum, which is
  // how ZIP stores it.
  if (inflateInit2(&FStream, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
}

Inflater::~Inflater() {
  inflateEnd(&FStream);
}

void Inflater::Reset() {
  // Keeps zlib's allocations, so one Inflater serves many entries, including the next one after an
  // entry that failed halfway.
  inflateReset(&FStream);
}

bool IsUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const rtl::TUtf8Step step = rtl::Utf8Step(bytes);
    if (!step.Valid) return false;
    bytes.remove_prefix(step.Length);
  }
  return true;
}

// Picks the name's encoding by the strongest sign first: the UTF-8 flag, then the Unicode path
// field whose CRC matched, then bytes from a Unix host that form valid UTF-8. What is left is
// converted as ANSI text.
rtl::AnsiString NameAsUtf8(const rtl::AnsiString& stored, uint16_t flags, bool unixHost,
                           const rtl::AnsiString& unicodePathExtra) {
  if ((flags & kFlagUtf8) != 0) return stored;
  if (!unicodePathExtra.empty()) return unicodePathExtra;
  if (unixHost && IsUtf8(stored)) return stored;
  return rtl::StringToUtf8(ktAnsiToStr(stored, 0));
}

// Loads the whole directory at once, turns each header into an entry and refuses those whose
// values contradict each other. ReadEntryData later builds on these checks.
Directory ReadDirectory(ArchiveSource& source) {
  const EndRecord end = FindEnd(source);
  Directory dir;
  dir.Comment = end.Comment;
  dir.CentralStart = end.CentralOffset;
  dir.Zip64 = end.Zip64;
  std::vector<uint8_t> central(static_cast<size_t>(end.CentralSize));
  source.ReadExactly(end.CentralOffset, central.data(), central.size(), u"the central directory");
  dir.Entries.reserve(static_cast<size_t>(end.Entries));
  size_t p = 0;
  for (uint64_t i = 0; i < end.Entries; ++i) {
    // p moves past an entry only after its full length was checked, so it never exceeds the size
    // and the subtraction cannot wrap.
    if (central.size() - p < kCentralSize || Le32(&central[p]) != kCentralSignature) {
      Fail(TktZipFailure::Damaged, u"The ZIP central directory holds " + Num(i) +
                                       u" entries, not the " + Num(end.Entries) + u" it claims");
    }
    const uint8_t* h = &central[p];
    const size_t nameLength = Le16(h + 28), extraLength = Le16(h + 30),
                 commentLength = Le16(h + 32);
    if (central.size() - p - kCentralSize < nameLength + extraLength + commentLength) {
      Fail(TktZipFailure::Damaged, u"The ZIP central directory ends inside entry " + Num(i + 1));
    }
    TktZipEntry e;
    e.VersionMadeBy = Le16(h + 4);
    e.VersionNeeded = Le16(h + 6);
    e.Flags = Le16(h + 8);
    e.Method = Le16(h + 10);
    e.DosTime = Le16(h + 12);
    e.DosDate = Le16(h + 14);
    e.Crc32 = Le32(h + 16);
    e.CompressedSize = Le32(h + 20);
    e.Size = Le32(h + 24);
    // Kept outside the entry because ReadExtras may replace it with the value of the ZIP64 field
    // before it is tested below.
    uint16_t diskStart = Le16(h + 34);
    e.ExternalAttributes = Le32(h + 38);
    e.LocalHeaderOffset = Le32(h + 42);
    const uint8_t* text = h + kCentralSize;
    e.StoredName.assign(reinterpret_cast<const char*>(text), nameLength);
    e.Comment.assign(reinterpret_cast<const char*>(text + nameLength + extraLength), commentLength);
    rtl::AnsiString unicodePath;
    ReadExtras(text + nameLength, extraLength, e, diskStart, unicodePath, e.Size == 0xFFFFFFFF,
               e.CompressedSize == 0xFFFFFFFF, e.LocalHeaderOffset == 0xFFFFFFFF,
               diskStart == 0xFFFF);
    p += kCentralSize + nameLength + extraLength + commentLength;
    e.Name = NameAsUtf8(e.StoredName, e.Flags, UnixHost(e.VersionMadeBy), unicodePath);
    // The upper half of the attributes is a Unix mode only if a Unix host wrote the entry; from
    // other hosts those bits mean something else.
    if (UnixHost(e.VersionMadeBy)) e.UnixMode = e.ExternalAttributes >> 16;
    const uint32_t type = e.UnixMode & 0170000;
    // Three signs make a folder: a name ending in '/', the folder type in the Unix mode, or the
    // DOS folder attribute 0x10. The last counts only without a Unix mode and with size 0, so that
    // an entry holding data is not taken for a folder by that bit.
    e.IsFolder = (!e.Name.empty() && e.Name.back() == '/') || type == 0040000 ||
                 (e.UnixMode == 0 && (e.ExternalAttributes & 0x10) != 0 && e.Size == 0);
    e.IsLink = type == 0120000 && !e.IsFolder;
    e.IsEncrypted = (e.Flags & kFlagEncrypted) != 0;
    const rtl::String name = Quoted(e.Name);
    if (diskStart != 0)
      Fail(TktZipFailure::Unsupported, u"ZIP entry " + name + u" is on another disk");
    // Also keeps the sums in CheckOverlaps and ReadEntryData from wrapping, so it has to come
    // before them.
    if (e.LocalHeaderOffset > dir.CentralStart || e.CompressedSize > dir.CentralStart) {
      Fail(TktZipFailure::Damaged, u"ZIP entry " + name + u" lies outside the file");
    }
    // Encrypted entries are left out, since encryption adds bytes of its own to the stored data.
    if (!e.IsEncrypted && e.Method == 0 && e.Size != e.CompressedSize) {
      Fail(TktZipFailure::Damaged, u"ZIP entry " + name + u" is stored, but claims " + Num(e.Size) +
                                       u" bytes in " + Num(e.CompressedSize));
    }
    // Dividing the size avoids a product that could overflow. With 10 compressed bytes the
    // quotient may be up to 11, so claims from 12 * 1032 = 12384 bytes are refused before anything
    // is inflated.
    if (!e.IsEncrypted && e.Method == 8 && e.Size / kMaxDeflateRatio > e.CompressedSize + 1) {
      Fail(TktZipFailure::Damaged, u"ZIP entry " + name + u" claims " + Num(e.Size) +
                                       u" bytes, more than its " + Num(e.CompressedSize) +
                                       u" compressed bytes can hold");
    }
    dir.Entries.push_back(std::move(e));
  }
  CheckOverlaps(dir.Entries, dir.CentralStart);
  return dir;
}

// Checks the local header against the directory, then hands the data to sink piece by piece while
// counting it and summing its CRC. The total size and CRC are known only at the end, so sink may
// already have received data when this raises, and the caller must treat that data as invalid.
void ReadEntryData(ArchiveSource& source, uint64_t dataLimit, const TktZipEntry& entry,
                   Inflater& inflater, const DataSink& sink) {
  const rtl::String name = u"ZIP entry " + Quoted(entry.Name);
  if (entry.IsEncrypted) Fail(TktZipFailure::Unsupported, name + u" is encrypted");
  if (entry.Method != 0 && entry.Method != 8) {
    Fail(TktZipFailure::Unsupported,
         name + u" is compressed with " + MethodName(entry.Method) + u", which is not supported");
  }
  // The header and, in the same read, the name it should have (that of the central one).
  std::string head(kLocalSize + entry.StoredName.size(), '\0');
  // Cut to what was really read: near the end of the file the name may be missing while the header
  // itself is complete.
  head.resize(source.ReadAt(entry.LocalHeaderOffset, head.data(), head.size()));
  if (head.size() < kLocalSize) {
    Fail(TktZipFailure::UnexpectedEnd, u"The ZIP archive ends inside " + name + u"'s local header");
  }
  const auto* local = reinterpret_cast<const uint8_t*>(head.data());
  if (Le32(local) != kLocalSignature) {
    Fail(TktZipFailure::Damaged,
         name + u" has no local header at offset " + Num(entry.LocalHeaderOffset));
  }
  const uint16_t flags = Le16(local + 6), method = Le16(local + 8);
  const uint32_t crc = Le32(local + 14), compressed = Le32(local + 18), size = Le32(local + 22);
  const size_t nameLength = Le16(local + 26), extraLength = Le16(local + 28);
  rtl::AnsiString localName;
  // Usually the name came with the first read. If its length differs from the directory's, it is
  // read again at its own length and then reported as a disagreement.
  if (nameLength == entry.StoredName.size() && head.size() == kLocalSize + nameLength) {
    localName = head.substr(kLocalSize);
  } else {
    localName.assign(nameLength, '\0');
    source.ReadExactly(entry.LocalHeaderOffset + kLocalSize, localName.data(), nameLength,
                       name + u"'s local header");
  }
  const auto disagree = [&](const char16_t* what) {
    Fail(TktZipFailure::Damaged,
         name + u": its local header disagrees with the central directory on the " + what);
  };
  if (localName != entry.StoredName) disagree(u"name");
  if (method != entry.Method) disagree(u"method");
  if ((flags & kFlagEncrypted) != 0) disagree(u"encryption");
  // With the descriptor flag set, the writer did not yet know the CRC and sizes when it wrote this
  // header. They follow the data, and the CRC there is compared at the end.
  if ((flags & kFlagDescriptor) == 0) {
    if (crc != entry.Crc32) disagree(u"CRC");
    // 0xFFFFFFFF refers to the local ZIP64 field, which is not read here; the directory's value is
    // used.
    if (compressed != 0xFFFFFFFF && compressed != entry.CompressedSize)
      disagree(u"compressed size");
    if (size != 0xFFFFFFFF && size != entry.Size) disagree(u"size");
  }
  // Uses the extra length of the local header, which may differ from the one in the directory.
  // Taking the directory's would start reading at the wrong byte.
  const uint64_t start = entry.LocalHeaderOffset + kLocalSize + nameLength + extraLength;
  if (start > dataLimit || entry.CompressedSize > dataLimit - start) {
    Fail(TktZipFailure::Damaged, name + u"'s data runs into the central directory");
  }
  // A folder may still be written as an empty deflate stream, which takes 2 bytes. There is
  // nothing to give, so sink is not called.
  if (entry.IsFolder && entry.Size == 0 && entry.CompressedSize <= 2) return;

  uint32_t sum = 0;
  uint64_t made = 0;
  const auto give = [&](const uint8_t* data, size_t n) {
    // made never exceeds the entry's size, so the subtraction cannot wrap. Testing before the call
    // to sink means that it never receives more bytes than the directory states.
    if (n > entry.Size - made) {
      Fail(TktZipFailure::Damaged,
           name + u" holds more than its size of " + Num(entry.Size) + u" bytes");
    }
    sum = ktCRC32Update(sum, data, n);
    made += n;
    sink(data, n);
  };
  const size_t inSize = static_cast<size_t>(std::min<uint64_t>(kPiece, entry.CompressedSize));
  uint8_t* const in = inflater.Input(inSize);
  uint64_t offset = start, left = entry.CompressedSize;
  const auto readPiece = [&]() {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(inSize, left));
    source.ReadExactly(offset, in, n, name + u"'s data");
    offset += n;
    left -= n;
    return n;
  };
  if (entry.Method == 0) {
    while (left > 0) {
      const size_t n = readPiece();
      give(in, n);
    }
  } else {
    // The extra byte leaves room to notice a stream that is too long: for a size of 10 the buffer
    // takes 11 bytes, and an eleventh makes give fail. It also keeps the buffer from being empty
    // for a size of 0. The ratio check in ReadDirectory keeps the addition from overflowing.
    const size_t outSize = static_cast<size_t>(std::min<uint64_t>(kPiece, entry.Size + 1));
    uint8_t* const out = inflater.Output(outSize);
    inflater.Reset();
    z_stream& z = inflater.Stream();
    // inflateReset leaves the input fields alone. After an entry that failed, old input could
    // still be noted there and would be taken for the start of this one.
    z.avail_in = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
      // Refilled only when used up, since next_in points into the same buffer that readPiece
      // overwrites.
      if (z.avail_in == 0) {
        if (left == 0) {
          Fail(TktZipFailure::Damaged, name + u"'s deflate data ends before its stream does");
        }
        z.avail_in = static_cast<uInt>(readPiece());
        z.next_in = in;
      }
      z.next_out = out;
      z.avail_out = static_cast<uInt>(outSize);
      rc = inflate(&z, Z_NO_FLUSH);
      // Z_BUF_ERROR with no input left just means that zlib needs more, and the next round
      // supplies it. Any other result, including a request for a preset dictionary, is bad data.
      if (rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && z.avail_in == 0)) {
        Fail(TktZipFailure::Damaged,
             name + u" has bad deflate data" +
                 (z.msg != nullptr ? u": " + rtl::U(z.msg) : rtl::String()));
      }
      give(out, outSize - z.avail_out);
    }
  }
  // Catches too few bytes; too many were already refused in give.
  if (made != entry.Size) {
    Fail(TktZipFailure::Damaged, name + u" holds " + Num(made) + u" bytes, not the " +
                                     Num(entry.Size) + u" its header states");
  }
  if (sum != entry.Crc32) {
    Fail(TktZipFailure::Damaged,
         name + u" has CRC " + Hex(sum) + u", not the " + Hex(entry.Crc32) + u" its header states");
  }
  if ((flags & kFlagDescriptor) != 0) {
    uint8_t d[8];
    source.ReadExactly(start + entry.CompressedSize, d, sizeof d, name + u"'s data descriptor");
    // The descriptor's signature is optional, so the CRC is either the second or the first value.
    // Eight bytes are enough for both forms.
    const uint32_t stated = Le32(d) == kDescriptorSignature ? Le32(d + 4) : Le32(d);
    if (stated != entry.Crc32) {
      Fail(TktZipFailure::Damaged, name +
                                       u"'s data descriptor disagrees with the central "
                                       u"directory on the CRC");
    }
  }
}

}  // namespace ktzip_internal

namespace zi = ktzip_internal;

// Returns seconds since 1970, or -1 if there is no usable time. The extended time is preferred
// because it does not depend on the time zone, while the DOS fields hold local time.
int64_t TktZipEntry::ModificationTime() const {
  if (ExtendedTime >= 0) return ExtendedTime;
  std::tm t{};
  // The date packs the years since 1980, the month and the day into 7, 4 and 5 bits, and tm counts
  // years from 1900. 0x5A21 gives 45 + 80 = 125, month 1 and day 1: 1 January 2025.
  t.tm_year = (DosDate >> 9) + 80;
  t.tm_mon = ((DosDate >> 5) & 15) - 1;
  t.tm_mday = DosDate & 31;
  t.tm_hour = DosTime >> 11;
  t.tm_min = (DosTime >> 5) & 63;
  // Seconds are stored in steps of two, so 29 means 58; the values 30 and 31 give 60 and 62 and
  // are refused below.
  t.tm_sec = (DosTime & 31) * 2;
  // Lets mktime find out whether daylight saving time applied on that date, which the DOS fields
  // do not say.
  t.tm_isdst = -1;
  if (t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 || t.tm_hour > 23 || t.tm_min > 59 ||
      t.tm_sec > 59) {
    return -1;
  }
  // mktime reads and may reload the time zone, global state that extracting threads share.
  static std::mutex zoneLock;
  std::time_t made;
  {
    const std::lock_guard<std::mutex> hold(zoneLock);
    made = std::mktime(&t);
  }
  return made == static_cast<std::time_t>(-1) ? -1 : static_cast<int64_t>(made);
}

// The directory is read and checked here, so an archive with a bad one raises at once instead of
// at the first entry. An entry's data is not looked at until it is read or tested.
TktZipReader::TktZipReader(const rtl::String& FileName) : FImpl(std::make_unique<Impl>()) {
  FImpl->Source = zi::FileSource(FileName);
  FImpl->Dir = zi::ReadDirectory(*FImpl->Source);
}

// The stream is kept by reference and moved about by each read, so it must outlive the reader.
TktZipReader::TktZipReader(rtl::TStream& Stream) : FImpl(std::make_unique<Impl>()) {
  FImpl->Source = zi::StreamSource(Stream);
  FImpl->Dir = zi::ReadDirectory(*FImpl->Source);
}

TktZipReader::~TktZipReader() = default;

int64_t TktZipReader::Count() const {
  return static_cast<int64_t>(FImpl->Dir.Entries.size());
}

// The reference points into the reader's own list and is valid only as long as the reader lives.
const TktZipEntry& TktZipReader::Entry(int64_t index) const {
  if (index < 0 || index >= Count()) {
    throw rtl::EListError(u"ZIP entry index out of bounds (" + rtl::U(std::to_string(index)) +
                          u")");
  }
  return FImpl->Dir.Entries[static_cast<size_t>(index)];
}

const std::vector<TktZipEntry>& TktZipReader::Entries() const {
  return FImpl->Dir.Entries;
}

const rtl::AnsiString& TktZipReader::Comment() const {
  return FImpl->Dir.Comment;
}

bool TktZipReader::IsZip64() const {
  return FImpl->Dir.Zip64;
}

// Uses the reader's single Inflater with its buffers, so calls to ReadEntry and TestEntry on one
// reader must not run at the same time. If it raises, dest may hold part of the entry.
void TktZipReader::ReadEntry(int64_t index, rtl::TStream& dest) {
  zi::ReadEntryData(
      *FImpl->Source, FImpl->Dir.CentralStart, Entry(index), FImpl->Inflate,
      [&](const uint8_t* data, size_t n) { dest.WriteBuffer(data, static_cast<int64_t>(n)); });
}

void TktZipReader::TestEntry(int64_t index) {
  zi::ReadEntryData(*FImpl->Source, FImpl->Dir.CentralStart, Entry(index), FImpl->Inflate,
                    [](const uint8_t*, size_t) {});
}

TktZipSummary TktZipReader::Test(int jobs, const std::function<bool(const TktZipEntry&)>& filter,
                                 const decltype(TktZipExtractOptions::OnEntry)& onEntry) {
  const std::vector<TktZipEntry>& entries = FImpl->Dir.Entries;
  std::vector<size_t> picks;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!filter || filter(entries[i])) picks.push_back(i);
  }
  TktZipSummary summary;
  if (picks.empty()) return summary;
  // No more threads than entries: with jobs 0, 8 processors and 3 picks it is 3. The limit of 1024
  // also keeps the count within int before the cast.
  const int threads =
      std::max(1, std::min<int>(jobs > 0 ? jobs : ktProcessorCount(),
                                static_cast<int>(std::min<size_t>(picks.size(), 1024))));
  struct Result {
    bool Ok = true;
    TktZipFailure Kind = TktZipFailure::Damaged;
    rtl::String Message;
  };
  // Result i is kept in slot i % window. With 2 threads the window is 32, and results 0 and 32
  // share slot 0, so task 32 must not start writing before result 0 has been used.
  const size_t window = static_cast<size_t>(threads) * 16;
  std::vector<Result> slots(window);
  // One per worker, created by the worker on first use, so the buffers are never shared between
  // threads and need no lock.
  std::vector<std::unique_ptr<zi::Inflater>> inflaters(static_cast<size_t>(threads));
  // Declared after slots and inflaters, and therefore destroyed before them. If onEntry throws,
  // the pool goes first, while what its tasks refer to still exists.
  TktOrderedPool pool(threads, picks.size(), window, size_t{1} << 20, [&](size_t i, int worker) {
    Result& r = slots[i % window];
    r = Result{};
    auto& inflater = inflaters[static_cast<size_t>(worker)];
    try {
      // Inside the try, so that running out of memory here becomes the result of this entry, like
      // a failure while reading it.
      if (!inflater) inflater = std::make_unique<zi::Inflater>();
      zi::ReadEntryData(*FImpl->Source, FImpl->Dir.CentralStart, entries[picks[i]], *inflater,
                        [](const uint8_t*, size_t) {});
    } catch (const EktZipReadError& e) {
      // Keeps the kind of failure that the reader itself determined; the handlers below count as
      // Io.
      r = Result{false, e.Kind(), e.Message()};
    } catch (const rtl::Exception& e) {
      r = Result{false, TktZipFailure::Io, e.Message()};
    } catch (const std::bad_alloc&) {
      r = Result{false, TktZipFailure::Io, u"Out of memory"};
    }
    return size_t{0};
  });
  for (size_t i = 0; i < picks.size(); ++i) {
    // Collecting by index makes the summary and the calls of onEntry follow the archive's order,
    // on the calling thread, whichever worker finishes first.
    pool.Collect(i);
    const Result& r = slots[i % window];
    if (r.Ok) {
      ++summary.Done;
    } else {
      ++summary.Failed;
      summary.Add(r.Kind);
    }
    if (onEntry) {
      // For an intact entry the kind is just the default of Result, so the callback has to look at
      // the outcome first.
      onEntry(entries[picks[i]], r.Ok ? TktZipOutcome::Extracted : TktZipOutcome::Failed, r.Kind,
              r.Message);
    }
  }
  return summary;
}

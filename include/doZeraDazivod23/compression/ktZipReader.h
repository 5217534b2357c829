// Reading ZIP archives: the entries of the central directory, one entry's data, a check of
// every entry, and a safe extraction into a folder. Stored and deflated entries, ZIP64
// records and data descriptors; anything else is refused by name.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <doZeraDazivod23/compression/ktZipRecords.h>
#include <doZeraDazivod23/core/ktExport.h>
#include <doZeraDazivod23/platform/rtl/Object.h>
#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>

// The kinds of failure a read can meet, so that a caller can tell them apart (a tool maps
// them to its exit codes).
enum class TktZipFailure : uint8_t {
  Damaged,        // records that contradict each other or the file, bad deflate data, a CRC
                  // or a size that does not match, overlapping entries
  Unsupported,    // a method other than stored (0) and deflated (8), encryption, several disks
  UnexpectedEnd,  // the archive ends inside a record or an entry's data
  DiskFull,       // writing an extracted file ran out of room (ENOSPC, EDQUOT) or met the
                  // file-size limit (EFBIG)
  Refused,        // an entry that extraction will not write: an unsafe name, a path through
                  // a link, a name that is taken by something of another kind
  Io,             // any other failure of the system while reading or writing
  NotAnArchive,   // the file holds no ZIP archive: no end record, or too short for one
};

// Raised by the reader; Kind() says which failure it is. The message names the entry where
// there is one.
class KT_API EktZipReadError : public EktZipError {
 public:
  EktZipReadError(TktZipFailure kind, const rtl::String& message)
      : EktZipError(message), FKind(kind) {}
  TktZipFailure Kind() const { return FKind; }

 private:
  TktZipFailure FKind;
};

// One entry of the central directory, with the ZIP64 values already applied.
struct KT_API TktZipEntry {
  rtl::AnsiString StoredName;  // the name's bytes as the archive holds them
  // The name in UTF-8: StoredName itself when general purpose bit 11 says UTF-8, else the
  // Unicode path extra field (0x7075) when its CRC matches StoredName, else StoredName as
  // it is when a Unix host made it and it is valid UTF-8 (Unix writers store the file
  // system's bytes), else StoredName read in the ANSI code page, the one the builder
  // writes its 8-bit names in (with an MS-DOS host).
  rtl::AnsiString Name;
  rtl::AnsiString Comment;  // bytes as stored
  uint64_t CompressedSize = 0;
  uint64_t Size = 0;  // uncompressed
  uint64_t LocalHeaderOffset = 0;
  uint32_t Crc32 = 0;
  uint32_t ExternalAttributes = 0;
  uint16_t Method = 0;
  uint16_t Flags = 0;  // general purpose bits
  uint16_t VersionMadeBy = 0;
  uint16_t VersionNeeded = 0;
  uint16_t DosDate = 0;
  uint16_t DosTime = 0;
  // The Unix mode (type and permission bits, the high half of ExternalAttributes) when the
  // archive was made on a Unix host and gives one; 0 otherwise.
  uint32_t UnixMode = 0;
  bool IsFolder = false;     // the name ends in '/' (or the mode says a folder)
  bool IsLink = false;       // a symbolic link: the data is its target
  bool IsEncrypted = false;  // general purpose bit 0
  // The extended timestamp extra field's (0x5455) modification time, seconds since 1970
  // UTC; -1 when the entry has none.
  int64_t ExtendedTime = -1;
  // The entry's time of modification as seconds since 1970 UTC: ExtendedTime when given,
  // else the MS-DOS stamp read as local time; -1 when that is no valid date.
  int64_t ModificationTime() const;
};

// What extraction did with one entry, reported once per entry that the filter took.
enum class TktZipOutcome : uint8_t {
  Extracted,  // a file written (or replaced, with OverwriteAlways)
  Created,    // a folder made (or found there already)
  Linked,     // a symbolic link made
  Kept,       // an existing file left as it was (OverwriteNever)
  Skipped,    // a link entry while links are not made
  Failed,     // the entry could not be written: Failure and Message say why
};

struct TktZipExtractOptions {
  // Existing files are kept (false, the default) or replaced whole (true) through
  // rtl::WriteFileReplacing; never written through a link either way.
  bool OverwriteAlways = false;
  // Make symbolic links for link entries, after every other entry; off: they are Skipped.
  bool MakeLinks = false;
  // Apply the entry's time to what is written, and the permission bits of its Unix mode
  // where there is one (never set-user, set-group or sticky bits).
  bool RestoreTimes = true;
  bool RestoreModes = true;
  // Threads that inflate and write entries: 0 for one per usable processor. Whatever the
  // number, the outcome is that of writing in central directory order: entries that depend
  // on another (a path given twice, a file whose path is a folder on another entry's way)
  // are written on the calling thread once every entry before them is.
  int Jobs = 0;
  // Which entries to extract (all when empty); called on the calling thread.
  std::function<bool(const TktZipEntry&)> Filter;
  // Called on the calling thread, in central directory order (links at the end), after each
  // entry is dealt with. failure and message only mean something for Failed.
  std::function<void(const TktZipEntry&, TktZipOutcome outcome, TktZipFailure failure,
                     const rtl::String& message)>
      OnEntry;
};

// Counts of one extraction or test.
struct TktZipSummary {
  int64_t Done = 0;    // entries extracted, created, linked, or found sound by a test
  int64_t Kept = 0;    // Kept and Skipped
  int64_t Failed = 0;  // Failed (each reported, with its kind)
  bool Any(TktZipFailure kind) const { return (FKinds & (1u << static_cast<unsigned>(kind))) != 0; }
  void Add(TktZipFailure kind) { FKinds |= 1u << static_cast<unsigned>(kind); }

 private:
  unsigned FKinds = 0;
};

// An open archive. The central directory is read and checked when it is opened (end record,
// ZIP64 end record and locator, every central header, overlaps); each local header is
// checked against its central header when its entry is read. Memory grows with the central
// directory only: entries are read and inflated in pieces.
//
// Opening raises EktZipReadError: NotAnArchive for a file with no end record (or too short
// for one), UnexpectedEnd for a file that ends inside the records its end record names,
// Damaged for a central directory outside the file or with fewer records than it claims,
// entries that overlap each other or the directory, an entry claiming more than deflate can
// make of its data; Unsupported for an archive on several disks.
class KT_API TktZipReader : public rtl::TObject {
  RTL_CLASS(TktZipReader, rtl::TObject)
 public:
  // Opens the file (EFOpenError when it cannot be opened).
  explicit TktZipReader(const rtl::String& FileName);
  // Reads a seekable stream from its first byte; the stream must outlive the reader and is
  // read under a lock, so jobs share it safely.
  explicit TktZipReader(rtl::TStream& Stream);
  ~TktZipReader() override;

  int64_t Count() const;
  // The entries in central directory order; the reference lives as long as the reader.
  const TktZipEntry& Entry(int64_t index) const;
  const std::vector<TktZipEntry>& Entries() const;
  // The end record's comment (bytes as stored).
  const rtl::AnsiString& Comment() const;
  // Whether the archive has ZIP64 end records.
  bool IsZip64() const;

  // Writes the entry's uncompressed data at dest's position, checking its local header,
  // its sizes and its CRC as it goes. A failure raises EktZipReadError after what was
  // inflated is written: Unsupported for an encrypted entry or another method, Damaged for
  // bad data, a CRC or a size that does not match, UnexpectedEnd when the data runs out.
  // A folder entry writes nothing.
  void ReadEntry(int64_t index, rtl::TStream& dest);
  // Reads the entry as ReadEntry does without keeping the data; raises as it does.
  void TestEntry(int64_t index);
  // Tests the entries that filter takes (all when it is empty) on jobs threads (0: one per
  // usable processor), reporting each in order through onEntry (Extracted for a sound one).
  TktZipSummary Test(int jobs, const std::function<bool(const TktZipEntry&)>& filter,
                     const decltype(TktZipExtractOptions::OnEntry)& onEntry);

  // Extracts the entries into folder (made when missing, with its parents), never writing
  // outside it: names that are absolute, have a drive ("C:") or a ".." step are Refused, as
  // is an entry whose path passes through a symbolic link or meets something that is not a
  // folder; folders on the way are opened one at a time from the folder's descriptor,
  // never following a link. Files are created exclusively; a file whose data fails its
  // check is removed. Every entry is reported through OnEntry and counted; per-entry
  // failures do not stop the others. A full disk stops it: EktZipReadError (DiskFull),
  // after the entry being written is removed (with several jobs, entries after it that
  // other threads wrote meanwhile stay, each whole). A folder that cannot be made or
  // opened raises EktZipReadError (Io).
  TktZipSummary Extract(const rtl::String& folder, const TktZipExtractOptions& options);

  // The reasons a name would be refused by Extract, or empty when it is safe.
  static rtl::String UnsafeNameReason(const rtl::AnsiString& name);

 private:
  class Impl;
  std::unique_ptr<Impl> FImpl;
};

// The ZIP records of the unit ktZip: local file header, central directory file header, end
// of central directory record, and one entry ready to be written. Included by ktZip.h.
#pragma once

#include <cstdint>

#include <doZeraDazivod23/core/ktExport.h>
#include <doZeraDazivod23/platform/rtl/Exceptions.h>
#include <doZeraDazivod23/platform/rtl/Object.h>
#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>

// Raised where a ZIP record cannot represent what it is given: a text of more than 65535
// bytes, a missing entry data.
class KT_API EktZipError : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

// A plain read-write property X of a record: X() and SetX(v).
#define KT_ZIP_FIELD(Type, Name) \
 public:                         \
  Type Name() const {            \
    return F##Name;              \
  }                              \
  void Set##Name(Type value) {   \
    F##Name = value;             \
  }

// The local file header: 30 bytes, then the name and the extra field.
class KT_API TktZipLocalFileHeader : public rtl::TObject {
  RTL_CLASS(TktZipLocalFileHeader, rtl::TObject)
  KT_ZIP_FIELD(uint16_t, Version)
  KT_ZIP_FIELD(uint16_t, GeneralPurpose)
  KT_ZIP_FIELD(uint16_t, CompressionMethod)
  KT_ZIP_FIELD(uint32_t, Crc32)
  KT_ZIP_FIELD(uint16_t, LastModFileDate)
  KT_ZIP_FIELD(uint16_t, LastModFileTime)
  KT_ZIP_FIELD(uint32_t, CompressedSize)
  KT_ZIP_FIELD(uint32_t, UnCompressedSize)
  // Bytes of the texts that are written; keep them no larger than the texts.
  KT_ZIP_FIELD(uint16_t, FileNameLength)
  KT_ZIP_FIELD(uint16_t, ExtraFieldLength)

 public:
  TktZipLocalFileHeader() = default;
  uint32_t LocalFileHeaderSignature() const { return FLocalFileHeaderSignature; }
  const rtl::AnsiString& ExtraField() const { return FExtraField; }
  const rtl::AnsiString& FileName() const { return FFileName; }
  // Stores the bytes unchanged; ExtraFieldLength := their number. Over 65535 raises EktZipError.
  void SetExtraField(const rtl::AnsiString& value);
  // Stores the name with every '\' turned into '/'; FileNameLength := its byte length. A
  // leading '/', a drive or '..' stay. Over 65535 bytes raises EktZipError.
  void SetFileName(const rtl::AnsiString& value);
  // Writes the record at the stream's position.
  void SaveToStream(rtl::TStream& Stream) const;

 private:
  uint32_t FLocalFileHeaderSignature = 0x04034B50;
  uint16_t FVersion = 20;
  uint16_t FGeneralPurpose = 0;
  uint16_t FCompressionMethod = 0;
  uint32_t FCrc32 = 0;
  uint16_t FLastModFileDate = 0;
  uint16_t FLastModFileTime = 0;
  uint32_t FCompressedSize = 0;
  uint32_t FUnCompressedSize = 0;
  rtl::AnsiString FExtraField;
  rtl::AnsiString FFileName;
  uint16_t FFileNameLength = 0;
  uint16_t FExtraFieldLength = 0;
};

// The central directory's file header: 46 bytes, then name, extra field and comment.
class KT_API TktZipFileHeader : public rtl::TObject {
  RTL_CLASS(TktZipFileHeader, rtl::TObject)
  KT_ZIP_FIELD(uint32_t, RelativeOffsetLocalHeader)
  KT_ZIP_FIELD(uint32_t, UnCompressedSize)
  KT_ZIP_FIELD(uint32_t, CompressedSize)
  KT_ZIP_FIELD(uint32_t, Crc32)
  KT_ZIP_FIELD(uint32_t, ExternalFileAttribute)
  KT_ZIP_FIELD(uint16_t, CompressionMethod)
  KT_ZIP_FIELD(uint16_t, DiskNumberStart)
  KT_ZIP_FIELD(uint16_t, LastModFileDate)
  KT_ZIP_FIELD(uint16_t, LastModFileTime)
  KT_ZIP_FIELD(uint16_t, GeneralPurpose)
  KT_ZIP_FIELD(uint16_t, FileNameLength)
  KT_ZIP_FIELD(uint16_t, InternalFileAttribute)
  KT_ZIP_FIELD(uint16_t, ExtraFieldLength)
  KT_ZIP_FIELD(uint16_t, FileCommentLength)

 public:
  TktZipFileHeader() = default;
  uint32_t CentralFileHeaderSignature() const { return FCentralFileHeaderSignature; }
  // 20: MS-DOS host, specification 2.0. The host byte (the high one) tells readers how to
  // take the name and ExternalFileAttribute: some show UTF-8 names only from a Unix host (3).
  uint16_t VersionMadeBy() const { return FVersionMadeBy; }
  void SetVersionMadeBy(uint16_t value) { FVersionMadeBy = value; }
  // 20; 45 on a record with a ZIP64 extra field.
  uint16_t VersionNeeded() const { return FVersionNeeded; }
  void SetVersionNeeded(uint16_t value) { FVersionNeeded = value; }
  const rtl::AnsiString& ExtraField() const { return FExtraField; }
  const rtl::AnsiString& FileComment() const { return FFileComment; }
  const rtl::AnsiString& FileName() const { return FFileName; }
  // As the local header's setters; each length field follows its text.
  void SetExtraField(const rtl::AnsiString& value);
  void SetFileComment(const rtl::AnsiString& value);
  void SetFileName(const rtl::AnsiString& value);
  // Writes the record at the stream's position.
  void SaveToStream(rtl::TStream& Stream) const;

 private:
  uint32_t FCentralFileHeaderSignature = 0x02014B50;
  uint32_t FRelativeOffsetLocalHeader = 0;
  uint32_t FUnCompressedSize = 0;
  uint32_t FCompressedSize = 0;
  uint32_t FCrc32 = 0;
  uint32_t FExternalFileAttribute = 0;
  rtl::AnsiString FExtraField;
  rtl::AnsiString FFileComment;
  rtl::AnsiString FFileName;
  uint16_t FCompressionMethod = 0;
  uint16_t FDiskNumberStart = 0;
  uint16_t FLastModFileDate = 0;
  uint16_t FLastModFileTime = 0;
  uint16_t FVersionMadeBy = 20;
  uint16_t FGeneralPurpose = 0;
  uint16_t FFileNameLength = 0;
  uint16_t FInternalFileAttribute = 0;
  uint16_t FExtraFieldLength = 0;
  uint16_t FVersionNeeded = 20;
  uint16_t FFileCommentLength = 0;
};

// The end of central directory record: 22 bytes, then the comment.
class KT_API TktZipCentralDirectory : public rtl::TObject {
  RTL_CLASS(TktZipCentralDirectory, rtl::TObject)
  KT_ZIP_FIELD(uint16_t, NumberOfTheDisk)
  KT_ZIP_FIELD(uint16_t, TotalOfEntriesCentralDirOnDisk)
  KT_ZIP_FIELD(uint16_t, NumberOfTheDiskStartCentralDir)
  KT_ZIP_FIELD(uint16_t, TotalOfEntriesCentralDir)
  KT_ZIP_FIELD(uint32_t, SizeOfCentralDir)
  KT_ZIP_FIELD(uint32_t, OffsetStartingDiskDir)
  KT_ZIP_FIELD(uint16_t, CommentLength)

 public:
  TktZipCentralDirectory() = default;
  uint32_t EndOfChentralDirSignature() const { return FEndOfChentralDirSignature; }
  const rtl::AnsiString& Comment() const { return FComment; }
  // Stores the bytes; CommentLength := their number. Over 65535 raises EktZipError.
  void SetComment(const rtl::AnsiString& value);
  // Writes the record at the stream's position.
  void SaveToStream(rtl::TStream& Stream) const;

 private:
  uint32_t FEndOfChentralDirSignature = 0x06054B50;
  uint16_t FNumberOfTheDisk = 0;
  uint16_t FTotalOfEntriesCentralDirOnDisk = 0;
  uint16_t FNumberOfTheDiskStartCentralDir = 0;
  uint16_t FTotalOfEntriesCentralDir = 0;
  uint32_t FSizeOfCentralDir = 0;
  uint32_t FOffsetStartingDiskDir = 0;
  rtl::AnsiString FComment;
  uint16_t FCommentLength = 0;
};

#undef KT_ZIP_FIELD

// One entry: its local header (owned) and its data exactly as stored (not owned: whoever
// attaches FileData frees it).
class KT_API TktZipLocalFile : public rtl::TObject {
  RTL_CLASS(TktZipLocalFile, rtl::TObject)
 public:
  TktZipLocalFile();
  ~TktZipLocalFile() override;
  TktZipLocalFileHeader& LocalFileHeader() { return *FLocalFileHeader; }
  const TktZipLocalFileHeader& LocalFileHeader() const { return *FLocalFileHeader; }
  rtl::TMemoryStream* FileData() const { return FFileData; }
  void SetFileData(rtl::TMemoryStream* value) { FFileData = value; }
  // The position of the local header in the output.
  uint32_t Offset() const { return FOffset; }
  void SetOffset(uint32_t value) { FOffset = value; }
  // Writes the header, then all of FileData (from its first byte). Without FileData it
  // raises EktZipError and writes nothing.
  void SaveToStream(rtl::TStream& Stream);

 private:
  TktZipLocalFileHeader* FLocalFileHeader;
  rtl::TMemoryStream* FFileData = nullptr;
  uint32_t FOffset = 0;
};

// The ZIP records and their byte layouts: little-endian numbers, then the texts.
#include <doZeraDazivod23/compression/ktZipRecords.h>

#include <algorithm>
#include <string>

namespace {

// A record's bytes, built in memory and written with one write.
class RecordBytes {
 public:
  // The shifts pick the bytes, so the order is low byte first whatever the host's own byte order
  // is: 0x0102 is stored as 02 01.
  void U16(uint16_t v) {
    FBytes += static_cast<char>(v);
    FBytes += static_cast<char>(v >> 8);
  }
  // Low half first, so that with U16 the four bytes come out little-endian: 0x01020304 is stored
  // as 04 03 02 01.
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  // The first length bytes of the text; zero bytes stand in for any the text lacks, so the
  // record always has the size its length fields announce.
  void Text(const rtl::AnsiString& text, uint16_t length) {
    // Never more than length, so the count of zero bytes below cannot wrap; a text longer than
    // length is cut.
    const size_t have = std::min<size_t>(length, text.size());
    FBytes.append(text, 0, have);
    FBytes.append(length - have, '\0');
  }
  void WriteTo(rtl::TStream& stream) const {
    stream.WriteBuffer(FBytes.data(), static_cast<int64_t>(FBytes.size()));
  }

 private:
  std::string FBytes;
};

// The setters call this before they store anything, so a text of 65536 bytes or more throws while
// the old length and the old text still match. The what argument only names the field in the
// message.
uint16_t CheckedLength(const rtl::AnsiString& text, const char* what) {
  if (text.size() > 0xFFFF) {
    throw EktZipError(rtl::U(std::string("ZIP ") + what + " of " + std::to_string(text.size()) +
                             " bytes does not fit its 16-bit length field"));
  }
  return static_cast<uint16_t>(text.size());
}

// ZIP entry names separate folders with forward slashes. One byte replaces one byte, so a length
// taken from the unconverted name still holds: a\b.txt and a/b.txt both have 7 bytes.
rtl::AnsiString Slashed(rtl::AnsiString name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

}  // namespace

// --- TktZipLocalFileHeader ---------------------------------------------------

void TktZipLocalFileHeader::SetExtraField(const rtl::AnsiString& value) {
  FExtraFieldLength = CheckedLength(value, "extra field");
  FExtraField = value;
}

void TktZipLocalFileHeader::SetFileName(const rtl::AnsiString& value) {
  FFileNameLength = CheckedLength(value, "file name");
  FFileName = Slashed(value);
}

// The fixed part is 30 bytes, and the order of the calls is the file format. Nothing is computed
// here: the CRC and both sizes must be set before the record is saved.
void TktZipLocalFileHeader::SaveToStream(rtl::TStream& Stream) const {
  RecordBytes b;
  b.U32(FLocalFileHeaderSignature);
  b.U16(FVersion);
  b.U16(FGeneralPurpose);
  b.U16(FCompressionMethod);
  b.U16(FLastModFileTime);
  b.U16(FLastModFileDate);
  b.U32(FCrc32);
  b.U32(FCompressedSize);
  b.U32(FUnCompressedSize);
  // Both lengths come before both texts, since a reader needs them to find where the name ends and
  // the extra field starts.
  b.U16(FFileNameLength);
  b.U16(FExtraFieldLength);
  b.Text(FFileName, FFileNameLength);
  b.Text(FExtraField, FExtraFieldLength);
  b.WriteTo(Stream);
}

// --- TktZipFileHeader -------------------------------------------------------

void TktZipFileHeader::SetExtraField(const rtl::AnsiString& value) {
  FExtraFieldLength = CheckedLength(value, "extra field");
  FExtraField = value;
}

void TktZipFileHeader::SetFileComment(const rtl::AnsiString& value) {
  FFileCommentLength = CheckedLength(value, "file comment");
  FFileComment = value;
}

void TktZipFileHeader::SetFileName(const rtl::AnsiString& value) {
  FFileNameLength = CheckedLength(value, "file name");
  FFileName = Slashed(value);
}

// The fixed part is 46 bytes, followed by name, extra field and comment in the same order as their
// lengths.
void TktZipFileHeader::SaveToStream(rtl::TStream& Stream) const {
  RecordBytes b;
  b.U32(FCentralFileHeaderSignature);
  b.U16(FVersionMadeBy);
  b.U16(FVersionNeeded);
  b.U16(FGeneralPurpose);
  b.U16(FCompressionMethod);
  b.U16(FLastModFileTime);
  b.U16(FLastModFileDate);
  b.U32(FCrc32);
  b.U32(FCompressedSize);
  b.U32(FUnCompressedSize);
  b.U16(FFileNameLength);
  b.U16(FExtraFieldLength);
  b.U16(FFileCommentLength);
  b.U16(FDiskNumberStart);
  b.U16(FInternalFileAttribute);
  b.U32(FExternalFileAttribute);
  // Written as it was set, so whoever fills the record must have noted where the entry's local
  // header starts.
  b.U32(FRelativeOffsetLocalHeader);
  b.Text(FFileName, FFileNameLength);
  b.Text(FExtraField, FExtraFieldLength);
  b.Text(FFileComment, FFileCommentLength);
  b.WriteTo(Stream);
}

// --- TktZipCentralDirectory -------------------------------------------------

void TktZipCentralDirectory::SetComment(const rtl::AnsiString& value) {
  FCommentLength = CheckedLength(value, "archive comment");
  FComment = value;
}

// The fixed part is 22 bytes, then the comment. The entry counts, size and offset are taken from
// the fields and not worked out from the entries.
void TktZipCentralDirectory::SaveToStream(rtl::TStream& Stream) const {
  RecordBytes b;
  b.U32(FEndOfChentralDirSignature);
  b.U16(FNumberOfTheDisk);
  b.U16(FNumberOfTheDiskStartCentralDir);
  b.U16(FTotalOfEntriesCentralDirOnDisk);
  b.U16(FTotalOfEntriesCentralDir);
  b.U32(FSizeOfCentralDir);
  b.U32(FOffsetStartingDiskDir);
  b.U16(FCommentLength);
  b.Text(FComment, FCommentLength);
  b.WriteTo(Stream);
}

// --- TktZipLocalFile --------------------------------------------------------

TktZipLocalFile::TktZipLocalFile() : FLocalFileHeader(new TktZipLocalFileHeader) {}

TktZipLocalFile::~TktZipLocalFile() {
  delete FLocalFileHeader;
}

void TktZipLocalFile::SaveToStream(rtl::TStream& Stream) {
  // Checked before the header goes out, so an entry without data leaves the stream untouched.
  if (FFileData == nullptr) throw EktZipError(u"ZIP entry has no data attached");
  FLocalFileHeader->SaveToStream(Stream);
  const int64_t size = FFileData->Size();
  // The whole memory block is written, wherever the data's position stands; an empty file gives a
  // header alone.
  if (size > 0) Stream.WriteBuffer(FFileData->Memory(), size);
  FFileData->SetPosition(size);
}

/*
 * Checks the byte layout of the zip records by setting fields, saving a record to a memory stream
 * and comparing the result with literal bytes. Local headers, central headers and the end record
 * are each covered fresh and with fields filled in. Further tests cover the link between a text
 * and its 16-bit length field, and the local file object, which writes its header and then the
 * data of an attached stream.
 */
#include <doZeraDazivod23/compression/ktZipRecords.h>

#include <gtest/gtest.h>

#include <string>

#include "support/Streams.h"
#include "support/Tools.h"

namespace {

using namespace std::string_literals;
using kttest::Bytes;

// Works for any record type that has SaveToStream.
template <class Record>
std::string Written(const Record& r) {
  rtl::TMemoryStream s;
  r.SaveToStream(s);
  return Bytes(s);
}

TEST(ZipRecords, FreshRecordsWriteTheirFixedParts) {
  // The fixed parts come to 30, 46 and 22 bytes. Besides the signature, only the version fields
  // (14 00) are not zero: one in the local header, two in the central one.
  EXPECT_EQ(Written(TktZipLocalFileHeader()), "PK\x03\x04\x14\x00"s + std::string(24, '\0'));
  EXPECT_EQ(Written(TktZipFileHeader()), "PK\x01\x02\x14\x00\x14\x00"s + std::string(38, '\0'));
  EXPECT_EQ(Written(TktZipCentralDirectory()), "PK\x05\x06"s + std::string(18, '\0'));
  // Written low byte first, this number gives 50 4B 05 06, the "PK" signature expected above.
  EXPECT_EQ(TktZipCentralDirectory().EndOfChentralDirSignature(), 0x06054B50u);
}

TEST(ZipRecords, LocalHeaderFieldOrder) {
  TktZipLocalFileHeader h;
  // The bytes of each value differ from those of its neighbours, so a swapped field or a wrong
  // byte order shows up: 0x0102 must come out as 02 01.
  h.SetGeneralPurpose(0x0102);
  h.SetCompressionMethod(8);
  h.SetLastModFileTime(0x0304);
  h.SetLastModFileDate(0x0506);
  h.SetCrc32(0x0A090807);
  h.SetCompressedSize(0x0E0D0C0B);
  h.SetUnCompressedSize(0x1211100F);
  h.SetFileName("dir\\sub\\a.txt");
  h.SetExtraField("XY");
  EXPECT_EQ(h.FileName(), "dir/sub/a.txt");
  // The length follows from SetFileName: 13 characters, written as 0D 00 after the sizes.
  EXPECT_EQ(h.FileNameLength(), 13);
  EXPECT_EQ(Written(h),
            "PK\x03\x04\x14\x00\x02\x01\x08\x00\x04\x03\x06\x05\x07\x08\x09\x0A"
            "\x0B\x0C\x0D\x0E\x0F\x10\x11\x12\x0D\x00\x02\x00"
            "dir/sub/a.txtXY"s);
}

TEST(ZipRecords, CentralHeaderFieldOrderAndTextsLast) {
  TktZipFileHeader h;
  // The values are chosen so that the output counts up from 01 to 20 (hex) across the fields,
  // broken only by the three lengths.
  h.SetGeneralPurpose(0x0201);
  h.SetCompressionMethod(0x0403);
  h.SetLastModFileTime(0x0605);
  h.SetLastModFileDate(0x0807);
  h.SetCrc32(0x0C0B0A09);
  h.SetCompressedSize(0x100F0E0D);
  h.SetUnCompressedSize(0x14131211);
  h.SetDiskNumberStart(0x1615);
  h.SetInternalFileAttribute(0x1817);
  h.SetExternalFileAttribute(0x1C1B1A19);
  h.SetRelativeOffsetLocalHeader(0x201F1E1D);
  h.SetFileName("n\\m");
  h.SetExtraField("");
  h.SetFileComment("note");
  EXPECT_EQ(h.FileCommentLength(), 4);
  // The lengths 3, 0 and 4 for name, extra field and comment stand together in the middle, while
  // the texts themselves follow the last fixed field.
  EXPECT_EQ(Written(h),
            "PK\x01\x02\x14\x00\x14\x00\x01\x02\x03\x04\x05\x06\x07\x08"
            "\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10\x11\x12\x13\x14"
            "\x03\x00\x00\x00\x04\x00\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F\x20"
            "n/mnote"s);
}

TEST(ZipRecords, EndRecordFieldOrderAndComment) {
  TktZipCentralDirectory d;
  d.SetNumberOfTheDisk(1);
  d.SetNumberOfTheDiskStartCentralDir(2);
  d.SetTotalOfEntriesCentralDirOnDisk(3);
  d.SetTotalOfEntriesCentralDir(4);
  d.SetSizeOfCentralDir(0x08070605);
  d.SetOffsetStartingDiskDir(0x0C0B0A09);
  d.SetComment("hi");
  EXPECT_EQ(Written(d),
            "PK\x05\x06\x01\x00\x02\x00\x03\x00\x04\x00\x05\x06\x07\x08\x09\x0A\x0B\x0C"
            "\x02\x00hi"s);
}

TEST(ZipRecords, LengthFieldsDecideWhatIsWritten) {
  TktZipLocalFileHeader h;
  h.SetFileName("abcdef");
  h.SetFileNameLength(3);
  // The fixed part takes 30 bytes, so the name starts at index 30; a length of 3 cuts it to its
  // first three letters.
  EXPECT_EQ(Written(h).substr(30), "abc");
  // A length larger than its text still gives a record of the announced size.
  h.SetFileNameLength(8);
  // Six letters under a length of 8 are filled up with two zero bytes, so a reader that skips by
  // the length still lands on the next field.
  EXPECT_EQ(Written(h).substr(30), "abcdef\0\0"s);
}

TEST(ZipRecords, TextsOver65535BytesAreRejected) {
  // One byte more than a 16-bit length can hold; cut to 16 bits it would become 0.
  const std::string big(65536, 'x');
  TktZipLocalFileHeader l;
  EXPECT_THROW(l.SetFileName(big), EktZipError);
  EXPECT_THROW(l.SetExtraField(big), EktZipError);
  // A refused text leaves both the name and its length as they were.
  EXPECT_EQ(l.FileNameLength(), 0);
  EXPECT_TRUE(l.FileName().empty());
  TktZipFileHeader c;
  EXPECT_THROW(c.SetFileComment(big), EktZipError);
  TktZipCentralDirectory d;
  EXPECT_THROW(d.SetComment(big), EktZipError);
  l.SetFileName(std::string(65535, 'y'));  // the largest that fits
  EXPECT_EQ(l.FileNameLength(), 65535);
}

TEST(ZipRecords, LocalFileWritesHeaderThenAllOfItsData) {
  TktZipLocalFile entry;
  rtl::TMemoryStream out;
  // With no data attached the save throws before the header goes out, so the stream stays empty.
  EXPECT_THROW(entry.SaveToStream(out), EktZipError);
  EXPECT_EQ(out.Size(), 0);

  rtl::TMemoryStream data;
  data.WriteBuffer("DATA", 4);
  // The stream stands in the middle, yet all four bytes must be written, so the save starts from
  // the beginning of the data.
  data.SetPosition(2);
  entry.SetFileData(&data);
  entry.LocalFileHeader().SetFileName("e");
  entry.SaveToStream(out);
  EXPECT_EQ(Bytes(out).size(), 30u + 1 + 4);
  // The data starts at 31, after the 30-byte header and the one-letter name.
  EXPECT_EQ(Bytes(out).substr(31), "DATA");
}

}  // namespace

// ZIP64 in the builder, only where an archive needs it: more than 65535 entries, offsets
// past 4 GiB (a sparse file), an entry of 4 GiB (a stream of zeros). Each archive is read
// back by TktZipReader and by the system's checkers where they are installed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <doZeraDazivod23/compression/ktZip.h>
#include <doZeraDazivod23/compression/ktZipReader.h>
#include "ZipMaker.h"
#include "ZipReader.h"
#include "support/Files.h"
#include "support/Streams.h"
#include "support/Tools.h"

namespace {

namespace fs = std::filesystem;
using kttest::Le16;
using kttest::Le32;

constexpr int64_t k4GiB = int64_t{1} << 32;

// size bytes of zeros, read from its first byte; never written.
class ZeroSource : public rtl::TStream {
  RTL_CLASS(ZeroSource, rtl::TStream)
 public:
  explicit ZeroSource(int64_t size) : FSize(size) {}
  int64_t Read(void* buffer, int64_t count) override {
    const int64_t n = std::max<int64_t>(0, std::min(count, FSize - FPos));
    std::memset(buffer, 0, static_cast<size_t>(n));
    FPos += n;
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override {
    FPos = (origin == rtl::TSeekOrigin::soBeginning ? 0
            : origin == rtl::TSeekOrigin::soCurrent ? FPos
                                                    : FSize) +
           offset;
    return FPos;
  }

 private:
  int64_t FSize, FPos = 0;
};

// The checkers of other programs agree that the archive is sound and holds count entries.
// Python's zipfile reads every entry's data only with readAll (it is slow on gigabytes);
// else it lists the entries, their sizes in the ZIP64 fields included.
void ExpectCheckersAccept(const fs::path& zip, size_t count, bool readAll = true) {
  const std::string q = kttest::Quote(zip.string());
  if (kttest::HaveTool("unzip")) {
    std::string out;
    EXPECT_EQ(kttest::Run("unzip -tqq " + q + " 2>&1", &out), 0) << out;
  }
  if (kttest::HaveTool("zipinfo")) {
    std::string out;
    EXPECT_EQ(kttest::Run("zipinfo -1 " + q + " 2>&1 | wc -l", &out), 0);
    EXPECT_EQ(std::stoul(out), count) << out;
  }
  if (kttest::HaveTool("python3")) {
    std::string out;
    EXPECT_EQ(kttest::Run("python3 -c 'import sys, zipfile\n"
                          "z = zipfile.ZipFile(sys.argv[1])\n"
                          "assert sys.argv[2] == \"list\" or z.testzip() is None\n"
                          "print(len(z.infolist()), max(i.file_size for i in z.infolist()))' " +
                              q + (readAll ? " all" : " list") + " 2>&1",
                          &out),
              0)
        << out;
    EXPECT_EQ(out.substr(0, out.find(' ')), std::to_string(count)) << out;
    if (!readAll) {
      EXPECT_EQ(out.substr(out.find(' ') + 1), std::to_string(k4GiB) + "\n");
    }
  }
}

bool HasZip64End(const std::string& bytes) {
  return bytes.find(std::string("PK\x06\x06", 4)) != std::string::npos &&
         bytes.find(std::string("PK\x06\x07", 4)) != std::string::npos;
}

class Zip64 : public kttest::TempDirTest {};

// 65535 entries fit the end record as before; one more adds the ZIP64 end record and its
// locator, and only those say version 45.
TEST_F(Zip64, MoreThan65535EntriesGetTheZip64EndRecord) {
  rtl::TMemoryStream tiny;
  tiny.WriteBuffer("t", 1);
  rtl::TStringList many;
  for (int i = 0; i < 65535; ++i) many.AddObject(u"e" + rtl::U(std::to_string(i)), &tiny);
  TktZipArchive zip;
  {
    rtl::TMemoryStream out;
    zip.SaveToStreamFromList(out, many);
    const std::string bytes = kttest::Bytes(out);
    EXPECT_FALSE(HasZip64End(bytes));
    EXPECT_EQ(Le16(bytes, bytes.size() - 22 + 10), 65535);
  }
  many.AddObject(u"last", &tiny);
  rtl::TMemoryStream out;
  zip.SaveToStreamFromList(out, many);
  const std::string bytes = kttest::Bytes(out);
  ASSERT_TRUE(HasZip64End(bytes));
  const size_t end = bytes.size() - 22, locator = end - 20, record = locator - 56;
  EXPECT_EQ(Le32(bytes, record), 0x06064B50u);
  EXPECT_EQ(Le16(bytes, record + 14), 45);  // needed
  EXPECT_EQ(Le32(bytes, record + 32), 65536u);
  EXPECT_EQ(Le32(bytes, locator + 8), record);
  EXPECT_EQ(Le16(bytes, end + 10), 0xFFFF);
  EXPECT_EQ(Le16(bytes, Le32(bytes, end + 16) + 6), 20);  // the first central header's needed

  TktZipReader reader(out);
  EXPECT_TRUE(reader.IsZip64());
  ASSERT_EQ(reader.Count(), 65536);
  EXPECT_EQ(reader.Entry(65535).Name, "last");
  EXPECT_EQ(reader.Test(4, nullptr, nullptr).Done, 65536);
  kttest::WriteFile(Dir / "many.zip", bytes);
  ExpectCheckersAccept(Dir / "many.zip", 65536);
}

// An archive written at 4 GiB of a sparse file: every offset takes the ZIP64 field of its
// central header (version 45 there), the local headers stay as they were.
TEST_F(Zip64, OffsetsPast4GiBGoIntoZip64Fields) {
  const fs::path path = Dir / "far.zip";
  rtl::TMemoryStream small, larger;
  kttest::Fill(small, "small");
  kttest::Fill(larger, kttest::Text(5000));
  rtl::TStringList list;
  list.AddObject(u"small", &small);
  list.AddObject(u"larger", &larger);
  {
    rtl::TFileStream file(rtl::U(path.string()), rtl::fmCreate);
    file.SetPosition(k4GiB + 100);
    TktZipArchive zip;
    zip.SaveToStreamFromList(file, list);
  }
  TktZipReader reader(rtl::U(path.string()));
  ASSERT_EQ(reader.Count(), 2);
  EXPECT_TRUE(reader.IsZip64());
  EXPECT_EQ(reader.Entry(0).LocalHeaderOffset, static_cast<uint64_t>(k4GiB + 100));
  EXPECT_EQ(reader.Entry(0).VersionNeeded, 45);
  rtl::TMemoryStream data;
  reader.ReadEntry(1, data);
  EXPECT_EQ(kttest::Bytes(data), kttest::Text(5000));
  // The local header of the first entry: version 20, no extra field.
  rtl::TFileStream file(rtl::U(path.string()), rtl::fmOpenRead);
  file.SetPosition(k4GiB + 100);
  std::string local(30, '\0');
  file.ReadBuffer(local.data(), 30);
  EXPECT_EQ(Le16(local, 4), 20);
  EXPECT_EQ(Le16(local, 28), 0);
  ExpectCheckersAccept(path, 2);
}

// An entry of 4 GiB: both headers give its sizes in ZIP64 fields and say version 45; the
// archive, small and near its start, has no ZIP64 end record.
TEST_F(Zip64, AnEntryOf4GiBGetsZip64Sizes) {
  ZeroSource zeros(k4GiB);
  rtl::TStringList list;
  list.AddObject(u"zeros", &zeros);
  rtl::TMemoryStream out;
  TktZipArchive zip;
  zip.SaveToStreamFromList(out, list);
  const std::string bytes = kttest::Bytes(out);
  EXPECT_FALSE(HasZip64End(bytes));
  EXPECT_EQ(Le16(bytes, 4), 45);
  EXPECT_EQ(Le32(bytes, 18), 0xFFFFFFFFu);
  EXPECT_EQ(Le32(bytes, 22), 0xFFFFFFFFu);
  EXPECT_EQ(Le16(bytes, 28), 20);  // the extra field: both sizes
  const size_t central = Le32(bytes, bytes.size() - 22 + 16);
  EXPECT_EQ(Le16(bytes, central + 6), 45);
  EXPECT_EQ(Le16(bytes, central + 30), 12);  // the size only: the compressed size fits

  TktZipReader reader(out);
  ASSERT_EQ(reader.Count(), 1);
  EXPECT_EQ(reader.Entry(0).Size, static_cast<uint64_t>(k4GiB));
  EXPECT_NO_THROW(reader.TestEntry(0));
  kttest::WriteFile(Dir / "big.zip", bytes);
  ExpectCheckersAccept(Dir / "big.zip", 1, false);
}

// ZIP64 end records that contradict the file are refused like the plain ones.
TEST_F(Zip64, BrokenZip64EndRecordsAreRefused) {
  kttest::MadeZip made({kttest::MadeEntry("a", "data")});
  made.Zip64End = true;
  const std::string good = made.Bytes();
  {
    rtl::TMemoryStream in;
    kttest::Fill(in, good);
    TktZipReader reader(in);
    EXPECT_TRUE(reader.IsZip64());
    EXPECT_EQ(reader.Count(), 1);
  }
  struct Case {
    const char* What;
    size_t At;  // from the end of the archive: ZIP64 record (56), locator (20), end (22)
    char Byte;
    TktZipFailure Kind;
  };
  for (const Case& c :
       {Case{"no record where the locator points", 22 + 20 + 56, 'Q', TktZipFailure::Damaged},
        Case{"the locator past the file", 22 + 20 - 15, '\x7f', TktZipFailure::Damaged},
        Case{"several disks", 22 + 4, '\x02', TktZipFailure::Unsupported},
        Case{"the directory past the file", 22 + 20 + 56 - 55, '\x7f', TktZipFailure::Damaged}}) {
    std::string bytes = good;
    bytes[bytes.size() - c.At] = c.Byte;
    rtl::TMemoryStream in;
    kttest::Fill(in, bytes);
    try {
      TktZipReader reader(in);
      ADD_FAILURE() << c.What << ": opened";
    } catch (const EktZipReadError& e) {
      EXPECT_EQ(e.Kind(), c.Kind) << c.What << ": " << e.what();
    }
  }
}

}  // namespace

// TktZipReader: the builder's archives read back, the name rule, and every malformed or
// hostile archive refused with its kind of failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <doZeraDazivod23/compression/ktZip.h>
#include <doZeraDazivod23/compression/ktZipReader.h>
#include "ZipMaker.h"
#include "support/Streams.h"
#include "support/Tools.h"

namespace {

using kttest::MadeEntry;
using kttest::MadeZip;

// Drives TktZipReader over archives held in memory streams. Well-formed input comes from Build,
// which runs the real builder, or from MadeZip, whose fields can be set to values that contradict
// the data. The refusal cases are rows of BadArchives: each is opened and, if that succeeds, entry
// 0 is read, and the exception's kind and message are compared with the row. ReadAll takes an
// entry's uncompressed bytes through a fresh stream, so one test can read several entries without
// mixing them.
std::string ReadAll(TktZipReader& zip, int64_t index) {
  rtl::TMemoryStream out;
  zip.ReadEntry(index, out);
  return kttest::Bytes(out);
}

// The builder's archive of named data (names in UTF-8), in memory.
std::string Build(const std::vector<std::pair<std::string, std::string>>& files, bool utf8,
                  const std::string& comment = {}) {
  TktZipArchive zip;
  zip.SetUtf8Names(utf8);
  zip.SetComment(comment);
  rtl::TStringList list;
  // The list is given raw pointers, so this vector must keep the streams alive until the save has
  // read them.
  std::vector<std::unique_ptr<rtl::TMemoryStream>> data;
  for (const auto& [name, bytes] : files) {
    data.push_back(std::make_unique<rtl::TMemoryStream>());
    kttest::Fill(*data.back(), bytes);
    list.AddObject(rtl::Utf8ToString(name), data.back().get());
  }
  rtl::TMemoryStream out;
  zip.SaveToStreamFromList(out, list);
  return kttest::Bytes(out);
}

TEST(ZipReader, ReadsBackWhatTheBuilderWrites) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"a.txt", kttest::Text(200000)},
      {"empty", ""},
      {"sub/b.bin", kttest::Pseudorandom(300)},
      {"tiny", "x"},
  };
  rtl::TMemoryStream archive;
  kttest::Fill(archive, Build(files, false, "the comment"));
  TktZipReader zip(archive);
  ASSERT_EQ(zip.Count(), 4);
  EXPECT_EQ(zip.Comment(), "the comment");
  EXPECT_FALSE(zip.IsZip64());
  for (int i = 0; i < 4; ++i) {
    const TktZipEntry& e = zip.Entry(i);
    EXPECT_EQ(e.Name, files[i].first);
    EXPECT_EQ(e.StoredName, files[i].first);
    EXPECT_EQ(e.Size, files[i].second.size());
    // Entries of up to 128 bytes are expected stored and larger ones deflated: 200000 and 300 give
    // method 8, 0 and 1 give method 0. The 300 pseudorandom bytes show that size decides here, not
    // how well the data compresses.
    EXPECT_EQ(e.Method, files[i].second.size() > 128 ? 8 : 0) << e.Name;
    EXPECT_EQ(e.Crc32, kttest::Crc(files[i].second));
    EXPECT_FALSE(e.IsFolder || e.IsLink || e.IsEncrypted);
    EXPECT_EQ(ReadAll(zip, i), files[i].second) << e.Name;
    EXPECT_GT(e.ModificationTime(), 0);
  }
  // Four jobs must report the same entries in the same order as one. The callback appends to seen
  // without a lock, so the test also relies on its calls never overlapping.
  for (const int jobs : {1, 4}) {
    std::vector<std::string> seen;
    const TktZipSummary s =
        zip.Test(jobs, nullptr,
                 [&](const TktZipEntry& e, TktZipOutcome o, TktZipFailure, const rtl::String&) {
                   EXPECT_EQ(o, TktZipOutcome::Extracted);
                   seen.push_back(e.Name);
                 });
    EXPECT_EQ(s.Done, 4);
    EXPECT_EQ(s.Failed, 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"a.txt", "empty", "sub/b.bin", "tiny"}));
  }
  // Valid indexes run from 0 to 3, so 4 is the first one out of range.
  EXPECT_THROW(zip.Entry(4), rtl::EListError);
}

TEST(ZipReader, NamesInUtf8ByTheCodePageRule) {
  // Bit 11 set: the bytes are UTF-8. Clear: the ANSI code page (1252), as the builder writes.
  {
    rtl::TMemoryStream archive;
    kttest::Fill(archive, Build({{"caf\xc3\xa9.txt", "u"}}, true));
    TktZipReader zip(archive);
    EXPECT_EQ(zip.Entry(0).Name, "caf\xc3\xa9.txt");
    EXPECT_EQ(zip.Entry(0).StoredName, "caf\xc3\xa9.txt");
    EXPECT_EQ(zip.Entry(0).UnixMode, 0100644u);
  }
  {
    rtl::TMemoryStream archive;
    kttest::Fill(archive, Build({{"caf\xc3\xa9.txt", "a"}}, false));
    TktZipReader zip(archive);
    // StoredName keeps the raw byte E9 from the archive, while Name is the same letter converted
    // to UTF-8, C3 A9.
    EXPECT_EQ(zip.Entry(0).StoredName, "caf\xe9.txt");
    EXPECT_EQ(zip.Entry(0).Name, "caf\xc3\xa9.txt");
    EXPECT_EQ(zip.Entry(0).UnixMode, 0u);  // an MS-DOS host gives none
  }
  // Bit 11 from an MS-DOS host, whose bytes would otherwise be read in the code page.
  {
    MadeEntry e("caf\xc3\xa9", "data");
    e.Flags = 1 << 11;
    rtl::TMemoryStream archive;
    kttest::Fill(archive, MadeZip({e}).Bytes());
    EXPECT_EQ(TktZipReader(archive).Entry(0).Name, "caf\xc3\xa9");
  }
  // Without bit 11 a Unix host's names are the file system's bytes: UTF-8 where they are.
  for (const auto& [stored, name] :
       {std::pair<std::string, std::string>{"\xc3\xbc", "\xc3\xbc"}, {"\xe9", "\xc3\xa9"}}) {
    MadeEntry e(stored, "data");
    // The high byte is the host system, 3 for Unix, and the low byte the version, 30 for 3.0. The
    // bytes C3 BC are valid UTF-8 and stay as they are; a lone E9 is not, so it is read in the
    // code page and becomes C3 A9.
    e.MadeBy = (3 << 8) | 30;
    rtl::TMemoryStream archive;
    kttest::Fill(archive, MadeZip({e}).Bytes());
    EXPECT_EQ(TktZipReader(archive).Entry(0).Name, name);
  }
  // The Unicode path extra field names the entry when its CRC is that of the stored name.
  for (const bool matching : {true, false}) {
    MadeEntry e{"na?me", "data"};
    std::string field;
    kttest::Put16(field, 0x7075);
    // The field's length: one version byte and four CRC bytes, then the five bytes of the UTF-8
    // name, whose second letter takes two.
    kttest::Put16(field, 5 + 5);
    field += '\x01';
    kttest::Put32(field, kttest::Crc(matching ? "na?me" : "other"));
    field += "n\xc3\xa4me";
    e.CentralExtra = field;
    rtl::TMemoryStream archive;
    kttest::Fill(archive, MadeZip({e}).Bytes());
    TktZipReader zip(archive);
    EXPECT_EQ(zip.Entry(0).Name, matching ? "n\xc3\xa4me" : "na?me");
  }
}

// A plain archive whose directory ends in the ZIP64 locator's signature (the last name's
// bytes) is read as the plain archive it is.
TEST(ZipReader, ANameThatLooksLikeTheZip64Locator) {
  // Four signature bytes and 16 letters make 20, the size of a ZIP64 locator. The name therefore
  // begins exactly where a locator would stand, just before the end record.
  const std::string name = std::string("PK\x06\x07", 4) + std::string(16, 'a');
  rtl::TMemoryStream archive;
  kttest::Fill(archive, Build({{name, "data"}}, true));
  TktZipReader zip(archive);
  EXPECT_FALSE(zip.IsZip64());
  ASSERT_EQ(zip.Count(), 1);
  EXPECT_EQ(zip.Entry(0).Name, name);
  EXPECT_EQ(ReadAll(zip, 0), "data");
}

TEST(ZipReader, DataDescriptorsAndFoldersFromOtherWriters) {
  MadeEntry folder{"d/", ""};
  folder.Method = 0;
  // The MS-DOS directory attribute.
  folder.External = 0x10;
  MadeEntry streamed{"d/s.txt", kttest::Text(5000)};
  // With a data descriptor, the CRC and sizes follow the data, so the reader has to take them from
  // the central directory or the descriptor.
  streamed.Descriptor = true;
  MadeEntry tool{"t", "#!/bin/sh\n"};
  tool.Method = 0;
  tool.MadeBy = (3 << 8) | 30;
  // A Unix host keeps the file mode in the upper 16 bits of the external attributes.
  tool.External = 0100755u << 16;
  rtl::TMemoryStream archive;
  kttest::Fill(archive, MadeZip({folder, streamed, tool}).Bytes());
  TktZipReader zip(archive);
  EXPECT_TRUE(zip.Entry(0).IsFolder);
  EXPECT_EQ(ReadAll(zip, 0), "");
  EXPECT_EQ(ReadAll(zip, 1), streamed.Data);
  EXPECT_EQ(zip.Entry(2).UnixMode, 0100755u);
}

// A hostile or broken archive, the failure it must give, and where (opening, or reading
// entry 0).
struct BadArchive {
  const char* Path;
  std::string Bytes;
  // True when the constructor must throw, false when the archive opens and the failure comes from
  // ReadEntry.
  bool AtOpen;
  TktZipFailure Kind;
  // A part of the expected message, looked up as a substring of what().
  const char* Says;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's label instead of a dump
// of the struct's bytes.
void PrintTo(const BadArchive& c, std::ostream* os) {
  *os << c.Path;
}

MadeZip One(MadeEntry e) {
  return MadeZip({std::move(e)});
}

std::vector<BadArchive> BadArchives() {
  std::vector<BadArchive> cases;
  const MadeEntry plain{"a.txt", kttest::Text(4000)};
  const std::string good = One(plain).Bytes();
  cases.push_back({"too short", "PK\x05\x06", true, TktZipFailure::NotAnArchive, "too short"});
  cases.push_back({"empty file", "", true, TktZipFailure::NotAnArchive, "too short"});
  cases.push_back({"no end record", std::string(100, 'x'), true, TktZipFailure::NotAnArchive,
                   "No ZIP end of central directory"});
  // The last 70 bytes hold the whole 22-byte end record but only part of the 51-byte central
  // header before it. The record still gives the directory offset of the uncut archive.
  cases.push_back({"cut inside the data", good.substr(0, 40) + good.substr(good.size() - 70), true,
                   TktZipFailure::Damaged, "outside the file"});
  {
    MadeZip z = One(plain);
    z.CentralOffset = 0x7FFFFFF0;
    cases.push_back({"central directory outside the file", z.Bytes(), true, TktZipFailure::Damaged,
                     "lies outside the file"});
  }
  {
    MadeZip z = One(plain);
    // At 46 bytes or more per header, 60000 entries need at least 2760000 bytes, and this
    // directory has 51. The count stays below 65535, which would point to ZIP64.
    z.Count = 60000;
    cases.push_back({"more entries claimed than the directory holds", z.Bytes(), true,
                     TktZipFailure::Damaged, "cannot hold the 60000 entries"});
  }
  {
    MadeZip z = One(plain);
    z.Entries.push_back(plain);
    z.Entries.back().Name = "b.txt";
    z.Entries.back().Offset = 0;  // shares the first entry's data
    cases.push_back({"entries sharing data", z.Bytes(), true, TktZipFailure::Damaged, "overlaps"});
  }
  {
    MadeZip z = One(plain);
    z.Disk = 1;
    cases.push_back(
        {"several disks", z.Bytes(), true, TktZipFailure::Unsupported, "several disks"});
  }
  {
    MadeEntry e = plain;
    // Deflate expands at most about 1032 to 1, so the few compressed bytes here cannot yield 2
    // GiB, and the claim can be refused before any data is read.
    e.Size = 0x7FFFFFFF;
    cases.push_back({"a huge claimed size", One(e).Bytes(), true, TktZipFailure::Damaged,
                     "compressed bytes can hold"});
  }
  {
    MadeEntry e = plain;
    e.Method = 0;
    e.Size = 10;
    cases.push_back({"stored sizes that differ", One(e).Bytes(), true, TktZipFailure::Damaged,
                     "is stored, but claims"});
  }
  {
    MadeEntry e = plain;
    e.Crc = 0x12345678;
    cases.push_back({"a wrong CRC", One(e).Bytes(), false, TktZipFailure::Damaged, "has CRC"});
  }
  {
    MadeEntry e = plain;
    // The data really holds 4000 bytes. This case and the next miss by one on either side, which
    // is plausible at opening and only shows while inflating.
    e.Size = 3999;
    cases.push_back({"more data than its size", One(e).Bytes(), false, TktZipFailure::Damaged,
                     "holds more than its size"});
  }
  {
    MadeEntry e = plain;
    e.Size = 4001;
    cases.push_back({"less data than its size", One(e).Bytes(), false, TktZipFailure::Damaged,
                     "holds 4000 bytes, not the 4001"});
  }
  {
    MadeEntry e = plain;
    // Bit 0 marks an encrypted entry. The archive still opens, and only reading the entry is
    // refused.
    e.Flags = 1;
    cases.push_back({"encrypted", One(e).Bytes(), false, TktZipFailure::Unsupported, "encrypted"});
  }
  {
    MadeEntry e = plain;
    e.Method = 8;
    std::string bytes = One(e).Bytes();
    bytes[8] = 12;                                // the local method
    // Counts back from the end: the 22-byte end record, the five-byte name and the 46-byte fixed
    // header, whose method field is at offset 10. Both headers must agree, or the mismatch could
    // be reported instead of the method.
    bytes[bytes.size() - 22 - 46 - 5 + 10] = 12;  // and the central one
    cases.push_back({"bzip2", bytes, false, TktZipFailure::Unsupported, "bzip2 (12)"});
  }
  {
    MadeEntry e = plain;
    e.LocalName = "b.txt";
    cases.push_back({"local name that differs", One(e).Bytes(), false, TktZipFailure::Damaged,
                     "disagrees with the central directory on the name"});
  }
  {
    std::string bytes = good;
    bytes[0] = 'Q';
    cases.push_back({"no local header", bytes, false, TktZipFailure::Damaged, "no local header"});
  }
  {
    std::string bytes = good;
    // The first data byte, after the 30-byte header and five-byte name. Its low three bits are all
    // set: a final block of type 3.
    bytes[30 + 5] = '\xff';  // a reserved block type
    cases.push_back({"bad deflate data", bytes, false, TktZipFailure::Damaged, "bad deflate data"});
  }
  {
    MadeEntry e = plain;
    e.Compressed = static_cast<int64_t>(kttest::RawDeflate(plain.Data).size()) - 10;
    cases.push_back({"deflate data cut short", One(e).Bytes(), false, TktZipFailure::Damaged,
                     "ends before its stream does"});
  }
  {
    MadeEntry e = plain;
    // All ones in this 32-bit field says that the real size is in a ZIP64 extra field, which this
    // entry lacks.
    e.Size = 0xFFFFFFFF;
    cases.push_back({"a ZIP64 size without its field", One(e).Bytes(), true, TktZipFailure::Damaged,
                     "ZIP64 extra field is missing"});
  }
  return cases;
}

class ZipReaderRefuses : public testing::TestWithParam<BadArchive> {};

TEST_P(ZipReaderRefuses, WithItsKindOfFailure) {
  const BadArchive& c = GetParam();
  rtl::TMemoryStream archive;
  kttest::Fill(archive, c.Bytes);
  try {
    TktZipReader zip(archive);
    // Getting here means the constructor accepted the archive, which is right only for rows that
    // fail on reading.
    ASSERT_FALSE(c.AtOpen) << "opened";
    ASSERT_GE(zip.Count(), 1);
    rtl::TMemoryStream out;
    zip.ReadEntry(0, out);
    FAIL() << "read";
  } catch (const EktZipReadError& e) {
    EXPECT_EQ(static_cast<int>(e.Kind()), static_cast<int>(c.Kind)) << e.what();
    EXPECT_NE(std::string(e.what()).find(c.Says), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ZipReaderRefuses, testing::ValuesIn(BadArchives()),
                         [](const auto& row) {
                           // GoogleTest allows only letters, digits and underscores in these names
                           // and needs them unique, so two labels must differ in more than spaces
                           // and punctuation.
                           std::string name;
                           for (const char c : std::string(row.param.Path)) {
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           }
                           return name;
                         });

// A million central headers (ZIP64 counts) that all name one local header: refused at
// once, in memory that grows with the directory only.
TEST(ZipReader, AMillionEntriesOfOneHeaderAreRefused) {
  MadeZip z;
  for (int i = 0; i < 1000000; ++i) {
    MadeEntry e{"e", ""};
    e.Method = 0;
    // From the second entry on, each one claims bytes already taken by the first.
    e.Offset = 0;
    z.Entries.push_back(std::move(e));
  }
  // A million does not fit the end record's 16-bit count, so the ZIP64 end record has to carry it.
  z.Zip64End = true;
  rtl::TMemoryStream archive;
  kttest::Fill(archive, z.Bytes());
  try {
    TktZipReader zip(archive);
    FAIL() << "opened";
  } catch (const EktZipReadError& e) {
    EXPECT_EQ(e.Kind(), TktZipFailure::Damaged);
    EXPECT_NE(std::string(e.what()).find("overlaps"), std::string::npos) << e.what();
  }
}

}  // namespace

/*
 * Exercises TktZipArchive by saving archives, mostly into memory, and taking the bytes apart with
 * kttest::ReadZip, at fixed record offsets, or with unzip, zipinfo and Python. Input reaches the
 * archive in two ways: files made in the temporary folder are registered by AddFile or AddDir and
 * opened when a save runs, while SaveToStreamFromList takes named streams from a string list. The
 * fixture's Make and Save carry the file-based cases. A counting stream that discards its data
 * stands in for output near or past 4 GiB. The later cases make saves fail and check what is left
 * of the stream, the list and the old target.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <doZeraDazivod23/compression/ktZip.h>
#include "ZipReader.h"
#include "support/Streams.h"
#include "support/Tools.h"

namespace {

using namespace std::string_literals;
using kttest::Bytes;
namespace fs = std::filesystem;

// Keeps the order in which ReadZip lists the entries, so comparing the result checks the order of
// the entries as well as their names.
std::vector<std::string> Names(const kttest::ZipContents& zip) {
  std::vector<std::string> names;
  for (const auto& e : zip.Entries) names.push_back(e.Name);
  return names;
}

std::vector<std::string> Lines(const rtl::TStrings& list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(rtl::StringToUtf8(list.Get(i)));
  return lines;
}

// The MS-DOS date and time of a file's birth time (its modification time where the file
// system keeps none), in local time.
std::pair<uint16_t, uint16_t> DosOfBirth(const fs::path& path) {
  // The mask is a request: statx reports in stx_mask which fields it filled in, so the birth time
  // may be read only after its bit has been tested.
  struct statx stx {};
  EXPECT_EQ(statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &stx), 0);
  const time_t t = (stx.stx_mask & STATX_BTIME) ? stx.stx_btime.tv_sec : stx.stx_mtime.tv_sec;
  struct tm local {};
  localtime_r(&t, &local);
  // The date packs years since 1980, month and day as 7, 4 and 5 bits; the time packs hour, minute
  // and half seconds as 5, 6 and 5 bits. For 2024-03-05 13:45:31 the date is 44<<9 | 3<<5 | 5 =
  // 22629 and the time 13<<11 | 45<<5 | 15 = 28079, so the odd second is lost.
  return {static_cast<uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) |
                                local.tm_mday),
          static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2))};
}

// Each test gets its own Dir, so the absolute paths in the expectations are built from Dir and not
// written out.
class ZipArchive : public kttest::TempDirTest {
 protected:
  rtl::AnsiString A(const fs::path& p) const { return p.string(); }
  fs::path Make(const std::string& relative, const std::string& bytes) {
    const fs::path p = Dir / relative;
    fs::create_directories(p.parent_path());
    kttest::WriteFile(p, bytes);
    return p;
  }
  // The stream is new on each call, so offsets in the returned bytes count from 0. An exception
  // from SaveToStream passes through to the test.
  std::string Save(TktZipArchive& zip) {
    rtl::TMemoryStream out;
    zip.SaveToStream(out);
    return Bytes(out);
  }
};

TEST_F(ZipArchive, EmptyArchiveIsTheEndRecordAtTheStreamPosition) {
  TktZipArchive zip;
  // 22 bytes: the four of the signature, then zeros for the disk numbers, entry counts, directory
  // size and offset, and comment length.
  EXPECT_EQ(Save(zip), "PK\x05\x06"s + std::string(18, '\0'));
  rtl::TMemoryStream out;
  out.WriteBuffer("12345", 5);
  int calls = 0;
  zip.SetOnProgress([&](rtl::TObject*) { ++calls; });
  zip.SaveToStream(out);
  // The archive is appended at position 5. The twelve zeros cover disk numbers, counts and
  // directory size; then comes the directory offset, 5 in four little-endian bytes, and a comment
  // length of 0. The offset therefore counts from the start of the stream, not from the start of
  // the archive.
  EXPECT_EQ(Bytes(out), "12345PK\x05\x06"s + std::string(12, '\0') + "\x05\0\0\0\0\0"s);
  EXPECT_EQ(calls, 0);
}

TEST_F(ZipArchive, StoredUpTo128BytesDeflatedAbove) {
  const std::string big = kttest::Text(20000);
  Make("d/empty", "");
  Make("d/s128", std::string(128, 'x'));
  Make("d/s129", std::string(129, 'x'));
  Make("d/text", big);
  TktZipArchive zip;
  for (const char* n : {"empty", "s128", "s129", "text"}) zip.AddFile(A(Dir / "d" / n));
  // With no root set, the folder of the first file added becomes the root, separator included,
  // which is why the entries below carry bare names.
  EXPECT_EQ(zip.RootFolder(), A(Dir / "d") + "/");
  const auto contents = kttest::ReadZip(Save(zip));
  ASSERT_EQ(Names(contents), (std::vector<std::string>{"empty", "s128", "s129", "text"}));
  const auto& e = contents.Entries;
  EXPECT_EQ(e[0].Method, 0);
  EXPECT_EQ(e[0].Size, 0u);
  EXPECT_EQ(e[0].Crc, 0u);
  EXPECT_EQ(e[1].Method, 0);
  // 128 is the last size that is stored, 129 the first that is deflated. The size alone decides
  // here, as both files are runs of one letter that would shrink well.
  EXPECT_EQ(e[1].CompressedSize, 128u);
  EXPECT_EQ(e[2].Method, 8);
  EXPECT_EQ(e[2].Size, 129u);
  EXPECT_EQ(e[3].Method, 8);
  EXPECT_EQ(e[3].Data, big);
  EXPECT_LT(e[3].CompressedSize, big.size() / 3);
  EXPECT_EQ(e[0].Offset, 0u);
  const auto [date, time] = DosOfBirth(Dir / "d" / "text");
  EXPECT_EQ(e[3].Date, date);
  EXPECT_EQ(e[3].Time, time);
}

TEST_F(ZipArchive, AddDirDepthFirstSkipsHiddenAndSpecialEntries) {
  Make("t/b.txt", "b");
  Make("t/a/x.txt", "x");
  Make("t/a/deep/y.txt", "y");
  Make("t/c.txt", "c");
  Make("t/.hidden", "h");
  Make("t/.git/config", "g");
  fs::create_directories(Dir / "t" / "empty");
  // Opening a FIFO that has no writer would block, so a walk that took it for a file could hang
  // the test instead of failing it.
  ASSERT_EQ(mkfifo((Dir / "t" / "pipe").c_str(), 0600), 0);
  fs::create_directory_symlink(Dir / "t", Dir / "t" / "a" / "loop");  // a cycle
  TktZipArchive zip;
  zip.AddDir(A(Dir / "t"));
  // A missing folder adds neither files nor an error line, unlike a missing file given to AddFile.
  zip.AddDir(A(Dir / "missing"));
  EXPECT_EQ(zip.Errors().Count(), 0);
  EXPECT_EQ(zip.FileCount(), 4);
  // Folders are walked in name order, depth first: the first file met is a/deep/y.txt, so
  // its folder becomes the root, and the files outside it keep their whole paths.
  EXPECT_EQ(zip.RootFolder(), A(Dir / "t" / "a" / "deep") + "/");
  const auto contents = kttest::ReadZip(Save(zip));
  const std::string t = A(Dir / "t") + "/";
  EXPECT_EQ(Names(contents),
            (std::vector<std::string>{"y.txt", t + "a/x.txt", t + "b.txt", t + "c.txt"}));
}

TEST_F(ZipArchive, RootFolderAndSeparators) {
  Make("r/in/sub/f.txt", "f");
  Make("outside.txt", "o");
  TktZipArchive zip;
  // Set before the first AddFile, so the root is not taken from that file's folder, which would
  // have been r/in/sub/ and would have left the bare name f.txt.
  zip.SetRootFolder(A(Dir / "r") + "/");
  zip.AddFile(A(Dir / "r" / "in" / "sub" / "f.txt"));
  zip.AddFile(A(Dir / "outside.txt"));
  zip.AddFile(A(Dir / "outside.txt"));              // twice: two entries
  EXPECT_EQ(zip.RootFolder(), A(Dir / "r") + "/");  // a set root stays
  const auto contents = kttest::ReadZip(Save(zip));
  EXPECT_EQ(Names(contents), (std::vector<std::string>{"in/sub/f.txt", A(Dir / "outside.txt"),
                                                       A(Dir / "outside.txt")}));

  // Backslashes in a name become '/'.
  rtl::TMemoryStream data, out;
  data.WriteBuffer("x", 1);
  rtl::TStringList list;
  list.AddObject(u"dir\\sub\\x.txt", &data);
  TktZipArchive plain;
  plain.SaveToStreamFromList(out, list);
  EXPECT_EQ(Names(kttest::ReadZip(Bytes(out))), (std::vector<std::string>{"dir/sub/x.txt"}));
}

// The root comes off a name only where the name begins with it at a folder boundary; a
// name holding it elsewhere is a file outside the root and keeps its whole path.
TEST_F(ZipArchive, RootComesOffOnlyAtTheStartOfAName) {
  struct Row {
    const char* root;
    const char* line;
    const char* entry;
  };
  // "data" takes four characters off "data/a.txt" and leaves "/a.txt", since the next character is
  // a separator. In "database/a.txt" the next character is 'b', so nothing comes off. "logs/" does
  // occur in "catalogs/app.log", but not at its start.
  const Row rows[] = {
      {"data/", "data/a.txt", "a.txt"},
      {"data/", "data/sub/b.txt", "sub/b.txt"},
      {"data/", "olddata/a.txt", "olddata/a.txt"},
      {"data/", "x/data/c.txt", "x/data/c.txt"},
      {"logs/", "catalogs/app.log", "catalogs/app.log"},
      {"dir\\", "dir\\x.txt", "x.txt"},
      {"data", "data/a.txt", "/a.txt"},  // a root without its separator, as it always was
      {"data", "database/a.txt", "database/a.txt"},
      {"Data/", "data/a.txt", "data/a.txt"},  // case significant
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.root) + " " + row.line);
    rtl::TMemoryStream data, out;
    data.WriteBuffer("x", 1);
    rtl::TStringList list;
    list.AddObject(rtl::Utf8ToString(row.line), &data);
    TktZipArchive zip;
    zip.SetRootFolder(row.root);
    zip.SaveToStreamFromList(out, list);
    EXPECT_EQ(Names(kttest::ReadZip(Bytes(out))), (std::vector<std::string>{row.entry}));
  }
}

TEST_F(ZipArchive, NamesAreInTheAnsiCodePage) {
  // On disk the names are UTF-8; the archive takes and stores them in code page 1252.
  Make("n/caf\u00e9.txt", "coffee");
  Make("n/\u65e5.txt", "sun");  // not in the code page: cannot be named, so not found
  TktZipArchive zip;
  zip.AddDir(A(Dir / "n"));
  // The '?' replaces the character the code page lacks. The folder was still read and the other
  // file was added, so one such name costs its own entry and not the whole walk.
  EXPECT_EQ(Lines(zip.Errors()),
            (std::vector<std::string>{"File " + A(Dir / "n") + "/?.txt not found!"}));
  // The accented letter is the single byte E9 in the archive, where the name on disk has the two
  // bytes C3 A9.
  EXPECT_EQ(Names(kttest::ReadZip(Save(zip))), (std::vector<std::string>{"caf\xE9.txt"}));
}

TEST_F(ZipArchive, MissingFileIsAnErrorLine) {
  TktZipArchive zip;
  const rtl::AnsiString missing = A(Dir / "nope.txt");
  zip.AddFile(missing);
  zip.AddFile(A(Dir));  // a folder is not a file
  EXPECT_EQ(zip.FileCount(), 0);
  EXPECT_EQ(Lines(zip.Errors()), (std::vector<std::string>{"File " + missing + " not found!",
                                                           "File " + A(Dir) + " not found!"}));
  // The root comes from the first file that is actually added; a path that was refused must not
  // set it.
  EXPECT_TRUE(zip.RootFolder().empty());
  zip.SetComment("c");
  zip.Clear();
  EXPECT_EQ(zip.Errors().Count(), 0);
  EXPECT_TRUE(zip.Comment().empty());
}

TEST_F(ZipArchive, ProgressOncePerEntryAfterItsDataBeforeTheDirectory) {
  Make("p/1", std::string(300, 'a'));
  Make("p/2", "bb");
  TktZipArchive zip;
  zip.AddDir(A(Dir / "p"));
  rtl::TMemoryStream out;
  std::vector<int64_t> sizes;
  // The callback looks at the output while the save is still running, so each recorded size is the
  // length of the stream at the end of one entry.
  zip.SetOnProgress([&](rtl::TObject* sender) {
    EXPECT_EQ(sender, &zip);
    sizes.push_back(out.Size());
    EXPECT_EQ(out.Position(), out.Size());
  });
  zip.SaveToStream(out);
  const auto contents = kttest::ReadZip(Bytes(out));
  ASSERT_EQ(sizes.size(), 2u);
  // With no gap after an entry's data, the length after the first entry is the offset of the
  // second one's local header, and the length after the second is the start of the central
  // directory.
  EXPECT_EQ(sizes[0], contents.Entries[1].Offset);
  EXPECT_EQ(sizes[1], contents.CentralStart);
  // Saving again gives the same entries.
  EXPECT_EQ(Names(kttest::ReadZip(Save(zip))), Names(contents));
}

TEST_F(ZipArchive, CommentGoesIntoTheEndRecord) {
  TktZipArchive zip;
  zip.SetComment("made by a test");
  EXPECT_EQ(kttest::ReadZip(Save(zip)).Comment, "made by a test");
  // The end record holds the comment length in 16 bits, so at most 65535 bytes fit; 70000 would
  // wrap to 4464. The empty stream below shows that the length is checked before anything is
  // written.
  zip.SetComment(std::string(70000, 'c'));
  rtl::TMemoryStream out;
  EXPECT_THROW(zip.SaveToStream(out), EktZipError);
  EXPECT_EQ(out.Size(), 0);
}

TEST_F(ZipArchive, FromListReadsWholeStreamsAndGivesThemBack) {
  rtl::TMemoryStream a, b, out;
  a.WriteBuffer("alpha", 5);
  const std::string big = kttest::Text(5000);
  b.WriteBuffer(big.data(), static_cast<int64_t>(big.size()));
  // Leaves the stream in its middle. The entry must still hold all of "alpha", so the save has to
  // rewind, and it ends with the stream at 5 rather than back at 3.
  a.SetPosition(3);
  rtl::TStringList list;
  list.AddObject(u"a.txt", &a);
  list.AddObject(u"sub/b.txt", &b);
  TktZipArchive zip;
  zip.SetRootFolder("sub/");
  // While the save runs, each written entry's record sits in its line's object slot.
  std::vector<std::string> slots;
  zip.SetOnProgress([&](rtl::TObject*) {
    std::string kinds;
    for (int i = 0; i < list.Count(); ++i) {
      // R marks a slot that holds the entry's record, S one that still holds the caller's stream.
      kinds += dynamic_cast<TktZipLocalFile*>(list.Objects(i)) ? 'R' : 'S';
    }
    slots.push_back(kinds);
  });
  zip.SaveToStreamFromList(out, list);
  EXPECT_EQ(slots, (std::vector<std::string>{"RS", "RR"}));
  // The records are gone from the slots after the save and the caller's streams are back, so the
  // list can be saved again.
  EXPECT_EQ(list.Objects(0), &a);
  EXPECT_EQ(list.Objects(1), &b);
  EXPECT_EQ(a.Position(), 5);
  EXPECT_EQ(zip.FileCount(), 0);
  const auto contents = kttest::ReadZip(Bytes(out));
  ASSERT_EQ(Names(contents), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(contents.Entries[0].Data, "alpha");
  EXPECT_EQ(contents.Entries[1].Method, 8);
  EXPECT_EQ(contents.Entries[1].Data, big);
  // The current local time.
  const time_t now = ::time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  EXPECT_EQ(contents.Entries[0].Date,
            ((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);

  // The two valid lines before this one are not written either: a line without a stream is found
  // before the first byte goes out.
  list.AddObject(u"no stream", nullptr);
  rtl::TMemoryStream out2;
  EXPECT_THROW(zip.SaveToStreamFromList(out2, list), EktZipError);
  EXPECT_EQ(out2.Size(), 0);
}

// --- Faults: what the records cannot hold, and files that vanish ------------------------

// Counts what is written without keeping it; can start at any position.
class CountingStream : public rtl::TStream {
  RTL_CLASS(CountingStream, rtl::TStream)
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t count) override {
    Pos += count;
    // Size_ is the furthest position reached, so writing again over earlier bytes does not count
    // them twice.
    Size_ = std::max(Size_, Pos);
    return count;
  }
  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override {
    Pos = (origin == rtl::TSeekOrigin::soBeginning ? 0
           : origin == rtl::TSeekOrigin::soCurrent ? Pos
                                                   : Size_) +
          offset;
    return Pos;
  }
  // Public so that a test can place the stream at a large position without writing up to it; both
  // are to be set together, or Size_ lags behind Pos until the next write.
  int64_t Pos = 0, Size_ = 0;
};

// A stream of Size zero bytes that are never stored.
class ZeroStream : public CountingStream {
  RTL_CLASS(ZeroStream, CountingStream)
 public:
  explicit ZeroStream(int64_t size) { Size_ = size; }
  int64_t Read(void* buffer, int64_t count) override {
    const int64_t n = std::max<int64_t>(0, std::min(count, Size_ - Pos));
    std::memset(buffer, 0, static_cast<size_t>(n));
    Pos += n;
    return n;
  }
};

// Past the limits of the plain records the archive takes ZIP64 records instead of raising:
// more than 65535 entries, and a directory that starts past 4 GiB although the entry's
// header fits below it (the ZIP64 end record and locator, 76 bytes, before the end record).
TEST_F(ZipArchive, LimitsOfTheRecordsTakeZip64InsteadOfCorrupting) {
  TktZipArchive zip;
  rtl::TMemoryStream tiny;
  tiny.WriteBuffer("t", 1);

  rtl::TStringList many;
  // One stream serves all the lines, which works because each entry reads it from its start.
  for (int i = 0; i < 65536; ++i) many.AddObject(u"e", &tiny);
  CountingStream out1;
  zip.SaveToStreamFromList(out1, many);
  // Each entry takes 79 bytes: local header 30, name 1, data 1, central header 46 and name 1. With
  // the ZIP64 record (56), its locator (20) and the end record (22) that makes 65536 * 79 + 98 =
  // 5177442.
  EXPECT_EQ(out1.Size_, 65536 * (30 + 1 + 1 + 46 + 1) + 56 + 20 + 22);

  rtl::TStringList small;
  small.AddObject(u"s", &tiny);
  CountingStream out3;
  // The local header starts at 4294967286, which still fits 32 bits, so the central header stays
  // at 46 + 1 bytes without an extra field. The entry takes 32 bytes, so the directory starts at
  // 2^32 + 22 and needs the ZIP64 end record.
  const int64_t base = (int64_t{1} << 32) - 10;
  out3.Pos = out3.Size_ = base;
  zip.SaveToStreamFromList(out3, small);
  EXPECT_EQ(out3.Size_, base + (30 + 1 + 1) + (46 + 1) + 56 + 20 + 22);
  EXPECT_EQ(small.Objects(0), &tiny);
}

// A file of 0xFFFFFFFF bytes: the size fits 32 bits, but that value means "in the ZIP64
// field" to readers, so the entry takes ZIP64 sizes.
TEST_F(ZipArchive, FileOf4GiBLessOneTakesZip64Sizes) {
  const fs::path sparse = Dir / "sparse.bin";
  { kttest::WriteFile(sparse, ""); }
  // Extending the empty file gives it its length without writing the zeros; on file systems with
  // sparse files it takes almost no disk space.
  fs::resize_file(sparse, 0xFFFFFFFFu);
  TktZipArchive zip;
  zip.AddFile(A(sparse));
  rtl::TMemoryStream out;
  zip.SaveToStream(out);
  const std::string bytes = Bytes(out);
  EXPECT_EQ(kttest::Le16(bytes, 4), 45);
  EXPECT_EQ(kttest::Le32(bytes, 22), 0xFFFFFFFFu);
  // The extra field is a 4-byte header and two 8-byte sizes. It follows the 30-byte local header
  // and the 10 letters of "sparse.bin", so the uncompressed size, which comes first, is at 30 + 10
  // + 4 = 44.
  EXPECT_EQ(kttest::Le16(bytes, 28), 20);
  EXPECT_EQ(kttest::Le64(bytes, 30 + 10 + 4), 0xFFFFFFFFu);
}

TEST_F(ZipArchive, FileThatVanishedRaisesFileOpenError) {
  Make("v/1", "one");
  Make("v/2", "two");
  TktZipArchive zip;
  zip.AddDir(A(Dir / "v"));
  // AddDir has only noted the path; the file is opened when its entry is written, so the loss
  // shows up in the middle of the save.
  fs::remove(Dir / "v" / "2");
  rtl::TMemoryStream out;
  EXPECT_THROW(zip.SaveToStream(out), rtl::EFOpenError);
  // The first entry was written; no central directory followed.
  EXPECT_EQ(Bytes(out).substr(0, 4), "PK\x03\x04");
  EXPECT_EQ(Bytes(out).find("PK\x01\x02"), std::string::npos);
  // The failed save does not drop the registered files, not even the one that is gone.
  EXPECT_EQ(zip.FileCount(), 2);
}

TEST_F(ZipArchive, SaveToFileReplacesAndReportsCreateErrors) {
  Make("f/x", "x");
  TktZipArchive zip;
  zip.AddFile(A(Dir / "f" / "x"));
  const fs::path target = Dir / "out.zip";
  // Longer than the new archive, which takes about a hundred bytes, so a save that wrote over the
  // old file without cutting it would leave z's after the end record.
  kttest::WriteFile(target, std::string(1000, 'z'));
  zip.SaveToFile(A(target));
  EXPECT_EQ(Names(kttest::ReadZip(kttest::ReadFile(target))), (std::vector<std::string>{"x"}));
  EXPECT_THROW(zip.SaveToFile(A(Dir / "no" / "such" / "dir.zip")), rtl::EFCreateError);
}

TEST_F(ZipArchive, AFailedSaveToFileLeavesTheOldArchive) {
  Make("f/x", "x");
  Make("f/y", std::string(1000, 'y'));
  const fs::path target = Dir / "out.zip";
  TktZipArchive old;
  old.AddFile(A(Dir / "f" / "x"));
  old.SaveToFile(A(target));
  const std::string saved = kttest::ReadFile(target);

  TktZipArchive zip;
  zip.AddFile(A(Dir / "f" / "x"));
  zip.AddFile(A(Dir / "f" / "y"));
  // x comes first and can be written, so the save fails with part of the new archive already
  // produced, not before it has begun.
  fs::remove(Dir / "f" / "y");  // gone by the time it is written
  EXPECT_THROW(zip.SaveToFile(A(target)), rtl::EFOpenError);
  EXPECT_TRUE(kttest::ReadFile(target) == saved);
  EXPECT_FALSE(fs::exists(target.string() + ".tmp"));

  // A target that could not be made anew is refused as before, and stays.
  fs::permissions(target, fs::perms::owner_read);
  if (::access(target.c_str(), W_OK) != 0) {  // not when the tests run as root
    EXPECT_THROW(old.SaveToFile(A(target)), rtl::EFCreateError);
    EXPECT_TRUE(kttest::ReadFile(target) == saved);
  }
  // Write permission comes back first, so that the next refusal can only be due to the share lock
  // held by holder.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  {
    rtl::TFileStream holder(rtl::Utf8ToString(target.string()),
                            rtl::fmOpenRead | rtl::fmShareDenyWrite);
    EXPECT_THROW(old.SaveToFile(A(target)), rtl::EFCreateError);
  }
  EXPECT_TRUE(kttest::ReadFile(target) == saved);
}

TEST_F(ZipArchive, SaveToFileWritesThroughALink) {
  Make("f/x", "x");
  const fs::path real = Dir / "real.zip", link = Dir / "link.zip";
  kttest::WriteFile(real, "old");
  fs::create_symlink(real, link);
  TktZipArchive zip;
  zip.AddFile(A(Dir / "f" / "x"));
  {
    // The file the link leads to is the one whose share lock counts.
    rtl::TFileStream holder(rtl::Utf8ToString(real.string()),
                            rtl::fmOpenRead | rtl::fmShareDenyWrite);
    EXPECT_THROW(zip.SaveToFile(A(link)), rtl::EFCreateError);
    EXPECT_EQ(kttest::ReadFile(real), "old");
  }
  zip.SaveToFile(A(link));
  // Putting a new file in place of the link's own name would turn link.zip into a regular file and
  // leave real.zip with its old contents; both are checked.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Names(kttest::ReadZip(kttest::ReadFile(real))), (std::vector<std::string>{"x"}));
}

// --- Real tools -------------------------------------------------------------------------

TEST_F(ZipArchive, UnzipAndPythonZipfileAgree) {
  KT_REQUIRE_TOOL("unzip");
  KT_REQUIRE_TOOL("python3");
  const std::string text = kttest::Text(100000);
  // Pseudorandom bytes hardly compress, yet the entry is expected with method 8 below: above 128
  // bytes data is deflated whether or not that makes it smaller.
  const std::string noise = kttest::Pseudorandom(3000);
  Make("tree/a.txt", text);
  Make("tree/sub/b.bin", noise);
  Make("tree/sub/tiny", "tiny");
  Make("tree/zero", "");
  TktZipArchive zip;
  zip.AddDir(A(Dir / "tree"));
  zip.SetRootFolder(A(Dir / "tree") + "/");
  zip.SetComment("tool check");
  const fs::path archive = Dir / "t.zip";
  zip.SaveToFile(A(archive));

  std::string out;
  EXPECT_EQ(kttest::Run("unzip -t " + kttest::Quote(archive.string()), &out), 0) << out;
  EXPECT_NE(out.find("No errors detected"), std::string::npos) << out;

  // testzip returns None when the data of the entries matches their checksums. The script then
  // prints the comment and one line per entry, in directory order, for the exact comparison at the
  // end.
  const char* script =
      "import sys, zipfile, zlib\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "print(z.comment.decode())\n"
      "for i in z.infolist():\n"
      "    d = z.read(i)\n"
      "    assert zlib.crc32(d) == i.CRC and len(d) == i.file_size\n"
      "    print(i.filename, i.compress_type, i.file_size, '%08x' % i.CRC, '%d-%02d-%02d "
      "%02d:%02d:%02d' % i.date_time)\n";
  kttest::WriteFile(Dir / "check.py", script);
  ASSERT_EQ(kttest::Run("python3 " + kttest::Quote((Dir / "check.py").string()) + " " +
                            kttest::Quote(archive.string()),
                        &out),
            0);
  // Unpacks what DosOfBirth packed, in the layout the script prints: 22629 and 28079 give
  // "2024-03-05 13:45:30", with the seconds always even.
  const auto stamp = [&](const fs::path& p) {
    const auto [d, t] = DosOfBirth(p);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d-%02d-%02d %02d:%02d:%02d", 1980 + (d >> 9), (d >> 5) & 15,
                  d & 31, t >> 11, (t >> 5) & 63, (t & 31) * 2);
    return std::string(buf);
  };
  // Padded to eight digits like the script's %08x, so that a checksum with leading zeros still
  // compares equal.
  const auto crc = [](const std::string& s) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08lx",
                  crc32(0L, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
    return std::string(buf);
  };
  const fs::path tree = Dir / "tree";
  // The order is part of the check: files and folders are walked together by name, so the contents
  // of sub come between a.txt and zero.
  EXPECT_EQ(out,
            "tool check\n"
            "a.txt 8 100000 " +
                crc(text) + " " + stamp(tree / "a.txt") +
                "\n"
                "sub/b.bin 8 3000 " +
                crc(noise) + " " + stamp(tree / "sub/b.bin") +
                "\n"
                "sub/tiny 0 4 " +
                crc("tiny") + " " + stamp(tree / "sub/tiny") +
                "\n"
                "zero 0 0 00000000 " +
                stamp(tree / "zero") + "\n");
}

TEST_F(ZipArchive, ZipinfoListsMethods) {
  KT_REQUIRE_TOOL("zipinfo");
  // 1000 bytes and 1 byte lie on either side of the 128-byte limit, so the listing must show both
  // methods: defN for deflated, stor for stored.
  Make("z/big", kttest::Text(1000));
  Make("z/small", "s");
  TktZipArchive zip;
  zip.AddDir(A(Dir / "z"));
  zip.SaveToFile(A(Dir / "z.zip"));
  std::string out;
  ASSERT_EQ(kttest::Run("zipinfo " + kttest::Quote((Dir / "z.zip").string()), &out), 0);
  EXPECT_NE(out.find("defN"), std::string::npos) << out;
  EXPECT_NE(out.find("stor"), std::string::npos) << out;
  EXPECT_NE(out.find("2 files"), std::string::npos) << out;
}

}  // namespace

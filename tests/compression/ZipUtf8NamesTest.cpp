// TktZipArchive's UTF-8 names: off by default, and then the bytes of every header stay as
// they were; on, names in UTF-8 with the language-encoding flag in both headers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <doZeraDazivod23/compression/ktZip.h>
#include "ZipReader.h"
#include "support/Files.h"
#include "support/Streams.h"
#include "support/Tools.h"

namespace {

namespace fs = std::filesystem;
using kttest::Bytes;
using kttest::Le16;
using kttest::Le32;

// The header fields that name encoding touches, of every entry, from both headers.
struct NameFields {
  std::string Name;
  uint16_t LocalFlags, CentralFlags, MadeBy, VersionNeeded;
  uint32_t External;
};

std::vector<NameFields> ReadNameFields(const std::string& zip) {
  std::vector<NameFields> out;
  const kttest::ZipContents contents = kttest::ReadZip(zip);  // checks the records agree
  size_t p = contents.CentralStart;
  for (const kttest::ZipEntry& e : contents.Entries) {
    out.push_back({e.Name, Le16(zip, e.Offset + 6), Le16(zip, p + 8), Le16(zip, p + 4),
                   Le16(zip, p + 6), Le32(zip, p + 38)});
    p += 46 + Le16(zip, p + 28) + Le16(zip, p + 30) + Le16(zip, p + 32);
  }
  return out;
}

class ZipUtf8Names : public kttest::TempDirTest {
 protected:
  void Make(const std::string& relative, const std::string& bytes) {
    fs::create_directories((Dir / relative).parent_path());
    kttest::WriteFile(Dir / relative, bytes);
  }
  static std::string Save(TktZipArchive& zip) {
    rtl::TMemoryStream out;
    zip.SaveToStream(out);
    return Bytes(out);
  }
};

TEST_F(ZipUtf8Names, OffByDefaultKeepsTheCodePageAndTheOldHeaders) {
  Make("n/caf\u00e9.txt", "coffee");
  fs::permissions(Dir / "n/caf\u00e9.txt", fs::perms(0755));  // no mode goes into an MS-DOS archive
  Make("n/\u65e5\u672c.txt", "sun");
  TktZipArchive zip;
  EXPECT_FALSE(zip.Utf8Names());
  zip.AddDir((Dir / "n").string());
  EXPECT_EQ(zip.Errors().Count(), 1);  // the name the code page cannot hold
  const std::vector<NameFields> fields = ReadNameFields(Save(zip));
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].Name, "caf\xE9.txt");
  EXPECT_EQ(fields[0].LocalFlags, 0);
  EXPECT_EQ(fields[0].CentralFlags, 0);
  EXPECT_EQ(fields[0].MadeBy, 20);
  EXPECT_EQ(fields[0].VersionNeeded, 20);
  EXPECT_EQ(fields[0].External, 0u);
}

TEST_F(ZipUtf8Names, OnStoresUtf8WithTheFlagInBothHeaders) {
  Make("n/caf\u00e9.txt", "coffee");
  Make("n/\u65e5\u672c/\u65e5\u672c.txt", std::string(500, 'x'));  // deflated
  Make("n/plain.txt", "p");
  // Each entry keeps its file's permission bits, the executable bit among them.
  fs::permissions(Dir / "n/caf\u00e9.txt", fs::perms(0644));
  fs::permissions(Dir / "n/\u65e5\u672c/\u65e5\u672c.txt", fs::perms(0755));
  fs::permissions(Dir / "n/plain.txt", fs::perms(0600));
  TktZipArchive zip;
  zip.SetUtf8Names(true);
  zip.AddDir((Dir / "n").string());
  EXPECT_EQ(zip.Errors().Count(), 0);
  // The root folder that the first file set is UTF-8 too, and comes off every name.
  EXPECT_EQ(zip.RootFolder(), (Dir / "n").string() + "/");
  const std::string bytes = Save(zip);
  const std::vector<NameFields> fields = ReadNameFields(bytes);
  std::vector<std::string> names;
  std::vector<uint32_t> modes;
  for (const NameFields& f : fields) {
    names.push_back(f.Name);
    modes.push_back(f.External >> 16);
    EXPECT_EQ(f.LocalFlags, 1 << 11) << f.Name;
    EXPECT_EQ(f.CentralFlags, 1 << 11) << f.Name;
    EXPECT_EQ(f.MadeBy, (3 << 8) | 20) << f.Name;  // a Unix host: readers take names as they are
    EXPECT_EQ(f.VersionNeeded, 20) << f.Name;
    EXPECT_EQ(f.External & 0xFFFF, 0u) << f.Name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"caf\u00e9.txt", "plain.txt",
                                             "\u65e5\u672c/\u65e5\u672c.txt"}));
  EXPECT_EQ(modes, (std::vector<uint32_t>{0100644, 0100600, 0100755}));
  EXPECT_EQ(kttest::ReadZip(bytes).Entries[2].Data, std::string(500, 'x'));

  // The setting outlives Clear, like OnProgress; the file names themselves are UTF-8 too.
  zip.Clear();
  EXPECT_TRUE(zip.Utf8Names());
  zip.AddFile((Dir / "n" / "caf\u00e9.txt").string());
  zip.SaveToFile((Dir / "\u65e5.zip").string());
  EXPECT_EQ(ReadNameFields(kttest::ReadFile(Dir / "\u65e5.zip"))[0].Name, "caf\u00e9.txt");
}

TEST_F(ZipUtf8Names, FromListTakesTheLinesAsUnicode) {
  rtl::TMemoryStream data;
  data.WriteBuffer("d", 1);
  rtl::TStringList lines;
  lines.AddObject(u"dir\\caf\u00e9.txt", &data);
  lines.AddObject(u"\u65e5\u672c.txt", &data);
  for (const bool utf8 : {false, true}) {
    TktZipArchive zip;
    zip.SetUtf8Names(utf8);
    rtl::TMemoryStream out;
    zip.SaveToStreamFromList(out, lines);
    const std::vector<NameFields> fields = ReadNameFields(Bytes(out));
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].Name, utf8 ? "dir/caf\u00e9.txt" : "dir/caf\xE9.txt");
    EXPECT_EQ(fields[1].Name, utf8 ? "\u65e5\u672c.txt" : "??.txt");
    EXPECT_EQ(fields[1].CentralFlags, utf8 ? 1 << 11 : 0);
    EXPECT_EQ(fields[1].External, utf8 ? 0100644u << 16 : 0u);  // a stream has no mode of its own
  }
}

TEST_F(ZipUtf8Names, PythonZipfileAndUnzipShowTheNames) {
  KT_REQUIRE_TOOL("python3");
  KT_REQUIRE_TOOL("unzip");
  Make("n/caf\u00e9.txt", "c");
  Make("n/\u65e5\u672c.txt", "s");
  TktZipArchive zip;
  zip.SetUtf8Names(true);
  zip.AddDir((Dir / "n").string());
  const fs::path archive = Dir / "u.zip";
  zip.SaveToFile(archive.string());
  std::string out;
  ASSERT_EQ(kttest::Run("python3 -c 'import sys, zipfile; print(*zipfile.ZipFile(sys.argv[1])."
                        "namelist())' " +
                            kttest::Quote(archive.string()),
                        &out),
            0);
  EXPECT_EQ(out, "caf\u00e9.txt \u65e5\u672c.txt\n");
  ASSERT_EQ(kttest::Run("LC_ALL=C.UTF-8 unzip -Z1 " + kttest::Quote(archive.string()), &out), 0);
  EXPECT_EQ(out, "caf\u00e9.txt\n\u65e5\u672c.txt\n");
}

}  // namespace

namespace {

// A name the code page cannot hold is reported under the '?'s it turns into, and is not
// looked up by them: a file that really bears that name is packed once, as itself.
TEST_F(ZipUtf8Names, AnUnstorableNameIsNeverTakenForTheFileItsQuestionMarksName) {
  Make("q/\u65e5\u672c.txt", "sun");
  Make("q/??.txt", "questions");
  Make("q/\u65e5/inner.txt", "inside");
  TktZipArchive zip;
  const std::string folder = (Dir / "q").string();
  zip.AddDir(folder);
  ASSERT_EQ(zip.FileCount(), 1);
  const kttest::ZipContents contents = kttest::ReadZip(Save(zip));
  ASSERT_EQ(contents.Entries.size(), 1u);
  EXPECT_EQ(contents.Entries[0].Name, "??.txt");
  ASSERT_EQ(zip.Errors().Count(), 2);
  EXPECT_EQ(rtl::StringToUtf8(zip.Errors().Get(0)), "Folder " + folder + "/?/ not found!");
  EXPECT_EQ(rtl::StringToUtf8(zip.Errors().Get(1)), "File " + folder + "/??.txt not found!");
  ASSERT_EQ(zip.UnstorableNames().Count(), 2);
  EXPECT_EQ(rtl::StringToUtf8(zip.UnstorableNames().Get(0)), folder + "/\u65e5");
  EXPECT_EQ(rtl::StringToUtf8(zip.UnstorableNames().Get(1)), folder + "/\u65e5\u672c.txt");
  zip.Clear();
  EXPECT_EQ(zip.UnstorableNames().Count(), 0);
}

}  // namespace

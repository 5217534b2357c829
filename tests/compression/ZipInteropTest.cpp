// TktZipReader on archives that other programs write from one tree: folders, an empty
// file and an empty folder, a UTF-8 name, comments, data descriptors and ZIP64 fields.
// Each writer's case is skipped, with the reason, where the program is missing.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <doZeraDazivod23/compression/ktZipReader.h>
#include "support/Files.h"
#include "support/Streams.h"
#include "support/Tools.h"

namespace {

namespace fs = std::filesystem;

// Runs one fixed tree of files through several archive writers and checks that the reader gets the
// same tree back from each. A table row gives a shell command and the tool it needs; the fixture
// writes the tree into a scratch folder, and the parameterised test runs the command there, then
// reads the archive entry by entry, in a checking pass, and by extraction to a second folder. One
// map of names and contents both creates the tree and serves as the expected result, so a file
// added to it is covered for every writer.
struct Writer {
  // Also becomes the last part of the test's name, so it must be unique among the rows and hold
  // only letters, digits and underscores.
  const char* Name;
  const char* Tool;
  // Run in the tree's folder; writes ../a.zip.
  const char* Command;
  bool Comment;  // the archive has the comment "made here"
};

// GoogleTest finds this by argument-dependent lookup; without it a failing parameter would be
// shown as raw bytes.
void PrintTo(const Writer& w, std::ostream* os) {
  *os << w.Name;
}

// Python's zipfile, to a seekable file or (streamed) through a pipe, which gives data
// descriptors; force_zip64 puts ZIP64 fields in every local header.
#define KT_PYTHON_ZIP(target, zip64)                                                            \
  "python3 -c 'import os, sys, zipfile\n"                                                       \
  "z = zipfile.ZipFile(" target                                                                 \
  ", \"w\", zipfile.ZIP_DEFLATED)\n"                                                            \
  "z.comment = b\"made here\"\n"                                                                \
  "for root, dirs, files in sorted(os.walk(\".\")):\n"                                          \
  "  for d in sorted(dirs): z.write(os.path.join(root, d))\n"                                   \
  "  for f in sorted(files):\n"                                                                 \
  "    with open(os.path.join(root, f), \"rb\") as i, z.open(os.path.join(root, f)[2:], \"w\"," \
  " force_zip64=" zip64                                                                         \
  ") as o: o.write(i.read())\n"                                                                 \
  "z.close()'"

// The archive goes beside the tree, not into it, so that a writer packing the current folder does
// not meet its own output.
const Writer kWriters[] = {
    {"zip", "zip", "printf 'made here\\n' | zip -qr -z ../a.zip .", true},
    {"zip_descriptors", "zip", "zip -qr -fd ../a.zip .", false},
    {"zip_zip64", "zip", "zip -qr -fz ../a.zip .", false},
    {"python", "python3", KT_PYTHON_ZIP("\"../a.zip\"", "False"), true},
    {"python_zip64_streamed", "python3",
     KT_PYTHON_ZIP("sys.stdout.buffer", "True") " | cat > ../a.zip", true},
    {"bsdtar", "bsdtar", "bsdtar --format zip -cf ../a.zip .", false},
    {"sevenzip", "7z", "7z a -tzip -bd -bso0 ../a.zip .", false},
};

class ZipInterop : public testing::TestWithParam<Writer> {
 protected:
  kttest::TempDir Scratch;
  // Initialised from Scratch, so it must stay declared after it.
  const fs::path Tree = Scratch / "tree";
  // The escape in the last name ends at the dot; a hex digit straight after it would be taken as
  // part of the escape.
  const std::map<std::string, std::string> Files = {
      {"top.txt", kttest::Text(50000)},
      {"empty", ""},
      {"sub/rand.bin", kttest::Pseudorandom(20000)},
      {"sub/\xc3\xbc.txt", "umlaut\n"},
  };
  void SetUp() override {
    for (const auto& [name, data] : Files) {
      // For top.txt this makes the tree's root, for sub/rand.bin the subfolder; a folder that
      // already exists is no error.
      fs::create_directories((Tree / name).parent_path());
      kttest::WriteFile(Tree / name, data);
    }
    fs::create_directories(Tree / "emptydir");
  }
};

// Names without the "./" some writers keep.
std::string Plain(std::string name) {
  while (name.compare(0, 2, "./") == 0) name.erase(0, 2);
  // "./sub/rand.bin" becomes "sub/rand.bin", and an entry for the root itself, "./", becomes an
  // empty name.
  return name;
}

TEST_P(ZipInterop, ReadsTestsAndExtractsTheTree) {
  const Writer& w = GetParam();
  KT_REQUIRE_TOOL(w.Tool);
  std::string out;
  ASSERT_EQ(kttest::Run("cd " + kttest::Quote(Tree.string()) + " && " + w.Command + " 2>&1", &out),
            0)
      << out;
  TktZipReader zip(rtl::Utf8ToString((Scratch / "a.zip").string()));
  if (w.Comment) {
    // The zip row pipes a newline after the text, so only its nine characters are compared.
    EXPECT_EQ(zip.Comment().substr(0, 9), "made here");
  }
  // Writers order their entries differently, so entries are looked up by plain name; if a name
  // came twice, the later index would win.
  std::map<std::string, int64_t> index;
  for (int64_t i = 0; i < zip.Count(); ++i) index[Plain(zip.Entry(i).Name)] = i;
  for (const auto& [name, data] : Files) {
    ASSERT_EQ(index.count(name), 1u) << name;
    rtl::TMemoryStream read;
    zip.ReadEntry(index[name], read);
    EXPECT_EQ(kttest::Bytes(read), data) << name;
    EXPECT_FALSE(zip.Entry(index[name]).IsFolder) << name;
  }
  const auto folder = index.find("emptydir/");
  ASSERT_NE(folder, index.end());
  EXPECT_TRUE(zip.Entry(folder->second).IsFolder);

  const TktZipSummary tested = zip.Test(2, nullptr, nullptr);
  EXPECT_EQ(tested.Failed, 0);
  // Count includes the folder entries, so the checking pass has to count those as done too.
  EXPECT_EQ(tested.Done, zip.Count());
  std::string failures;
  TktZipExtractOptions options;
  options.Jobs = 2;
  options.OnEntry = [&](const TktZipEntry&, TktZipOutcome o, TktZipFailure, const rtl::String& m) {
    if (o == TktZipOutcome::Failed) failures += rtl::StringToUtf8(m) + "\n";
  };
  const TktZipSummary extracted =
      zip.Extract(rtl::Utf8ToString((Scratch / "out").string()), options);
  EXPECT_EQ(extracted.Failed, 0) << failures;
  for (const auto& [name, data] : Files) {
    EXPECT_EQ(kttest::ReadFile(Scratch / "out" / name), data) << name;
  }
  // The map holds only files, so the empty folder needs its own check.
  EXPECT_TRUE(fs::is_directory(Scratch / "out" / "emptydir"));
}

INSTANTIATE_TEST_SUITE_P(Writers, ZipInterop, testing::ValuesIn(kWriters),
                         [](const auto& row) { return std::string(row.param.Name); });

}  // namespace

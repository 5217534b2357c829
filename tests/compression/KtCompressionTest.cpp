// kt zip and kt gunzip run as a user runs them: names the code page cannot hold, UTF-8
// names, standard output, and what gunzip says of members it does not take.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ZipReader.h"
#include "kt/StreamIO.h"
#include "support/Files.h"
#include "support/KtProcess.h"
#include "support/Tools.h"

namespace {

namespace fs = std::filesystem;

// kt's outputs go only forward: the position is the count written, a seek to it (from the
// start, or by nothing from anywhere) answers it, and any other seek raises.
TEST(KtForwardOutput, AnswersOnlyTheSeeksThatMoveNothing) {
  rtl::TMemoryStream dest;
  kt::HeldOutput out(dest, "named");
  EXPECT_EQ(out.Position(), 0);
  out.WriteBuffer("abc", 3);
  EXPECT_EQ(out.Position(), 3);
  EXPECT_EQ(out.Seek(0, rtl::TSeekOrigin::soEnd), 3);
  EXPECT_EQ(out.Seek(3, rtl::TSeekOrigin::soBeginning), 3);
  EXPECT_THROW(out.Seek(0, rtl::TSeekOrigin::soBeginning), rtl::EStreamError);
  EXPECT_THROW(out.Seek(1, rtl::TSeekOrigin::soCurrent), rtl::EStreamError);
  EXPECT_EQ(out.Write("d", 0), 0);
  EXPECT_EQ(out.Count(), 3);
  EXPECT_EQ(dest.Size(), 3);
}
using kttest::RunKt;

using kttest::RunKtWithInput;

std::vector<std::string> Names(const std::string& zip) {
  std::vector<std::string> names;
  for (const kttest::ZipEntry& e : kttest::ReadZip(zip).Entries) names.push_back(e.Name);
  return names;
}

class CompressionTool : public kttest::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    Tree = Dir / "uni";
    fs::create_directories(Tree / "sub");
    kttest::WriteFile(Tree / "caf\u00e9.txt", "coffee");
    kttest::WriteFile(Tree / "\u65e5\u672c.txt", "sun");
    kttest::WriteFile(Tree / "sub" / "ok.txt", "ok");
  }
  fs::path Tree;
};

TEST_F(CompressionTool, ZipStoresInUtf8WhatTheCodePageCannotHold) {
  const fs::path out = Dir / "a.zip";
  const kttest::KtResult r =
      RunKt({"zip", "--root", Tree.string(), out.string(), Tree.string(), (Dir / "gone").string()});
  EXPECT_EQ(r.ExitCode, 1);
  // Every name kept, all in UTF-8 with bit 11; missing paths reported in the library's words.
  EXPECT_EQ(r.Err, "kt: File " + (Dir / "gone").string() + " not found!\n");
  const std::string archive = kttest::ReadFile(out);
  EXPECT_EQ(Names(archive),
            (std::vector<std::string>{"caf\u00e9.txt", "sub/ok.txt", "\u65e5\u672c.txt"}));
  EXPECT_EQ(kttest::Le16(archive, 6), 1 << 11);  // the first local header's flags

  // A folder whose own name the code page cannot hold: its files kept too.
  fs::create_directories(Tree / "\u65e5");
  kttest::WriteFile(Tree / "\u65e5" / "x.txt", "x");
  const kttest::KtResult folder =
      RunKt({"zip", "--root", Tree.string(), out.string(), Tree.string()});
  EXPECT_EQ(folder.ExitCode, 0) << folder.Err;
  EXPECT_EQ(folder.Err, "");
  EXPECT_EQ(Names(kttest::ReadFile(out)),
            (std::vector<std::string>{"caf\u00e9.txt", "sub/ok.txt", "\u65e5/x.txt",
                                      "\u65e5\u672c.txt"}));
}

TEST_F(CompressionTool, ZipFollowsLinksAsTheArchiveDoes) {
  // A linked folder outside the tree with a name in it that the code page cannot hold, and
  // a link back to the top that the walk must not follow forever.
  fs::create_directories(Dir / "ext");
  kttest::WriteFile(Dir / "ext" / "日.txt", "x");
  fs::create_directory_symlink(Dir / "ext", Tree / "sub" / "out");
  fs::create_directory_symlink(Tree, Tree / "sub" / "back");
  fs::remove(Tree / "日本.txt");
  const fs::path out = Dir / "l.zip";
  const kttest::KtResult r = RunKt({"zip", "--root", Tree.string(), out.string(), Tree.string()});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(Names(kttest::ReadFile(out)),
            (std::vector<std::string>{"caf\u00e9.txt", "sub/ok.txt", "sub/out/日.txt"}));
}

TEST_F(CompressionTool, ZipUtf8StoresEveryNameAndWritesStandardOutput) {
  const kttest::KtResult r = RunKt({"zip", "--utf8", "--root", Dir.string(), "-", Tree.string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(Names(r.Out), (std::vector<std::string>{"uni/caf\u00e9.txt", "uni/sub/ok.txt",
                                                    "uni/\u65e5\u672c.txt"}));
  EXPECT_EQ(kttest::Le16(r.Out, 6), 1 << 11);  // the first local header's flags
  EXPECT_FALSE(fs::exists("-"));
}

TEST_F(CompressionTool, ZipUsageErrors) {
  struct Case {
    std::vector<std::string> Args;
    std::string Err;
  };
  const std::string out = (Dir / "o.zip").string();
  for (const Case& c : {
           Case{{"zip", out, "-"}, "kt: zip: a PATH cannot be standard input\n"},
           Case{{"zip", out}, "kt: zip: needs OUT.zip and at least one PATH\n"},
           Case{{"zip", "--utf8=yes", out, Tree.string()}, "kt: zip: --utf8 takes no value\n"},
           Case{{"zip", out, Tree.string(), "--root"}, "kt: zip: --root needs a value\n"},
       }) {
    const kttest::KtResult r = RunKt(c.Args);
    EXPECT_EQ(r.ExitCode, 2) << c.Err;
    EXPECT_EQ(r.Err, c.Err + "Try 'kt zip --help'.\n");
    EXPECT_FALSE(fs::exists(out)) << c.Err;
  }
}

TEST_F(CompressionTool, GzipJobsUsageErrors) {
  const std::string in = (Tree / "sub" / "ok.txt").string(), out = (Dir / "o.gz").string();
  const std::string range = "kt: gzip: --jobs takes a number from 1 to 1024\n";
  for (const auto& [args, err] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"gzip", "--jobs", "0", in, out}, range},
           {{"gzip", "--jobs", "1025", in, out}, range},
           {{"gzip", "--jobs", "-2", in, out}, range},
           {{"gzip", "--jobs=2x", in, out}, range},
           {{"gzip", in, out, "--jobs"}, "kt: gzip: --jobs needs a value\n"},
       }) {
    const kttest::KtResult r = RunKt(args);
    EXPECT_EQ(r.ExitCode, 2) << err;
    EXPECT_EQ(r.Err, err + "Try 'kt gzip --help'.\n");
    EXPECT_FALSE(fs::exists(out)) << err;
  }
  // The range's ends are taken.
  for (const char* jobs : {"1", "1024"}) {
    const kttest::KtResult r = RunKt({"gzip", "--jobs", jobs, in, out});
    EXPECT_EQ(r.ExitCode, 0) << jobs << ": " << r.Err;
    EXPECT_TRUE(fs::remove(out)) << jobs;
  }
}

TEST_F(CompressionTool, GunzipReadsOtherWritersFilesAndSaysWhoseMemberItCannotTake) {
  // A member that the gzip tool wrote: a time in MTIME, the data intact. From a named file
  // it is read by its trailer; on standard input the library's reader names its writer.
  const std::string foreign = std::string(KT_TEST_DATA) + "/gzip/foreign-writer.gz";
  const kttest::KtResult named = RunKt({"gunzip", foreign, (Dir / "x").string()});
  EXPECT_EQ(named.ExitCode, 0) << named.Err;
  EXPECT_EQ(kttest::ReadFile(Dir / "x"), "Hello from a real gzip writer.\n");
  const kttest::KtResult r = kttest::RunKtFrom({"gunzip", "-", (Dir / "y").string()}, foreign);
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Err.rfind("kt: -: ", 0), 0u) << r.Err;
  EXPECT_NE(r.Err.find("this library did not write the member"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("gzip -d"), std::string::npos) << r.Err;
  EXPECT_FALSE(fs::exists(Dir / "y"));

  // Another writer's member with its data damaged, or its trailer: refused by the trailer.
  std::string bytes = kttest::ReadFile(foreign);
  for (const size_t at : {bytes.size() - 12, bytes.size() - 5}) {
    std::string damaged = bytes;
    damaged[at] ^= 0x01;
    kttest::WriteFile(Dir / "damaged.gz", damaged);
    const kttest::KtResult bad = RunKt({"gunzip", "-t", (Dir / "damaged.gz").string()});
    EXPECT_EQ(bad.ExitCode, 1) << at;
    EXPECT_EQ(bad.Err.rfind("kt: " + (Dir / "damaged.gz").string() + ": Decompression error", 0),
              0u)
        << bad.Err;
  }

  // A member of kt gzip with one byte of its stored data changed: damaged, not foreign.
  const kttest::KtResult packed =
      RunKtWithInput({"gzip", "--level", "none", "--name", "t", "-", "-"}, "some text to keep");
  ASSERT_EQ(packed.ExitCode, 0) << packed.Err;
  std::string damaged = packed.Out;
  damaged[damaged.size() - 8 - 3] ^= 0x20;
  const kttest::KtResult bad = RunKtWithInput({"gunzip"}, damaged);
  EXPECT_EQ(bad.ExitCode, 1);
  EXPECT_EQ(bad.Out, "");
  EXPECT_EQ(bad.Err.rfind("kt: -: ", 0), 0u) << bad.Err;
  EXPECT_NE(bad.Err.find("incorrect data check"), std::string::npos) << bad.Err;
  EXPECT_EQ(bad.Err.find("did not write"), std::string::npos) << bad.Err;
}

}  // namespace

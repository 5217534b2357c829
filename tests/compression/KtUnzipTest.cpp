// kt unzip on the archives kt zip makes: a tree comes back with its names, contents and
// times (and, from --utf8 archives, its permission bits); existing files are kept or
// replaced as asked; the archive may come from standard input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/KtProcess.h"
#include "support/Tools.h"

namespace {

namespace fs = std::filesystem;
using kttest::KtResult;
using kttest::RunKt;

// Every file under root: its path from root, and its contents.
std::map<std::string, std::string> Files(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), root).string()] = kttest::ReadFile(entry.path());
  return files;
}

// The time kt zip stores for a file, as seconds: its birth time (its modification time
// where the file system keeps none), to the two seconds of an MS-DOS stamp.
int64_t StoredTime(const fs::path& file) {
  struct statx st {};
  EXPECT_EQ(::statx(AT_FDCWD, file.c_str(), 0, STATX_BTIME | STATX_MTIME, &st), 0) << file;
  const int64_t seconds =
      (st.stx_mask & STATX_BTIME) != 0 ? st.stx_btime.tv_sec : st.stx_mtime.tv_sec;
  return seconds - seconds % 2;
}

struct stat Stat(const fs::path& file) {
  struct stat st {};
  EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
  return st;
}

class KtUnzip : public kttest::TempDirTest {
 protected:
  void SetUp() override {
    Tree = Dir / "tree";
    fs::create_directories(Tree / "sub" / "deeper");
    Make("a.txt", "alpha\n");
    Make("caf\u00e9 au lait.txt", kttest::Text(5000));
    Make("sub/empty", "");
    Make("sub/deeper/noise.bin", kttest::Pseudorandom(70000));
    Make("run.sh", "#!/bin/sh\necho run\n");
    fs::permissions(Tree / "run.sh", fs::perms(0755));
    fs::permissions(Tree / "a.txt", fs::perms(0600));
  }
  void Make(const std::string& name, const std::string& bytes) {
    kttest::WriteFile(Tree / name, bytes);
  }
  fs::path Tree;
};

TEST_F(KtUnzip, GivesBackTheTreeKtZipPacked) {
  for (const bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "--utf8" : "code page");
    if (utf8) {
      // Names the code page cannot hold, in UTF-8 of two, three and four bytes.
      Make("\u65e5\u672c\u8a9e.txt", "nihongo");
      Make("sub/\u00fc\U0001F600.txt", "smile");
    }
    const fs::path zip = Dir / (utf8 ? "u.zip" : "c.zip");
    const fs::path out = Dir / (utf8 ? "out-u" : "out-c");
    std::vector<std::string> zipArgs{"zip", "--root", Dir.string(), zip.string(), Tree.string()};
    if (utf8) zipArgs.insert(zipArgs.begin() + 1, "--utf8");
    const KtResult packed = RunKt(zipArgs);
    ASSERT_EQ(packed.ExitCode, 0) << packed.Err;
    const KtResult r = RunKt({"unzip", "-q", "-d", out.string(), zip.string()});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(Files(out / "tree"), Files(Tree));
    for (const auto& [name, bytes] : Files(Tree)) {
      const struct stat st = Stat(out / "tree" / name);
      EXPECT_EQ(st.st_mtime, StoredTime(Tree / name)) << name;
      // The permission bits come back only from an archive that records Unix modes.
      const mode_t mode = Stat(Tree / name).st_mode & 0777;
      if (utf8) {
        EXPECT_EQ(st.st_mode & 0777, mode) << name;
      }
    }
    if (!utf8) {
      EXPECT_EQ(Stat(out / "tree" / "run.sh").st_mode & 0111, 0u);
    }
  }
}

TEST_F(KtUnzip, KeepsAnExistingFileUnlessToldToReplaceIt) {
  const fs::path zip = Dir / "a.zip";
  ASSERT_EQ(
      RunKt({"zip", "--root", Tree.string(), zip.string(), (Tree / "a.txt").string()}).ExitCode, 0);
  struct Case {
    std::vector<std::string> Options;
    int ExitCode;
    std::string Contents;
    std::string Err;
  };
  const fs::path out = Dir / "out";
  for (const Case& c : {
           Case{{},
                1,
                "old\n",
                "kt: " + out.string() +
                    "/a.txt: already exists; not overwritten (-o replaces it)\n"},
           Case{{"-n"}, 0, "old\n", ""},
           Case{{"-o"}, 0, "alpha\n", ""},
       }) {
    fs::create_directories(out);
    kttest::WriteFile(out / "a.txt", "old\n");
    std::vector<std::string> args{"unzip", "-q", "-d", out.string(), zip.string()};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    const KtResult r = RunKt(args);
    EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Err;
    EXPECT_EQ(r.Err, c.Err);
    EXPECT_EQ(kttest::ReadFile(out / "a.txt"), c.Contents);
  }
}

TEST_F(KtUnzip, ReadsTheArchiveFromStandardInput) {
  const fs::path zip = Dir / "a.zip";
  ASSERT_EQ(RunKt({"zip", "--root", Tree.string(), zip.string(), Tree.string()}).ExitCode, 0);
  // Through a pipe, which the reader cannot seek: it is kept in a temporary file first.
  const KtResult piped =
      kttest::RunKtWithInput({"unzip", "-p", "-", "sub/*"}, kttest::ReadFile(zip));
  EXPECT_EQ(piped.ExitCode, 0) << piped.Err;
  EXPECT_EQ(piped.Out, kttest::ReadFile(Tree / "sub/deeper/noise.bin"));
  const KtResult file = kttest::RunKtFrom({"unzip", "-t", "-"}, zip.string());
  EXPECT_EQ(file.ExitCode, 0) << file.Err;
  EXPECT_NE(file.Out.find("No errors detected in compressed data of -."), std::string::npos)
      << file.Out;
}

}  // namespace

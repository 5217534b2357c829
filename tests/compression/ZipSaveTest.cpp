// TktZipArchive::SaveToFile put through the checks every save must pass, what a folder
// walk reports of the paths it cannot take, and an archive never packing itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <doZeraDazivod23/compression/ktZip.h>
#include <doZeraDazivod23/platform/rtl/Exceptions.h>
#include "ZipReader.h"
#include "support/SafeSaves.h"

namespace {

namespace fs = std::filesystem;
namespace saves = kttest::safe_saves;

// The list keeps the order in which ReadZip gives the entries, so comparing it with a vector
// checks the order and the exact set of names at once.
std::vector<std::string> Names(const fs::path& archive) {
  std::vector<std::string> names;
  for (const auto& e : kttest::ReadZip(kttest::ReadFile(archive)).Entries) names.push_back(e.Name);
  return names;
}

std::vector<std::string> Errors(const TktZipArchive& zip) {
  std::vector<std::string> lines;
  for (int i = 0; i < zip.Errors().Count(); ++i)
    lines.push_back(rtl::StringToUtf8(zip.Errors().Get(i)));
  return lines;
}

// True only when the archive read back from target holds the single entry a.txt; a save that
// raises an rtl::Exception gives false, while other exception types pass through. The input lives
// in a temporary folder of its own, so it adds nothing to the folder of target.
bool SaveArchive(const fs::path& target) {
  kttest::TempDir in;
  kttest::WriteFile(in / "a.txt", std::string(1000, 'a'));
  try {
    TktZipArchive zip;
    zip.AddFile((in / "a.txt").string());
    zip.SaveToFile(target.string());
    return Names(target) == std::vector<std::string>{"a.txt"};
  } catch (const rtl::Exception&) {
    return false;
  }
}

TEST(ZipSave, IsSafeWhateverStandsInTheFolder) {
  saves::ExpectSafeSaves(SaveArchive);
}

TEST(ZipSave, AFullDiskKeepsTheOldArchive) {
  saves::ExpectFullDiskKeepsTheOldFile(SaveArchive);
}

TEST(ZipSave, AnArchiveNeverPacksItselfOrWhatItsSavesLeft) {
  kttest::TempDir dir;
  fs::create_directory(dir / "tree");
  kttest::WriteFile(dir / "tree" / "keep.txt", "keep");
  for (const char* name :
       {"out.zip", "out.zip.tmp", "out.zip.0123abcd.tmp", "out.z.89abcdef.tmp", "link.zip"}) {
    kttest::WriteFile(dir / "tree" / name, "stale");
  }
  fs::remove(dir / "tree" / "link.zip");
  // The link text is relative, so it resolves inside tree and leads to tree/out.zip.
  fs::create_symlink("out.zip", dir / "tree" / "link.zip");  // the archive by another name
  const struct Case {
    const char* Name;
    fs::path Target;
  } cases[] = {{"the archive's own name", dir / "tree" / "out.zip"},
               {"a link to the archive", dir / "tree" / "link.zip"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TktZipArchive zip;
    zip.AddDir((dir / "tree").string());
    // Six is keep.txt, the four stale files and the link. AddDir still lists the archive and its
    // leftovers; they drop out only during the save. The second round expects six again, so the
    // first save must leave the stale files where they are and add none.
    ASSERT_EQ(zip.FileCount(), 6);
    zip.SaveToFile(c.Target.string());
    // In both rounds the result is read from out.zip: a save to link.zip has to write through the
    // link, and the check below shows that the link itself was not replaced by a file.
    EXPECT_EQ(Names(dir / "tree" / "out.zip"), std::vector<std::string>{"keep.txt"});
    EXPECT_TRUE(fs::is_symlink(dir / "tree" / "link.zip"));
  }
  // Elsewhere the same names are ordinary files.
  TktZipArchive zip;
  zip.AddDir((dir / "tree").string());
  zip.SaveToFile((dir / "other.zip").string());
  EXPECT_EQ(Names(dir / "other.zip"),
            (std::vector<std::string>{"keep.txt", "link.zip", "out.z.89abcdef.tmp", "out.zip",
                                      "out.zip.0123abcd.tmp", "out.zip.tmp"}));
}

// A chain of folders whose path grows past PATH_MAX, made one level at a time; the file
// at the bottom cannot be named by any path.
class DeepTree : public ::testing::Test {
 protected:
  // Each step works relative to the open folder fd, so no call passes a path longer than one
  // level. Where PATH_MAX is 4096 the loop runs for depth 0 to 22, since 22 * 201 = 4422 is below
  // 4496, and makes 23 levels of 4623 characters.
  void SetUp() override {
    int fd = ::open(Dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const std::string level(200, 'd');
    for (size_t depth = 0; depth * (level.size() + 1) < PATH_MAX + 400; ++depth) {
      ASSERT_EQ(::mkdirat(fd, level.c_str(), 0755), 0);
      // The child is opened before its parent is closed, because the parent's descriptor is the
      // only way to reach it.
      const int next = ::openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY);
      ::close(fd);
      ASSERT_GE(next, 0);
      fd = next;
    }
    const int file = ::openat(fd, "deep.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "deep", 4), 4);
    ::close(file);
    ::close(fd);
    kttest::WriteFile(Dir / "top.txt", "top");
  }
  // The standard library's removal walks by path and stops at PATH_MAX; rm does not.
  void TearDown() override {
    // TearDown runs before the fixture's members are destroyed, so the chain is gone by the time
    // Dir is.
    const std::string command =
        "rm -rf '" + Dir.Path().string() + "/" + std::string(200, 'd') + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  kttest::TempDir Dir;
};

TEST_F(DeepTree, AFolderBeyondPathMaxIsReportedNotDropped) {
  TktZipArchive zip;
  zip.AddDir(Dir.Path().string());
  EXPECT_EQ(zip.FileCount(), 1);  // top.txt
  const std::vector<std::string> errors = Errors(zip);
  ASSERT_EQ(errors.size(), 1u);
  // rfind with position 0 tests for a prefix. Only the start and the reason are compared, because
  // the depth at which the path becomes too long depends on the length of the temporary folder's
  // own path.
  EXPECT_EQ(errors[0].rfind("Folder " + Dir.Path().string() + "/ddd", 0), 0u) << errors[0];
  EXPECT_NE(errors[0].find("/ cannot be read: File name too long"), std::string::npos) << errors[0];
}

}  // namespace

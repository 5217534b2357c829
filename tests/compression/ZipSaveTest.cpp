// TktZipArchive::SaveToFile put through the checks every save must pass, what a folder
// walk reports of the paths it cannot take, and an archive never packing itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <doZeraDazivod23/compression/ktZip.h>
#include <doZeraDazivod23/platform/rtl/Exceptions.h>
#include "ZipReader.h"
#include "support/SafeSaves.h"
#include "support/Tools.h"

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

// An archive already there, behind another user's link in a sticky folder anyone may write:
// the save is refused without the archive being opened at all (a watch on its folder sees
// no open of it; an open for writing would break a lease or wake a watcher), and it stays.
// Once the link is root's own, the same save replaces it. Needs root, to give the link away.
TEST(ZipSave, AnArchiveBehindAForeignLinkIsNeverOpened) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  kttest::TempDir top;
  const fs::path shared = top / "shared", real = top / "real";
  fs::create_directory(shared);
  fs::create_directory(real);
  fs::create_symlink("../real", shared / "hop");
  fs::permissions(shared, fs::perms(01777));
  ASSERT_EQ(::lchown((shared / "hop").c_str(), saves::kNobody, saves::kNobody), 0);
  kttest::WriteFile(real / "t.zip", saves::kOld);
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, real.c_str(), IN_OPEN), 0);

  EXPECT_FALSE(SaveArchive(shared / "hop" / "t.zip"));
  alignas(inotify_event) char events[4096];
  std::vector<std::string> opened;
  for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(events + at);
      if (e->len > 0) opened.emplace_back(e->name);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  ::close(watch);
  EXPECT_EQ(opened, std::vector<std::string>{});
  EXPECT_EQ(kttest::ReadFile(real / "t.zip"), saves::kOld);

  ASSERT_EQ(::lchown((shared / "hop").c_str(), 0, 0), 0);
  EXPECT_TRUE(SaveArchive(shared / "hop" / "t.zip"));
  EXPECT_TRUE(fs::is_symlink(shared / "hop"));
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

// Trees whose paths grow past PATH_MAX, made one folder at a time from the descriptor of
// the one above: their deepest files cannot be named by any path the system takes.
class DeepTree : public ::testing::Test {
 protected:
  // Makes the folder name in the folder open as fd, and opens it (closed at TearDown).
  int Folder(int fd, const std::string& name) {
    EXPECT_EQ(::mkdirat(fd, name.c_str(), 0755), 0) << name;
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    EXPECT_GE(next, 0) << name;
    Open.push_back(next);
    return next;
  }
  // The same one level down from fd, which is closed: a deep chain holds one descriptor.
  int Down(int fd, const std::string& name) {
    const int next = Folder(fd, name);
    ::close(fd);
    Open.erase(std::find(Open.begin(), Open.end(), fd));
    return next;
  }
  int Top() { return Folder(AT_FDCWD, Dir.Path().string() + "/tree"); }
  void Put(int fd, const std::string& name, const std::string& bytes) {
    const int file = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0) << name;
    ASSERT_EQ(::write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(file);
  }
  // The archive of the tree, with the names and contents of its entries.
  std::vector<std::pair<std::string, std::string>> Archive(TktZipArchive& zip) {
    zip.SetRootFolder(Dir.Path().string() + "/tree/");
    zip.SaveToFile((Dir / "deep.zip").string());
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& e : kttest::ReadZip(kttest::ReadFile(Dir / "deep.zip")).Entries)
      entries.emplace_back(e.Name, e.Data);
    return entries;
  }
  // The standard library's removal walks by path and stops at PATH_MAX; rm does not.
  void TearDown() override {
    for (int fd : Open) ::close(fd);
    ASSERT_EQ(std::system(("rm -rf '" + Dir.Path().string() + "/tree'").c_str()), 0);
  }

  kttest::TempDir Dir;
  std::vector<int> Open;
};

TEST_F(DeepTree, FilesBeyondPathMaxAreStored) {
  int fd = Top();
  Put(fd, "top.txt", "top");
  const std::string level(200, 'd');
  std::string deep;
  while (deep.size() < PATH_MAX + 400) {
    fd = Down(fd, level);
    deep += level + "/";
  }
  Put(fd, "deep.txt", "deep");
  TktZipArchive zip;
  zip.AddDir(Dir.Path().string() + "/tree");
  EXPECT_EQ(Errors(zip), std::vector<std::string>{});
  EXPECT_EQ(Archive(zip), (std::vector<std::pair<std::string, std::string>>{
                              {deep + "deep.txt", "deep"}, {"top.txt", "top"}}));

  // Named by its whole path, the file is looked up and saved folder by folder as well.
  const std::string tree = Dir.Path().string() + "/tree/";
  TktZipArchive named;
  named.AddFile(tree + deep + "deep.txt");
  named.AddFile(tree + deep + "missing.txt");
  EXPECT_EQ(Errors(named),
            std::vector<std::string>{"File " + tree + deep + "missing.txt not found!"});
  EXPECT_EQ(Archive(named),
            (std::vector<std::pair<std::string, std::string>>{{deep + "deep.txt", "deep"}}));
}

TEST_F(DeepTree, SixHundredLevelsKeepEveryFile) {
  int fd = Top();
  std::string path;
  std::vector<std::pair<std::string, std::string>> expected;
  for (int depth = 1; depth <= 600; ++depth) {
    char name[16];
    std::snprintf(name, sizeof name, "level%03d", depth);
    fd = Down(fd, name);
    path += std::string(name) + "/";
    if (depth == 1 || depth == 300 || depth == 455 || depth == 600) {
      const std::string text = "file at depth " + std::to_string(depth);
      Put(fd, "f.txt", text);
      expected.emplace_back(path + "f.txt", text);
    }
  }
  ASSERT_GT(Dir.Path().string().size() + path.size(), size_t{PATH_MAX});
  TktZipArchive zip;
  zip.AddDir(Dir.Path().string() + "/tree");
  EXPECT_EQ(Errors(zip), std::vector<std::string>{});
  EXPECT_EQ(Archive(zip), expected);
  if (kttest::HaveTool("python3")) {
    std::string out;
    EXPECT_EQ(kttest::Run("python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                          "assert z.testzip() is None; print(len(z.namelist()))' " +
                              kttest::Quote((Dir / "deep.zip").string()),
                          &out),
              0);
    EXPECT_EQ(out, "4\n");
  }
}

TEST_F(DeepTree, SiblingFoldersJustPastTheLimitAreEachWalked) {
  // A chain that ends a few bytes short of PATH_MAX, then three folders that cross it.
  int fd = Top();
  std::string path = Dir.Path().string() + "/tree/";
  std::string relative;
  while (path.size() + 250 < PATH_MAX - 8) {
    const std::string level(240, 'w');
    fd = Down(fd, level);
    path += level + "/";
    relative += level + "/";
  }
  const std::string last(PATH_MAX - 8 - path.size(), 'z');
  fd = Down(fd, last);
  relative += last + "/";
  std::vector<std::pair<std::string, std::string>> expected;
  for (const char* sibling : {"s1-past", "s2-past", "s3-past"}) {
    const int folder = Folder(fd, sibling);
    Put(folder, "x.txt", sibling);
    expected.emplace_back(relative + sibling + "/x.txt", sibling);
  }
  ASSERT_GE(path.size() + last.size() + 1 + 7, size_t{PATH_MAX});
  TktZipArchive zip;
  zip.AddDir(Dir.Path().string() + "/tree");
  EXPECT_EQ(Errors(zip), std::vector<std::string>{});
  EXPECT_EQ(Archive(zip), expected);
}

}  // namespace

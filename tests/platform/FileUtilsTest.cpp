/*
 * Exercises the rtl file helpers, first mostly as string work on names and then on a real disk.
 * Each Folder test gets its own new directory under /tmp, fills it through Write or
 * std::filesystem, calls the rtl functions with paths built by P, and checks return values or
 * reads the files back. TearDown deletes the directory with everything in it. Names are UTF-8 on
 * the std side and UTF-16 on the rtl side, so P and StringToUtf8 convert between them.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <doZeraDazivod23/platform/rtl/SysUtils.h>

namespace {

namespace fs = std::filesystem;
using rtl::Utf8ToString;

TEST(FileNames, Parts) {
  struct {
    const char16_t* Name;
    const char16_t *Path, *Dir, *File, *Ext;
  } cases[] = {
      {u"/a/b/c.txt", u"/a/b/", u"/a/b", u"c.txt", u".txt"},
      {u"c.tar.gz", u"", u"", u"c.tar.gz", u".gz"},
      {u"/a.d/file", u"/a.d/", u"/a.d", u"file", u""},
      {u"/top", u"/", u"/", u"top", u""},
      {u"a//b", u"a//", u"a//", u"b", u""},
      {u"dir/", u"dir/", u"dir", u"", u""},
      {u".bashrc", u"", u"", u".bashrc", u".bashrc"},
      {u"", u"", u"", u"", u""},
  };
  // Path keeps the last delimiter and Dir drops it, except that the root stays "/" and a doubled
  // delimiter stays as it is: "a//b" gives "a//" for both. The extension starts at the last dot of
  // the file name, so a dot in a folder does not count and ".bashrc" is all extension.
  for (auto& c : cases) {
    SCOPED_TRACE(rtl::StringToUtf8(c.Name));
    EXPECT_EQ(rtl::ExtractFilePath(c.Name), c.Path);
    EXPECT_EQ(rtl::ExtractFileDir(c.Name), c.Dir);
    EXPECT_EQ(rtl::ExtractFileName(c.Name), c.File);
    EXPECT_EQ(rtl::ExtractFileExt(c.Name), c.Ext);
  }
  EXPECT_EQ(rtl::ChangeFileExt(u"/a.d/x.xml", u".tmp"), u"/a.d/x.tmp");
  // With no dot in the last part there is nothing to replace, so ".tmp" is appended; the dot in
  // "a.d" is left alone.
  EXPECT_EQ(rtl::ChangeFileExt(u"/a.d/x", u".tmp"), u"/a.d/x.tmp");
  EXPECT_EQ(rtl::ChangeFileExt(u"x.xml", u""), u"x");
  EXPECT_EQ(rtl::IncludeTrailingPathDelimiter(u"/a"), u"/a/");
  EXPECT_EQ(rtl::IncludeTrailingPathDelimiter(u"/a/"), u"/a/");
  EXPECT_EQ(rtl::IncludeTrailingPathDelimiter(u""), u"/");
  EXPECT_EQ(rtl::ExcludeTrailingPathDelimiter(u"/a/"), u"/a");
  EXPECT_EQ(rtl::ExcludeTrailingPathDelimiter(u"/"), u"");
  // ".." takes "b" away again, "." and the doubled delimiter vanish, and the trailing delimiter
  // stays. Above the root ".." has no effect.
  EXPECT_EQ(rtl::ExpandFileName(u"/a/./b/../c//d/"), u"/a/c/d/");
  EXPECT_EQ(rtl::ExpandFileName(u"/../.."), u"/");
  EXPECT_EQ(rtl::ExpandFileName(u"x/y"),
            rtl::IncludeTrailingPathDelimiter(rtl::GetCurrentDir()) + u"x/y");
}

class Folder : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ktfilesXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    Dir = tmpl;
  }
  void TearDown() override {
    // Deleting entries needs write and search rights on the folder, so they are added back first.
    fs::permissions(Dir, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(Dir);
  }
  rtl::String P(const std::string& name) const { return Utf8ToString((Dir / name).string()); }
  void Write(const std::string& name, const std::string& content) const {
    std::ofstream(Dir / name, std::ios::binary) << content;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path Dir;
};

TEST_F(Folder, ExistenceFollowsLinksAndTellsFilesFromFolders) {
  Write("f\xC3\xA9.txt", "x");
  fs::create_directory(Dir / "sub");
  fs::create_symlink(Dir / "f\xC3\xA9.txt", Dir / "link");
  fs::create_symlink(Dir / "sub", Dir / "dirlink");
  fs::create_symlink(Dir / "missing", Dir / "dangling");
  EXPECT_TRUE(rtl::FileExists(P("f\xC3\xA9.txt")));
  EXPECT_TRUE(rtl::FileExists(P("link")));
  EXPECT_FALSE(rtl::FileExists(P("sub")));
  EXPECT_FALSE(rtl::FileExists(P("dangling")));
  EXPECT_FALSE(rtl::FileExists(u""));
  EXPECT_TRUE(rtl::DirectoryExists(P("sub")));
  EXPECT_TRUE(rtl::DirectoryExists(P("dirlink")));
  EXPECT_FALSE(rtl::DirectoryExists(P("f\xC3\xA9.txt")));
  EXPECT_FALSE(rtl::DeleteFile(P("sub")));
  EXPECT_TRUE(rtl::DeleteFile(P("dangling")));  // removes the link itself
  EXPECT_TRUE(rtl::DeleteFile(P("link")));
  EXPECT_TRUE(rtl::FileExists(P("f\xC3\xA9.txt")));
  EXPECT_FALSE(rtl::DeleteFile(P("nothing")));
}

TEST_F(Folder, RenameRefusesToReplaceWhileReplaceFileReplaces) {
  Write("a", "A");
  Write("b", "B");
  EXPECT_FALSE(rtl::RenameFile(P("a"), P("b")));
  EXPECT_EQ(Read("a"), "A");
  EXPECT_EQ(Read("b"), "B");
  EXPECT_TRUE(rtl::RenameFile(P("a"), P("c")));
  EXPECT_FALSE(rtl::FileExists(P("a")));
  EXPECT_EQ(Read("c"), "A");
  // This fails because "a" is already gone, not because of the target.
  EXPECT_FALSE(rtl::RenameFile(P("a"), P("d")));
  EXPECT_TRUE(rtl::ReplaceFile(P("c"), P("b")));
  EXPECT_EQ(Read("b"), "A");
  EXPECT_FALSE(rtl::FileExists(P("c")));
  EXPECT_FALSE(rtl::ReplaceFile(P("c"), P("b")));
}

TEST_F(Folder, CreateForceAndRemoveDirectories) {
  EXPECT_TRUE(rtl::CreateDir(P("one")));
  EXPECT_FALSE(rtl::CreateDir(P("one")));
  // CreateDir makes one level only, and "x" does not exist yet.
  EXPECT_FALSE(rtl::CreateDir(P("x/y")));
  EXPECT_TRUE(rtl::ForceDirectories(P("x/y/z/")));
  EXPECT_TRUE(rtl::DirectoryExists(P("x/y/z")));
  // A folder that is already there counts as success, unlike in CreateDir.
  EXPECT_TRUE(rtl::ForceDirectories(P("x/y")));
  Write("file", "");
  EXPECT_FALSE(rtl::ForceDirectories(P("file/sub")));
  EXPECT_THROW(rtl::ForceDirectories(u""), rtl::EInOutError);
  EXPECT_FALSE(rtl::RemoveDir(P("x")));  // not empty
  EXPECT_TRUE(rtl::RemoveDir(P("x/y/z")));
  EXPECT_FALSE(rtl::DirectoryExists(P("x/y/z")));
}

TEST_F(Folder, CurrentDirAndFileAge) {
  // The current directory belongs to the whole process, so it is saved here and set back before
  // TearDown deletes the folder.
  rtl::String before = rtl::GetCurrentDir();
  ASSERT_TRUE(rtl::SetCurrentDir(P("")));
  // The system reports the path with links resolved, so the expected value is made canonical too,
  // in case /tmp is a link.
  EXPECT_EQ(rtl::GetCurrentDir(), Utf8ToString(fs::canonical(Dir).string()));
  EXPECT_EQ(rtl::ExpandFileName(u"../q"),
            Utf8ToString((fs::canonical(Dir).parent_path() / "q").string()));
  ASSERT_TRUE(rtl::SetCurrentDir(before));
  EXPECT_FALSE(rtl::SetCurrentDir(P("none")));

  Write("aged", "x");
  // 2001-02-03 04:05:06 local time.
  struct tm t {};
  // tm_year counts from 1900 and tm_mon from 0; a tm_isdst of -1 lets mktime decide on summer
  // time.
  t.tm_year = 101, t.tm_mon = 1, t.tm_mday = 3, t.tm_hour = 4, t.tm_min = 5, t.tm_sec = 6,
  t.tm_isdst = -1;
  time_t when = mktime(&t);
  struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (Dir / "aged").c_str(), times, 0), 0);
  rtl::TDateTime age = 0;
  ASSERT_TRUE(rtl::FileAge(P("aged"), age));
  // 36925 is 3 February 2001; 04:05:06 is 14706 seconds into the day.
  EXPECT_NEAR(age, 36925 + 14706.0 / 86400, 1e-9);
  EXPECT_FALSE(rtl::FileAge(P("none"), age));
}

TEST_F(Folder, FindFirstFiltersByMaskAndAttributes) {
  Write("a.txt", "12345");
  Write("b.TXT", "");
  Write("c.log", "");
  Write(".hidden.txt", "");
  fs::create_directory(Dir / "sub.txt");
  fs::create_symlink(Dir / "a.txt", Dir / "ln.txt");
  ASSERT_EQ(mkfifo((Dir / "pipe.txt").c_str(), 0600), 0);

  // Collects the name and attributes of each match until a search call returns something other
  // than 0, which must be 2, the code for no further file. The map sorts by name, so the order in
  // which the folder is read does not matter.
  auto find = [&](const std::string& mask, int32_t attr) {
    std::map<std::string, int32_t> found;
    rtl::TSearchRec rec;
    int r = rtl::FindFirst(P(mask), attr, rec);
    while (r == 0) {
      found[rtl::StringToUtf8(rec.Name)] = rec.Attr;
      r = rtl::FindNext(rec);
    }
    EXPECT_EQ(r, 2);
    rtl::FindClose(rec);
    rtl::FindClose(rec);  // harmless twice
    return found;
  };
  auto names = [](const std::map<std::string, int32_t>& m) {
    std::set<std::string> s;
    for (auto& [k, v] : m) s.insert(k);
    return s;
  };

  // Plain files come back even with no attribute asked for, while the folder, the hidden file and
  // the pipe are left out. "b.TXT" is missing because the mask is case-sensitive.
  EXPECT_EQ(names(find("*.txt", 0)), (std::set<std::string>{"a.txt", "ln.txt"}));
  EXPECT_EQ(names(find("*.txt", rtl::faDirectory | rtl::faArchive)),
            (std::set<std::string>{"a.txt", "ln.txt", "sub.txt"}));
  auto all = find("*.*", rtl::faAnyFile);
  EXPECT_EQ(names(all), (std::set<std::string>{".", "..", "a.txt", "b.TXT", "c.log", ".hidden.txt",
                                               "sub.txt", "ln.txt", "pipe.txt"}));
  EXPECT_EQ(all["a.txt"], rtl::faArchive);
  EXPECT_EQ(all[".hidden.txt"], rtl::faArchive | rtl::faHidden);
  EXPECT_EQ(all["sub.txt"], rtl::faDirectory);
  EXPECT_EQ(all["."], rtl::faDirectory);
  EXPECT_EQ(all["ln.txt"], rtl::faArchive | rtl::faSymLink);
  EXPECT_EQ(all["pipe.txt"], rtl::faSysFile);
  EXPECT_EQ(names(find("?.t*", 0)), (std::set<std::string>{"a.txt"}));
  EXPECT_EQ(names(find("*a*t", 0)), (std::set<std::string>{"a.txt"}));
  EXPECT_EQ(names(find("*", 0)), (std::set<std::string>{"a.txt", "b.TXT", "c.log", "ln.txt"}));

  rtl::TSearchRec rec;
  ASSERT_EQ(rtl::FindFirst(P("a.txt"), 0, rec), 0);
  EXPECT_EQ(rec.Name, u"a.txt");
  EXPECT_EQ(rec.Size, 5);
  EXPECT_NE(rec.Time, 0);
  EXPECT_GT(rec.TimeStamp, 40000);  // after 2009
  EXPECT_EQ(rtl::FindNext(rec), 2);
  EXPECT_EQ(rtl::FindFirst(P("*.none"), rtl::faAnyFile, rec), 2);
  EXPECT_EQ(rtl::FindNext(rec), 2);
  EXPECT_NE(rtl::FindFirst(P("nodir/*"), rtl::faAnyFile, rec), 0);
}

TEST_F(Folder, ReadOnlyAttribute) {
  Write("ro", "");
  // With no option given, the permissions are replaced, leaving the file without any write bit.
  // That yields faReadOnly, and such a file is found even with no attribute asked for.
  fs::permissions(Dir / "ro", fs::perms::owner_read);
  rtl::TSearchRec rec;
  ASSERT_EQ(rtl::FindFirst(P("ro"), 0, rec), 0);
  EXPECT_EQ(rec.Attr, rtl::faArchive | rtl::faReadOnly);
}

}  // namespace

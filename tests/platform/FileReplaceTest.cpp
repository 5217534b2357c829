// rtl::WriteFileReplacing and the platform's saves that rest on it (the ini stores, string
// lists), put through the checks every save must pass.
#include <doZeraDazivod23/platform/rtl/FileReplace.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <doZeraDazivod23/platform/rtl/Classes.h>
#include <doZeraDazivod23/platform/rtl/Exceptions.h>
#include <doZeraDazivod23/platform/rtl/IniFiles.h>
#include <doZeraDazivod23/platform/rtl/SysUtils.h>
#include "platform/rtl/FileReplaceSeams.h"
#include "support/SafeSaves.h"

namespace {

namespace fs = std::filesystem;
namespace saves = kttest::safe_saves;

rtl::String Str(const fs::path& path) {
  return rtl::Utf8ToString(path.string());
}

const std::string kNew = "new content\n";

// Turns a failed save into false, the form in which the shared checks take the outcome. Exceptions
// not derived from rtl::Exception still get through and fail the test.
bool SaveNew(const fs::path& target) {
  try {
    rtl::WriteFileReplacing(Str(target), [](rtl::TStream& out) {
      out.WriteBuffer(kNew.data(), static_cast<int64_t>(kNew.size()));
    });
    return true;
  } catch (const rtl::Exception&) {
    return false;
  }
}

// Clears the seams however a test ends.
struct ClearSeams {
  ~ClearSeams() { rtl::file_replace::Seams() = {}; }
};

// The platform's own saves, each writing something other than the old content.
const struct Writer {
  const char* Name;
  // Saves to the given path and returns true, or false when the save raised an rtl::Exception.
  saves::SaveTo Save;
} kWriters[] = {
    {"WriteFileReplacing", SaveNew},
    {"WriteFileReplacing, named from the start",
     [](const fs::path& target) {
       ClearSeams clear;
       rtl::file_replace::Seams().NamedOnly = true;
       return SaveNew(target);
     }},
    {"TIniFile::WriteString",
     [](const fs::path& target) {
       try {
         rtl::TIniFile ini(Str(target));
         // No further call is needed here: this class writes the file as part of WriteString.
         ini.WriteString(u"Section", u"Key", u"value");
         return true;
       } catch (const rtl::Exception&) {
         return false;
       }
     }},
    {"TMemIniFile::UpdateFile",
     [](const fs::path& target) {
       try {
         rtl::TMemIniFile ini(Str(target));
         ini.WriteString(u"Section", u"Key", u"value");
         // In this class WriteString changes only the copy in memory; without this call nothing
         // would be saved.
         ini.UpdateFile();
         return true;
       } catch (const rtl::Exception&) {
         return false;
       }
     }},
    {"TStrings::SaveToFile",
     [](const fs::path& target) {
       try {
         rtl::TStringList lines;
         lines.Add(u"a line");
         lines.SaveToFile(Str(target));
         return true;
       } catch (const rtl::Exception&) {
         return false;
       }
     }},
};

TEST(FileReplace, EverySaveIsSafeWhateverStandsInTheFolder) {
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.Name);
    saves::ExpectSafeSaves(w.Save);
  }
}

TEST(FileReplace, EverySaveRefusesAnotherUsersFolderLink) {
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.Name);
    saves::ExpectForeignFolderLinkRefused(w.Save,
                                          [&](const fs::path& target) { return !w.Save(target); });
    if (IsSkipped()) return;
  }
}

TEST(FileReplace, AReadOnlyTargetIsRefusedAndKept) {
  saves::ExpectReadOnlyTargetRefused([](const fs::path& target) {
    try {
      rtl::WriteFileReplacing(Str(target), [](rtl::TStream& out) { out.WriteBuffer("x", 1); });
      return false;
    } catch (const rtl::EFCreateError& e) {
      return rtl::StringToUtf8(e.Message()) ==
             "Cannot create file \"" + target.string() + "\". Permission denied";
    }
  });
}

// In a folder the user may not write there is nothing to save into, unnamed or named.
TEST(FileReplace, AFolderTheUserMayNotWriteIsRefused) {
  kttest::TempDir dir;
  fs::permissions(dir.Path(), fs::perms(0555));  // for root, then for nobody
  const fs::path target = dir / "t.out";
  for (const bool namedOnly : {false, true}) {
    SCOPED_TRACE(namedOnly ? "named from the start" : "unnamed first");
    EXPECT_EQ(saves::AsUnprivileged([&] {
                rtl::file_replace::Seams().NamedOnly = namedOnly;
                try {
                  rtl::WriteFileReplacing(Str(target),
                                          [](rtl::TStream& out) { out.WriteBuffer("x", 1); });
                  return false;
                } catch (const rtl::EFCreateError& e) {
                  return rtl::StringToUtf8(e.Message()) ==
                         "Cannot create file \"" + target.string() + "\". Permission denied";
                }
              }),
              0);
    EXPECT_TRUE(saves::Names(dir.Path()).empty());
  }
}

// A user who may not give a file away keeps its group where the user is in that group,
// and its mode.
TEST(FileReplace, AFileOfAnotherUserKeepsItsGroupWhereTheSaverIsInIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user's file in a group of the saver needs root";
  constexpr gid_t kGroup = 4242;
  kttest::TempDir top;
  fs::permissions(top.Path(), fs::perms(0755));
  const fs::path dir = top / "own";
  fs::create_directory(dir);
  ASSERT_EQ(::chown(dir.c_str(), saves::kNobody, saves::kNobody), 0);
  const fs::path target = dir / "t.out";
  kttest::WriteFile(target, saves::kOld);
  ASSERT_EQ(::chown(target.c_str(), 0, kGroup), 0);
  fs::permissions(target, fs::perms(0664));
  EXPECT_EQ(saves::AsUnprivileged([&] { return SaveNew(target); }, {kGroup}), 0);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(kttest::ReadFile(target), kNew);
  EXPECT_EQ(st.st_uid, saves::kNobody);
  EXPECT_EQ(st.st_gid, kGroup);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
}

TEST(FileReplace, AFullDiskKeepsTheOldFile) {
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.Name);
    saves::ExpectFullDiskKeepsTheOldFile(w.Save);
    // A skip raised inside the helper ends only the helper, so the loop has to be left by hand or
    // it would go on with the next writer.
    if (IsSkipped()) return;
  }
}

// Whether bytes are UTF-8 text, each character whole.
bool IsUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const rtl::TUtf8Step step = rtl::Utf8Step(bytes);
    if (!step.Valid) return false;
    bytes.remove_prefix(step.Length);
  }
  return true;
}

// While written the new file is owner-only, and unnamed where the file system allows it;
// before the rename it has a temporary name that is UTF-8 text, and known for the
// target's.
TEST(FileReplace, TheNewFileIsOwnerOnlyWhileWrittenAndNamedAsATemporaryFile) {
  std::string e254;
  while (e254.size() < 254) e254 += "\xC3\xA9";
  const struct Case {
    const char* Name;
    std::string Target;
    std::string Taken;  // a name planted before the save, or ""
    std::string Plain;  // the temporary name expected, or "" for a unique one
  } cases[] = {
      {"the plain name free", "t.out", "", "t.out.tmp"},
      {"the plain name taken", "t.out", "t.out.tmp", ""},
      {"a one-letter name, its plain name taken", "a", "a.tmp", ""},
      {"a plain name of 255 bytes", std::string(251, 'n'), "", std::string(251, 'n') + ".tmp"},
      {"a plain name one byte too long", std::string(252, 'n'), "", ""},
      {"254 bytes of two-byte characters", e254, "", ""},
      {"a cut inside a character", "a" + e254.substr(0, 252), "", ""},
  };
  ClearSeams clear;
  for (const bool namedOnly : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (namedOnly ? ", named from the start" : ""));
      rtl::file_replace::Seams().NamedOnly = namedOnly;
      kttest::TempDir dir;
      const fs::path target = dir / c.Target;
      kttest::WriteFile(target, saves::kOld);
      fs::permissions(target, fs::perms(0644));
      if (!c.Taken.empty()) kttest::WriteFile(dir / c.Taken, "taken");
      const auto others = [&] {
        std::set<std::string> names = saves::Names(dir.Path());
        names.erase(c.Target);
        names.erase(c.Taken);
        return names;
      };
      struct stat written {};
      std::set<std::string> whileWritten;
      std::set<std::string> beforeRename;
      rtl::file_replace::Seams().BeforeRename = [&] { beforeRename = others(); };
      rtl::WriteFileReplacing(Str(target), [&](rtl::TStream& out) {
        ::fstat(dynamic_cast<rtl::THandleStream&>(out).Handle(), &written);
        whileWritten = others();
        out.WriteBuffer("x", 1);
      });
      EXPECT_EQ(written.st_mode & 07777, 0600u);
      EXPECT_EQ(written.st_nlink, namedOnly ? 1u : 0u);
      EXPECT_EQ(whileWritten.size(), namedOnly ? 1u : 0u);
      ASSERT_EQ(beforeRename.size(), 1u);
      const std::string seen = *beforeRename.begin();
      if (namedOnly) {
        EXPECT_EQ(whileWritten, beforeRename);
      }
      if (c.Plain.empty()) {
        EXPECT_NE(seen, c.Target + ".tmp");
      } else {
        EXPECT_EQ(seen, c.Plain);
      }
      EXPECT_LE(seen.size(), 255u);
      EXPECT_TRUE(IsUtf8(seen)) << seen;
      EXPECT_TRUE(rtl::IsReplacementTempName(rtl::Utf8ToString(seen), rtl::Utf8ToString(c.Target)))
          << seen;
      EXPECT_EQ(kttest::ReadFile(target), "x");
      EXPECT_EQ(saves::Mode(target), fs::perms(0644));
      if (!c.Taken.empty()) {
        EXPECT_EQ(kttest::ReadFile(dir / c.Taken), "taken");
      }
      EXPECT_TRUE(others().empty());
    }
  }
}

// The new file is on the disk before the rename puts it in place, and the folder after.
TEST(FileReplace, TheFileIsSyncedBeforeTheRenameAndTheFolderAfter) {
  kttest::TempDir dir;
  const fs::path target = dir / "t.out";
  kttest::WriteFile(target, saves::kOld);
  std::vector<std::string> syncs;  // what was synced, and what target held at the time
  ClearSeams clear;
  rtl::file_replace::Seams().Sync = [&](int fd) {
    struct stat st {};
    ::fstat(fd, &st);
    syncs.push_back(std::string(S_ISDIR(st.st_mode) ? "folder" : "file") + " with " +
                    kttest::ReadFile(target));
    return 0;
  };
  EXPECT_TRUE(SaveNew(target));
  EXPECT_EQ(syncs, (std::vector<std::string>{"file with " + saves::kOld, "folder with " + kNew}));
}

// A file that cannot be put on the disk is not put in place; a folder that cannot is an
// error once the new file is in place, unless the folder's file system syncs no folders.
TEST(FileReplace, SyncFailuresAreWriteErrors) {
  const struct Case {
    const char* Name;
    bool Folder;  // the folder's sync fails, else the file's
    int Error;
    bool Raises;
  } cases[] = {
      {"the file, an I/O error", false, EIO, true},
      {"the folder, an I/O error", true, EIO, true},
      {"the folder, not syncable", true, EINVAL, false},
      {"the folder, read-only", true, EROFS, false},
  };
  ClearSeams clear;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    kttest::TempDir dir;
    const fs::path target = dir / "t.out";
    kttest::WriteFile(target, saves::kOld);
    rtl::file_replace::Seams().Sync = [&](int fd) {
      struct stat st {};
      ::fstat(fd, &st);
      if (S_ISDIR(st.st_mode) != c.Folder) return 0;
      errno = c.Error;
      return -1;
    };
    bool raised = false;
    try {
      rtl::WriteFileReplacing(Str(target), [](rtl::TStream& out) {
        out.WriteBuffer(kNew.data(), static_cast<int64_t>(kNew.size()));
      });
    } catch (const rtl::EWriteError& e) {
      raised = true;
      EXPECT_EQ(rtl::StringToUtf8(e.Message()),
                "Cannot write file \"" + target.string() + "\". " +
                    rtl::StringToUtf8(rtl::SysErrorMessage(c.Error)));
    }
    EXPECT_EQ(raised, c.Raises);
    EXPECT_EQ(kttest::ReadFile(target), c.Folder ? kNew : saves::kOld);
    EXPECT_EQ(saves::Names(dir.Path()), std::set<std::string>{"t.out"});
  }
}

// All that the open file holds.
std::string HeldBytes(int fd) {
  std::string bytes(256, '\0');
  bytes.resize(
      static_cast<size_t>(std::max<ssize_t>(::pread(fd, bytes.data(), bytes.size(), 0), 0)));
  return bytes;
}

// At one of the save's looks at a name, the target is swapped for something else: a file
// called victim is never truncated or written in place (a kill or a full disk then would
// tear it), whether the save goes on or its writer fails; nor is the old file. Either may
// only be replaced whole, by a rename.
TEST(FileReplace, ATargetSwappedMidSaveIsNeverWrittenInPlace) {
  enum Kind { kFile, kPipe, kLinkToOld };
  const struct Case {
    const char* Name;
    Kind Before;      // what the target is at first
    bool SwapInLink;  // the target becomes a link to victim; else victim itself
    int Looks;        // swapped at each of looks 1..Looks in turn
  } cases[] = {
      {"a file swapped for a link to victim", kFile, true, 3},
      {"a pipe swapped for victim", kPipe, false, 1},
      {"a link swapped for victim", kLinkToOld, false, 1},
      {"a link swapped for a link to victim", kLinkToOld, true, 3},
  };
  for (const Case& c : cases) {
    for (const bool writerFails : {false, true}) {
      for (int look = 1; look <= c.Looks; ++look) {
        SCOPED_TRACE(std::string(c.Name) + " at look " + std::to_string(look) +
                     (writerFails ? ", the writer failing" : ""));
        kttest::TempDir dir;
        const fs::path target = dir / "t.out";
        kttest::WriteFile(dir / "old", saves::kOld);
        int reader = -1;  // keeps a pipe's writer from waiting for a reader
        if (c.Before == kFile) fs::rename(dir / "old", target);
        if (c.Before == kLinkToOld) fs::create_symlink("old", target);
        if (c.Before == kPipe) {
          ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
          reader = ::open(target.c_str(), O_RDONLY | O_NONBLOCK);
        }
        kttest::WriteFile(dir / "victim", "victim");
        // Held open, so that each stays the same file, named or not, to the end.
        const int oldFile = ::open((dir / (c.Before == kFile ? "t.out" : "old")).c_str(), O_RDONLY);
        const int victimFile = ::open((dir / "victim").c_str(), O_RDONLY);
        ASSERT_TRUE(oldFile >= 0 && victimFile >= 0);
        if (c.SwapInLink) fs::create_symlink("victim", dir / "swap");
        int looks = 0;
        ClearSeams clear;
        rtl::file_replace::Seams().AfterLook = [&] {
          if (++looks == look) fs::rename(dir / (c.SwapInLink ? "swap" : "victim"), target);
        };
        std::string victimWhileWritten;
        bool failed = false;
        try {
          rtl::WriteFileReplacing(Str(target), [&](rtl::TStream& out) {
            victimWhileWritten = HeldBytes(victimFile);
            out.WriteBuffer(kNew.data(), static_cast<int64_t>(kNew.size()));
            if (writerFails) throw rtl::EWriteError(u"no room");
          });
        } catch (const rtl::Exception&) {
          failed = true;
        }
        if (reader >= 0) ::close(reader);
        EXPECT_EQ(failed, writerFails);
        EXPECT_EQ(victimWhileWritten, "victim");
        EXPECT_EQ(HeldBytes(victimFile), "victim");
        EXPECT_EQ(HeldBytes(oldFile), saves::kOld);
        ::close(victimFile);
        ::close(oldFile);
        // (A pipe left at the name is not read: that would wait for a writer.)
        if (fs::is_regular_file(target)) {
          const std::string atTarget = kttest::ReadFile(target);
          EXPECT_TRUE(atTarget == saves::kOld || atTarget == "victim" || atTarget == kNew)
              << atTarget;
        }
        for (const std::string& name : saves::Names(dir.Path())) {
          EXPECT_FALSE(rtl::IsReplacementTempName(rtl::Utf8ToString(name), u"t.out") ||
                       rtl::IsReplacementTempName(rtl::Utf8ToString(name), u"victim") ||
                       rtl::IsReplacementTempName(rtl::Utf8ToString(name), u"old"))
              << name;
        }
      }
    }
  }
}

// A link in a sticky folder that anyone may write is followed only when it is the saving
// user's own or the folder owner's; else the save is refused and nothing changes. Root,
// who owns the folders here, lends the links to another user.
TEST(FileReplace, LinksInStickyFoldersAreFollowedOnlyForTheirOwners) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  const struct Case {
    const char* Name;
    fs::perms FolderMode;
    uid_t FolderOwner;
    uid_t LinkOwner;
    bool Followed;
  } cases[] = {
      {"another user's link", fs::perms(01777), 0, saves::kNobody, false},
      {"the saving user's link", fs::perms(01777), saves::kNobody, 0, true},
      {"the folder owner's link", fs::perms(01777), saves::kNobody, saves::kNobody, true},
      {"a folder that is not sticky", fs::perms(0777), 0, saves::kNobody, true},
      {"a sticky folder only its owner writes", fs::perms(01775), 0, saves::kNobody, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    kttest::TempDir top;
    const fs::path dir = top / "shared";
    fs::create_directory(dir);
    kttest::WriteFile(top / "real", saves::kOld);
    fs::create_symlink(top / "real", dir / "t.out");
    ASSERT_EQ(::lchown((dir / "t.out").c_str(), c.LinkOwner, c.LinkOwner), 0);
    ASSERT_EQ(::chown(dir.c_str(), c.FolderOwner, c.FolderOwner), 0);
    fs::permissions(dir, c.FolderMode);
    if (c.Followed) {
      EXPECT_TRUE(SaveNew(dir / "t.out"));
      EXPECT_EQ(kttest::ReadFile(top / "real"), kNew);
    } else {
      try {
        rtl::WriteFileReplacing(Str(dir / "t.out"),
                                [](rtl::TStream& out) { out.WriteBuffer("x", 1); });
        ADD_FAILURE() << "followed";
      } catch (const rtl::EFCreateError& e) {
        EXPECT_EQ(rtl::StringToUtf8(e.Message()),
                  "Cannot create file \"" + (dir / "t.out").string() + "\". Permission denied");
      }
      EXPECT_EQ(kttest::ReadFile(top / "real"), saves::kOld);
    }
    EXPECT_TRUE(fs::is_symlink(dir / "t.out"));
    EXPECT_EQ(saves::Names(dir), std::set<std::string>{"t.out"});
    EXPECT_EQ(saves::Names(top.Path()), (std::set<std::string>{"real", "shared"}));
  }
}

// The save was refused with the system's error err, the message naming the file.
bool RefusedWith(const fs::path& target, int err) {
  try {
    rtl::WriteFileReplacing(Str(target), [](rtl::TStream& out) { out.WriteBuffer("x", 1); });
    return false;
  } catch (const rtl::EFCreateError& e) {
    return rtl::StringToUtf8(e.Message()) == "Cannot create file \"" + target.string() + "\". " +
                                                 rtl::StringToUtf8(rtl::SysErrorMessage(err));
  }
}

// The same rule holds for a link among the folders of the path, wherever the walk meets it:
// in the path as given, in another link's text, in the text of the target's own link. The
// saving user is root or, in a child, nobody.
TEST(FileReplace, FolderLinksInStickyFoldersAreFollowedOnlyForTheirOwners) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  constexpr uid_t kThird = 4321;  // neither root nor nobody
  const struct Case {
    const char* Name;
    fs::perms FolderMode;
    uid_t FolderOwner;
    uid_t LinkOwner;
    uid_t Saver;
    const char* Via;  // the name saved, in the top folder
    bool Followed;
  } cases[] = {
      {"root through another user's link", fs::perms(01777), 0, saves::kNobody, 0,
       "shared/hop/t.out", false},
      {"a user through a third user's link", fs::perms(01777), 0, kThird, saves::kNobody,
       "shared/hop/t.out", false},
      {"a user through the user's own link", fs::perms(01777), 0, saves::kNobody, saves::kNobody,
       "shared/hop/t.out", true},
      {"root through root's own link", fs::perms(01777), saves::kNobody, 0, 0, "shared/hop/t.out",
       true},
      {"root through the folder owner's link", fs::perms(01777), saves::kNobody, saves::kNobody, 0,
       "shared/hop/t.out", true},
      {"a user through the folder owner's link", fs::perms(01777), 0, 0, saves::kNobody,
       "shared/hop/t.out", true},
      {"a folder that is not sticky", fs::perms(0777), 0, saves::kNobody, 0, "shared/hop/t.out",
       true},
      {"a sticky folder only its owner writes", fs::perms(01775), 0, saves::kNobody, 0,
       "shared/hop/t.out", true},
      {"another user's link met in a folder link's text", fs::perms(01777), 0, saves::kNobody, 0,
       "lead/t.out", false},
      {"another user's link met in the target link's text", fs::perms(01777), 0, saves::kNobody, 0,
       "t.out", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    kttest::TempDir top;
    fs::permissions(top.Path(), fs::perms(0755));
    const fs::path shared = top / "shared";
    fs::create_directory(shared);
    fs::create_directory(top / "real");
    fs::permissions(top / "real", fs::perms(0777));
    fs::create_symlink("../real", shared / "hop");
    fs::create_symlink("shared/hop", top / "lead");
    fs::create_symlink("shared/hop/t.out", top / "t.out");
    ASSERT_EQ(::lchown((shared / "hop").c_str(), c.LinkOwner, c.LinkOwner), 0);
    ASSERT_EQ(::chown(shared.c_str(), c.FolderOwner, c.FolderOwner), 0);
    fs::permissions(shared, c.FolderMode);
    const fs::path target = top / c.Via;
    const auto save = [&] { return c.Followed ? SaveNew(target) : RefusedWith(target, EACCES); };
    if (c.Saver == 0) {
      EXPECT_TRUE(save());
    } else {
      EXPECT_EQ(saves::AsUnprivileged(save), 0);
    }
    if (c.Followed) {
      EXPECT_EQ(kttest::ReadFile(top / "real" / "t.out"), kNew);
    } else {
      EXPECT_TRUE(saves::Names(top / "real").empty());
    }
    EXPECT_TRUE(fs::is_symlink(shared / "hop"));
    EXPECT_EQ(saves::Names(shared), std::set<std::string>{"hop"});
  }
}

// Every name under the folder, links as links.
std::set<std::string> Tree(const fs::path& dir, const std::string& prefix = {}) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = prefix + entry.path().filename().string();
    names.insert(name);
    if (fs::is_directory(entry.symlink_status())) names.merge(Tree(entry.path(), name + "/"));
  }
  return names;
}

// Makes the folder the working one while it lives.
class InFolder {
 public:
  explicit InFolder(const fs::path& dir) : FOld(fs::current_path()) { fs::current_path(dir); }
  ~InFolder() { fs::current_path(FOld); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path FOld;
};

// Outside sticky folders the folders of a path are reached as the system reaches them,
// links in them followed: the file is saved where opening the path would find it, and a
// path the system cannot walk is refused with the system's own error.
TEST(FileReplace, FolderPathsAreWalkedAsTheSystemWalksThem) {
  kttest::TempDir top;
  for (const char* dir : {"real/sub", "x/y", "a"}) fs::create_directories(top / dir);
  kttest::WriteFile(top / "plain", "plain");
  const std::pair<const char*, std::string> links[] = {
      {"rel", "real"},     {"abs", (top / "real").string()},
      {"chain", "rel"},    {"deep", "real/sub"},
      {"up", "x/y"},       {"a/inner", "../real"},
      {"loop1", "loop2"},  {"loop2", "loop1"},
      {"tofile", "plain"}, {"dangling", "missing"},
      {"f1", "real"},      {"real/t1", "t.out"},
  };
  for (const auto& [name, text] : links) fs::create_symlink(text, top / name);
  // Folder links f1..f41 each one more hop from real; target links t1..t20 in real, each
  // one more hop from real/t.out.
  for (int i = 2; i <= 41; ++i)
    fs::create_symlink("f" + std::to_string(i - 1), top / ("f" + std::to_string(i)));
  for (int i = 2; i <= 20; ++i)
    fs::create_symlink("t" + std::to_string(i - 1), top / "real" / ("t" + std::to_string(i)));
  const std::set<std::string> before = Tree(top.Path());

  const struct Case {
    const char* Name;
    fs::path Path;      // relative to the top folder, or absolute
    const char* Saved;  // where the file is then, in the top folder; null when refused
    int Error;
  } cases[] = {
      {"a link with a relative text", "rel/t.out", "real/t.out", 0},
      {"a link with an absolute text", "abs/t.out", "real/t.out", 0},
      {"an absolute start through a link to a link", top / "chain/t.out", "real/t.out", 0},
      {"a text of several names", "deep/t.out", "real/sub/t.out", 0},
      {"a link in a folder, .. in its text", "a/inner/t.out", "real/t.out", 0},
      {".. after a link goes up from where it led", "up/../t.out", "x/t.out", 0},
      {". and doubled slashes", ".//a/./inner//sub/t.out", "real/sub/t.out", 0},
      {".. above the root stays there", "/../.." + (top / "rel/t.out").string(), "real/t.out", 0},
      {"forty folder links", "f40/t.out", "real/t.out", 0},
      {"forty links, folders and the target's chain", "f20/t20", "real/t.out", 0},
      {"forty-one folder links", "f41/t.out", nullptr, ELOOP},
      {"forty-one links, folders and the target's chain", "f21/t20", nullptr, ELOOP},
      {"a loop of folder links", "loop1/t.out", nullptr, ELOOP},
      {"a file on the folder path", "plain/t.out", nullptr, ENOTDIR},
      {"a link to a file on the folder path", "tofile/t.out", nullptr, ENOTDIR},
      {"a dangling link", "dangling/t.out", nullptr, ENOENT},
      {"a missing folder", "rel/missing/t.out", nullptr, ENOENT},
  };
  InFolder inTop(top.Path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Saved == nullptr) {
      EXPECT_TRUE(RefusedWith(c.Path, c.Error));
      EXPECT_EQ(Tree(top.Path()), before);
    } else {
      EXPECT_TRUE(SaveNew(c.Path));
      EXPECT_EQ(kttest::ReadFile(top / c.Saved), kNew);
      std::set<std::string> after = before;
      after.insert(c.Saved);
      EXPECT_EQ(Tree(top.Path()), after);
    }
    // The table agrees with the system: opening the path reaches the saved file, or fails
    // with the same error.
    const int fd = ::open(c.Path.c_str(), O_RDONLY | O_CLOEXEC);
    const int openError = fd < 0 ? errno : 0;
    struct stat opened {};
    struct stat saved {};
    if (fd >= 0) {
      ::fstat(fd, &opened);
      ::close(fd);
    }
    EXPECT_EQ(openError, c.Error);
    if (c.Saved != nullptr) {
      ASSERT_EQ(::stat((top / c.Saved).c_str(), &saved), 0);
      EXPECT_EQ(opened.st_ino, saved.st_ino);
    }
    for (const std::string& name : Tree(top.Path()))
      if (!before.contains(name)) fs::remove(top / name);
  }
}

// With standard input closed, the walk's descriptors may be 0: the link a/inner is opened
// as descriptor 0 (the folder "." took it, and gave it back on the way into a).
TEST(FileReplace, DescriptorZeroIsADescriptorLikeAnyOther) {
  kttest::TempDir top;
  fs::create_directories(top / "real");
  fs::create_directories(top / "a");
  fs::create_symlink("../real", top / "a" / "inner");
  const int input = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
  ::close(0);
  bool saved = false;
  {
    InFolder inTop(top.Path());
    saved = SaveNew("a/inner/t.out");
  }
  if (input >= 0) {
    ::dup2(input, 0);
    ::close(input);
  }
  EXPECT_TRUE(saved);
  EXPECT_EQ(kttest::ReadFile(top / "real" / "t.out"), kNew);
}

// Where the descriptors run out on the way, the save is refused with the system's error: the
// walk holds a folder and the link abs when the link's absolute text needs a third one.
TEST(FileReplace, DescriptorsRunningOutMidWalkAreTheErrorReported) {
  kttest::TempDir top;
  fs::create_directories(top / "real");
  fs::create_symlink((top / "real").string(), top / "abs");
  // Every descriptor up to the highest open one taken, and two left under the limit.
  int highest = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd"))
    highest = std::max(highest, std::stoi(entry.path().filename().string()));
  std::vector<int> fillers;
  while (fillers.empty() || fillers.back() < highest) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    fillers.push_back(fd);
  }
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  struct rlimit low = old;
  low.rlim_cur = static_cast<rlim_t>(fillers.back()) + 3;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  const bool refused = RefusedWith(top / "abs" / "t.out", EMFILE);
  ::setrlimit(RLIMIT_NOFILE, &old);
  for (const int fd : fillers) ::close(fd);
  EXPECT_TRUE(refused);
  EXPECT_TRUE(saves::Names(top / "real").empty());
  // With the descriptors back the same save goes through.
  EXPECT_TRUE(SaveNew(top / "abs" / "t.out"));
}

// A folder held open is reached through its descriptor's link in /proc as the system
// reaches it, also where its path cannot be walked (a folder above it may not be searched).
TEST(FileReplace, AFolderHeldOpenIsReachedThroughProc) {
  kttest::TempDir top;
  fs::permissions(top.Path(), fs::perms(0755));
  fs::create_directories(top / "locked" / "inner");
  fs::permissions(top / "locked" / "inner", fs::perms(0777));
  const int held = ::open((top / "locked" / "inner").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  fs::permissions(top / "locked", fs::perms::none);
  const fs::path target = fs::path("/proc/self/fd") / std::to_string(held) / "t.out";
  EXPECT_EQ(saves::AsUnprivileged([&] { return SaveNew(target); }), 0);
  ::close(held);
  fs::permissions(top / "locked", fs::perms(0755));
  EXPECT_EQ(kttest::ReadFile(top / "locked" / "inner" / "t.out"), kNew);
}

TEST(FileReplace, AFailingWriterLeavesTheOldFileAndNoTemporaryFile) {
  // Not derived from rtl::Exception, so the test also shows that an exception of any type gets out
  // unchanged after the clean-up.
  struct Failure {};
  kttest::TempDir dir;
  const fs::path target = dir / "t.out";
  kttest::WriteFile(target, saves::kOld);
  EXPECT_THROW(rtl::WriteFileReplacing(Str(target),
                                       [](rtl::TStream& out) {
                                         // Some bytes are written before the throw, so a save that
                                         // wrote straight into the target would have damaged the
                                         // old content.
                                         out.WriteBuffer("partial", 7);
                                         throw Failure{};
                                       }),
               Failure);
  EXPECT_EQ(kttest::ReadFile(target), saves::kOld);
  EXPECT_EQ(saves::Names(dir.Path()), std::set<std::string>{"t.out"});
}

TEST(FileReplace, ErrorsNameTheFileAndLeaveNothingBehind) {
  kttest::TempDir dir;
  // The subfolder keeps the folder from being empty, and a file cannot be renamed over it. This is
  // the case in which the new file is made and only the last step fails.
  fs::create_directories(dir / "folder" / "inside");
  kttest::WriteFile(dir / "plain", "plain");
  const struct Case {
    const char* Name;
    fs::path Target;
    bool Rename;  // the rename fails (EOSError); else making the new file (EFCreateError)
  } cases[] = {
      {"no such folder", dir / "missing" / "t.out", false},
      {"a file on the folder path", dir / "plain" / "t.out", false},
      {"an empty name", fs::path(), false},
      {"a folder that is not empty at the name", dir / "folder", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto save = [&] {
      rtl::WriteFileReplacing(Str(c.Target), [](rtl::TStream& out) { out.WriteBuffer("x", 1); });
    };
    if (c.Rename) {
      EXPECT_THROW(save(), rtl::EOSError);
    } else {
      try {
        save();
        // Without this line a save that raised no error at all would pass unnoticed.
        ADD_FAILURE() << "no error";
      } catch (const rtl::EFCreateError& e) {
        // The path must appear in quotes in the message. For the empty name this means a bare pair
        // of quotes.
        EXPECT_NE(rtl::StringToUtf8(e.Message()).find("\"" + c.Target.string() + "\""),
                  std::string::npos)
            << rtl::StringToUtf8(e.Message());
      }
    }
    // Checked after each case, so that a leftover temporary file is blamed on the case that caused
    // it.
    EXPECT_EQ(saves::Names(dir.Path()), (std::set<std::string>{"folder", "plain"}));
    EXPECT_EQ(saves::Names(dir / "folder"), std::set<std::string>{"inside"});
  }
}

// As the system's own rule: a chain of 40 links is followed, one of 41 is a loop.
TEST(FileReplace, ChainsOfLinksEndAtFortyHops) {
  for (const int hops : {40, 41}) {
    SCOPED_TRACE(std::to_string(hops) + " links");
    kttest::TempDir dir;
    kttest::WriteFile(dir / "real", saves::kOld);
    for (int i = 1; i <= hops; ++i)
      fs::create_symlink(i == 1 ? "real" : "l" + std::to_string(i - 1),
                         dir / ("l" + std::to_string(i)));
    const fs::path start = dir / ("l" + std::to_string(hops));
    if (hops == 40) {
      EXPECT_TRUE(SaveNew(start));
      EXPECT_EQ(kttest::ReadFile(dir / "real"), kNew);
    } else {
      EXPECT_THROW(
          rtl::WriteFileReplacing(Str(start), [](rtl::TStream& out) { out.WriteBuffer("x", 1); }),
          rtl::EFCreateError);
      EXPECT_EQ(kttest::ReadFile(dir / "real"), saves::kOld);
    }
    EXPECT_EQ(saves::Names(dir.Path()).size(), static_cast<size_t>(hops) + 1);
  }
}

// Puts a device of the system back, should a faulty build have replaced it (which only
// root can), so that a broken save harms no other program on the machine.
class RestoresDevice {
 public:
  explicit RestoresDevice(const char* path) : FPath(path) { ::stat(path, &FBefore); }
  ~RestoresDevice() {
    struct stat now {};
    if (!S_ISCHR(FBefore.st_mode) || ::geteuid() != 0) return;
    if (::lstat(FPath, &now) == 0 && S_ISCHR(now.st_mode) && now.st_rdev == FBefore.st_rdev) return;
    ::unlink(FPath);
    ::mknod(FPath, S_IFCHR | (FBefore.st_mode & 07777), FBefore.st_rdev);
    ::chmod(FPath, FBefore.st_mode & 07777);  // the umask does not take part
    ADD_FAILURE() << FPath << " was replaced, and has been made again";
  }
  RestoresDevice(const RestoresDevice&) = delete;
  RestoresDevice& operator=(const RestoresDevice&) = delete;

 private:
  const char* FPath;
  struct stat FBefore {};
};

TEST(FileReplace, DevicesArePassedTheBytesAsTheyStand) {
  const RestoresDevice null("/dev/null");
  const RestoresDevice full("/dev/full");
  // Nothing is made beside /dev/null: it is written, not replaced.
  rtl::WriteFileReplacing(u"/dev/null", [](rtl::TStream& out) { out.WriteBuffer("x", 1); });
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_FALSE(fs::exists(fs::symlink_status("/dev/null.tmp")));
  // A device that fails the write reports it.
  EXPECT_THROW(
      rtl::WriteFileReplacing(u"/dev/full", [](rtl::TStream& out) { out.WriteBuffer("x", 1); }),
      rtl::EWriteError);
}

// A link of /proc names the object an open descriptor holds: a pipe and a file with no
// name are written as they stand, a file that has a name is replaced at that name.
TEST(FileReplace, ProcLinksReachWhatTheDescriptorHolds) {
  const auto viaProc = [](int fd) { return fs::path("/proc/self/fd") / std::to_string(fd); };
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  EXPECT_TRUE(SaveNew(viaProc(pipeFds[1])));
  ::close(pipeFds[1]);
  std::string piped(64, '\0');
  piped.resize(static_cast<size_t>(std::max<ssize_t>(::read(pipeFds[0], piped.data(), 64), 0)));
  ::close(pipeFds[0]);
  EXPECT_EQ(piped, kNew);

  kttest::TempDir dir;
  const int unnamed = ::open(dir.Path().c_str(), O_TMPFILE | O_RDWR, 0600);
  if (unnamed >= 0) {
    ASSERT_EQ(::write(unnamed, saves::kOld.data(), saves::kOld.size()),
              static_cast<ssize_t>(saves::kOld.size()));
    EXPECT_TRUE(SaveNew(viaProc(unnamed)));
    std::string back(64, '\0');
    back.resize(static_cast<size_t>(std::max<ssize_t>(::pread(unnamed, back.data(), 64, 0), 0)));
    ::close(unnamed);
    EXPECT_EQ(back, kNew);
    EXPECT_TRUE(saves::Names(dir.Path()).empty());
  }

  kttest::WriteFile(dir / "t.out", saves::kOld);
  const int held = ::open((dir / "t.out").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  EXPECT_TRUE(SaveNew(viaProc(held)));
  std::string old(64, '\0');
  old.resize(static_cast<size_t>(std::max<ssize_t>(::pread(held, old.data(), 64, 0), 0)));
  ::close(held);
  EXPECT_EQ(old, saves::kOld);
  EXPECT_EQ(kttest::ReadFile(dir / "t.out"), kNew);
  EXPECT_EQ(saves::Names(dir.Path()), std::set<std::string>{"t.out"});
}

TEST(FileReplace, TemporaryNamesAreToldApart) {
  const struct Case {
    const char16_t* Name;
    const char16_t* Target;
    bool Temporary;
  } cases[] = {
      {u"a.zip.tmp", u"a.zip", true},
      {u"a.zip.0123abcd.tmp", u"a.zip", true},
      {u"a.z.0123abcd.tmp", u"a.zip", true},  // a shortened name
      {u"a.zip.0123ABCD.tmp", u"a.zip", false},
      {u"a.zip.0123abc.tmp", u"a.zip", false},
      {u"b.zip.0123abcd.tmp", u"a.zip", false},
      {u"a.zip", u"a.zip", false},
      {u"a.zip.tmp", u"", false},
      {u"a.zipx.tmp", u"a.zip", false},
      // The replacer never cuts a name to nothing, so a hidden name of this shape is a
      // user's file, not a leftover of a save.
      {u".0123abcd.tmp", u"a.zip", false},
      {u".0123abcd.tmp", u".0123abcd", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rtl::IsReplacementTempName(c.Name, c.Target), c.Temporary)
        << rtl::StringToUtf8(c.Name) << " for " << rtl::StringToUtf8(c.Target);
  }
}

}  // namespace

// What every save must do whatever stands in its folder, as checks that any writer can be
// put through: a planted link at the temporary name, the old file's mode, a target that is
// a link, a name at the length limit, a read-only target, another user's link among the
// folders, a full disk, and a kill at a random moment.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/Files.h"

extern char** environ;

namespace kttest {

namespace safe_saves {

namespace fs = std::filesystem;

// A save under test: writes its new content to target. False when it reported a failure
// (an exception, or a command's non-zero exit).
using SaveTo = std::function<bool(const fs::path& target)>;

// A save that must be refused: true when it reported the failure it should (the error, or
// the command's exit code and message, naming target).
using RefusedAt = std::function<bool(const fs::path& target)>;

// What the file holds before each save: never what a writer makes.
inline const std::string kOld = "old content, not written by any save\n";

// The names in a folder, links included.
inline std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

inline fs::perms Mode(const fs::path& path) {
  return fs::symlink_status(path).permissions();
}

// The new content replaced the old one at path, as a regular file.
inline void ExpectSaved(const fs::path& path) {
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << path;
  const std::string bytes = ReadFile(path);
  EXPECT_FALSE(bytes.empty()) << path;
  EXPECT_NE(bytes, kOld) << path;
}

// Saves through a planted link, into files of other modes, through links and to long
// names; after each the folder holds nothing but what was there (no temporary file).
inline void ExpectSafeSaves(const SaveTo& save) {
  const std::string name = "t.out";
  {
    SCOPED_TRACE("a link planted at NAME.tmp is not followed");
    TempDir dir;
    WriteFile(dir / name, kOld);
    WriteFile(dir / "victim", "victim");
    fs::create_symlink("victim", dir / (name + ".tmp"));
    EXPECT_TRUE(save(dir / name));
    ExpectSaved(dir / name);
    EXPECT_EQ(ReadFile(dir / "victim"), "victim");
    EXPECT_TRUE(fs::is_symlink(dir / (name + ".tmp")));
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{name, name + ".tmp", "victim"}));
  }
  {
    SCOPED_TRACE("a folder at NAME.tmp does not stop the save");
    TempDir dir;
    WriteFile(dir / name, kOld);
    fs::create_directory(dir / (name + ".tmp"));
    EXPECT_TRUE(save(dir / name));
    ExpectSaved(dir / name);
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{name, name + ".tmp"}));
  }
  for (const fs::perms mode :
       {fs::perms(0600), fs::perms(0640), fs::perms(0751), fs::perms(04755), fs::perms(02750)}) {
    SCOPED_TRACE("the old file's mode " + std::to_string(static_cast<int>(mode)) + " is kept");
    TempDir dir;
    WriteFile(dir / name, kOld);
    fs::permissions(dir / name, mode);
    EXPECT_TRUE(save(dir / name));
    ExpectSaved(dir / name);
    EXPECT_EQ(Mode(dir / name), mode);
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{name});
  }
  {
    SCOPED_TRACE("a new file takes the umask's mode");
    TempDir dir;
    const mode_t mask = ::umask(027);
    const bool saved = save(dir / name);
    ::umask(mask);
    EXPECT_TRUE(saved);
    ExpectSaved(dir / name);
    EXPECT_EQ(Mode(dir / name), fs::perms(0640));
  }
  {
    SCOPED_TRACE("a linked target is written where the links point, and stays linked");
    TempDir dir;
    fs::create_directory(dir / "real");
    WriteFile(dir / "real" / name, kOld);
    fs::permissions(dir / "real" / name, fs::perms(0600));
    fs::create_symlink("real/" + name, dir / "hop");
    fs::create_symlink("hop", dir / name);
    EXPECT_TRUE(save(dir / name));
    ExpectSaved(dir / "real" / name);
    EXPECT_EQ(Mode(dir / "real" / name), fs::perms(0600));
    EXPECT_EQ(fs::read_symlink(dir / name), "hop");
    EXPECT_EQ(fs::read_symlink(dir / "hop"), "real/" + name);
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{name, "hop", "real"}));
    EXPECT_EQ(Names(dir / "real"), std::set<std::string>{name});
  }
  for (const size_t length : {size_t{251}, size_t{253}, size_t{255}}) {
    SCOPED_TRACE("a name of " + std::to_string(length) + " bytes");
    TempDir dir;
    const std::string longName = std::string(length - 4, 'n') + ".out";
    WriteFile(dir / longName, kOld);
    EXPECT_TRUE(save(dir / longName));
    ExpectSaved(dir / longName);
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{longName});
  }
}

// A small file system of its own, mounted over a scratch folder while it lives; only root
// may mount one. Ok() tells whether it was mounted.
class SmallDisk {
 public:
  explicit SmallDisk(const fs::path& where, const std::string& size) : FPath(where) {
    fs::create_directories(where);
    FMounted = ::geteuid() == 0 && ::mount("tmpfs", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                                           ("size=" + size + ",mode=0755").c_str()) == 0;
  }
  ~SmallDisk() {
    if (FMounted) ::umount2(FPath.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool Ok() const { return FMounted; }

  // Fills what is left of the disk with a file of that name.
  void Fill(const std::string& name) const {
    std::FILE* f = std::fopen((FPath / name).c_str(), "wb");
    if (f == nullptr) return;
    const std::string block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
    }
    std::fclose(f);
  }

 private:
  fs::path FPath;
  bool FMounted = false;
};

// On a disk with no room left the save fails and the old file stays whole, with no
// temporary file left; once there is room the same save succeeds. Needs root (a tmpfs).
inline void ExpectFullDiskKeepsTheOldFile(const SaveTo& save) {
  TempDir dir;
  SmallDisk disk(dir / "disk", "256k");
  if (!disk.Ok()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const fs::path target = dir / "disk" / "t.out";
  WriteFile(target, kOld);
  disk.Fill("filler");
  EXPECT_FALSE(save(target));
  EXPECT_EQ(ReadFile(target), kOld);
  EXPECT_EQ(Names(dir / "disk"), (std::set<std::string>{"filler", "t.out"}));
  fs::remove(dir / "disk" / "filler");
  EXPECT_TRUE(save(target));
  ExpectSaved(target);
  EXPECT_EQ(Names(dir / "disk"), std::set<std::string>{"t.out"});
}

// The user nobody, whom a test running as root becomes to be refused what root may do.
constexpr uid_t kNobody = 65534;

// Runs body in a child process as the user nobody, a member of the given groups besides
// its own (or as the test's own user, when that is not root); its exit code is 0 when body
// returned true, 1 when false, 2 when the child could not become nobody, 3 when body threw.
inline int AsUnprivileged(const std::function<bool()>& body,
                          const std::vector<gid_t>& groups = {}) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 &&
        (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(kNobody) != 0 ||
         ::setuid(kNobody) != 0 || ::geteuid() != kNobody)) {
      ::_exit(2);
    }
    // Nothing may leave the child but its exit code, an exception least of all: it would
    // go on running the tests there.
    try {
      ::_exit(body() ? 0 : 1);
    } catch (...) {
      ::_exit(3);
    }
  }
  int status = 0;
  while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file of mode 0444 in a folder the saving user may write: a file of root's where the
// test runs as root and saves as nobody, else one of the test's own user. The save is
// refused as it should be, and the file and the folder stay as they were.
inline void ExpectReadOnlyTargetRefused(const RefusedAt& refused) {
  TempDir top;
  fs::permissions(top.Path(), fs::perms(0755));
  const fs::path dir = top / "own";
  fs::create_directory(dir);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0);
  }
  const fs::path target = dir / "t.out";
  WriteFile(target, kOld);
  fs::permissions(target, fs::perms(0444));
  struct stat before {};
  ASSERT_EQ(::stat(target.c_str(), &before), 0);
  EXPECT_EQ(AsUnprivileged([&] { return refused(target); }), 0);
  struct stat after {};
  ASSERT_EQ(::stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(ReadFile(target), kOld);
  EXPECT_EQ(Mode(target), fs::perms(0444));
  EXPECT_EQ(Names(dir), std::set<std::string>{"t.out"});
}

// A link among the folders of the target's path, in a sticky folder anyone may write, is
// followed only when it is the saving user's or the folder owner's: root saves through a
// link that another user put there, to a folder of root's (refused, nothing written), then
// through the same link once it is root's own (saved there). Needs root, to give the link
// away.
inline void ExpectForeignFolderLinkRefused(const SaveTo& save, const RefusedAt& refused) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  TempDir top;
  const fs::path shared = top / "shared";
  const fs::path real = top / "real";
  fs::create_directory(shared);
  fs::create_directory(real);
  fs::create_symlink("../real", shared / "hop");
  fs::permissions(shared, fs::perms(01777));
  const fs::path target = shared / "hop" / "t.out";
  ASSERT_EQ(::lchown((shared / "hop").c_str(), kNobody, kNobody), 0);
  EXPECT_TRUE(refused(target));
  EXPECT_TRUE(Names(real).empty());
  ASSERT_EQ(::lchown((shared / "hop").c_str(), 0, 0), 0);
  EXPECT_TRUE(save(target));
  ExpectSaved(real / "t.out");
  EXPECT_EQ(Names(real), std::set<std::string>{"t.out"});
  EXPECT_TRUE(fs::is_symlink(shared / "hop"));
  EXPECT_EQ(Names(shared), std::set<std::string>{"hop"});
}

// Starts the program (argv[0] a path) with standard output and error on /dev/null.
inline pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

inline int Wait(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Runs the command (which writes target, given by the caller in args, alone in its folder)
// and kills it at random moments over the time a whole run takes: each time target holds
// the whole old content or the whole new one, never a part.
inline void ExpectKillsLeaveAWholeFile(const std::vector<std::string>& args, const fs::path& target,
                                       int trials) {
  WriteFile(target, kOld);
  const auto start = std::chrono::steady_clock::now();
  const pid_t first = Spawn(args);
  ASSERT_GT(first, 0);
  const int status = Wait(first);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto took = std::chrono::steady_clock::now() - start;
  const std::string whole = ReadFile(target);
  ASSERT_NE(whole, kOld);

  std::mt19937 random(12345);
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
  std::uniform_int_distribution<long long> moment(0, std::max<long long>(span, 1000));
  int killedMidway = 0;
  for (int trial = 0; trial < trials; ++trial) {
    WriteFile(target, kOld);
    const pid_t pid = Spawn(args);
    ASSERT_GT(pid, 0);
    const long long us = moment(random);
    const timespec pause{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
    ::nanosleep(&pause, nullptr);
    ::kill(pid, SIGKILL);
    const int st = Wait(pid);
    if (WIFSIGNALED(st)) ++killedMidway;
    const std::string bytes = ReadFile(target);
    EXPECT_TRUE(bytes == kOld || bytes == whole)
        << "trial " << trial << " killed after " << us << " us: " << bytes.size() << " of "
        << whole.size() << " bytes";
  }
  // A kill leaves a temporary name only when it lands between the naming of the whole new
  // file and the rename, a moment too short to be hit twice: leftovers do not pile up.
  std::set<std::string> left = Names(target.parent_path());
  left.erase(target.filename());
  EXPECT_LE(left.size(), 1u) << left.size() << " temporary files left by " << killedMidway
                             << " kills";
  // Enough kills must land while the command runs, or the check says nothing. (A busy
  // machine makes runs slower or faster than the first one, which set the moments.)
  EXPECT_GE(killedMidway, trials / 4) << "of " << trials << " kills, over " << span << " us";
}

}  // namespace safe_saves

}  // namespace kttest

// The kt commands that write compressed files and archives, put through the checks every
// save must pass, and kt zip reporting each path it cannot take.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/KtProcess.h"
#include "support/SafeSaves.h"

namespace {

namespace fs = std::filesystem;
namespace saves = kttest::safe_saves;

// Inputs for the commands, in a folder of their own.
class KtWriters : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + " of the input\n";
    kttest::WriteFile(In / "text", text);
    ASSERT_EQ(kttest::RunKt({"gzip", (In / "text").string(), (In / "text.gz").string()}).ExitCode,
              0);
    ASSERT_EQ(kttest::RunKt({"deflate", (In / "text").string(), (In / "text.z").string()}).ExitCode,
              0);
  }

  // kt COMMAND INPUT TARGET, successful when it exits 0; gzip and gunzip are given -f, as
  // they keep an existing target without it.
  saves::SaveTo Command(const std::string& command, const std::string& input) const {
    const fs::path in = In / input;
    return [command, in](const fs::path& target) {
      std::vector<std::string> args{command, in.string(), target.string()};
      if (command == "gzip" || command == "gunzip") args.insert(args.begin() + 1, "-f");
      return kttest::RunKt(args).ExitCode == 0;
    };
  }

  // kt zip TARGET INPUT.
  saves::SaveTo Zip() const {
    const fs::path in = In / "text";
    return [in](const fs::path& target) {
      return kttest::RunKt({"zip", target.string(), in.string()}).ExitCode == 0;
    };
  }

  kttest::TempDir In;
};

const struct Writer {
  const char* Command;
  const char* Input;
} kWriters[] = {
    {"gzip", "text"}, {"gunzip", "text.gz"}, {"deflate", "text"}, {"inflate", "text.z"}};

TEST_F(KtWriters, EveryWriterSavesSafely) {
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.Command);
    saves::ExpectSafeSaves(Command(w.Command, w.Input));
  }
  SCOPED_TRACE("zip");
  saves::ExpectSafeSaves(Zip());
}

TEST_F(KtWriters, AFullDiskKeepsEveryWritersOldOutput) {
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.Command);
    saves::ExpectFullDiskKeepsTheOldFile(Command(w.Command, w.Input));
    if (IsSkipped()) return;
  }
  SCOPED_TRACE("zip");
  saves::ExpectFullDiskKeepsTheOldFile(Zip());
}

TEST_F(KtWriters, AReadOnlyTargetIsRefusedByEveryWriter) {
  fs::permissions(In.Path(), fs::perms(0755));  // the inputs, for a user who is not root
  const auto refused = [](const std::vector<std::string>& args, const fs::path& target) {
    const kttest::KtResult r = kttest::RunKt(args);
    return r.ExitCode == 1 &&
           r.Err == "kt: Cannot create file \"" + target.string() + "\". Permission denied\n";
  };
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.Command);
    const fs::path in = In / w.Input;
    const std::string command = w.Command;
    // gzip and gunzip keep any existing target without -f: with it, the refusal is the
    // replacer's.
    saves::ExpectReadOnlyTargetRefused([&](const fs::path& target) {
      std::vector<std::string> args{command, in.string(), target.string()};
      if (command == "gzip" || command == "gunzip") args.insert(args.begin() + 1, "-f");
      return refused(args, target);
    });
  }
  SCOPED_TRACE("zip");
  saves::ExpectReadOnlyTargetRefused([&](const fs::path& target) {
    return refused({"zip", target.string(), (In / "text").string()}, target);
  });
}

// Root writes through another user's link among the folders of OUT, in a sticky folder
// anyone may write, only once the link is root's own.
TEST_F(KtWriters, AnotherUsersFolderLinkIsRefusedByEveryWriter) {
  const auto refused = [](const std::vector<std::string>& args, const fs::path& target) {
    const kttest::KtResult r = kttest::RunKt(args);
    return r.ExitCode == 1 &&
           r.Err == "kt: Cannot create file \"" + target.string() + "\". Permission denied\n";
  };
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.Command);
    const saves::SaveTo save = Command(w.Command, w.Input);
    const fs::path in = In / w.Input;
    const std::string command = w.Command;
    saves::ExpectForeignFolderLinkRefused(save, [&](const fs::path& target) {
      std::vector<std::string> args{command, in.string(), target.string()};
      if (command == "gzip" || command == "gunzip") args.insert(args.begin() + 1, "-f");
      return refused(args, target);
    });
    if (IsSkipped()) return;
  }
  SCOPED_TRACE("zip");
  saves::ExpectForeignFolderLinkRefused(Zip(), [&](const fs::path& target) {
    return refused({"zip", target.string(), (In / "text").string()}, target);
  });
}

TEST_F(KtWriters, AKilledZipLeavesTheOldArchiveOrTheNewOne) {
  // Many entries, so that the archive is written piece by piece over the run.
  const fs::path tree = In / "tree";
  fs::create_directory(tree);
  for (int f = 0; f < 16; ++f) {
    std::string data;
    for (unsigned i = 0; data.size() < (256u << 10); ++i)
      data += std::to_string((i + 1) * 2654435761u * static_cast<unsigned>(f + 1)) + "\n";
    kttest::WriteFile(tree / ("f" + std::to_string(f)), data);
  }
  kttest::TempDir out;
  saves::ExpectKillsLeaveAWholeFile({KT_BINARY, "zip", (out / "t.zip").string(), tree.string()},
                                    out / "t.zip", 25);
}

// A tree with a folder and a file that an unprivileged user may not read, packed by such a
// user: as root through setpriv, which drops to the user nobody (65534).
TEST_F(KtWriters, ZipReportsEveryPathItCannotReadAndExitsOne) {
  std::vector<std::string> runUnder;
  if (::geteuid() == 0) {
    for (const char* setpriv : {"/usr/bin/setpriv", "/bin/setpriv"}) {
      if (::access(setpriv, X_OK) == 0) {
        runUnder = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
        break;
      }
    }
    if (runUnder.empty()) GTEST_SKIP() << "running as root and util-linux's setpriv is missing";
  }
  kttest::TempDir dir;
  const fs::path tree = dir / "tree";
  fs::create_directories(tree / "open");
  fs::create_directories(tree / "locked" / "inner");
  kttest::WriteFile(tree / "open" / "a.txt", "a");
  kttest::WriteFile(tree / "locked" / "inner" / "b.txt", "b");
  kttest::WriteFile(tree / "secret.txt", "s");
  kttest::WriteFile(tree / "z.txt", "z");
  fs::permissions(dir.Path(), fs::perms(0777));  // the unprivileged user writes OUT here
  for (const fs::path& p : {tree, tree / "open"}) fs::permissions(p, fs::perms(0755));
  for (const fs::path& p : {tree / "open" / "a.txt", tree / "z.txt"})
    fs::permissions(p, fs::perms(0644));
  fs::permissions(tree / "locked", fs::perms(0700));
  fs::permissions(tree / "secret.txt", fs::perms(0600));
  if (::geteuid() != 0) {
    // The test's own user: take the permissions away from the owner as well.
    fs::permissions(tree / "locked", fs::perms::none);
    fs::permissions(tree / "secret.txt", fs::perms::none);
  }

  const fs::path out = dir / "out.zip";
  const kttest::KtResult r = kttest::RunKt(
      {"zip", "--root", tree.string() + "/", out.string(), tree.string()}, {}, runUnder);
  if (::geteuid() != 0) fs::permissions(tree / "locked", fs::perms(0700));
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Err, "kt: Folder " + (tree / "locked").string() +
                       "/ cannot be read: Permission denied\n" + "kt: File " +
                       (tree / "secret.txt").string() + " cannot be read: Permission denied\n");
  EXPECT_TRUE(fs::is_regular_file(out));
  // What could be read is packed; only the archive is left in its folder.
  EXPECT_EQ(saves::Names(dir.Path()), (std::set<std::string>{"out.zip", "tree"}));
  EXPECT_NE(kttest::ReadFile(out).find("open/a.txt"), std::string::npos);
  EXPECT_NE(kttest::ReadFile(out).find("z.txt"), std::string::npos);
  EXPECT_EQ(kttest::ReadFile(out).find("b.txt"), std::string::npos);
}

}  // namespace

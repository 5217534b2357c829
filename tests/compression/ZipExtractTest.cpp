// TktZipReader::Extract: trees written whole on any number of threads, and nothing written
// outside the target folder, through a link, or over a file unless asked.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <map>
#include <string>
#include <vector>

#include <doZeraDazivod23/compression/ktZipReader.h>
#include "ZipMaker.h"
#include "support/Files.h"
#include "support/SafeSaves.h"
#include "support/Streams.h"
#include "support/Tools.h"

namespace {

namespace fs = std::filesystem;
using kttest::MadeEntry;
using kttest::MadeZip;

MadeEntry Unix(std::string name, std::string data, uint32_t mode) {
  MadeEntry e(std::move(name), std::move(data));
  e.MadeBy = (3 << 8) | 30;
  e.External = mode << 16;
  if ((mode & 0170000) == 0120000 || e.Data.size() < 10) e.Method = 0;
  return e;
}

struct Outcome {
  TktZipOutcome What;
  TktZipFailure Kind;
  std::string Message;
};

class ZipExtract : public kttest::TempDirTest {
 protected:
  // Extracts the archive into Dir/out, returning each entry's outcome by name.
  std::map<std::string, Outcome> Extract(const MadeZip& zip, TktZipExtractOptions options = {},
                                         TktZipSummary* summary = nullptr) {
    kttest::WriteFile(Dir / "a.zip", zip.Bytes());
    TktZipReader reader(rtl::Utf8ToString((Dir / "a.zip").string()));
    std::map<std::string, Outcome> seen;
    options.OnEntry = [&](const TktZipEntry& e, TktZipOutcome o, TktZipFailure k,
                          const rtl::String& m) {
      seen[e.Name] = {o, k, rtl::StringToUtf8(m)};
    };
    const TktZipSummary s = reader.Extract(rtl::Utf8ToString(Out.string()), options);
    if (summary != nullptr) *summary = s;
    return seen;
  }
  // Every path under the scratch folder, the archive's own left out.
  std::vector<std::string> Tree() const {
    std::vector<std::string> paths;
    for (const auto& e : fs::recursive_directory_iterator(Dir)) {
      const std::string p = fs::relative(e.path(), Dir).string();
      if (p != "a.zip") paths.push_back(p);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
  }
  const fs::path Out = Dir / "out";
};

TEST_F(ZipExtract, WritesTheTreeOnAnyNumberOfThreads) {
  MadeZip zip;
  zip.Entries.push_back(Unix("d/", "", 0040755));
  for (int i = 0; i < 40; ++i) {
    zip.Entries.push_back(Unix("d/f" + std::to_string(i), kttest::Text(1000 * i + 1, i), 0100644));
  }
  zip.Entries.push_back(Unix("big", kttest::Text((size_t{9} << 20) + 7), 0100644));  // streamed
  zip.Entries.push_back(Unix("run.sh", "#!/bin/sh\necho hi\n", 0100755));
  zip.Entries.push_back(MadeEntry("deep/er/plain.txt", "from an MS-DOS host"));
  zip.Entries.back().Method = 0;
  for (const int jobs : {1, 4}) {
    fs::remove_all(Out);
    TktZipExtractOptions options;
    options.Jobs = jobs;
    TktZipSummary summary;
    const auto seen = Extract(zip, options, &summary);
    EXPECT_EQ(summary.Done, static_cast<int64_t>(zip.Entries.size()));
    EXPECT_EQ(summary.Failed, 0);
    for (const MadeEntry& e : zip.Entries) {
      EXPECT_EQ(seen.at(e.Name).What,
                e.Name.back() == '/' ? TktZipOutcome::Created : TktZipOutcome::Extracted);
      if (e.Name.back() != '/') {
        EXPECT_EQ(kttest::ReadFile(Out / e.Name), e.Data) << e.Name;
      }
    }
    struct stat st {};
    ASSERT_EQ(::stat((Out / "run.sh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    ASSERT_EQ(::stat((Out / "d/f1").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // 1980-01-01 00:00 local time, as the entries say.
    std::tm t{};
    t.tm_year = 80;
    t.tm_mday = 1;
    t.tm_isdst = -1;
    EXPECT_EQ(st.st_mtime, std::mktime(&t));
  }
}

// Entries that depend on each other come out as in central directory order on any number
// of threads: of a name given many times the first is kept (or the last replaces it), and
// a file whose name is another entry's folder wins or loses by its place.
TEST_F(ZipExtract, DependentEntriesAsInDirectoryOrder) {
  MadeZip zip;
  for (int i = 0; i < 200; ++i) zip.Entries.push_back(MadeEntry("x", "x" + std::to_string(i)));
  zip.Entries.push_back(MadeEntry("a", "file a"));
  zip.Entries.push_back(MadeEntry("a/b", "under a"));
  zip.Entries.push_back(MadeEntry("c/d", "under c"));
  zip.Entries.push_back(MadeEntry("c", "file c"));
  kttest::WriteFile(Dir / "a.zip", zip.Bytes());
  TktZipReader reader(rtl::Utf8ToString((Dir / "a.zip").string()));
  for (const bool overwrite : {false, true}) {
    for (const int jobs : {1, 8}) {
      SCOPED_TRACE(std::to_string(jobs) + (overwrite ? " overwriting" : ""));
      fs::remove_all(Out);
      TktZipExtractOptions options;
      options.Jobs = jobs;
      options.OverwriteAlways = overwrite;
      std::vector<std::string> outcomes;
      options.OnEntry = [&](const TktZipEntry& e, TktZipOutcome o, TktZipFailure,
                            const rtl::String&) {
        outcomes.push_back(e.Name + "=" + std::to_string(static_cast<int>(o)));
      };
      reader.Extract(rtl::Utf8ToString(Out.string()), options);
      std::vector<std::string> expected(200, overwrite ? "x=0" : "x=3");  // Extracted, Kept
      expected[0] = "x=0";
      for (const char* rest : {"a=0", "a/b=5", "c/d=0", "c=5"}) expected.push_back(rest);
      EXPECT_EQ(outcomes, expected);
      EXPECT_EQ(kttest::ReadFile(Out / "x"), overwrite ? "x199" : "x0");
      EXPECT_EQ(kttest::ReadFile(Out / "a"), "file a");
      EXPECT_EQ(kttest::ReadFile(Out / "c" / "d"), "under c");
    }
  }
}

TEST_F(ZipExtract, EntriesInTheOrderOfTheDirectoryLinksLast) {
  MadeZip zip({Unix("l", "t", 0120777), Unix("b", "1", 0100644), Unix("a", "2", 0100644)});
  kttest::WriteFile(Dir / "a.zip", zip.Bytes());
  TktZipReader reader(rtl::Utf8ToString((Dir / "a.zip").string()));
  std::vector<std::string> order;
  TktZipExtractOptions options;
  options.Jobs = 3;
  options.MakeLinks = true;
  options.OnEntry = [&](const TktZipEntry& e, TktZipOutcome, TktZipFailure, const rtl::String&) {
    order.push_back(e.Name);
  };
  reader.Extract(rtl::Utf8ToString(Out.string()), options);
  EXPECT_EQ(order, (std::vector<std::string>{"b", "a", "l"}));
}

// Names that would leave the folder are refused and nothing of them is written.
TEST_F(ZipExtract, RefusesNamesThatLeaveTheFolder) {
  const std::vector<std::string> names = {
      "/abs",  "../up",        "a/../../up2", "C:drive",
      "c:\\x", "a\\..\\..\\y", "ok/..",       std::string("x\0y", 3)};
  MadeZip zip;
  for (const std::string& n : names) zip.Entries.push_back(MadeEntry(n, "bad"));
  zip.Entries.push_back(MadeEntry("fine", "good"));
  TktZipSummary summary;
  const auto seen = Extract(zip, {}, &summary);
  for (const std::string& n : names) {
    EXPECT_EQ(seen.at(n).What, TktZipOutcome::Failed) << n;
    EXPECT_EQ(seen.at(n).Kind, TktZipFailure::Refused) << n;
  }
  EXPECT_EQ(summary.Failed, static_cast<int64_t>(names.size()));
  EXPECT_TRUE(summary.Any(TktZipFailure::Refused));
  EXPECT_EQ(Tree(), (std::vector<std::string>{"out", "out/fine"}));
}

// A link already in the folder is never followed, whether on the way or at the end.
TEST_F(ZipExtract, NeverWritesThroughALink) {
  fs::create_directories(Dir / "outside");
  fs::create_directories(Out);
  fs::create_symlink(Dir / "outside", Out / "way");
  kttest::WriteFile(Dir / "outside" / "victim", "keep");
  fs::create_symlink(Dir / "outside" / "victim", Out / "leaf");
  for (const bool overwrite : {false, true}) {
    TktZipExtractOptions options;
    options.OverwriteAlways = overwrite;
    const auto seen = Extract(
        MadeZip({MadeEntry("way/new", "x"), MadeEntry("way/victim", "x"), MadeEntry("leaf", "x")}),
        options);
    for (const char* n : {"way/new", "way/victim", "leaf"}) {
      EXPECT_EQ(seen.at(n).What, TktZipOutcome::Failed) << n;
      EXPECT_EQ(seen.at(n).Kind, TktZipFailure::Refused) << n;
    }
    EXPECT_NE(seen.at("way/new").Message.find("symbolic link way"), std::string::npos)
        << seen.at("way/new").Message;
    EXPECT_EQ(kttest::ReadFile(Dir / "outside" / "victim"), "keep");
    EXPECT_FALSE(fs::exists(Dir / "outside" / "new"));
  }
}

// A link entry and a file beneath its name: the file goes into a folder of that name, and
// the link, made last, cannot replace the folder.
TEST_F(ZipExtract, ALinkEntryCannotOpenAWayOut) {
  fs::create_directories(Dir / "outside");
  TktZipExtractOptions options;
  options.MakeLinks = true;
  const auto seen =
      Extract(MadeZip({Unix("l", (Dir / "outside").string(), 0120777), Unix("l/x", "x", 0100644)}),
              options);
  EXPECT_EQ(seen.at("l/x").What, TktZipOutcome::Extracted);
  EXPECT_EQ(seen.at("l").What, TktZipOutcome::Failed);
  EXPECT_EQ(seen.at("l").Kind, TktZipFailure::Refused);
  EXPECT_TRUE(fs::is_empty(Dir / "outside"));
}

TEST_F(ZipExtract, LinksOnlyWhenAsked) {
  const MadeZip zip({Unix("to", "target/of", 0120777)});
  EXPECT_EQ(Extract(zip).at("to").What, TktZipOutcome::Skipped);
  EXPECT_FALSE(fs::is_symlink(Out / "to"));
  TktZipExtractOptions options;
  options.MakeLinks = true;
  EXPECT_EQ(Extract(zip, options).at("to").What, TktZipOutcome::Linked);
  EXPECT_EQ(fs::read_symlink(Out / "to"), "target/of");
}

TEST_F(ZipExtract, ExistingFilesKeptUnlessOverwriting) {
  fs::create_directories(Out);
  kttest::WriteFile(Out / "f", "old");
  fs::create_directories(Out / "dir");
  const MadeZip zip({MadeEntry("f", "new"), MadeEntry("dir", "file over a folder")});
  auto seen = Extract(zip);
  EXPECT_EQ(seen.at("f").What, TktZipOutcome::Kept);
  EXPECT_EQ(kttest::ReadFile(Out / "f"), "old");
  EXPECT_EQ(seen.at("dir").Kind, TktZipFailure::Refused);
  TktZipExtractOptions options;
  options.OverwriteAlways = true;
  seen = Extract(zip, options);
  EXPECT_EQ(seen.at("f").What, TktZipOutcome::Extracted);
  EXPECT_EQ(kttest::ReadFile(Out / "f"), "new");
  EXPECT_EQ(seen.at("dir").Kind, TktZipFailure::Refused);
  EXPECT_TRUE(fs::is_directory(Out / "dir"));
}

// A file whose data fails its check is removed; the others are written.
TEST_F(ZipExtract, ADamagedEntryLeavesNoFile) {
  for (const int jobs : {1, 2}) {
    fs::remove_all(Out);
    MadeEntry bad("bad", kttest::Text(300000));
    bad.Crc = 1;
    MadeEntry big("bigbad", kttest::Text((size_t{9} << 20) + 1));  // inflated into its file
    big.Crc = 1;
    TktZipExtractOptions options;
    options.Jobs = jobs;
    TktZipSummary summary;
    const auto seen = Extract(MadeZip({bad, big, MadeEntry("good", "g")}), options, &summary);
    EXPECT_EQ(seen.at("bad").Kind, TktZipFailure::Damaged);
    EXPECT_EQ(seen.at("bigbad").Kind, TktZipFailure::Damaged);
    EXPECT_EQ(summary.Failed, 2);
    EXPECT_EQ(Tree(), (std::vector<std::string>{"out", "out/good"}));
  }
}

// A full disk stops the extraction, and the entry being written is removed; on one thread
// nothing after it is written, on several what other threads wrote meanwhile is whole.
TEST_F(ZipExtract, AFullDiskStopsWithItsKind) {
  kttest::safe_saves::SmallDisk disk(Dir / "disk", "256k");
  if (!disk.Ok()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  kttest::WriteFile(
      Dir / "a.zip",
      MadeZip({MadeEntry("f", kttest::Pseudorandom(1 << 20)), MadeEntry("g", "x")}).Bytes());
  TktZipReader reader(rtl::Utf8ToString((Dir / "a.zip").string()));
  for (const int jobs : {1, 2}) {
    fs::remove_all(Dir / "disk" / "out");
    TktZipExtractOptions options;
    options.Jobs = jobs;
    try {
      reader.Extract(rtl::Utf8ToString((Dir / "disk" / "out").string()), options);
      ADD_FAILURE() << "extracted";
    } catch (const EktZipReadError& e) {
      EXPECT_EQ(e.Kind(), TktZipFailure::DiskFull) << e.what();
    }
    EXPECT_FALSE(fs::exists(Dir / "disk" / "out" / "f"));
    if (jobs == 1) {
      EXPECT_TRUE(fs::is_empty(Dir / "disk" / "out"));
    } else if (fs::exists(Dir / "disk" / "out" / "g")) {
      EXPECT_EQ(kttest::ReadFile(Dir / "disk" / "out" / "g"), "x");
    }
  }
}

// The file-size limit (EFBIG once SIGXFSZ is ignored) stops an extraction as a full disk
// does. The limit is set in a child, which says by its exit status what it met: 0 DiskFull
// with the file being written removed, 1 another kind, 2 no failure, 3 a partial file left.
TEST_F(ZipExtract, AFileSizeLimitCountsAsAFullDisk) {
  kttest::WriteFile(
      Dir / "a.zip",
      MadeZip({MadeEntry("f", kttest::Pseudorandom(1 << 20)), MadeEntry("g", "x")}).Bytes());
  for (const int jobs : {1, 2}) {
    SCOPED_TRACE(jobs);
    fs::remove_all(Out);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const rlimit limit{64 * 1024, 64 * 1024};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(4);
      std::signal(SIGXFSZ, SIG_IGN);
      int status = 2;
      try {
        TktZipReader reader(rtl::Utf8ToString((Dir / "a.zip").string()));
        TktZipExtractOptions options;
        options.Jobs = jobs;
        reader.Extract(rtl::Utf8ToString(Out.string()), options);
      } catch (const EktZipReadError& e) {
        status = e.Kind() == TktZipFailure::DiskFull ? 0 : 1;
      }
      if (status == 0 && fs::exists(Out / "f")) status = 3;
      ::_exit(status);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

}  // namespace

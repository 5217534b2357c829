// The ZIP builder over sources and outputs that fail at every read and write, and over a
// file that stops growing part-way.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include <doZeraDazivod23/compression/ktZip.h>
#include <doZeraDazivod23/platform/rtl/Classes.h>
#include "support/FaultStream.h"
#include "support/Files.h"

namespace {

namespace fs = std::filesystem;
using kttest::FaultPlan;
using kttest::SweepFaults;
using kttest::TFaultStream;

// The same seed gives the same text on every run, so sizes and write positions repeat. The
// unsigned multiplication wraps by definition. Letters come from bit 20 upwards because the low
// bits of such a generator repeat after a short period; with nine symbols the text still
// compresses.
std::string Noise(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (char& c : s) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>("abcdefgh\n"[(seed >> 20) % 9]);
  }
  return s;
}

// Entries of every kind: deflated over several reads, stored (128 bytes or fewer), empty.
struct Entry {
  const char* name;
  std::string data;
};
// Built at the first call and then shared, so the tests here work on identical entries.
const std::vector<Entry>& Entries() {
  static const std::vector<Entry> entries = {
      {"big/words.txt", Noise(600 * 1024, 3)},
      {"small.txt", Noise(100, 5)},
      {"empty.bin", ""},
      {"edge.txt", Noise(129, 7)},
  };
  return entries;
}

TEST(ZipFaults, SaveToStreamFromListRaisesEveryFailureAndGivesTheStreamsBack) {
  for (bool progress : {false, true}) {
    SCOPED_TRACE(progress ? "flushing after every entry" : "one staged write");
    // Declared before the streams that refer to it, so it is destroyed after them.
    FaultPlan plan;
    std::vector<std::unique_ptr<TFaultStream>> sources;
    rtl::TStringList lines;
    // Rebuilds sources, list, archive and output from nothing, so that a run cut short by a fault
    // leaves nothing behind for the next one.
    const auto run = [&] {
      sources.clear();
      lines.Clear();
      for (const Entry& e : Entries()) {
        sources.push_back(std::make_unique<TFaultStream>(plan, e.data));
        lines.AddObject(rtl::U(e.name), sources.back().get());
      }
      TktZipArchive zip;
      zip.SetThreadCount(1);  // the sources share one plan, which counts their reads in order
      int entries = 0;
      if (progress) zip.SetOnProgress([&](rtl::TObject*) { ++entries; });
      TFaultStream out(plan);
      zip.SaveToStreamFromList(out, lines);
      // Reached only if the save did not throw, so the count must be complete here.
      if (progress) {
        EXPECT_EQ(entries, static_cast<int>(Entries().size()));
      }
      EXPECT_GT(out.Size(), 600);
    };
    const FaultPlan clean = SweepFaults(plan, run, [&](const std::string& label) {
      // The counts must match before the loop uses the list index to reach into the sources.
      ASSERT_EQ(lines.Count(), static_cast<int>(sources.size())) << label;
      for (int i = 0; i < lines.Count(); ++i) {
        // After a failure each slot must hold the caller's stream again and not the record that
        // was put there during the save.
        EXPECT_EQ(lines.Objects(i), sources[static_cast<size_t>(i)].get()) << label;
      }
    });
    EXPECT_GE(clean.Reads, 4);
    // Without a callback the archive goes out in a single write; with one there are several. Both
    // settings are needed to have faults between entries as well.
    EXPECT_EQ(clean.Writes > 1, progress);
  }
}

TEST(ZipFaults, SaveToStreamOfFilesRaisesEveryWriteFailure) {
  kttest::TempDir dir;
  fs::create_directories(dir / "tree/sub");
  for (const Entry& e : Entries()) {
    fs::create_directories((dir / "tree" / e.name).parent_path());
    kttest::WriteFile(dir / "tree" / e.name, e.data);
  }
  // Taken after the input files are written and closed, so a higher number later means that a
  // failed save left a source open.
  const int descriptors = kttest::OpenDescriptors();
  FaultPlan plan;
  SweepFaults(
      plan,
      [&] {
        TktZipArchive zip;
        // The callback does nothing itself, but having one splits the output into several writes,
        // which gives more places to fail.
        zip.SetOnProgress([](rtl::TObject*) {});
        zip.AddDir((dir / "tree").string());
        ASSERT_EQ(zip.FileCount(), static_cast<int>(Entries().size()));
        TFaultStream out(plan);
        zip.SaveToStream(out);
      },
      [&](const std::string& label) {
        EXPECT_EQ(kttest::OpenDescriptors(), descriptors) << label;
      });
}

TEST(ZipFaults, SaveToFileOnAFullDiskRaisesAndKeepsTheOldArchive) {
  kttest::TempDir dir;
  for (const Entry& e : Entries()) {
    fs::create_directories((dir / "in" / e.name).parent_path());
    kttest::WriteFile(dir / "in" / e.name, e.data);
  }
  TktZipArchive zip;
  zip.SetOnProgress([](rtl::TObject*) {});
  zip.AddDir((dir / "in").string());
  const std::string target = (dir / "out.zip").string();
  zip.SaveToFile(target);
  const int64_t size = static_cast<int64_t>(fs::file_size(target));
  const std::string old = kttest::ReadFile(target);

  // Limits just inside and at the end of each piece the builder writes.
  FaultPlan plan;
  // Saves the same archive into a stream whose plan notes the offset at which each write ended.
  TFaultStream probe(plan);
  zip.SaveToStream(probe);
  std::set<int64_t> limits = {0};
  for (int64_t end : plan.WriteEnds) {
    // For a piece ending at 500 in a file of 900 bytes the limits are 499, which cuts its last
    // byte, and 500, which lets it through and stops the next one. The final piece gives just 899,
    // since a limit of 900 would let the save succeed.
    if (end - 1 < size) limits.insert(end - 1);
    if (end < size) limits.insert(end);
  }
  ASSERT_GE(limits.size(), 4u);

  const int descriptors = kttest::OpenDescriptors();
  for (int64_t limit : limits) {
    SCOPED_TRACE("file limited to " + std::to_string(limit) + " of " + std::to_string(size));
    {
      // The limit lasts until the end of this block, so the checks after it run without the limit.
      kttest::FileSizeLimit full(limit);
      EXPECT_THROW(zip.SaveToFile(target), rtl::EWriteError);
    }
    EXPECT_EQ(kttest::OpenDescriptors(), descriptors);
    EXPECT_TRUE(kttest::ReadFile(target) == old);
    EXPECT_FALSE(fs::exists(target + ".tmp"));
  }
  // The same archive object still saves in full after all those failures.
  zip.SaveToFile(target);
  EXPECT_EQ(static_cast<int64_t>(fs::file_size(target)), size);
}

}  // namespace

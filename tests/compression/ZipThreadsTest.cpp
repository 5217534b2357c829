// The ZIP builder on several threads: the archive, the progress events and the failures are
// those of a save on one thread.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include <doZeraDazivod23/compression/ktZip.h>
#include "ZipReader.h"
#include "support/Streams.h"
#include "support/Tools.h"

namespace {

namespace fs = std::filesystem;
using kttest::Bytes;

class ZipThreads : public kttest::TempDirTest {
 protected:
  // Files of every kind: empty, stored, just deflated, several read blocks, incompressible.
  void MakeTree(int files) {
    for (int i = 0; i < files; ++i) {
      const size_t size = i % 9 == 0   ? 0
                          : i % 9 == 1 ? 128
                          : i % 9 == 2 ? 129
                          : i % 9 == 3 ? 700 * 1024
                                       : static_cast<size_t>(i) * 997 % 40000;
      const fs::path p = Dir / "t" / ("d" + std::to_string(i % 5)) / ("f" + std::to_string(i));
      fs::create_directories(p.parent_path());
      kttest::WriteFile(p, i % 7 == 6 ? kttest::Pseudorandom(size, i) : kttest::Text(size, i));
    }
  }

  struct Saved {
    std::string Bytes;
    std::vector<int64_t> SizeAtProgress;  // the output's size at each OnProgress
    bool OnCallingThread = true;
    std::string Error;  // the type of what the save raised, empty for none
  };

  Saved Save(TktZipArchive& zip, int threads) {
    Saved saved;
    rtl::TMemoryStream out;
    const std::thread::id caller = std::this_thread::get_id();
    zip.SetThreadCount(threads);
    zip.SetOnProgress([&](rtl::TObject*) {
      saved.SizeAtProgress.push_back(out.Size());
      if (std::this_thread::get_id() != caller) saved.OnCallingThread = false;
    });
    try {
      zip.SaveToStream(out);
    } catch (const rtl::Exception& e) {
      saved.Error = typeid(e).name();
    }
    saved.Bytes = Bytes(out);
    return saved;
  }
};

TEST_F(ZipThreads, ArchiveAndProgressAreThoseOfOneThread) {
  MakeTree(120);
  TktZipArchive zip;
  zip.AddDir((Dir / "t").string());
  zip.SetRootFolder((Dir / "t").string() + "/");
  ASSERT_EQ(zip.FileCount(), 120);
  const Saved one = Save(zip, 1);
  ASSERT_EQ(one.Error, "");
  const kttest::ZipContents contents = kttest::ReadZip(one.Bytes);
  ASSERT_EQ(contents.Entries.size(), 120u);
  // Progress after each entry, in entry order: the output ends where the next one begins.
  ASSERT_EQ(one.SizeAtProgress.size(), 120u);
  for (size_t i = 0; i + 1 < contents.Entries.size(); ++i) {
    EXPECT_EQ(one.SizeAtProgress[i], contents.Entries[i + 1].Offset);
  }
  EXPECT_EQ(one.SizeAtProgress.back(), contents.CentralStart);
  for (const auto& entry : contents.Entries) {
    EXPECT_TRUE(entry.Data == kttest::ReadFile(Dir / "t" / entry.Name)) << entry.Name;
  }

  for (int threads : {2, 3, 8, 0}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    const Saved many = Save(zip, threads);
    EXPECT_EQ(many.Error, "");
    EXPECT_TRUE(many.Bytes == one.Bytes);
    EXPECT_EQ(many.SizeAtProgress, one.SizeAtProgress);
    EXPECT_TRUE(many.OnCallingThread);
  }
}

// A file that vanished and a file locked by another open, early, in the middle and last:
// every number of threads raises the same error after writing the same entries before it.
TEST_F(ZipThreads, AFailingEntryLeavesWhatOneThreadLeaves) {
  MakeTree(40);
  struct Case {
    const char* Fault;
    int At;
    std::string Error;
  };
  for (const Case& c : {Case{"vanished", 0, typeid(rtl::EFOpenError).name()},
                        Case{"vanished", 17, typeid(rtl::EFOpenError).name()},
                        Case{"vanished", 39, typeid(rtl::EFOpenError).name()},
                        Case{"locked", 3, typeid(rtl::EFOpenError).name()},
                        Case{"locked", 25, typeid(rtl::EFOpenError).name()}}) {
    SCOPED_TRACE(std::string(c.Fault) + " at " + std::to_string(c.At));
    TktZipArchive zip;
    zip.AddDir((Dir / "t").string());
    zip.SetRootFolder((Dir / "t").string() + "/");
    ASSERT_EQ(zip.FileCount(), 40);
    // The entry's file, by its place in the list: the archive of one thread names it.
    const std::string name = kttest::ReadZip(Save(zip, 1).Bytes).Entries[c.At].Name;
    const fs::path path = Dir / "t" / name;
    const std::string keep = kttest::ReadFile(path);
    rtl::Owned<rtl::TFileStream> lock;
    if (std::string(c.Fault) == "vanished") {
      fs::remove(path);
    } else {
      lock = rtl::New<rtl::TFileStream>(rtl::U(path.string()),
                                        rtl::fmOpenRead | rtl::fmShareExclusive);
    }
    const Saved one = Save(zip, 1);
    EXPECT_EQ(one.Error, c.Error);
    EXPECT_EQ(one.SizeAtProgress.size(), static_cast<size_t>(c.At));
    if (c.At > 0) {
      EXPECT_EQ(one.Bytes.size(), static_cast<size_t>(one.SizeAtProgress.back()));
    } else {
      EXPECT_EQ(one.Bytes, "");
    }
    for (int threads : {2, 8}) {
      const Saved many = Save(zip, threads);
      EXPECT_EQ(many.Error, one.Error) << threads;
      EXPECT_TRUE(many.Bytes == one.Bytes) << threads;
      EXPECT_EQ(many.SizeAtProgress, one.SizeAtProgress) << threads;
    }
    lock.reset();
    fs::remove(path);
    kttest::WriteFile(path, keep);
  }
}

TEST_F(ZipThreads, AProgressHandlerThatRaisesStopsTheSave) {
  MakeTree(60);
  TktZipArchive zip;
  zip.AddDir((Dir / "t").string());
  zip.SetThreadCount(8);
  int calls = 0;
  zip.SetOnProgress([&](rtl::TObject*) {
    if (++calls == 5) throw std::runtime_error("stop");
  });
  rtl::TMemoryStream out;
  EXPECT_THROW(zip.SaveToStream(out), std::runtime_error);
  EXPECT_EQ(calls, 5);
  // The fifth entry was written before its event; nothing after it.
  const std::string bytes = Bytes(out);
  EXPECT_EQ(bytes.find("PK\x01\x02"), std::string::npos);
  zip.SetOnProgress(nullptr);
  const Saved again = Save(zip, 8);
  EXPECT_EQ(again.Error, "");
  EXPECT_EQ(kttest::ReadZip(again.Bytes).Entries.size(), 60u);
}

// Caller-supplied streams are read on the pool; one stream named twice is read on the
// calling thread. Either way the entries and the streams come back as given.
TEST_F(ZipThreads, StreamListsOnThreads) {
  std::vector<std::unique_ptr<rtl::TMemoryStream>> streams;
  rtl::TStringList lines;
  for (int i = 0; i < 30; ++i) {
    streams.push_back(std::make_unique<rtl::TMemoryStream>());
    kttest::Fill(*streams.back(), kttest::Text(static_cast<size_t>(i) * 3001, i));
    lines.AddObject(rtl::U("s" + std::to_string(i)), streams.back().get());
  }
  lines.AddObject(u"again", streams[7].get());
  for (int threads : {1, 8}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    TktZipArchive zip;
    zip.SetThreadCount(threads);
    rtl::TMemoryStream out;
    zip.SaveToStreamFromList(out, lines);
    const kttest::ZipContents contents = kttest::ReadZip(Bytes(out));
    ASSERT_EQ(contents.Entries.size(), 31u);
    for (int i = 0; i < 31; ++i) {
      const size_t source = i == 30 ? 7 : static_cast<size_t>(i);
      EXPECT_TRUE(contents.Entries[static_cast<size_t>(i)].Data == Bytes(*streams[source])) << i;
      EXPECT_EQ(lines.Objects(i), streams[source].get());
    }
  }
  lines.Delete(30);  // every stream once: the pool reads them
  TktZipArchive zip;
  zip.SetThreadCount(4);
  rtl::TMemoryStream out;
  zip.SaveToStreamFromList(out, lines);
  const kttest::ZipContents contents = kttest::ReadZip(Bytes(out));
  ASSERT_EQ(contents.Entries.size(), 30u);
  for (size_t i = 0; i < 30; ++i) EXPECT_TRUE(contents.Entries[i].Data == Bytes(*streams[i])) << i;
}

}  // namespace

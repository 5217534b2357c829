#include <doZeraDazivod23/platform/rtl/Streams.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <doZeraDazivod23/platform/rtl/SysUtils.h>
#include <doZeraDazivod23/platform/winapi/Modules.h>

namespace {

namespace fs = std::filesystem;

class TempDir : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so the template has to be a writable array.
    char tmpl[] = "/tmp/ktstreamsXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    Dir = tmpl;
  }
  void TearDown() override { fs::remove_all(Dir); }
  rtl::String Path(const char* name) { return rtl::Utf8ToString((Dir / name).string()); }
  fs::path Dir;
};

TEST(MemoryStream, ReadWriteSeekAndGrow) {
  rtl::TMemoryStream s;
  EXPECT_EQ(s.Size(), 0);
  s.WriteBuffer("hello", 5);
  EXPECT_EQ(s.Position(), 5);
  EXPECT_EQ(s.Seek(0, rtl::TSeekOrigin::soBeginning), 0);
  char buf[8] = {};
  EXPECT_EQ(s.Read(buf, 8), 5);
  EXPECT_STREQ(buf, "hello");
  EXPECT_EQ(s.Read(buf, 8), 0);
  // Offsets from the end are negative to go back: 5 - 2 = 3, and one step on from there is 4.
  EXPECT_EQ(s.Seek(-2, rtl::TSeekOrigin::soEnd), 3);
  EXPECT_EQ(s.Seek(1, rtl::TSeekOrigin::soCurrent), 4);
  EXPECT_THROW(s.Seek(-1, rtl::TSeekOrigin::soBeginning), rtl::EStreamError);
  // Writing past the end fills the gap with zero bytes.
  s.SetPosition(7);
  // The data ends at 5 and the write lands on 7, so bytes 5 and 6 become zero and the size 8.
  s.WriteBuffer("!", 1);
  EXPECT_EQ(s.Size(), 8);
  // Both strings are given their length, since the zero bytes would otherwise end them after
  // "hello".
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s.Memory()), 8), std::string("hello\0\0!", 8));
  s.SetSize(2);
  // Shrinking pulls the position back from 8 to the new end.
  EXPECT_EQ(s.Position(), 2);
  EXPECT_THROW(s.ReadBuffer(buf, 1), rtl::EReadError);
  s.Clear();
  EXPECT_EQ(s.Size(), 0);
}

TEST(MemoryStream, RoomAndExtendTakeWhatAProducerWroteWithoutZeroing) {
  rtl::TMemoryStream s;
  s.WriteBuffer("head", 4);
  ASSERT_EQ(s.Room(4 + 1000), 1004);  // grows to exactly what was asked
  EXPECT_EQ(s.Size(), 4);             // the size is left alone
  std::memcpy(s.Memory() + 4, "tail!", 5);
  // Extend takes the whole new size, not the amount added: 4 + 5 = 9.
  s.Extend(9);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Memory()), 9), "headtail!");
  EXPECT_EQ(s.Room(10), 1004);  // never shrinks
  s.Extend(6);                  // a smaller size keeps the stream as it is
  EXPECT_EQ(s.Size(), 9);
  EXPECT_THROW(s.Extend(1005), rtl::EStreamError);  // past the room
  EXPECT_THROW(s.Room(-1), rtl::EStreamError);
  EXPECT_EQ(s.Size(), 9);
}

TEST(MemoryStream, CopyFromCountZeroCopiesWholeSource) {
  rtl::TMemoryStream src, dst;
  src.WriteBuffer("abcdef", 6);
  src.SetPosition(4);
  // A count of 0 starts from the source's beginning, so all 6 bytes arrive although it stood at 4.
  EXPECT_EQ(dst.CopyFrom(src, 0), 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dst.Memory()), 6), "abcdef");
  src.SetPosition(1);
  rtl::TMemoryStream part;
  EXPECT_EQ(part.CopyFrom(src, 3), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(part.Memory()), 3), "bcd");
  // The last copy left the source at 4, so only 2 bytes remain of the 10 asked for.
  EXPECT_THROW(part.CopyFrom(src, 10), rtl::EReadError);
}

TEST_F(TempDir, FileStreamCreateOpenAndErrorsNameTheFile) {
  {
    rtl::TFileStream f(Path("a.bin"), rtl::fmCreate);
    f.WriteBuffer("12345", 5);
    EXPECT_EQ(f.Size(), 5);
    EXPECT_NO_THROW(f.Flush());
  }
  {
    // A device that cannot be synchronised reports it as a write error.
    rtl::TFileStream null(u"/dev/null", rtl::fmOpenWrite);
    EXPECT_THROW(null.Flush(), rtl::EWriteError);
  }
  {
    rtl::TFileStream f(Path("a.bin"), rtl::fmOpenRead | rtl::fmShareDenyWrite);
    char buf[5];
    f.ReadBuffer(buf, 5);
    EXPECT_EQ(std::string(buf, 5), "12345");
    EXPECT_EQ(f.Seek(0, rtl::TSeekOrigin::soEnd), 5);
    // A file opened for reading refuses writes.
    EXPECT_THROW(f.WriteBuffer("x", 1), rtl::EWriteError);
  }
  try {
    rtl::TFileStream f(Path("missing.bin"), rtl::fmOpenRead);
    FAIL() << "opened a missing file";
  } catch (const rtl::EFOpenError& e) {
    EXPECT_NE(e.Message().find(Path("missing.bin")), rtl::String::npos);
  }
  try {
    rtl::TFileStream f(Path("no/such/dir.bin"), rtl::fmCreate);
    FAIL() << "created a file in a missing folder";
  } catch (const rtl::EFCreateError& e) {
    EXPECT_NE(e.Message().find(u"dir.bin"), rtl::String::npos);
  }
  // A folder can't be opened as a file stream, even for reading.
  EXPECT_THROW(rtl::TFileStream(rtl::Utf8ToString(Dir.string()), rtl::fmOpenRead),
               rtl::EFOpenError);
}

// Descriptor 0 is a descriptor like any other: a process without standard input gets it for
// the first file it opens, and the stream must take it, made or opened.
TEST_F(TempDir, AFileOpenedAsDescriptorZeroIsTaken) {
  const rtl::String made = Path("zero.bin");
  EXPECT_EXIT(
      {
        ::close(0);
        {
          rtl::TFileStream f(made, rtl::fmCreate);
          if (f.Handle() != 0) std::_Exit(2);
          f.WriteBuffer("z", 1);
        }
        rtl::TFileStream g(made, rtl::fmOpenRead);
        char c = 0;
        std::_Exit(g.Handle() == 0 && g.Read(&c, 1) == 1 && c == 'z' ? 0 : 3);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(TempDir, ShareModesAreAdvisoryLocks) {
  { rtl::TFileStream f(Path("s.bin"), rtl::fmCreate); }
  rtl::TFileStream reader(Path("s.bin"), rtl::fmOpenRead | rtl::fmShareDenyWrite);
  // A second deny-write reader shares; an exclusive opener is refused.
  rtl::TFileStream reader2(Path("s.bin"), rtl::fmOpenRead | rtl::fmShareDenyWrite);
  // The streams are all in this one process and still conflict, so a lock belongs to the opening,
  // not to the process.
  EXPECT_THROW(rtl::TFileStream(Path("s.bin"), rtl::fmOpenReadWrite | rtl::fmShareExclusive),
               rtl::EFOpenError);
  // Without any share mode nothing is locked.
  rtl::TFileStream plain(Path("s.bin"), rtl::fmOpenReadWrite);
  // The readers' deny-write locks don't stop this write, because a stream opened without a share
  // mode doesn't check for them.
  plain.WriteBuffer("z", 1);
  EXPECT_EQ(plain.Size(), 1);
  // Making the file anew under a reader that denies writes fails and truncates nothing.
  EXPECT_THROW(rtl::TFileStream(Path("s.bin"), rtl::fmCreate), rtl::EFCreateError);
  // The byte written above still counts, so the refusal came before any truncation.
  EXPECT_EQ(reader.Size(), 1);
}

TEST_F(TempDir, CreateTakesTheShareModesLockAfterTruncating) {
  {
    rtl::TFileStream f(Path("c.bin"), rtl::fmCreate);
    f.WriteBuffer("old", 3);
  }
  {
    // Plain fmCreate holds no lock once the file is empty: a reader may open it.
    rtl::TFileStream created(Path("c.bin"), rtl::fmCreate);
    EXPECT_EQ(created.Size(), 0);
    rtl::TFileStream reader(Path("c.bin"), rtl::fmOpenRead | rtl::fmShareDenyWrite);
  }
  // With a share mode the lock stays as long as the stream lives, here to the end of the test.
  rtl::TFileStream exclusive(Path("c.bin"), rtl::fmCreate | rtl::fmShareExclusive);
  EXPECT_THROW(rtl::TFileStream(Path("c.bin"), rtl::fmOpenRead | rtl::fmShareDenyWrite),
               rtl::EFOpenError);
  // Devices take no truncation; creating one still works.
  rtl::TFileStream null(u"/dev/null", rtl::fmCreate);
  null.WriteBuffer("x", 1);
}

// A pipe's two ends, closed at the end of the test unless a stream took one.
struct Pipe {
  Pipe() { EXPECT_EQ(::pipe2(Fd, O_CLOEXEC), 0); }
  ~Pipe() {
    for (int fd : Fd)
      if (fd >= 0) ::close(fd);
  }
  int Fd[2] = {-1, -1};
};

TEST(HandleStream, APipeReadsShortAndAnswersOnlyItsOwnPosition) {
  Pipe pipe;
  rtl::THandleStream in(pipe.Fd[0]);
  rtl::THandleStream out(pipe.Fd[1]);
  out.WriteBuffer("abcdef", 6);
  EXPECT_EQ(out.Position(), 6);
  // A read asking for more than the pipe holds gives what is there.
  char buf[16];
  EXPECT_EQ(in.Read(buf, sizeof buf), 6);
  EXPECT_EQ(std::string(buf, 6), "abcdef");
  EXPECT_EQ(in.Position(), 6);
  EXPECT_EQ(in.Seek(6, rtl::TSeekOrigin::soBeginning), 6);
  EXPECT_EQ(in.Read(buf, 0), 0);
  try {
    in.SetPosition(0);
    FAIL() << "a pipe moved back";
  } catch (const rtl::EStreamError& e) {
    EXPECT_EQ(e.Message(), u"Seek error: " + rtl::SysErrorMessage(ESPIPE));
  }
  EXPECT_THROW(in.Seek(0, rtl::TSeekOrigin::soEnd), rtl::EStreamError);
  // The end of the input: the writer gone, a read gives 0 and ReadBuffer raises.
  ::close(pipe.Fd[1]);
  pipe.Fd[1] = -1;
  EXPECT_EQ(in.Read(buf, 1), 0);
  EXPECT_THROW(in.ReadBuffer(buf, 1), rtl::EReadError);
}

TEST(HandleStream, ClosesTheDescriptorOnlyWhenItOwnsIt) {
  Pipe pipe;
  { rtl::THandleStream borrowed(pipe.Fd[0]); }
  EXPECT_NE(::fcntl(pipe.Fd[0], F_GETFD), -1);
  { rtl::THandleStream owned(pipe.Fd[0], true); }
  EXPECT_EQ(::fcntl(pipe.Fd[0], F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
  pipe.Fd[0] = -1;
}

// A stream whose errors name what it writes, as the file replacer's do.
class TNamedHandleStream : public rtl::THandleStream {
 public:
  using rtl::THandleStream::THandleStream;

 protected:
  void RaiseReadError(int error) override {
    throw rtl::EReadError(u"reading NAME: " + rtl::SysErrorMessage(error));
  }
  void RaiseWriteError(int error) override {
    throw rtl::EWriteError(u"writing NAME: " + rtl::SysErrorMessage(error));
  }
  void RaiseSizeError(int error) override {
    throw rtl::EWriteError(u"sizing NAME: " + rtl::SysErrorMessage(error));
  }
};

TEST(HandleStream, FailuresCarryTheSystemsTextInTheStreamsWording) {
  Pipe pipe;
  const rtl::String badf = rtl::SysErrorMessage(EBADF);
  const rtl::String inval = rtl::SysErrorMessage(EINVAL);
  const auto message = [](const auto& call) -> rtl::String {
    try {
      call();
    } catch (const rtl::Exception& e) {
      return e.Message();
    }
    return u"no error";
  };
  char c = 0;
  // The read end cannot be written nor the write end read; a pipe has no size to set.
  rtl::THandleStream in(pipe.Fd[0]), out(pipe.Fd[1]);
  EXPECT_EQ(message([&] { out.Read(&c, 1); }), u"Stream read error: " + badf);
  EXPECT_EQ(message([&] { in.Write(&c, 1); }), u"Stream write error: " + badf);
  EXPECT_EQ(message([&] { in.SetSize(0); }), u"Cannot set size: " + inval);
  EXPECT_EQ(message([&] { in.Flush(); }), u"Stream write error: " + inval);
  TNamedHandleStream namedIn(pipe.Fd[0]), namedOut(pipe.Fd[1]);
  EXPECT_EQ(message([&] { namedOut.Read(&c, 1); }), u"reading NAME: " + badf);
  EXPECT_EQ(message([&] { namedIn.Write(&c, 1); }), u"writing NAME: " + badf);
  EXPECT_EQ(message([&] { namedIn.SetSize(0); }), u"sizing NAME: " + inval);
  EXPECT_EQ(message([&] { namedIn.Flush(); }), u"writing NAME: " + inval);
}

TEST(ResourceStream, ReadsRegisteredBlobsAndRaisesForMissingOnes) {
  static const unsigned char data[] = {'b', 'l', 'o', 'b'};
  winapi::TModuleInfo info;
  info.Name = u"streams-test-module";
  info.Resources.push_back({u"RCDATA", u"THING", data, sizeof data});
  auto module = winapi::RegisterModule(info);
  // Resource names match in any case: THING is found as thing.
  rtl::TResourceStream s(module, u"thing", winapi::RT_RCDATA);
  EXPECT_EQ(s.Size(), 4);
  char buf[4];
  s.ReadBuffer(buf, 4);
  EXPECT_EQ(std::string(buf, 4), "blob");
  EXPECT_THROW(s.WriteBuffer("x", 1), rtl::EStreamError);
  EXPECT_THROW(rtl::TResourceStream(module, u"OTHER", winapi::RT_RCDATA), rtl::EResNotFound);
  winapi::UnregisterModule(module);
}

}  // namespace

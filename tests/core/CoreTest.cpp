/*
 * Exercises the core helpers for text, paths, temporary files, streams and opening a target,
 * against the real file system and a real child process. Two pieces of process-wide state steer
 * them: winapi::Settings, which tests copy first and put back last, and TMPDIR, which TempDirEnv
 * changes for one scope. File tests share the TempFiles fixture, which builds a folder before each
 * test and removes it after; a TempDirEnv inside the test body is gone by then.
 */
#include <doZeraDazivod23/core/ktCore.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include <doZeraDazivod23/core/ktModule.h>
#include <doZeraDazivod23/platform/winapi/Modules.h>
#include <doZeraDazivod23/platform/winapi/Settings.h>

namespace {

namespace fs = std::filesystem;

std::string U8(const rtl::String& s) {
  return rtl::StringToUtf8(s);
}

TEST(Core, CapitalizeStr) {
  struct Case {
    const char16_t* Text;
    bool AllWords;
    const char16_t* Expected;
  };
  // Letters that do not start a word are lowered, and with AllWords off only the first word gets a
  // capital. A tab or comma does not start a new word: sep and comma stay lower, while x, after a
  // space, becomes X.
  const Case cases[] = {
      {u"hELLO wORLD", true, u"Hello World"},
      {u"hELLO wORLD", false, u"Hello world"},
      {u"  big deal", false, u"  Big deal"},
      {u"  big  deal ", true, u"  Big  Deal "},
      {u"élan", true, u"élan"},
      {u"ÉLAN", true, u"Élan"},  // only ASCII letters change
      {u"tab\tsep,comma x", true, u"Tab\tsep,comma X"},
      {u"", true, u""},
  };
  for (const Case& c : cases) EXPECT_EQ(ktCapitalizeStr(c.Text, c.AllWords), c.Expected);
}

// Code page 0 means the ANSI page in the settings: byte E9 reads as é under 1252 and as й under
// 1251. The last two conversions keep 中, which neither 1252 nor 437 contains, so the page passed
// in does not limit them.
TEST(Core, TextConversions) {
  auto saved = winapi::Settings();
  winapi::Settings().AnsiCodePage = 1252;
  EXPECT_EQ(ktStrToAnsi(u"é", 0), "\xE9");
  EXPECT_EQ(ktStrToAnsi(u"é", 65001), "\xC3\xA9");
  EXPECT_EQ(ktAnsiToStr("\xE9", 0), u"é");
  EXPECT_EQ(ktAnsiToStr("\xE9", 1251), u"й");
  winapi::Settings().AnsiCodePage = 1251;
  EXPECT_EQ(ktAnsiToStr("\xE9", 0), u"й");
  EXPECT_EQ(ktStrToWStr(u"中é", 1252), u"中é");
  EXPECT_EQ(ktWStrToStr(u"中é", 437), u"中é");
  winapi::Settings() = saved;
}

TEST(Core, AppPathIsTheLibrarysFolder) {
  rtl::String path = ktGetAppPath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.back(), u'/');
  rtl::String file = winapi::GetModuleFileNameW(ktModuleHandle(), 4096);
  EXPECT_EQ(file.substr(0, path.size()), path);
  EXPECT_EQ(file.find(u'/', path.size()), rtl::String::npos);
  EXPECT_TRUE(fs::exists(U8(file)));
}

// Sets or clears TMPDIR for one test.
class TempDirEnv {
 public:
  explicit TempDirEnv(const char* value) {
    // Copied into a string at once, since setenv and unsetenv may invalidate the pointer from
    // getenv. An FOld without a value means the variable was unset, which differs from set but
    // empty.
    if (const char* old = std::getenv("TMPDIR")) FOld = old;
    if (value)
      setenv("TMPDIR", value, 1);
    else
      unsetenv("TMPDIR");
  }
  ~TempDirEnv() {
    if (FOld)
      setenv("TMPDIR", FOld->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

 private:
  std::optional<std::string> FOld;
};

class TempFiles : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs going on at the same time out of each other's folder.
    FDir = fs::temp_directory_path() / ("kt-core-test-" + std::to_string(getpid()));
    fs::create_directories(FDir / "sub");
  }
  void TearDown() override { fs::remove_all(FDir); }
  fs::path FDir;
};

TEST_F(TempFiles, TemporaryFolderComesFromTmpdir) {
  {
    TempDirEnv env(FDir.c_str());
    EXPECT_EQ(U8(ktGetTemporaryFolder()), FDir.string() + "/");
  }
  {
    TempDirEnv env((FDir.string() + "/").c_str());
    EXPECT_EQ(U8(ktGetTemporaryFolder()), FDir.string() + "/");
  }
  {
    TempDirEnv env(nullptr);
    EXPECT_EQ(ktGetTemporaryFolder(), u"/tmp/");
  }
  {
    TempDirEnv env("");
    EXPECT_EQ(ktGetTemporaryFolder(), u"/tmp/");
  }
  {
    // At 301 characters the answer is an empty string, neither a shortened path nor /tmp/.
    std::string longDir = "/" + std::string(300, 'x');
    TempDirEnv env(longDir.c_str());
    EXPECT_EQ(ktGetTemporaryFolder(), u"");
  }
}

TEST_F(TempFiles, NewEmptyOwnerOnlyFilesWithThePrefix) {
  rtl::String folder = rtl::Utf8ToString((FDir / "sub").string());  // no trailing '/'
  rtl::String a = ktGetTempFileName(folder, u"kt");
  rtl::String b = ktGetTempFileName(folder + u"/", u"kt");
  ASSERT_FALSE(a.empty());
  ASSERT_NE(a, b);
  for (const rtl::String& name : {a, b}) {
    fs::path p(U8(name));
    EXPECT_EQ(p.parent_path(), FDir / "sub");
    std::string base = p.filename().string();
    EXPECT_EQ(base.substr(0, 2), "kt");
    EXPECT_EQ(base.size(), 2u + 8u + 4u) << base;
    EXPECT_EQ(base.substr(base.size() - 4), ".TMP");
    ASSERT_TRUE(fs::exists(p));
    EXPECT_EQ(fs::file_size(p), 0u);
    struct stat st {};
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  // Three characters of the prefix, then the hexadecimal digits.
  std::string longPrefix = fs::path(U8(ktGetTempFileName(folder, u"abcdef"))).filename();
  EXPECT_EQ(longPrefix.substr(0, 3), "abc");
  EXPECT_EQ(longPrefix.size(), 3u + 8u + 4u) << longPrefix;
}

TEST_F(TempFiles, FallsBackToTheTemporaryFolder) {
  // With TMPDIR pointing at FDir, the fallback has a known folder to land in, one that TearDown
  // removes.
  TempDirEnv env(FDir.c_str());
  std::ofstream(FDir / "plainfile") << "x";
  for (const rtl::String& folder :
       {rtl::String(u""), rtl::Utf8ToString((FDir / "missing").string()),
        rtl::Utf8ToString((FDir / "plainfile").string())}) {
    rtl::String name = ktGetTempFileName(folder, u"kt");
    EXPECT_EQ(fs::path(U8(name)).parent_path(), FDir) << U8(folder);
  }
  // A link to a folder is followed.
  fs::create_directory_symlink(FDir / "sub", FDir / "link");
  rtl::String viaLink = ktGetTempFileName(rtl::Utf8ToString((FDir / "link").string()), u"kt");
  EXPECT_EQ(fs::path(U8(viaLink)).parent_path(), FDir / "link");
  rtl::String kq = ktGetTempFile();
  EXPECT_EQ(fs::path(U8(kq)).parent_path(), FDir);
  EXPECT_EQ(fs::path(U8(kq)).filename().string().substr(0, 2), "kq");
}

TEST_F(TempFiles, UnwritableFolderGivesNoName) {
  // procfs takes no new files, not even from root.
  EXPECT_EQ(ktGetTempFileName(u"/proc", u"kt"), u"");
}

TEST_F(TempFiles, ThreadsGetDifferentFiles) {
  rtl::String folder = rtl::Utf8ToString(FDir.string());
  std::vector<std::vector<rtl::String>> names(8);
  std::vector<std::thread> threads;
  for (auto& list : names)
    threads.emplace_back([&list, &folder] {
      for (int i = 0; i < 50; ++i) list.push_back(ktGetTempFileName(folder, u"t"));
    });
  for (auto& t : threads) t.join();
  std::set<rtl::String> all;
  for (const auto& list : names) all.insert(list.begin(), list.end());
  // A set drops repeats, so 8 threads times 50 names reach 400 only if no two are equal. One empty
  // name among 399 good ones would also give 400, hence the separate count.
  EXPECT_EQ(all.size(), 400u);
  EXPECT_EQ(all.count(u""), 0u);
}

TEST(Core, SeekReturnsTheNewPosition) {
  rtl::TMemoryStream stream;
  stream.WriteBuffer("0123456789", 10);
  // Origins 0, 1 and 2 count from the start, the current position and the end: 10 + 0 is 10, 10 -
  // 3 is 7, and 0 + 4 is 4.
  EXPECT_EQ(ktSeek(stream, 0, 2), 10);
  EXPECT_EQ(ktSeek(stream, -3, 1), 7);
  EXPECT_EQ(ktSeek(stream, 4, 0), 4);
  EXPECT_THROW(ktSeek(stream, -1, 0), rtl::EStreamError);
}

TEST_F(TempFiles, ShellOpenRunsTheOpenerWithoutAShell) {
  auto saved = winapi::Settings();
  fs::path script = FDir / "opener";
  fs::path out = FDir / "args";
  {
    // The inner scope closes the script before it runs, as Linux refuses to execute a file still
    // open for writing. The script writes to a .part file and then renames it, so the wait below
    // cannot pick up half-written arguments.
    std::ofstream s(script);
    s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out.string()
      << ".part'\nmv '" << out.string() << ".part' '" << out.string() << "'\n";
  }
  fs::permissions(script, fs::perms::owner_all);
  winapi::Settings().OpenCommand = rtl::Utf8ToString(script.string());
  const rtl::String target = u"/some file; $(touch pwned) `id` 'q'";
  EXPECT_TRUE(ktShellExecute(target, 1));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(out) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(out);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), U8(target) + "\n");  // one argument, as given
  // A shell would have run the touch and left this file in its working folder.
  EXPECT_FALSE(fs::exists(FDir / "pwned"));
  EXPECT_FALSE(fs::exists("pwned"));

  winapi::Settings().OpenCommand = rtl::Utf8ToString((FDir / "no-such-opener").string());
  EXPECT_FALSE(ktShellExecute(0, u"x", 1));
  EXPECT_FALSE(ktShellExecute(u"", 1));
  winapi::Settings() = saved;
}

}  // namespace

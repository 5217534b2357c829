/*
 * Checks how GetTempFileNameW builds and creates names and how GetFileAttributesW reports folders,
 * all inside one directory that is removed at the end.
 */
#include <doZeraDazivod23/platform/winapi/Files.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include <doZeraDazivod23/platform/winapi/Errors.h>

namespace {

namespace fs = std::filesystem;
using namespace winapi;

TEST(Files, TempFileNames) {
  // The process id keeps runs at the same time apart.
  fs::path dir = fs::temp_directory_path() / ("kt-files-test-" + std::to_string(getpid()));
  fs::create_directories(dir);
  rtl::String folder = rtl::Utf8ToString(dir.string());
  rtl::String name;
  // A given number only makes the name.
  EXPECT_EQ(GetTempFileNameW(folder, u"kt", 0xBEEF, name), 0xBEEFu);
  EXPECT_EQ(name, folder + u"/kt0000BEEF.TMP");
  EXPECT_FALSE(fs::exists(rtl::StringToUtf8(name)));
  // Strings end at a zero character: the file is created under the name returned.
  UINT unique = GetTempFileNameW(folder + u"/", rtl::String(u"a\0b/../x", 8), 0, name);
  EXPECT_NE(unique, 0u);
  // The length 8 puts the zero and "b/../x" inside the string; had they been used, the parent
  // would differ.
  EXPECT_EQ(fs::path(rtl::StringToUtf8(name)).parent_path(), dir);
  std::string base = fs::path(rtl::StringToUtf8(name)).filename().string();
  EXPECT_EQ(base.substr(0, 1), "a");
  // Prefix "a", eight digits and ".TMP".
  EXPECT_EQ(base.size(), 1u + 8u + 4u) << base;
  EXPECT_TRUE(fs::exists(rtl::StringToUtf8(name)));
  // On failure the result is 0 and the name, still set from the call before, is emptied.
  EXPECT_EQ(GetTempFileNameW(folder + u"/missing", u"kt", 0, name), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(name, u"");
  EXPECT_EQ(GetFileAttributesW(folder), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW(folder + u"/missing"), INVALID_FILE_ATTRIBUTES);
  fs::remove_all(dir);
}

}  // namespace

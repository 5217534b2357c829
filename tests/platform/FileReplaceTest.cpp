// rtl::WriteFileReplacing and the platform's saves that rest on it (the ini stores, string
// lists), put through the checks every save must pass.
#include <doZeraDazivod23/platform/rtl/FileReplace.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <doZeraDazivod23/platform/rtl/Classes.h>
#include <doZeraDazivod23/platform/rtl/Exceptions.h>
#include <doZeraDazivod23/platform/rtl/IniFiles.h>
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

// The platform's own saves, each writing something other than the old content.
const struct Writer {
  const char* Name;
  // Saves to the given path and returns true, or false when the save raised an rtl::Exception.
  saves::SaveTo Save;
} kWriters[] = {
    {"WriteFileReplacing", SaveNew},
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

TEST(FileReplace, AFullDiskKeepsTheOldFile) {
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.Name);
    saves::ExpectFullDiskKeepsTheOldFile(w.Save);
    // A skip raised inside the helper ends only the helper, so the loop has to be left by hand or
    // it would go on with the next writer.
    if (IsSkipped()) return;
  }
}

TEST(FileReplace, TheNewFileIsOwnerOnlyAndNamedAsATemporaryFileWhileWritten) {
  kttest::TempDir dir;
  const fs::path target = dir / "t.out";
  kttest::WriteFile(target, saves::kOld);
  fs::permissions(target, fs::perms(0644));
  // The simplest temporary name is already in use, so the save has to pick another and must leave
  // this file alone.
  kttest::WriteFile(dir / "t.out.tmp", "taken");
  std::string seen;
  fs::perms mode{};
  // The callback runs while the new file is being written, which is the one moment when its name
  // and mode can be seen. It lists the folder and takes whatever is neither the target nor the
  // file put there beforehand.
  rtl::WriteFileReplacing(Str(target), [&](rtl::TStream& out) {
    for (const std::string& name : saves::Names(dir.Path())) {
      if (name != "t.out" && name != "t.out.tmp") {
        seen = name;
        mode = saves::Mode(dir / name);
      }
    }
    out.WriteBuffer("x", 1);
  });
  EXPECT_TRUE(rtl::IsReplacementTempName(rtl::Utf8ToString(seen), u"t.out")) << seen;
  // While it is written the file is open to its owner alone, although the target has 0644. The
  // target's mode is carried over to the finished file, as the later check shows.
  EXPECT_EQ(mode, fs::perms(0600));
  EXPECT_EQ(kttest::ReadFile(target), "x");
  EXPECT_EQ(saves::Mode(target), fs::perms(0644));
  EXPECT_EQ(kttest::ReadFile(dir / "t.out.tmp"), "taken");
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

TEST(FileReplace, DevicesArePassedTheBytesAsTheyStand) {
  // Nothing is made beside /dev/null: it is written, not replaced.
  rtl::WriteFileReplacing(u"/dev/null", [](rtl::TStream& out) { out.WriteBuffer("x", 1); });
  // Had the device been replaced by a renamed file, a regular file would stand here now.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_FALSE(fs::exists(fs::symlink_status("/dev/null.tmp")));
  // A device that fails the write reports it.
  EXPECT_THROW(
      rtl::WriteFileReplacing(u"/dev/full", [](rtl::TStream& out) { out.WriteBuffer("x", 1); }),
      rtl::EWriteError);
}

TEST(FileReplace, TemporaryNamesAreToldApart) {
  // A temporary name is the target followed by .tmp, or the target, possibly shortened, followed
  // by a dot, eight lower-case hex digits and .tmp. So 0123ABCD fails for its capitals and 0123abc
  // for having seven digits. The target itself is no temporary name, and an empty target matches
  // nothing.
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
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rtl::IsReplacementTempName(c.Name, c.Target), c.Temporary)
        << rtl::StringToUtf8(c.Name) << " for " << rtl::StringToUtf8(c.Target);
  }
}

}  // namespace

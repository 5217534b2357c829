// The kt xml commands on the fixtures in tests/data/xml, and xmllint on what they write.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/Files.h"
#include "support/KtProcess.h"
#include "support/Tools.h"

namespace {

namespace fs = std::filesystem;

// Runs check, dump and format on fixture files and compares their output with literal text, byte
// for byte where the format matters. Run starts kt and Xmllint gives an outside opinion on the
// files that format wrote. The format test is a chain: it makes an input without a comment,
// formats it with indentation, then formats that result again without, so each step needs the one
// before.
const fs::path kData = fs::path(KT_TEST_DATA) / "xml";

using Result = kttest::KtResult;

using kttest::ReadFile;

class XMLToolTest : public kttest::TempDirTest {
 protected:
  static Result Run(std::vector<std::string> args) { return kttest::RunKt(std::move(args)); }

  static int Xmllint(const fs::path& file) {
    // Quoted because the command goes through a shell. Output is dropped, as only the status
    // counts: 0 means accepted.
    return kttest::Run("xmllint --noout " + kttest::Quote(file.string()) + " 2>/dev/null");
  }
};

TEST_F(XMLToolTest, CheckIsSilentOnAGoodFileAndNamesTheErrorOtherwise) {
  // The library's strict reader's verdict: some of these files are well formed, but not
  // in the library's format.
  Result good = Run({"xml", "check", "--strict-reader", (kData / "good.xml").string()});
  EXPECT_EQ(good.ExitCode, 0);
  EXPECT_EQ(good.Out + good.Err, "");
  for (const char* bad : {"lt-in-tag.xml", "truncated-tag.xml", "mismatched-end-tag.xml",
                          "no-header.xml", "empty.xml", "foreign.xml"}) {
    Result r = Run({"xml", "check", "--strict-reader", (kData / bad).string()});
    EXPECT_EQ(r.ExitCode, 1) << bad;
    // The colon after the path is part of the prefix, so the message must name this very file and
    // not a longer path.
    EXPECT_EQ(r.Err.rfind("kt: " + (kData / bad).string() + ":", 0), 0u) << r.Err;
    EXPECT_NE(r.Err.find(": Invalid file format"), std::string::npos) << r.Err;
  }
  // No FILE at all is a usage error, 2, while a FILE that does not exist is a failed check, 1.
  EXPECT_EQ(Run({"xml", "check"}).ExitCode, 2);
  EXPECT_EQ(Run({"xml", "check", (kData / "missing.xml").string()}).ExitCode, 1);
}

TEST_F(XMLToolTest, DumpGivesOneJsonLinePerItem) {
  Result r = Run({"xml", "dump", (kData / "good.xml").string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  // Items come in document order, each parent before its children: the second Item has depth 2
  // because it stands inside Part. Attributes stay together as raw text, with &#38; not decoded.
  EXPECT_EQ(r.Out,
            "{\"depth\":0,\"name\":\"Doc\",\"text\":\"Title=\\\"a &#38; b\\\"\",\"value\":\"\"}\n"
            "{\"depth\":1,\"name\":\"Item\",\"text\":\"n=\\\"1\\\"\",\"value\":\"one\"}\n"
            "{\"depth\":1,\"name\":\"Part\",\"text\":\"\",\"value\":\"\"}\n"
            "{\"depth\":2,\"name\":\"Item\",\"text\":\"n=\\\"2\\\"\",\"value\":\"\"}\n");

  Result t = Run({"xml", "dump", "--tolerant", (kData / "foreign.xml").string()});
  ASSERT_EQ(t.ExitCode, 0) << t.Err;
  // The tolerant reader shows a CDATA section as a child item named ![CDATA[, and an empty element
  // keeps the slash in its name.
  EXPECT_EQ(
      t.Out,
      "{\"depth\":0,\"name\":\"list\",\"text\":\"kind=\\\"demo 'quoted'\\\"\",\"value\":\"\"}\n"
      "{\"depth\":1,\"name\":\"entry\",\"text\":\"id=\\\"1\\\"\","
      "\"value\":\"caf\xC3\xA9  au  lait\"}\n"
      "{\"depth\":1,\"name\":\"entry\",\"text\":\"id=\\\"2\\\"\",\"value\":\"]]>\"}\n"
      "{\"depth\":2,\"name\":\"![CDATA[\",\"text\":\"raw text\",\"value\":\"\"}\n"
      "{\"depth\":1,\"name\":\"empty/\",\"text\":\"\",\"value\":\"\"}\n");
}

TEST_F(XMLToolTest, FormatWritesTheLibraryFormatThatXmllintAccepts) {
  // good.xml without its comment, which formatting would lose (below).
  std::string library = ReadFile(kData / "good.xml");
  // The comment has to stand before <Doc. The positions are unsigned, so in the other order the
  // difference would wrap round and the erase would run to the end of the text.
  library.erase(library.find("<!--"), library.find("<Doc") - library.find("<!--"));
  kttest::WriteFile(Dir / "library.xml", library);
  fs::path out = Dir / "formatted.xml";
  Result r = Run({"xml", "format", "--indent", (Dir / "library.xml").string(), out.string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(ReadFile(out),
            "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"
            "<Doc Title=\"a &#38; b\">\r\n  <Item n=\"1\">one</Item>\r\n  <Part ld=\"0\">\r\n"
            "    <Item n=\"2\"/>\r\n  </Part>\r\n</Doc>\r\n");
  fs::path plain = Dir / "plain.xml";
  // Reading formatted.xml back also shows that the strict reader accepts what format writes.
  ASSERT_EQ(Run({"xml", "format", out.string(), plain.string()}).ExitCode, 0);
  EXPECT_EQ(Run({"xml", "format", (kData / "foreign.xml").string(), "-"}).ExitCode, 1);
  // The comment, the foreign file's doctype: content that would be lost, and nothing written.
  for (const auto& [args, line] :
       {std::pair<std::vector<std::string>, int>{{"--indent", "good.xml"}, 2},
        {{"--tolerant", "foreign.xml"}, 2}}) {
    std::vector<std::string> command{"xml", "format"};
    // The last entry is the file name and those before it are options, so the first case becomes
    // xml format --indent, then good.xml in the data folder, then refused.xml.
    command.insert(command.end(), args.begin(), args.end() - 1);
    const std::string in = (kData / args.back()).string();
    command.push_back(in);
    command.push_back((Dir / "refused.xml").string());
    const Result refused = Run(command);
    EXPECT_EQ(refused.ExitCode, 1) << in;
    EXPECT_EQ(refused.Err, "kt: " + in + ":" + std::to_string(line) + ":1: content would change\n");
    EXPECT_FALSE(fs::exists(Dir / "refused.xml"));
  }
  // Asked for only now, so the checks above, which need no xmllint, have already run.
  KT_REQUIRE_TOOL("xmllint");
  EXPECT_EQ(Xmllint(out), 0);
  EXPECT_EQ(Xmllint(plain), 0);
}

}  // namespace

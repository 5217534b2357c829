// kt xml format writes only what has the input's content: files that format cleanly (the
// bytes written, line ends after the input's), files refused with where the change would
// start (nothing written, also in place), and xmllint's canonical form of what is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/KtProcess.h"
#include "support/Tools.h"

namespace {

namespace fs = std::filesystem;

const std::string kHeader = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>";

// kt xml format [options] in out.
kttest::KtResult Format(const std::vector<std::string>& options, const fs::path& in,
                        const fs::path& out) {
  std::vector<std::string> args{"xml", "format"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(in.string());
  args.push_back(out.string());
  return kttest::RunKt(args);
}

class KtXmlFormatContent : public kttest::TempDirTest {};

TEST_F(KtXmlFormatContent, TextWithBlanksAndAnAccentIsWrittenWholeOrRefused) {
  const std::string text = "<p>hello world, Zo\xC3\xAB</p>";
  const fs::path file = Dir / "p.xml";
  // The tolerant reader keeps this text: formatted in place, twice, it stays.
  kttest::WriteFile(file, text);
  for (int pass = 0; pass < 2; ++pass) {
    const kttest::KtResult r = Format({"--tolerant"}, file, file);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(kttest::ReadFile(file), kHeader + text);
  }
  // The strict reader drops its blanks and reads its bytes one character each: refused.
  kttest::WriteFile(file, kHeader + "\n" + text + "\n");
  const kttest::KtResult strict = Format({}, file, file);
  EXPECT_EQ(strict.ExitCode, 1);
  EXPECT_EQ(strict.Err, "kt: " + file.string() + ":2:9: content would change\n");
  EXPECT_EQ(kttest::ReadFile(file), kHeader + "\n" + text + "\n");
}

struct Clean {
  const char* Name;
  std::vector<std::string> Options;
  std::string Input;
  std::string Output;
};

void PrintTo(const Clean& c, std::ostream* out) {
  *out << c.Name;
}

class FormatsCleanly : public testing::TestWithParam<Clean> {};

TEST_P(FormatsCleanly, WritesTheseBytes) {
  const Clean& c = GetParam();
  kttest::TempDir dir;
  kttest::WriteFile(dir / "in.xml", c.Input);
  const kttest::KtResult r = Format(c.Options, dir / "in.xml", dir / "out.xml");
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out + r.Err, "");
  EXPECT_EQ(kttest::ReadFile(dir / "out.xml"), c.Output);
}

const std::string kLibraryLf = kHeader + "\n<Doc a=\"1\">\n  <Part ld=\"0\">\n    <Item/>\n" +
                               "  </Part>\n  <Item n=\"2\">two</Item>\n</Doc>\n";
const std::string kLibraryLine =
    kHeader + "<Doc a=\"1\"><Part ld=\"0\"><Item/></Part><Item n=\"2\">two</Item></Doc>";

// LF of text as CR LF.
std::string CrLf(const std::string& text) {
  return std::regex_replace(text, std::regex("\n"), "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Files, FormatsCleanly,
    testing::Values(
        // The library's own files, their unload marker kept, and line ends as in the input.
        Clean{"IndentLf", {"--indent"}, kLibraryLine + "\n", kLibraryLf},
        Clean{"IndentCrLf", {"--indent"}, kLibraryLine + "\r\n", CrLf(kLibraryLf)},
        Clean{"IndentNoLineEnd", {"--indent"}, kLibraryLine, kLibraryLf},
        Clean{"OneLineFromCrLf", {}, CrLf(kLibraryLf), kLibraryLine},
        Clean{"CrLfKept", {"--indent"}, CrLf(kLibraryLf), CrLf(kLibraryLf)},
        // An older header and ISO-8859-1: the attribute text is read by the code page.
        Clean{"Latin1",
              {},
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<a t=\"Zo\xEB\"/>",
              kHeader + "<a t=\"Zo\xC3\xAB\"/>"},
        Clean{"ByteOrderMark", {}, "\xEF\xBB\xBF" + kLibraryLine, kLibraryLine},
        // Other producers' files through the tolerant reader.
        Clean{"TolerantQuotes",
              {"--tolerant", "--indent"},
              "<a x='1'>\r\n\t<b y='2' />\r\n</a>\r\n",
              kHeader + "\r\n<a x=\"1\">\r\n  <b y=\"2\" />\r\n</a>\r\n"},
        // Line ends inside text follow the input's first one too.
        Clean{"TolerantLineEndsInTextLf",
              {"--tolerant"},
              "<a>x\ry\r\nz</a>\r\n",
              kHeader + "<a>x\ny\nz</a>"},
        Clean{"TolerantLineEndsInTextCrLf",
              {"--tolerant", "--indent"},
              "<a>\r\n<b>x\ny\rz</b></a>",
              kHeader + "\r\n<a>\r\n  <b>x\r\ny\r\nz</b>\r\n</a>\r\n"},
        Clean{"TolerantReferences",
              {"--tolerant"},
              "<r><a>caf&#233; &amp; cr\xC3\xA8me</a><b/></r>",
              kHeader + "<r><a>caf&#233; &amp; cr\xC3\xA8me</a><b/></r>"}),
    [](const testing::TestParamInfo<Clean>& param) { return std::string(param.param.Name); });

struct Refused {
  const char* Name;
  std::vector<std::string> Options;
  std::string Input;
  const char* Where;  // LINE:COLUMN in the input
};

void PrintTo(const Refused& r, std::ostream* out) {
  *out << r.Name;
}

class RefusesAChangeOfContent : public testing::TestWithParam<Refused> {};

TEST_P(RefusesAChangeOfContent, SaysWhereAndWritesNothing) {
  const Refused& c = GetParam();
  kttest::TempDir dir;
  const fs::path in = dir / "in.xml", out = dir / "out.xml";
  const std::string message = "kt: " + in.string() + ":" + c.Where + ": content would change\n";
  kttest::WriteFile(in, c.Input);
  const kttest::KtResult absent = Format(c.Options, in, out);
  EXPECT_EQ(absent.ExitCode, 1);
  EXPECT_EQ(absent.Out, "");
  EXPECT_EQ(absent.Err, message);
  EXPECT_FALSE(fs::exists(out));
  kttest::WriteFile(out, "old");
  EXPECT_EQ(Format(c.Options, in, out).Err, message);
  EXPECT_EQ(kttest::ReadFile(out), "old");
  EXPECT_EQ(Format(c.Options, in, in).Err, message);
  EXPECT_EQ(kttest::ReadFile(in), c.Input);
  EXPECT_EQ(Format(c.Options, in, "-").Out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusesAChangeOfContent,
    testing::Values(
        // What the strict reader loses.
        Refused{
            "StrictTextBlanks", {"--indent"}, kHeader + "\r\n<a>\r\n  <b>x y</b>\r\n</a>", "3:7"},
        Refused{"StrictTextBytes", {}, kHeader + "<a>Zo\xC3\xAB</a>", "1:60"},
        Refused{"StrictComment", {"--indent"}, kHeader + "\n<a>\n  <!-- c -->\n</a>", "3:3"},
        Refused{"StrictMarkerCase", {}, kHeader + "<a><b LD=\"0\"/></a>", "1:61"},
        // What the tolerant reader loses.
        Refused{"TolerantTrims", {"--tolerant"}, "<a> x </a>", "1:4"},
        Refused{"TolerantQuotesInAValue", {"--tolerant"}, "<a k='say \"hi\"'/>", "1:11"},
        Refused{"TolerantComment", {"--tolerant"}, "<a><!-- a > b --></a>", "1:4"},
        Refused{"TolerantCData", {"--tolerant"}, "<a><![CDATA[ <x> ]]></a>", "1:4"},
        Refused{"TolerantMixedContent", {"--tolerant"}, "<a>x<b/>y</a>", "1:4"},
        Refused{"TolerantPi", {"--tolerant"}, "<a><?pi data?></a>", "1:4"},
        Refused{"TolerantDoctype", {"--tolerant"}, "<!DOCTYPE a>\n<a/>", "1:1"},
        Refused{"TolerantEpilogue", {"--tolerant"}, "<a/>\n<!-- end -->\n", "2:1"}),
    [](const testing::TestParamInfo<Refused>& param) { return std::string(param.param.Name); });

TEST_F(KtXmlFormatContent, AFileThatIsNotWellFormedIsReportedAsCheckReportsIt) {
  for (const std::string& bytes :
       {std::string("<a><b></a>"), kHeader + "<a>&nope;</a>", kHeader + "<a/><b/>"}) {
    const fs::path in = Dir / "bad.xml";
    kttest::WriteFile(in, bytes);
    const kttest::KtResult check = kttest::RunKt({"xml", "check", in.string()});
    ASSERT_EQ(check.ExitCode, 1) << bytes;
    for (const char* mode : {"--indent", "--tolerant"}) {
      const kttest::KtResult r = Format({mode}, in, Dir / "out.xml");
      EXPECT_EQ(r.ExitCode, 1) << bytes;
      EXPECT_EQ(r.Err, check.Err) << bytes;
      EXPECT_FALSE(fs::exists(Dir / "out.xml"));
    }
  }
}

// xmllint's canonical form with the text of blanks only between tags (layout here) left out.
std::string Canonical(const fs::path& file) {
  std::string out;
  if (kttest::Run("xmllint --c14n " + kttest::Quote(file.string()) + " 2>/dev/null", &out) != 0)
    return "xmllint failed on " + file.string();
  return std::regex_replace(out, std::regex(">[ \t\r\n]+<"), "><");
}

TEST_F(KtXmlFormatContent, XmllintsCanonicalFormAgreesWheneverKtWrites) {
  KT_REQUIRE_TOOL("xmllint");
  const fs::path table = fs::path(KT_TEST_DATA) / "xml" / "wellformed" / "good";
  int written = 0;
  for (const auto& entry : fs::directory_iterator(table)) {
    // xmllint has no canonical form of XML 1.1 or of a name's prefix left undeclared.
    const std::string name = entry.path().filename().string();
    if (name == "version-1.1.xml" || name == "unicode-names.xml") continue;
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, {"--indent"}, {"--tolerant"}, {"--tolerant", "--indent"}}) {
      const fs::path out = Dir / "out.xml";
      fs::remove(out);
      const kttest::KtResult r = Format(options, entry.path(), out);
      if (r.ExitCode != 0) {
        EXPECT_FALSE(fs::exists(out)) << name;
        continue;
      }
      ++written;
      EXPECT_EQ(Canonical(out), Canonical(entry.path())) << name << " " << options.size();
    }
  }
  EXPECT_GT(written, 20);
}

}  // namespace

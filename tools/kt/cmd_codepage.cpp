// kt codepage: text between UTF-8 and an 8-bit code page, through the library's conversions.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <doZeraDazivod23/core/ktUnicodeUtils.h>
#include <doZeraDazivod23/platform/rtl/Exceptions.h>
#include <doZeraDazivod23/platform/winapi/CodePages.h>
#include "Arguments.h"
#include "Commands.h"

namespace {

// Converts standard input to standard output between UTF-8 and an 8-bit code page, as a command
// and as a tour step. Scan turns the arguments into Settings through kOptions, and ParseNumber
// vets both the character set and the code page. Run checks the mode, settles the code page and
// only then reads input, so a bad argument fails before a byte is consumed. Misuse is thrown as
// kt::UsageError; an unavailable code page is reported on stderr with exit code 1.
long ParseNumber(const std::string& text, const char* what) {
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  // The empty text needs its own test, since strtol leaves end on its terminator and yields 0. For
  // "12x" end stops at 'x', which refuses it. The upper bound lets callers narrow the value to 32
  // bits.
  if (text.empty() || *end != '\0' || value < 0 || value > 0x7FFFFFFF)
    throw kt::UsageError{std::string(what) + " must be a number, not '" + text + "'"};
  return value;
}

struct Settings {
  uint32_t CharSet = winapi::DEFAULT_CHARSET;
  kt::Args Operands;  // MODE CP
};

const kt::Options<Settings> kOptions{
    {"--charset", nullptr, "N",
     [](Settings& s, const std::string& v) {
       s.CharSet = static_cast<uint32_t>(ParseNumber(v, "character set"));
     }},
};

Settings Scan(const kt::Args& args) {
  Settings s;
  s.Operands = kt::ScanOptions(args, kOptions, s);
  return s;
}

int Run(const kt::Args& args) {
  const Settings settings = Scan(args);
  const uint32_t charSet = settings.CharSet;
  const kt::Args& operands = kt::Operands(settings.Operands, 0, 2, "takes a mode and a code page");
  if (operands.empty()) throw kt::UsageError{"say encode or decode"};
  const std::string& mode = operands[0];
  if (mode != "encode" && mode != "decode") throw kt::UsageError{"unknown mode '" + mode + "'"};
  // Tested after the mode, so a lone wrong word is reported as an unknown mode, not as a missing
  // code page.
  if (operands.size() < 2) throw kt::UsageError{mode + ": code page missing"};
  auto codePage = static_cast<int32_t>(ParseNumber(operands[1], "code page"));
  // Resolved before the availability check below, so a page derived from the character set is
  // checked as well.
  if (codePage == 0) {
    try {
      codePage = CharSetToCodePage(charSet);
    } catch (const rtl::EOSError&) {
      std::fprintf(stderr, "kt: character set %u has no code page\n", charSet);
      return 1;
    }
  }
  if (!winapi::IsValidCodePage(static_cast<winapi::UINT>(codePage))) {
    std::fprintf(stderr, "kt: code page %d is not available\n", codePage);
    return 1;
  }
  std::string input = kt::ReadStdin();
  if (mode == "encode")
    kt::WriteStdout(_UnicodeToAnsi(rtl::Utf8ToString(input), charSet, codePage));
  else
    kt::WriteStdout(rtl::StringToUtf8(AnsiToUnicode(input, charSet, codePage)));
  return 0;
}

const kt::Register kCommand{kt::Command{
    "codepage",
    kt::RenderUsage(
        "  kt codepage encode CP [{--charset}]\n"
        "                             UTF-8 on stdin to code page CP on stdout\n"
        "  kt codepage decode CP [{--charset}]\n"
        "                             code page CP on stdin to UTF-8 on stdout (CP 0: the code\n"
        "                             page of character set N, 1 by default: the ANSI code page)",
        kOptions),
    Run, Scan}};

std::string Hex(const std::string& bytes) {
  std::string out;
  // Exactly two digits, a blank and the terminating NUL.
  char buf[4];
  // Unsigned, because a negative char would be sign-extended and print as FFFFFFxx.
  for (unsigned char b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", b);
    out += buf;
  }
  // Drops the last blank: "FC DF " becomes "FC DF". Empty input has none, and pop_back on an empty
  // string is undefined.
  if (!out.empty()) out.pop_back();
  return out;
}

const kt::Register kTourStep{kt::TourStep{
    20, "code pages: a round trip through 8-bit text", [] {
      struct Sample {
        const char* Text;
        int32_t CodePage;
      };
      // The last sample puts Cyrillic into 1252, which has no such letters, to show a lossy round
      // trip.
      for (const Sample& s : {Sample{"Grüße", 1252}, Sample{"Привет", 1251}, Sample{"日本語", 932},
                              Sample{"Grüße, Привет", 1252}}) {
        rtl::String text = rtl::Utf8ToString(s.Text);
        rtl::AnsiString bytes = _UnicodeToAnsi(text, winapi::DEFAULT_CHARSET, s.CodePage);
        rtl::String back = AnsiToUnicode(bytes, winapi::DEFAULT_CHARSET, s.CodePage);
        std::printf("   %s -> cp%d: %s -> %s%s\n", s.Text, s.CodePage, Hex(bytes).c_str(),
                    rtl::StringToUtf8(back).c_str(),
                    back == text ? "" : "   (characters outside the code page became ?)");
      }
      std::printf("   character set 204 (Russian) -> code page %d; 136 -> locale %u\n",
                  CharSetToCodePage(204), GetLocalByCharSet(136));
    }}};

}  // namespace

// kt md5, kt crc32, kt sha256, kt sha1, kt elfhash, and the hashing tour step.
#include <fcntl.h>
#include <algorithm>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <doZeraDazivod23/hashing/ktCRC32.h>
#include <doZeraDazivod23/hashing/ktHashUtils.h>
#include <doZeraDazivod23/hashing/ktSHA.h>
#include <doZeraDazivod23/threading/ktOrderedPool.h>
#include "Arguments.h"
#include "Commands.h"
#include "HashCheck.h"
#include "StreamIO.h"

namespace {

// A file opened for its sum: a failure to open or read it raises std::system_error with the
// errno, so that messages give the system's text once, after the name.
class SumInput : public rtl::THandleStream {
  RTL_CLASS(SumInput, rtl::THandleStream)
 public:
  explicit SumInput(const std::string& name) : rtl::THandleStream(Open(name), true) {}

 protected:
  [[noreturn]] void RaiseReadError(int error) override {
    throw std::system_error(error, std::generic_category());
  }

 private:
  static int Open(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category());
    return fd;
  }
};

// The sum of a file, or of standard input for "-".
std::string SumOf(const std::string& name, rtl::AnsiString (*hash)(rtl::TStream&)) {
  if (name == "-") {
    rtl::TMemoryStream in;
    kt::LoadInput(name, in);
    return hash(in);
  }
  SumInput in(name);
  return hash(in);
}

// The sum of one input, or why it could not be read.
struct HashResult {
  std::string Hex;
  std::string Error;
  bool Failed = false;
};

HashResult HashOne(const std::string& name, rtl::AnsiString (*hash)(rtl::TStream&)) {
  HashResult result;
  try {
    result.Hex = SumOf(name, hash);
  } catch (const std::exception& e) {
    result.Error = e.what();
    result.Failed = true;
  }
  return result;
}

// Hashes the inputs on the library's ordered pool, one thread per processor the process may
// use (at most one per file), and hands each result to report in the order of the inputs,
// as soon as it and those before it are done. Standard input ("-") is read on the calling
// thread, in its place: only its first mention gets the bytes.
void HashInOrder(const kt::Args& names, rtl::AnsiString (*hash)(rtl::TStream&),
                 const std::function<void(const std::string&, const HashResult&)>& report) {
  std::vector<HashResult> results(names.size());
  const auto work = [&](size_t i, int) -> size_t {
    if (names[i] != "-") results[i] = HashOne(names[i], hash);
    return 0;  // a result is a line: the pool need not bound them
  };
  const size_t files = static_cast<size_t>(std::count_if(
      names.begin(), names.end(), [](const std::string& name) { return name != "-"; }));
  const int threads = static_cast<int>(std::min<size_t>(files, ktProcessorCount()));
  std::unique_ptr<TktOrderedPool> pool;
  try {
    pool = std::make_unique<TktOrderedPool>(threads, names.size(), names.size(), SIZE_MAX, work);
  } catch (const std::system_error&) {
    // No threads to be had: the calling thread hashes each file as it is collected.
    pool = std::make_unique<TktOrderedPool>(1, names.size(), 1, SIZE_MAX, work);
  }
  for (size_t i = 0; i < names.size(); ++i) {
    pool->Collect(i);
    if (names[i] == "-") results[i] = HashOne(names[i], hash);
    report(names[i], results[i]);
  }
}

// One "HEX  NAME" line per input, as md5sum prints; standard input when none is given.
// An input that cannot be read is reported and the others still run; exit 1 then. The
// inputs are hashed side by side (HashInOrder), the lines come in their order.
int HashEach(const kt::Args& names, rtl::AnsiString (*hash)(rtl::TStream&), const char* program,
             const kt::LineStyle& style) {
  int status = 0;
  HashInOrder(names.empty() ? kt::Args{"-"} : names, hash,
              [&](const std::string& name, const HashResult& result) {
                if (result.Failed) {
                  std::fprintf(stderr, "%s: %s: %s\n", program, name.c_str(), result.Error.c_str());
                  status = 1;
                } else {
                  kt::WriteStdout(kt::SumLine(result.Hex, name, style));
                }
              });
  return status;
}

struct SumSettings {
  bool Check = false;
  bool Tag = false;
  kt::LineStyle Style;
  kt::CheckOptions Options;
  kt::Args Files;
};

const kt::Options<SumSettings> kSumOptions{
    {"--check", "-c", nullptr, [](SumSettings& s, const std::string&) { s.Check = true; }},
    {"--quiet", nullptr, nullptr,
     [](SumSettings& s, const std::string&) { s.Options.Quiet = true; }},
    {"--status", nullptr, nullptr,
     [](SumSettings& s, const std::string&) { s.Options.Status = true; }},
    {"--warn", "-w", nullptr, [](SumSettings& s, const std::string&) { s.Options.Warn = true; }},
    {"--strict", nullptr, nullptr,
     [](SumSettings& s, const std::string&) { s.Options.Strict = true; }},
    {"--ignore-missing", nullptr, nullptr,
     [](SumSettings& s, const std::string&) { s.Options.IgnoreMissing = true; }},
    {"--tag", nullptr, nullptr, [](SumSettings& s, const std::string&) { s.Tag = true; }},
    {"--binary", "-b", nullptr, [](SumSettings& s, const std::string&) { s.Style.Binary = true; }},
    {"--text", "-t", nullptr, [](SumSettings& s, const std::string&) { s.Style.Binary = false; }},
    {"--zero", "-z", nullptr, [](SumSettings& s, const std::string&) { s.Style.Zero = true; }},
};

SumSettings ScanSums(const kt::Args& args) {
  SumSettings s;
  s.Files = kt::ScanOptions(args, kSumOptions, s);
  return s;
}

// The sum commands: sum lines, or with -c the check of such lines.
int SumCommand(const kt::Args& args, const kt::SumKind& kind,
               rtl::AnsiString (*hash)(rtl::TStream&)) {
  SumSettings s = ScanSums(args);
  const kt::CheckOptions& options = s.Options;
  if (!s.Check &&
      (options.Quiet || options.Status || options.Warn || options.Strict || options.IgnoreMissing))
    throw kt::UsageError{"--quiet, --status, --warn, --strict and --ignore-missing go with -c"};
  if (s.Check && s.Tag)
    throw kt::UsageError{"the --tag option is meaningless when verifying checksums"};
  if (s.Check && s.Style.Zero)
    throw kt::UsageError{"the --zero option is not supported when verifying checksums"};
  if (!s.Check) {
    if (s.Tag) s.Style.Tag = kind.Tag;
    return HashEach(s.Files, hash, kind.Program, s.Style);
  }
  kt::SumKind sums = kind;
  sums.Sum = [hash](const std::string& name) { return std::string(SumOf(name, hash)); };
  return kt::CheckSums(s.Files, sums, options);
}

rtl::AnsiString Crc32Hex(rtl::TStream& s) {
  char text[9];
  std::snprintf(text, sizeof text, "%08" PRIx32, ktCRC32(s));
  return text;
}

static_assert(kt::kMaxSumsLine == 65792, "the usage of kt md5 names the bound");

// One sum command: its name, what its messages and lines name (Sum is set by SumCommand),
// its hash and its usage.
kt::Command SumCommandOf(const char* name, const kt::SumKind& kind,
                         rtl::AnsiString (*hash)(rtl::TStream&), const char* usage) {
  return kt::Command{name, kt::RenderUsage(usage, kSumOptions),
                     [kind, hash](const kt::Args& args) { return SumCommand(args, kind, hash); },
                     ScanSums};
}

const kt::Register kSumCommands[] = {
    kt::Register{SumCommandOf(
        "md5", kt::SumKind{"kt md5", "MD5", "MD5", 32, nullptr}, ktMD5Stream,
        "  kt md5 [{-b}|{-t}] [{--tag}] [{-z}] [FILE...]\n"
        "                             MD5 of each file (- or none: standard input), as md5sum:\n"
        "                             HEX  NAME, HEX *NAME with -b, MD5 (NAME) = HEX with\n"
        "                             --tag; -z ends each line with NUL, names unescaped\n"
        "  kt md5 {-c} [{--quiet}|{--status}] [{--warn}] [{--strict}] [{--ignore-missing}]\n"
        "         [FILE...]           checks the sums listed in each FILE (both forms): NAME:\n"
        "                             OK or FAILED, exit 1 when one failed (--quiet: failures\n"
        "                             only, --status: the exit code only; --strict: bad lines\n"
        "                             fail too; --ignore-missing: files not found pass); a\n"
        "                             line of more than 65792 bytes is a bad line, not read;\n"
        "                             the listed files are read side by side, one per\n"
        "                             processor, the results printed in the list's order;\n"
        "                             short options bundle (-cw)")},
    kt::Register{SumCommandOf(
        "crc32", kt::SumKind{"kt crc32", "CRC-32", "CRC32", 8, nullptr}, Crc32Hex,
        "  kt crc32 [{-b}|{-t}] [{--tag}] [{-z}] [FILE...]\n"
        "                             CRC-32 of each file (- or none: standard input), 8 hex\n"
        "                             digits, in kt md5's forms (--tag: CRC32 (NAME) = HEX)\n"
        "  kt crc32 {-c} [{--quiet}|{--status}] [{--warn}] [{--strict}] [{--ignore-missing}]\n"
        "         [FILE...]           checks the CRC-32 sums listed in each FILE, as kt md5 -c")},
    kt::Register{SumCommandOf(
        "sha256", kt::SumKind{"kt sha256", "SHA256", "SHA256", 64, nullptr}, ktSHA256Stream,
        "  kt sha256 [{-b}|{-t}] [{--tag}] [{-z}] [FILE...]\n"
        "                             SHA-256 of each file (- or none: standard input), 64 hex\n"
        "                             digits, in kt md5's forms (--tag: SHA256 (NAME) = HEX),\n"
        "                             as sha256sum\n"
        "  kt sha256 {-c} [{--quiet}|{--status}] [{--warn}] [{--strict}] [{--ignore-missing}]\n"
        "         [FILE...]           checks the SHA-256 sums listed in each FILE, as kt md5 -c")},
    kt::Register{SumCommandOf(
        "sha1", kt::SumKind{"kt sha1", "SHA1", "SHA1", 40, nullptr}, ktSHA1Stream,
        "  kt sha1 [{-b}|{-t}] [{--tag}] [{-z}] [FILE...]\n"
        "                             SHA-1 of each file (- or none: standard input), 40 hex\n"
        "                             digits, in kt md5's forms (--tag: SHA1 (NAME) = HEX), as\n"
        "                             sha1sum\n"
        "  kt sha1 {-c} [{--quiet}|{--status}] [{--warn}] [{--strict}] [{--ignore-missing}]\n"
        "         [FILE...]           checks the SHA-1 sums listed in each FILE, as kt md5 -c")},
};

const kt::Register kElfHash{kt::Command{
    "elfhash", "  kt elfhash TEXT...         ELF hash of each text's UTF-16 code units, in decimal",
    [](const kt::Args& args) {
      const kt::Args operands = kt::OperandsOnly(args);
      for (const auto& text : kt::Operands(operands, 1, SIZE_MAX, "needs at least one TEXT"))
        std::printf("%d\n", ktElfHash(rtl::Utf8ToString(text)));
      return 0;
    },
    kt::OperandsOnly}};

const kt::Register kTour{kt::TourStep{
    40, "hashing and encoding", [] {
      rtl::TMemoryStream check;
      check.WriteBuffer("123456789", 9);
      std::printf("   CRC-32 of \"123456789\":   %s\n", Crc32Hex(check).c_str());
      std::printf("   MD5 of \"abc\":            %s\n", ktMD5String("abc").c_str());
      std::printf("   Base64 of \"foobar\":      %s\n", ktBase64Encode("foobar").c_str());
      std::printf("   Base64 \"Zm9vYmFy\" back:  %s\n", ktBase64Decode("Zm9vYmFy").c_str());
      std::printf("   ELF hash of \"printf\":    %d\n", ktElfHash(u"printf"));
      TktDataHashMap pictures;
      pictures.AddPicture(rtl::U(ktMD5String("picture one")), 1);
      pictures.AddPicture(rtl::U(ktMD5String("picture two")), 2);
      pictures.AddPicture(rtl::UpperCase(rtl::U(ktMD5String("picture one"))), 3);
      std::printf("   picture map: %d digests, \"picture one\" has number %d\n", pictures.Count(),
                  pictures.GetData(pictures.FindPicture(rtl::U(ktMD5String("picture one")))));
    }}};

}  // namespace

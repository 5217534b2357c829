// kt gzip, kt gunzip, kt deflate, kt inflate, and the compression tour step.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include <doZeraDazivod23/compression/ktGZip.h>
#include <doZeraDazivod23/compression/ktZip.h>
#include <doZeraDazivod23/threading/ktOrderedPool.h>
#include "Arguments.h"
#include "Commands.h"
#include "GzipMember.h"
#include "StreamIO.h"

namespace {

struct Settings {
  TktCompressionLevel Level = gzDefault;
  bool HaveName = false;
  std::string Name;
  bool Stdout = false;      // -c: every output to standard output, the operands all inputs
  bool Decompress = false;  // -d, and kt gunzip
  bool Force = false;       // -f: an existing output may be replaced
  bool Test = false;        // -t: unpack to nowhere
  bool List = false;        // -l: gzip's table of sizes
  int Jobs = 0;             // --jobs: 0 is the default (by the input's size)
  kt::Args Files;           // the operands
};

TktCompressionLevel ParseLevel(const std::string& text) {
  if (text == "none") return gzNone;
  if (text == "fastest") return gzFastest;
  if (text == "default") return gzDefault;
  if (text == "max") return gzMax;
  throw kt::UsageError{"unknown level '" + text + "' (none, fastest, default, max)"};
}

// gzip's -1 ... -9 on the library's levels, which are zlib's 1, 6 and 9 (and 0): the
// nearest of them, so -1..-3 are fastest, -4..-7 default and -8, -9 max.
template <int N>
void SetDigitLevel(Settings& s, const std::string&) {
  s.Level = N <= 3 ? gzFastest : N <= 7 ? gzDefault : gzMax;
}

template <bool Settings::*Flag>
void SetFlag(Settings& s, const std::string&) {
  s.*Flag = true;
}

const kt::Option<Settings> kLevel{
    "--level", nullptr, "none|fastest|default|max",
    [](Settings& s, const std::string& v) { s.Level = ParseLevel(v); }};
const kt::Option<Settings> kName{"--name", nullptr, "NAME", [](Settings& s, const std::string& v) {
                                   s.HaveName = true;
                                   s.Name = v;
                                 }};
const kt::Option<Settings> kStdout{"--stdout", "-c", nullptr, SetFlag<&Settings::Stdout>};
const kt::Option<Settings> kDecompress{"--decompress", "-d", nullptr,
                                       SetFlag<&Settings::Decompress>};
const kt::Option<Settings> kKeep{"--keep", "-k", nullptr, [](Settings&, const std::string&) {}};
const kt::Option<Settings> kForce{"--force", "-f", nullptr, SetFlag<&Settings::Force>};
const kt::Option<Settings> kTest{"--test", "-t", nullptr, SetFlag<&Settings::Test>};
const kt::Option<Settings> kList{"--list", "-l", nullptr, SetFlag<&Settings::List>};
const kt::Option<Settings> kJobs{"--jobs", nullptr, "N", [](Settings& s, const std::string& v) {
                                   s.Jobs = kt::ParseIntArgument(
                                       v, 1, 1024, "--jobs takes a number from 1 to 1024");
                                 }};

// The options of each command: gzip's habits, a level and a name for gzip, a level for
// deflate.
const kt::Options<Settings> kGzipOptions{kLevel,
                                         kName,
                                         kStdout,
                                         kDecompress,
                                         kKeep,
                                         kForce,
                                         kTest,
                                         kList,
                                         kJobs,
                                         {"--fast", "-1", nullptr, SetDigitLevel<1>},
                                         {"-2", nullptr, nullptr, SetDigitLevel<2>},
                                         {"-3", nullptr, nullptr, SetDigitLevel<3>},
                                         {"-4", nullptr, nullptr, SetDigitLevel<4>},
                                         {"-5", nullptr, nullptr, SetDigitLevel<5>},
                                         {"-6", nullptr, nullptr, SetDigitLevel<6>},
                                         {"-7", nullptr, nullptr, SetDigitLevel<7>},
                                         {"-8", nullptr, nullptr, SetDigitLevel<8>},
                                         {"--best", "-9", nullptr, SetDigitLevel<9>}};
const kt::Options<Settings> kGunzipOptions{kStdout, kDecompress, kKeep, kForce, kTest, kList};
const kt::Options<Settings> kDeflateOptions{kLevel};
const kt::Options<Settings> kNoOptions{};

// The options, and IN and OUT ("-" for those not given).
Settings Parse(const kt::Args& args, const kt::Options<Settings>& options) {
  Settings o;
  o.Files = kt::Operands(kt::ScanOptions(args, options, o), 0, 2, "takes at most IN and OUT");
  while (o.Files.size() < 2) o.Files.push_back("-");
  return o;
}

// What Command::Scan asks of the command that takes options.
auto Scanning(const kt::Options<Settings>& options) {
  return [&options](const kt::Args& args) {
    Settings ignored;
    kt::ScanOptions(args, options, ignored);
  };
}

// "docs/fox.txt" has its last slash at 4 and gives "fox.txt"; a path without a slash comes back
// whole, and one ending in a slash gives an empty name.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// An existing output is kept unless force. With force, one the caller may not write is
// refused by the file replacer itself, as every writer's target is. Standard output is
// always written.
void RefuseToReplace(const std::string& out, bool force) {
  struct stat st;
  if (out == "-" || ::lstat(out.c_str(), &st) != 0) return;
  if (!force) throw kt::FileError(out, "already exists; not overwritten (-f replaces it)");
}

// A stream that takes every byte and keeps none: what -t unpacks to.
class Nowhere : public kt::ForwardOutput {
  RTL_CLASS(Nowhere, kt::ForwardOutput)

 protected:
  void Take(const void*, int64_t) override {}
};

// From this size on a file is deflated in blocks on several threads; below it, never.
constexpr int64_t kParallelFrom = int64_t{4} << 20;

// The threads that deflate in: a regular file of kParallelFrom or more in blocks on --jobs N
// threads, by default one per processor; anything else (standard input, a pipe, --jobs 1, a
// smaller file whatever --jobs says) as one zlib stream on the calling thread (1).
int PackThreads(const Settings& o, const std::string& in, rtl::TStream& source) {
  struct stat st;
  if (in == "-" || ::stat(in.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 1;
  if (source.Size() < kParallelFrom) return 1;
  return o.Jobs != 0 ? o.Jobs : ktProcessorCount();
}

// Compresses in into one member at out.
void Pack(const Settings& o, const std::string& in, const std::string& out) {
  // Read twice (the check value goes in the header), so a pipe is kept in a file first.
  const auto source = kt::ForFile(in, [&] { return kt::OpenInputTwice(in); });
  const rtl::String name = rtl::Utf8ToString(o.HaveName ? o.Name : in == "-" ? "" : BaseName(in));
  kt::WriteOutput(out, [&](rtl::TStream& dest) {
    kt::HeldOutput held(dest, out);
    kt::ReadingFrom(in, [&] {
      const int threads = PackThreads(o, in, *source);
      if (threads > 1) {
        ktCompressStreamParallel(*source, held, o.Level, name, threads);
      } else {
        ktCompressStream(*source, held, o.Level, name);
      }
    });
    held.Release();
  });
}

// Unpacks the member in into dest; its stored name. A named file whose header is not the
// library's goes to the reader of any writer's member; everything else (standard input
// among it) to the library's reader, which says whose member it cannot take.
rtl::AnsiString UnpackTo(const std::string& in, rtl::TStream& dest) {
  const auto source = kt::ForFile(in, [&] { return kt::OpenInput(in); });
  return kt::ReadingFrom(in, [&] {
    if (in != "-") {
      kt::GzipHeader header;
      try {
        header = kt::ReadGzipHeader(*source, in);
      } catch (const kt::FileError&) {
        header.Flags = 8;  // not a member: the library's reader tells why
      }
      if (!header.LibraryForm()) return kt::UnpackAnyMember(*source, header, dest);
      source->SetPosition(0);
    }
    return ktDecompressStreamInBlocks(*source, dest);
  });
}

// Unpacks in to out, and prints the stored name (on standard error when out is standard
// output).
void Unpack(const std::string& in, const std::string& out) {
  rtl::AnsiString name;
  kt::WriteOutput(out, [&](rtl::TStream& dest) {
    kt::HeldOutput held(dest, out);
    name = UnpackTo(in, held);
    held.Release();
  });
  std::fprintf(out == "-" ? stderr : stdout, "%s\n", name.c_str());
}

// What gzip -l shows of one member: its size, the size of its data (the trailer's ISIZE) and
// how many of its bytes are header and trailer.
struct Listing {
  int64_t Compressed = 0;
  int64_t Uncompressed = 0;
  int64_t Overhead = 0;
};

Listing ListMember(const std::string& in) {
  const auto source = kt::ForFile(in, [&] { return kt::OpenInputTwice(in); });
  return kt::ReadingFrom(in, [&] {
    const kt::GzipHeader header = kt::ReadGzipHeader(*source, in);
    Listing l;
    l.Compressed = header.Size;
    uint8_t size[4];
    source->SetPosition(l.Compressed - 4);
    source->ReadBuffer(size, 4);
    l.Uncompressed = size[0] | size[1] << 8 | size[2] << 16 | int64_t{size[3]} << 24;
    l.Overhead = header.DataAt + 8;
    return l;
  });
}

void PrintListing(const Listing& l, const std::string& name) {
  const int64_t data = l.Compressed - l.Overhead;
  const double ratio = l.Uncompressed == 0 ? 0.0
                                           : 100.0 * static_cast<double>(l.Uncompressed - data) /
                                                 static_cast<double>(l.Uncompressed);
  std::printf("%19lld %19lld %5.1f%% %s\n", static_cast<long long>(l.Compressed),
              static_cast<long long>(l.Uncompressed), ratio, name.c_str());
}

// The name gzip -l shows for a member: the file's name without its suffix.
std::string ListedName(const std::string& in) {
  if (in == "-") return "stdout";
  if (EndsWith(in, ".tgz")) return in.substr(0, in.size() - 4) + ".tar";
  return EndsWith(in, ".gz") ? in.substr(0, in.size() - 3) : in;
}

// -l: gzip's table of each member, with gzip's totals for more than one. A member that cannot be
// read is reported and the others still listed; exit 1 then.
int List(const kt::Args& inputs) {
  std::printf("         compressed        uncompressed  ratio uncompressed_name\n");
  Listing total;
  int status = 0, listed = 0;
  for (const std::string& in : inputs) {
    try {
      const Listing l = ListMember(in);
      PrintListing(l, ListedName(in));
      total.Compressed += l.Compressed;
      total.Uncompressed += l.Uncompressed;
      total.Overhead = l.Overhead;  // gzip's totals take off the last member's header only
      ++listed;
    } catch (const std::exception& e) {
      std::fflush(stdout);
      std::fprintf(stderr, "kt: %s\n", e.what());
      status = 1;
    }
  }
  if (listed > 1) PrintListing(total, "(totals)");
  return status;
}

// -t: each member unpacked to nowhere; nothing printed unless one is bad (exit 1).
int Test(const kt::Args& inputs) {
  int status = 0;
  for (const std::string& in : inputs) {
    try {
      Nowhere sink;
      UnpackTo(in, sink);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "kt: %s\n", e.what());
      status = 1;
    }
  }
  return status;
}

// Compressed data goes to a terminal, or comes from one, never: as gzip, whatever -f says.
void RefuseTerminal(const std::string& in, const std::string& out, bool unpack) {
  if (!unpack && out == "-" && ::isatty(STDOUT_FILENO))
    throw std::runtime_error("compressed data not written to a terminal");
  if (unpack && in == "-" && ::isatty(STDIN_FILENO))
    throw std::runtime_error("compressed data not read from a terminal");
}

// kt gzip and kt gunzip: the operands as gzip reads them. With -c every operand is an input
// to standard output; IN OUT is the one form gzip lacks; FILE alone makes FILE.gz of FILE
// (or FILE of FILE.gz), and keeps FILE; none, or "-", is standard input to standard output.
int GzipCommand(Settings o) {
  kt::Args& files = o.Files;
  const bool unpack = o.Decompress || o.Test || o.List;
  if (files.empty()) files.push_back("-");
  if (o.List) return List(files);
  if (o.Test) return Test(files);
  if (o.Stdout || (files.size() == 1 && files[0] == "-")) {
    for (const std::string& in : files) RefuseTerminal(in, "-", unpack);
    for (const std::string& in : files) unpack ? Unpack(in, "-") : Pack(o, in, "-");
    return 0;
  }
  if (files.size() > 2) throw kt::UsageError{"takes at most IN and OUT"};
  std::string out;
  if (files.size() == 2) {
    out = files[1];
  } else if (unpack) {
    if (EndsWith(files[0], ".tgz")) {
      out = files[0].substr(0, files[0].size() - 4) + ".tar";
    } else if (EndsWith(files[0], ".gz") && files[0].size() > 3) {
      out = files[0].substr(0, files[0].size() - 3);
    } else {
      throw kt::FileError(files[0], "unknown suffix -- ignored");
    }
  } else {
    if (EndsWith(files[0], ".gz") && !o.Force)
      throw kt::FileError(files[0], "already has .gz suffix -- unchanged");
    out = files[0] + ".gz";
  }
  RefuseTerminal(files[0], out, unpack);
  RefuseToReplace(out, o.Force);
  unpack ? Unpack(files[0], out) : Pack(o, files[0], out);
  return 0;
}

// Settings as GzipCommand reads them: every operand kept.
Settings ParseGzip(const kt::Args& args, const kt::Options<Settings>& options, bool unpack) {
  Settings o;
  o.Files = kt::ScanOptions(args, options, o);
  o.Decompress = o.Decompress || unpack;
  return o;
}

const char* const kGzipHabits =
    "                             as gzip: {-c} standard output, {-d} unpack, {-k} keep (always:\n"
    "                             kt never removes FILE, the one difference), {-f} replace an\n"
    "                             existing output the caller may write (else kept, exit 1),\n"
    "                             {-t} test, {-l} list; short options bundle (-cd); compressed\n"
    "                             data is never written to or read from a terminal\n";

const kt::Register kGzip{kt::Command{
    "gzip",
    kt::RenderUsage(
        std::string(
            "  kt gzip [{--level}] [{--name}] [{--jobs}] [-1..-9] [IN [OUT]]\n"
            "                             one gzip member of IN (name: NAME, else IN's file\n"
            "                             name); FILE alone writes FILE.gz. A regular file of\n"
            "                             4 MiB or more is deflated in blocks on N threads (by\n"
            "                             default one per processor), the member the same for\n"
            "                             any N of 2 or more; on one thread, for a smaller file\n"
            "                             and from standard input, it is one zlib stream.\n"
            "                             gzip's levels take the nearest of the library's\n"
            "                             (zlib's 1, 6, 9):\n"
            "                             {-1} {-2} {-3} {--fast}: fastest; {-4} {-5} {-6} {-7}: "
            "default;\n"
            "                             {-8} {-9} {--best}: max\n"
            "  kt gzip [{-c}] [{-d}] [{-k}] [{-f}] [{-t}] [{-l}] FILE...\n") +
            kGzipHabits,
        kGzipOptions),
    [](const kt::Args& args) { return GzipCommand(ParseGzip(args, kGzipOptions, false)); },
    Scanning(kGzipOptions)}};

const kt::Register kGunzip{kt::Command{
    "gunzip",
    kt::RenderUsage(
        std::string(
            "  kt gunzip [IN [OUT]]       unpacks a gzip member (another writer's from a named\n"
            "                             file, checked by its trailer); prints its stored name\n"
            "                             (to standard error when OUT is standard output);\n"
            "                             FILE.gz alone writes FILE\n"
            "  kt gunzip [{-c}] [{-d}] [{-k}] [{-f}] [{-t}] [{-l}] FILE...\n") +
            kGzipHabits,
        kGunzipOptions),
    [](const kt::Args& args) { return GzipCommand(ParseGzip(args, kGunzipOptions, true)); },
    Scanning(kGunzipOptions)}};

const kt::Register kDeflate{kt::Command{
    "deflate",
    kt::RenderUsage("  kt deflate [{--level}] [IN [OUT]]\n"
                    "                             a zlib stream of IN",
                    kDeflateOptions),
    [](const kt::Args& args) {
      const Settings o = Parse(args, kDeflateOptions);
      const auto in = kt::ForFile(o.Files[0], [&] { return kt::OpenInput(o.Files[0]); });
      kt::WriteOutput(o.Files[1], [&](rtl::TStream& out) {
        kt::HeldOutput held(out, o.Files[1]);
        kt::ReadingFrom(o.Files[0], [&] { ktDeflateStream(*in, held, o.Level); });
        held.Release();
      });
      return 0;
    },
    Scanning(kDeflateOptions)}};

const kt::Register kInflate{kt::Command{
    "inflate", "  kt inflate [IN [OUT]]      unpacks a zlib stream",
    [](const kt::Args& args) {
      const Settings o = Parse(args, kNoOptions);
      const auto in = kt::ForFile(o.Files[0], [&] { return kt::OpenInput(o.Files[0]); });
      kt::WriteOutput(o.Files[1], [&](rtl::TStream& out) {
        kt::HeldOutput held(out, o.Files[1]);
        kt::ReadingFrom(o.Files[0], [&] { ktInflateStreamInBlocks(*in, held); });
        held.Release();
      });
      return 0;
    },
    Scanning(kNoOptions)}};

const kt::Register kTour{kt::TourStep{
    60, "compression and archives", [] {
      std::string text;
      // A line is 44 bytes with its newline, so the text has 8800 bytes, repetitive enough to
      // shrink well.
      for (int i = 0; i < 200; ++i) text += "the quick brown fox jumps over the lazy dog\n";
      rtl::TMemoryStream src, member, back;
      src.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
      ktCompressStream(src, member, gzMax, u"fox.txt");
      // Writing left the position behind the member's last byte; unpacking has to begin at its
      // first.
      member.SetPosition(0);
      const rtl::AnsiString name = ktDecompressStream(member, back);
      std::printf("   gzip member: %zu bytes -> %lld bytes, name \"%s\", round trip %s\n",
                  text.size(), static_cast<long long>(member.Size()), name.c_str(),
                  back.Size() == static_cast<int64_t>(text.size()) ? "exact" : "DIFFERS");

      rtl::TMemoryStream small, archive;
      small.WriteBuffer("hello", 5);
      rtl::TStringList entries;
      // The list carries the address of each entry's stream beside its name, so src and small must
      // live until SaveToStreamFromList returns.
      entries.AddObject(u"docs\\fox.txt", &src);
      entries.AddObject(u"hello.txt", &small);
      TktZipArchive zip;
      zip.SetComment("made by kt tour");
      int written = 0;
      // The number of entries printed below is the number of progress calls counted here.
      zip.SetOnProgress([&](rtl::TObject*) { ++written; });
      zip.SaveToStreamFromList(archive, entries);
      std::printf(
          "   ZIP archive: %d entries (docs/fox.txt deflated, hello.txt stored), %lld bytes\n",
          written, static_cast<long long>(archive.Size()));
    }}};

}  // namespace

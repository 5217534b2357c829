// kt gzip, kt gunzip, kt deflate, kt inflate, and the compression tour step.
#include <cstdio>
#include <string>

#include <doZeraDazivod23/compression/ktGZip.h>
#include <doZeraDazivod23/compression/ktZip.h>
#include "Arguments.h"
#include "Commands.h"
#include "StreamIO.h"

namespace {

struct Settings {
  TktCompressionLevel Level = gzDefault;
  bool HaveName = false;
  std::string Name;
  kt::Args Files;  // IN and OUT, "-" for standard input and output
};

TktCompressionLevel ParseLevel(const std::string& text) {
  if (text == "none") return gzNone;
  if (text == "fastest") return gzFastest;
  if (text == "default") return gzDefault;
  if (text == "max") return gzMax;
  throw kt::UsageError{"unknown level '" + text + "' (none, fastest, default, max)"};
}

const kt::Option<Settings> kLevel{
    "--level", nullptr, "none|fastest|default|max",
    [](Settings& s, const std::string& v) { s.Level = ParseLevel(v); }};
const kt::Option<Settings> kName{"--name", nullptr, "NAME", [](Settings& s, const std::string& v) {
                                   s.HaveName = true;
                                   s.Name = v;
                                 }};

// The options of each command: gzip stores a level and a name, deflate a level.
const kt::Options<Settings> kGzipOptions{kLevel, kName};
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

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

const kt::Register kGzip{kt::Command{
    "gzip",
    kt::RenderUsage(
        "  kt gzip [{--level}] [{--name}] [IN [OUT]]\n"
        "                             one gzip member of IN (name: NAME, else IN's file name)",
        kGzipOptions),
    [](const kt::Args& args) {
      const Settings o = Parse(args, kGzipOptions);
      // Read twice (the check value goes in the header), so a pipe is kept in a file first.
      const auto in = kt::ForFile(o.Files[0], [&] { return kt::OpenInputTwice(o.Files[0]); });
      const std::string name = o.HaveName ? o.Name : o.Files[0] == "-" ? "" : BaseName(o.Files[0]);
      kt::WriteOutput(o.Files[1], [&](rtl::TStream& out) {
        kt::HeldOutput held(out, o.Files[1]);
        kt::ReadingFrom(o.Files[0],
                        [&] { ktCompressStream(*in, held, o.Level, rtl::Utf8ToString(name)); });
        held.Release();
      });
      return 0;
    },
    Scanning(kGzipOptions)}};

const kt::Register kGunzip{kt::Command{
    "gunzip",
    "  kt gunzip [IN [OUT]]       unpacks a member written by kt gzip; prints its stored name\n"
    "                             (to standard error when OUT is standard output)",
    [](const kt::Args& args) {
      const Settings o = Parse(args, kNoOptions);
      const auto in = kt::ForFile(o.Files[0], [&] { return kt::OpenInput(o.Files[0]); });
      rtl::AnsiString name;
      kt::WriteOutput(o.Files[1], [&](rtl::TStream& out) {
        kt::HeldOutput held(out, o.Files[1]);
        name = kt::ReadingFrom(o.Files[0], [&] { return ktDecompressStreamInBlocks(*in, held); });
        held.Release();
      });
      std::fprintf(o.Files[1] == "-" ? stderr : stdout, "%s\n", name.c_str());
      return 0;
    },
    Scanning(kNoOptions)}};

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
      for (int i = 0; i < 200; ++i) text += "the quick brown fox jumps over the lazy dog\n";
      rtl::TMemoryStream src, member, back;
      src.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
      ktCompressStream(src, member, gzMax, u"fox.txt");
      member.SetPosition(0);
      const rtl::AnsiString name = ktDecompressStream(member, back);
      std::printf("   gzip member: %zu bytes -> %lld bytes, name \"%s\", round trip %s\n",
                  text.size(), static_cast<long long>(member.Size()), name.c_str(),
                  back.Size() == static_cast<int64_t>(text.size()) ? "exact" : "DIFFERS");

      rtl::TMemoryStream small, archive;
      small.WriteBuffer("hello", 5);
      rtl::TStringList entries;
      entries.AddObject(u"docs\\fox.txt", &src);
      entries.AddObject(u"hello.txt", &small);
      TktZipArchive zip;
      zip.SetComment("made by kt tour");
      int written = 0;
      zip.SetOnProgress([&](rtl::TObject*) { ++written; });
      zip.SaveToStreamFromList(archive, entries);
      std::printf(
          "   ZIP archive: %d entries (docs/fox.txt deflated, hello.txt stored), %lld bytes\n",
          written, static_cast<long long>(archive.Size()));
    }}};

}  // namespace

// kt gzip, kt gunzip, kt deflate, kt inflate, and the compression tour step.
#include <cstdio>
#include <string>

#include <doZeraDazivod23/compression/ktGZip.h>
#include <doZeraDazivod23/compression/ktZip.h>
#include "Arguments.h"
#include "Commands.h"
#include "StreamIO.h"

namespace {

// Registers four commands that pack or unpack a stream as gzip or zlib, and a tour step that makes
// a gzip round trip and a ZIP archive in memory. Each command works the same way: Parse turns the
// arguments into an Options, the input is opened, and a callback given to kt::WriteOutput converts
// it into a kt::HeldOutput around the output stream. Release comes after the conversion in each
// callback, so an exception on the way skips it.
struct Options {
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

// levels and names tell which options the calling command takes; another one ends in Unknown, as
// --level does for gunzip. Files is filled up with "-", so "kt gzip a.txt" yields {"a.txt", "-"}
// and the callers can use both entries without checking the size.
Options Parse(const kt::Args& args, bool levels, bool names) {
  Options o;
  kt::ArgScan scan(args);
  while (scan.NextOption()) {
    if (levels && scan.Is("--level")) {
      o.Level = ParseLevel(scan.Value());
    } else if (names && scan.Is("--name")) {
      // Kept apart from Name, so that --name "" asks for an empty name and does not fall back to
      // the name of IN.
      o.HaveName = true;
      o.Name = scan.Value();
    } else {
      scan.Unknown();
    }
  }
  o.Files = scan.Operands(0, 2, "takes at most IN and OUT");
  while (o.Files.size() < 2) o.Files.push_back("-");
  return o;
}

// "docs/fox.txt" has its last slash at 4 and gives "fox.txt"; a path without a slash comes back
// whole, and one ending in a slash gives an empty name.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

const kt::Register kGzip{kt::Command{
    "gzip",
    "  kt gzip [--level none|fastest|default|max] [--name NAME] [IN [OUT]]\n"
    "                             one gzip member of IN (name: NAME, else IN's file name)",
    [](const kt::Args& args) {
      const Options o = Parse(args, true, true);
      // Read twice (the check value goes in the header), so a pipe is kept in a file first.
      const auto in = kt::ForFile(o.Files[0], [&] { return kt::OpenInputTwice(o.Files[0]); });
      // An explicit name wins, even for standard input, which otherwise has no name to store.
      const std::string name = o.HaveName ? o.Name : o.Files[0] == "-" ? "" : BaseName(o.Files[0]);
      kt::WriteOutput(o.Files[1], [&](rtl::TStream& out) {
        kt::HeldOutput held(out, o.Files[1]);
        kt::ReadingFrom(o.Files[0],
                        [&] { ktCompressStream(*in, held, o.Level, rtl::Utf8ToString(name)); });
        // Reached only when the whole input was compressed without an exception.
        held.Release();
      });
      return 0;
    }}};

const kt::Register kGunzip{kt::Command{
    "gunzip",
    "  kt gunzip [IN [OUT]]       unpacks a member written by kt gzip; prints its stored name\n"
    "                             (to standard error when OUT is standard output)",
    [](const kt::Args& args) {
      const Options o = Parse(args, false, false);
      const auto in = kt::ForFile(o.Files[0], [&] { return kt::OpenInput(o.Files[0]); });
      // Declared outside the callback because the name is found while unpacking but printed after
      // the output is finished.
      rtl::AnsiString name;
      kt::WriteOutput(o.Files[1], [&](rtl::TStream& out) {
        kt::HeldOutput held(out, o.Files[1]);
        name = kt::ReadingFrom(o.Files[0], [&] { return ktDecompressStreamInBlocks(*in, held); });
        held.Release();
      });
      // With the unpacked bytes on standard output, the name has to go elsewhere or it would end
      // up in the data.
      std::fprintf(o.Files[1] == "-" ? stderr : stdout, "%s\n", name.c_str());
      return 0;
    }}};

const kt::Register kDeflate{kt::Command{
    "deflate",
    "  kt deflate [--level none|fastest|default|max] [IN [OUT]]\n"
    "                             a zlib stream of IN",
    [](const kt::Args& args) {
      const Options o = Parse(args, true, false);
      const auto in = kt::ForFile(o.Files[0], [&] { return kt::OpenInput(o.Files[0]); });
      kt::WriteOutput(o.Files[1], [&](rtl::TStream& out) {
        kt::HeldOutput held(out, o.Files[1]);
        kt::ReadingFrom(o.Files[0], [&] { ktDeflateStream(*in, held, o.Level); });
        held.Release();
      });
      return 0;
    }}};

const kt::Register kInflate{kt::Command{
    "inflate", "  kt inflate [IN [OUT]]      unpacks a zlib stream", [](const kt::Args& args) {
      const Options o = Parse(args, false, false);
      const auto in = kt::ForFile(o.Files[0], [&] { return kt::OpenInput(o.Files[0]); });
      kt::WriteOutput(o.Files[1], [&](rtl::TStream& out) {
        kt::HeldOutput held(out, o.Files[1]);
        kt::ReadingFrom(o.Files[0], [&] { ktInflateStreamInBlocks(*in, held); });
        held.Release();
      });
      return 0;
    }}};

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

// kt zip: an archive of files and folders, with a progress bar on a terminal.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include <doZeraDazivod23/compression/ktZip.h>
#include <doZeraDazivod23/core/ktCore.h>
#include <doZeraDazivod23/platform/winapi/Settings.h>
#include "Arguments.h"
#include "Commands.h"
#include "StreamIO.h"

namespace {

// A command-line path (UTF-8) as the archive takes it: 8-bit text in its names' encoding.
rtl::AnsiString ToArchive(const TktZipArchive& zip, const std::string& utf8) {
  return zip.Utf8Names() ? utf8 : ktStrToAnsi(rtl::Utf8ToString(utf8), 0);
}

bool IsFolder(const std::string& path) {
  return access((path + "/.").c_str(), F_OK) == 0;
}

// Whether the ANSI code page holds the name: it comes back from 8-bit text unchanged.
bool Storable(const std::string& utf8) {
  const rtl::String text = rtl::Utf8ToString(utf8);
  return ktAnsiToStr(ktStrToAnsi(text, 0), 0) == text;
}

void DrawBar(int done, int total) {
  const int width = 30;
  const int filled = total > 0 ? done * width / total : width;
  std::fprintf(stderr, "\r[%s%s] %d/%d", std::string(static_cast<size_t>(filled), '#').c_str(),
               std::string(static_cast<size_t>(width - filled), ' ').c_str(), done, total);
  if (done == total) std::fprintf(stderr, "\n");
  std::fflush(stderr);
}

struct Settings {
  std::string Root;
  bool Utf8 = false;
  int Jobs = 0;  // one per processor
  kt::Args Operands;
};

const kt::Options<Settings> kOptions{
    {"--root", nullptr, "DIR", [](Settings& s, const std::string& v) { s.Root = v; }},
    {"--utf8", nullptr, nullptr, [](Settings& s, const std::string&) { s.Utf8 = true; }},
    {"--jobs", nullptr, "N",
     [](Settings& s, const std::string& v) {
       s.Jobs = kt::ParseIntArgument(v, 1, 1024, "--jobs takes a number from 1 to 1024");
     }},
};

Settings Scan(const kt::Args& args) {
  Settings s;
  s.Operands = kt::ScanOptions(args, kOptions, s);
  return s;
}

const kt::Register kZip{kt::Command{
    "zip",
    kt::RenderUsage(
        "  kt zip [{--root}] [{--utf8}] [{--jobs}] OUT.zip PATH...\n"
        "                             an archive of files and folders (hidden entries skipped;\n"
        "                             OUT.zip -: standard output); names in the ANSI code page,\n"
        "                             or in UTF-8 with --utf8; deflated on N threads (one per\n"
        "                             processor by default); exit 1 when a path was not found,\n"
        "                             could not be read or its name cannot be stored, after\n"
        "                             writing the archive of the others",
        kOptions),
    [](const kt::Args& args) {
      Settings settings = Scan(args);
      std::string& root = settings.Root;
      const bool utf8 = settings.Utf8;
      const int jobs = settings.Jobs;
      const kt::Args& operands =
          kt::Operands(settings.Operands, 2, SIZE_MAX, "needs OUT.zip and at least one PATH");
      const std::string& out = operands[0];
      const kt::Args paths(operands.begin() + 1, operands.end());
      for (const auto& path : paths)
        if (path == "-") throw kt::UsageError{"a PATH cannot be standard input"};

      TktZipArchive zip;
      zip.SetUtf8Names(utf8);
      zip.SetThreadCount(jobs);
      if (!root.empty()) {
        if (root.back() != '/') root += '/';
        zip.SetRootFolder(ToArchive(zip, root));
      }
      // A name the code page cannot hold would be looked up as the '?'s the code page makes
      // of it: say what it is instead, and leave the archive's matching "not found" out.
      bool unstorable = false;
      const auto cannotStore = [&](const std::string& name) {
        std::fprintf(stderr, "kt: %s: the name cannot be stored in code page %u (--utf8 can)\n",
                     name.c_str(), winapi::GetACP());
        unstorable = true;
      };
      for (const auto& path : paths) {
        if (!utf8 && !Storable(path)) {
          cannotStore(path);
        } else if (IsFolder(path)) {
          zip.AddDir(ToArchive(zip, path));
        } else {
          zip.AddFile(ToArchive(zip, path));
        }
      }
      std::set<std::string> garbled;
      const rtl::TStringList& names = zip.UnstorableNames();
      for (int i = 0; i < names.Count(); ++i) {
        const std::string name = rtl::StringToUtf8(names.Get(i));
        cannotStore(name);
        const std::string stored = rtl::StringToUtf8(ktAnsiToStr(ToArchive(zip, name), 0));
        garbled.insert("File " + stored + " not found!");
        garbled.insert("Folder " + stored + "/ not found!");
      }
      for (int i = 0; i < zip.Errors().Count(); ++i) {
        const std::string line = rtl::StringToUtf8(zip.Errors().Get(i));
        if (garbled.count(line) == 0) std::fprintf(stderr, "kt: %s\n", line.c_str());
      }
      if (isatty(STDERR_FILENO)) {
        // The count is taken as the save runs: it leaves out the archive's own files.
        int done = 0;
        zip.SetOnProgress([&done, &zip](rtl::TObject*) { DrawBar(++done, zip.FileCount()); });
      }
      if (out == "-") {
        rtl::TMemoryStream archive;
        zip.SaveToStream(archive);
        kt::StoreOutput(out, archive);
      } else {
        zip.SaveToFile(ToArchive(zip, out));
      }
      return zip.Errors().Count() == 0 && !unstorable ? 0 : 1;
    },
    Scan}};

}  // namespace

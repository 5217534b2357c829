// kt zip: an archive of files and folders, with a progress bar on a terminal.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <doZeraDazivod23/compression/ktZip.h>
#include <doZeraDazivod23/core/ktCore.h>
#include "Arguments.h"
#include "Commands.h"
#include "ProgressBar.h"
#include "StreamIO.h"

namespace {

// A command-line path (UTF-8) as the archive takes it: 8-bit text in its names' encoding.
rtl::AnsiString ToArchive(const TktZipArchive& zip, const std::string& utf8) {
  return zip.Utf8Names() ? utf8 : ktStrToAnsi(rtl::Utf8ToString(utf8), 0);
}

// A PATH as zip -r names its entries: "./" steps at its start dropped, ".." steps kept.
std::string AsTyped(std::string path) {
  while (path.size() > 2 && path.compare(0, 2, "./") == 0) {
    path.erase(0, 2);
    while (path.size() > 1 && path[0] == '/') path.erase(0, 1);
  }
  return path == "./" ? "." : path;
}

bool IsFolder(const std::string& path) {
  return access((path + "/.").c_str(), F_OK) == 0;
}

// Whether the ANSI code page holds the name: it comes back from 8-bit text unchanged.
bool Storable(const std::string& utf8) {
  const rtl::String text = rtl::Utf8ToString(utf8);
  return ktAnsiToStr(ktStrToAnsi(text, 0), 0) == text;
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
        "                             OUT.zip -: standard output); entries named by the path as\n"
        "                             typed (a leading '/' and './' dropped, '..' kept), or\n"
        "                             from the folder DIR; names in the ANSI code page, all in\n"
        "                             UTF-8 (bit 11) with --utf8 or when one name does not fit\n"
        "                             it; deflated on N threads (one per processor by\n"
        "                             default); exit 1 when a path was not found or could not\n"
        "                             be read, after writing the archive of the others, and\n"
        "                             when nothing could be added (no archive written); each\n"
        "                             entry dated by its file's creation time (kt unzip gives\n"
        "                             the files that time), with --utf8 also given the file's\n"
        "                             permission bits",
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
      zip.SetThreadCount(jobs);
      // Without --root, a root no relative name starts with: entries keep the path as typed,
      // and an absolute one loses only its leading '/'. The folder "." walks as "./NAME":
      // with no absolute PATH beside it, "./" is the root, as zip names its entries NAME.
      if (root.empty()) {
        bool dot = false, absolute = false;
        for (const auto& path : paths) {
          dot = dot || AsTyped(path) == ".";
          absolute = absolute || path[0] == '/';
        }
        root = dot && !absolute ? "./" : "/";
      }
      if (root.back() != '/') root += '/';
      // Fills the list in the names' encoding; false when a name did not fit the code page.
      const auto fill = [&](bool inUtf8) {
        zip.Clear();
        zip.SetUtf8Names(inUtf8);
        zip.SetRootFolder(ToArchive(zip, root));
        for (const auto& path : paths) {
          if (!inUtf8 && !Storable(path)) return false;
          const std::string typed = AsTyped(path);
          if (IsFolder(typed)) {
            zip.AddDir(ToArchive(zip, typed));
          } else {
            zip.AddFile(ToArchive(zip, typed));
          }
        }
        return inUtf8 || zip.UnstorableNames().Count() == 0;
      };
      // A name the code page cannot hold puts every name in UTF-8, so none is dropped.
      if (!fill(utf8 || !Storable(root))) fill(true);
      for (int i = 0; i < zip.Errors().Count(); ++i)
        std::fprintf(stderr, "kt: %s\n", rtl::StringToUtf8(zip.Errors().Get(i)).c_str());
      if (zip.FileCount() == 0) {
        // As zip: no empty archive, and one that exists is left as it was.
        std::fprintf(stderr, "kt: zip: nothing to do, %s not written\n", out.c_str());
        return 1;
      }
      kt::ProgressBar bar(zip.FileCount());
      if (bar.Shown()) {
        // The count is taken as the save runs: it leaves out the archive's own files.
        zip.SetOnProgress([&bar, &zip](rtl::TObject*) {
          bar.SetTotal(zip.FileCount());
          bar.Step();
        });
      }
      if (out == "-") {
        rtl::TMemoryStream archive;
        zip.SaveToStream(archive);
        kt::StoreOutput(out, archive);
      } else {
        zip.SaveToFile(ToArchive(zip, out));
      }
      return zip.Errors().Count() == 0 ? 0 : 1;
    },
    Scan}};

}  // namespace

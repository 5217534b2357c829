// kt zip: an archive of files and folders, with a progress bar on a terminal.
#include <unistd.h>

#include <cstdio>
#include <string>

#include <doZeraDazivod23/compression/ktZip.h>
#include <doZeraDazivod23/core/ktCore.h>
#include "Commands.h"

namespace {

// A command-line path (UTF-8) as the archive takes it: 8-bit text in the ANSI code page.
rtl::AnsiString ToAnsi(const std::string& utf8) {
  return ktStrToAnsi(rtl::Utf8ToString(utf8), 0);
}

bool IsFolder(const std::string& path) {
  return access((path + "/.").c_str(), F_OK) == 0;
}

void DrawBar(int done, int total) {
  const int width = 30;
  const int filled = total > 0 ? done * width / total : width;
  std::fprintf(stderr, "\r[%s%s] %d/%d", std::string(static_cast<size_t>(filled), '#').c_str(),
               std::string(static_cast<size_t>(width - filled), ' ').c_str(), done, total);
  if (done == total) std::fprintf(stderr, "\n");
  std::fflush(stderr);
}

const kt::Register kZip{kt::Command{
    "zip",
    "  kt zip [--root DIR] [--jobs N] OUT.zip PATH...\n"
    "                             an archive of files and folders (hidden entries skipped),\n"
    "                             deflated on N threads (default: one per processor);\n"
    "                             exit 1 when a path was not found, after writing the archive",
    [](const kt::Args& args) {
      std::string root, out;
      int jobs = 0;
      kt::Args paths;
      for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--root") {
          if (++i == args.size()) throw kt::UsageError{"--root needs a folder"};
          root = args[i];
        } else if (args[i] == "--jobs") {
          if (++i == args.size()) throw kt::UsageError{"--jobs needs a number"};
          jobs = kt::ParseIntArgument(args[i], 1, 1024, "--jobs takes a number from 1 to 1024");
        } else if (args[i].size() > 1 && args[i][0] == '-') {
          throw kt::UsageError{"zip: unknown option '" + args[i] + "'"};
        } else if (out.empty()) {
          out = args[i];
        } else {
          paths.push_back(args[i]);
        }
      }
      if (out.empty() || paths.empty()) throw kt::UsageError{"zip needs OUT.zip and a PATH"};

      TktZipArchive zip;
      zip.SetThreadCount(jobs);
      if (!root.empty()) {
        if (root.back() != '/') root += '/';
        zip.SetRootFolder(ToAnsi(root));
      }
      for (const auto& path : paths) {
        if (IsFolder(path)) {
          zip.AddDir(ToAnsi(path));
        } else {
          zip.AddFile(ToAnsi(path));
        }
      }
      for (int i = 0; i < zip.Errors().Count(); ++i) {
        std::fprintf(stderr, "%s\n", rtl::StringToUtf8(zip.Errors().Get(i)).c_str());
      }
      if (isatty(STDERR_FILENO)) {
        int done = 0;
        const int total = zip.FileCount();
        zip.SetOnProgress([&done, total](rtl::TObject*) { DrawBar(++done, total); });
      }
      zip.SaveToFile(ToAnsi(out));
      return zip.Errors().Count() == 0 ? 0 : 1;
    }}};

}  // namespace

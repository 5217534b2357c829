// kt: the library's services from the command line.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>

#include <doZeraDazivod23/core/ktModule.h>
#include <doZeraDazivod23/platform/rtl/Exceptions.h>
#include "Commands.h"

namespace kt {

std::vector<Command>& CommandTable() {
  static std::vector<Command> table;
  return table;
}

std::vector<TourStep>& TourTable() {
  static std::vector<TourStep> table;
  return table;
}

int ParseIntArgument(const std::string& text, int min, int max, const std::string& message) {
  size_t used = 0;
  int value = 0;
  try {
    value = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || value < min || value > max) throw UsageError{message};
  return value;
}

std::string ReadStdin() {
  std::string data;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) data.append(buffer, n);
  // A read error (standard input a folder, say) is no end of input: nothing is converted.
  if (std::ferror(stdin))
    throw rtl::EInOutError("cannot read standard input: " + std::string(std::strerror(errno)));
  return data;
}

void WriteStdout(const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

namespace {

void PrintUsage(std::FILE* out) {
  std::fprintf(out, "usage: kt COMMAND [ARGS]\n\n");
  std::fprintf(out, "  kt --help                  this text\n");
  std::fprintf(out, "  kt --version               the library's version\n");
  std::fprintf(out, "  kt tour                    a walk through the library's services\n");
  auto table = CommandTable();
  std::sort(table.begin(), table.end(),
            [](const Command& a, const Command& b) { return a.Name < b.Name; });
  for (const auto& c : table) std::fprintf(out, "%s\n", c.Usage.c_str());
}

int Tour() {
  auto steps = TourTable();
  std::stable_sort(steps.begin(), steps.end(),
                   [](const TourStep& a, const TourStep& b) { return a.Order < b.Order; });
  Initialize();
  int failed = 0;
  for (const auto& step : steps) {
    std::printf("== %s\n", step.Title.c_str());
    try {
      step.Run();
    } catch (const std::exception& e) {
      std::printf("   FAILED: %s\n", e.what());
      ++failed;
    }
  }
  Finalize();
  std::printf("== tour finished: %zu steps, %d failed\n", steps.size(), failed);
  return failed == 0 ? 0 : 1;
}

// Output that never reached its destination (a full disk, say) fails the command.
int Flushed(int exitCode) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "kt: cannot write standard output: %s\n", std::strerror(errno));
    return exitCode == 0 ? 1 : exitCode;
  }
  return exitCode;
}

}  // namespace
}  // namespace kt

namespace {

int RunCommand(int argc, char** argv) {
  using namespace kt;
  if (argc < 2) {
    std::fprintf(stderr, "kt: no command given\n");
    PrintUsage(stderr);
    return 2;
  }
  std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    PrintUsage(stdout);
    return 0;
  }
  if (name == "--version") {
    std::printf("kt %s\n", ktModuleVersion());
    return 0;
  }
  try {
    if (name == "tour") return Tour();
    for (const auto& c : CommandTable()) {
      if (c.Name != name) continue;
      Args args(argv + 2, argv + argc);
      return c.Run(args);
    }
    throw UsageError{"unknown command '" + name + "'"};
  } catch (const UsageError& e) {
    std::fprintf(stderr, "kt: %s\n", e.Message.c_str());
    PrintUsage(stderr);
    return 2;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr,
                 "kt: %s: out of memory: the input, or what it makes, is too large to hold in "
                 "memory\n",
                 name.c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kt: %s\n", e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  return kt::Flushed(RunCommand(argc, argv));
}

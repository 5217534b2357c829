// kt: the library's services from the command line.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>

#include "Commands.h"
#include "core/ktModule.h"
#include "platform/rtl/Exceptions.h"

namespace kt {

std::vector<Command>& CommandTable() {
  static std::vector<Command> table;
  return table;
}

std::vector<TourStep>& TourTable() {
  static std::vector<TourStep> table;
  return table;
}

std::string ReadStdin() {
  std::string data;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) data.append(buffer, n);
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

}  // namespace
}  // namespace kt

int main(int argc, char** argv) {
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
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kt: %s\n", e.what());
    return 1;
  }
}

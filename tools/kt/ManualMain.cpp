// Writes kt's manual page and bash completion from the command table, at build time:
//   kt-manual PAGE COMPLETION_TEMPLATE COMPLETION
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <doZeraDazivod23/core/ktModule.h>
#include "Manual.h"

namespace {

bool Write(const char* path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // Closing flushes what is still buffered, so a full disk shows in the test below and not after
  // success was returned.
  out.close();
  if (!out) std::fprintf(stderr, "kt-manual: cannot write %s\n", path);
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: kt-manual PAGE COMPLETION_TEMPLATE COMPLETION\n");
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  const std::string script{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The iterators read the stream's buffer directly and set no end-of-file state, so an empty
  // template passes and one that did not open fails.
  if (!in) {
    std::fprintf(stderr, "kt-manual: cannot read %s\n", argv[2]);
    return 1;
  }
  // When the page cannot be written, the completion is not attempted.
  const bool written = Write(argv[1], kt::ManualPage(kt::CommandTable(), ktModuleVersion())) &&
                       Write(argv[3], kt::Completion(kt::CommandTable(), script));
  return written ? 0 : 1;
}

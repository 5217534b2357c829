// kt's dispatch: the command table, the help texts, the tour, and how a command's errors
// become messages and exit codes.
#include <fcntl.h>
#include <unistd.h>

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
#include "Arguments.h"
#include "Commands.h"

namespace kt {

// The vector is built on the first call, so a Register object in any source file can add to it
// during static initialization, whatever order the files are initialized in. A vector at namespace
// scope might not be constructed yet at that point.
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
    // stoi stops at the first character that cannot belong to the number and leaves the count it
    // consumed in used.
    value = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // Trailing text shows as a count short of the size: "12x" gives used 2 against size 3, and
  // raises although 12 itself may be in range.
  if (used != text.size() || value < min || value > max) throw UsageError{message};
  return value;
}

namespace {

// Set at most once, by HoldClosedStdin at the start of Main, before any command runs.
bool gStdinClosed = false;

// Notes a closed standard input and fills its descriptor, which would otherwise go to the
// first file kt opens.
void HoldClosedStdin() {
  // EBADF means the descriptor is not open; on any other outcome standard input is left as it is.
  if (::fcntl(STDIN_FILENO, F_GETFD) >= 0 || errno != EBADF) return;
  gStdinClosed = true;
  // If this open fails, fd is -1 and the branch below is skipped; the flag is already set, so
  // RequireStdin still refuses to read.
  const int fd = ::open("/dev/null", O_RDONLY);  // the lowest free descriptor: 0
  if (fd > STDIN_FILENO) {
    ::dup2(fd, STDIN_FILENO);
    ::close(fd);
  }
}

}  // namespace

bool StdinIsClosed() {
  return gStdinClosed;
}

void RequireStdin() {
  if (StdinIsClosed()) throw rtl::EInOutError("cannot read standard input: it is closed");
}

std::string ReadStdin() {
  RequireStdin();
  std::string data;
  char buffer[65536];
  // fread returns 0 both at the end of input and on an error, so the loop alone cannot tell them
  // apart; ferror decides after it.
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) data.append(buffer, n);
  // A read error (standard input a folder, say) is no end of input: nothing is converted.
  if (std::ferror(stdin))
    throw rtl::EInOutError("cannot read standard input: " + std::string(std::strerror(errno)));
  return data;
}

// A short write is not reported here: it leaves the stream's error flag set, which Flushed turns
// into a message and a failing exit code.
void WriteStdout(const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

namespace {

void PrintUsage(std::FILE* out) {
  std::fprintf(out, "usage: kt COMMAND [ARGS]\n\n");
  std::fprintf(out, "  kt --help                  this text\n");
  std::fprintf(out, "  kt --version, kt -V        the library's version\n");
  std::fprintf(out,
               "  kt help COMMAND            the usage of one command (or kt COMMAND --help)\n");
  // A copy is sorted, so the shared table keeps its registration order and pointers from
  // FindCommand keep naming the same command.
  auto table = CommandTable();
  std::sort(table.begin(), table.end(),
            [](const Command& a, const Command& b) { return a.Name < b.Name; });
  for (const auto& c : table) std::fprintf(out, "%s\n", c.Usage.Text.c_str());
}

// A command's own usage, on standard output: what --help asks for.
int PrintCommandUsage(const Command& c) {
  std::printf("usage:\n%s\n", c.Usage.Text.c_str());
  return 0;
}

// The pointer goes into the table's own storage, so it holds only until another command is
// registered. Of two commands with one name, the first registered is found.
const Command* FindCommand(const std::string& name) {
  for (const auto& c : CommandTable())
    if (c.Name == name) return &c;
  return nullptr;
}

int UsageFailure(const std::string& message, const std::string& help) {
  std::fprintf(stderr, "kt: %s\nTry '%s'.\n", message.c_str(), help.c_str());
  return 2;
}

int Tour() {
  auto steps = TourTable();
  // Steps with equal Order keep the order they were registered in.
  std::stable_sort(steps.begin(), steps.end(),
                   [](const TourStep& a, const TourStep& b) { return a.Order < b.Order; });
  Initialize();
  int failed = 0;
  for (const auto& step : steps) {
    std::printf("== %s\n", step.Title.c_str());
    try {
      step.Run();
    } catch (const std::exception& e) {
      // A failed step is counted and the tour goes on, so one run shows every such failure and
      // still reaches Finalize.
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
  // fflush reports a failure to write what is still buffered; ferror also catches one from an
  // earlier write.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "kt: cannot write standard output: %s\n", std::strerror(errno));
    // A command that already failed keeps its own code: 2 stays 2, while 0 becomes 1.
    return exitCode == 0 ? 1 : exitCode;
  }
  return exitCode;
}

const Register kTour{Command{"tour",
                             "  kt tour                    a walk through the library's services",
                             [](const Args& args) {
                               Operands(OperandsOnly(args), 0, 0, "takes no arguments");
                               return Tour();
                             },
                             OperandsOnly}};

int PrintVersion() {
  std::printf("kt %s\n", ktModuleVersion());
  return 0;
}

const Register kVersion{Command{"version", "  kt version                 the library's version",
                                [](const Args& args) {
                                  Operands(OperandsOnly(args), 0, 0, "takes no arguments");
                                  return PrintVersion();
                                },
                                OperandsOnly}};

int RunCommand(int argc, char** argv) {
  const Args words(argv + 1, argv + argc);
  if (words.empty()) return UsageFailure("no command given", "kt --help");
  const std::string& name = words[0];
  if (name == "--help" || name == "-h") {
    PrintUsage(stdout);
    return 0;
  }
  if (name == "--version" || name == "-V") return PrintVersion();
  if (name == "help") {
    if (words.size() == 1) {
      PrintUsage(stdout);
      return 0;
    }
    // Both a wrong word count and an unknown name end as null, and the message is then chosen by
    // the count.
    const Command* c = words.size() == 2 ? FindCommand(words[1]) : nullptr;
    if (c == nullptr) {
      return UsageFailure(words.size() == 2 ? "help: unknown command '" + words[1] + "'"
                                            : std::string("help: takes one COMMAND"),
                          "kt --help");
    }
    return PrintCommandUsage(*c);
  }
  const Command* c = FindCommand(name);
  if (c == nullptr) return UsageFailure("unknown command '" + name + "'", "kt --help");
  const Args args(words.begin() + 1, words.end());
  // Before the command looks at its first word, which may name a subcommand.
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) return PrintCommandUsage(*c);
  try {
    return c->Run(args);
  } catch (const HelpRequest&) {
    return PrintCommandUsage(*c);
  } catch (const UsageError& e) {
    // The 2 that UsageFailure returns is dropped here, since the command may have its own
    // UsageExit.
    UsageFailure(name + ": " + e.Message, "kt " + name + " --help");
    return c->UsageExit;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr,
                 "kt: %s: out of memory: the input, or what it makes, is too large to hold in "
                 "memory\n",
                 name.c_str());
    return 1;
  } catch (const std::exception& e) {
    // The command's name is not added: a FileError's text already starts with the file's name.
    // UsageError does not derive from std::exception, so it needs its own handler above.
    std::fprintf(stderr, "kt: %s\n", e.what());
    return 1;
  }
}

}  // namespace

// Descriptor 0 has to be held before a command can open a file, and the flush comes last because
// RunCommand is evaluated first, as the argument of Flushed.
int Main(int argc, char** argv) {
  HoldClosedStdin();
  return Flushed(RunCommand(argc, argv));
}

}  // namespace kt

// The kt tool's command table. Each service's commands live in a file of their own and
// register themselves here, as do the steps of `kt tour`.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace kt {

using Args = std::vector<std::string>;

// A bad argument: main prints "kt: MESSAGE", the usage, and exits with 2.
struct UsageError {
  std::string Message;
};

struct Command {
  std::string Name;   // first word on the command line, e.g. "codepage"
  std::string Usage;  // one or more lines, each "  kt NAME ..." with a short description
  std::function<int(const Args& args)> Run;  // args after the name; returns the exit code
};

struct TourStep {
  int Order;  // steps run in ascending order
  std::string Title;
  std::function<void()> Run;  // prints what it shows to stdout; raises on failure
};

std::vector<Command>& CommandTable();
std::vector<TourStep>& TourTable();

struct Register {
  explicit Register(Command c) { CommandTable().push_back(std::move(c)); }
  explicit Register(TourStep s) { TourTable().push_back(std::move(s)); }
};

// text as a whole decimal number from min to max; anything else raises UsageError{message}.
int ParseIntArgument(const std::string& text, int min, int max, const std::string& message);

// Reads all of standard input as bytes; writes bytes to standard output.
std::string ReadStdin();
void WriteStdout(const std::string& bytes);

}  // namespace kt

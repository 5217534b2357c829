// The kt tool's command table. Each service's commands live in a file of their own and
// register themselves here, as do the steps of `kt tour`.
#pragma once

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kt {

using Args = std::vector<std::string>;

// A bad argument: main prints "kt: COMMAND: MESSAGE" and "Try 'kt COMMAND --help'.", and
// exits with 2 (or the command's UsageExit).
struct UsageError {
  std::string Message;
};

// An error about one file: its message starts with the file's name ("NAME: ..."); main
// prints "kt: MESSAGE" and exits with 1, as for any other error.
struct FileError : std::runtime_error {
  FileError(const std::string& file, const std::string& message)
      : std::runtime_error(file + ": " + message) {}
};

// Runs work; an error it raises (other than a FileError or UsageError) leaves as a
// FileError that names file.
template <class F>
decltype(auto) ForFile(const std::string& file, F&& work) {
  try {
    return work();
  } catch (const FileError&) {
    throw;
  } catch (const std::exception& e) {
    throw FileError(file, e.what());
  }
}

// An option as the usage shows it, whatever it sets.
struct OptionSpelling {
  const char* Name;   // "--level"
  const char* Short;  // a second spelling ("-c"), or nullptr
  const char* Value;  // how the usage names its value ("N"); nullptr for a flag
};

// A command's usage: its text, and the options of the tables the text was rendered from
// (RenderUsage, Arguments.h), each once; a text written out whole has none. --help prints
// the text; the manual page and the shell completion list the options.
struct UsageText {
  UsageText(const char* text) : Text(text) {}
  UsageText(std::string text) : Text(std::move(text)) {}
  UsageText(std::string text, std::vector<OptionSpelling> options)
      : Text(std::move(text)), Options(std::move(options)) {}
  operator const std::string&() const { return Text; }

  std::string Text;
  std::vector<OptionSpelling> Options;
};

struct Command {
  std::string Name;  // first word on the command line, e.g. "codepage"
  UsageText Usage;   // one or more lines, each "  kt NAME ..." with a short description;
                     // `kt NAME --help` and `kt help NAME` print them
  std::function<int(const Args& args)> Run;  // args after the name; returns the exit code
  // Reads args as Run does up to its options (the subcommand, then each option and its
  // value; nothing is run, no operand is checked): raises UsageError for an option the
  // command does not take, a flag given a value, or a missing or bad value.
  std::function<void(const Args& args)> Scan;
  // The exit code of a bad argument: 2, unless the command keeps another tool's (unzip's 10).
  int UsageExit = 2;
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

// Whether kt was started with standard input closed. Main then holds descriptor 0 on
// /dev/null, so that no file kt opens takes its place and is read as the input; every
// reader of standard input asks first.
bool StdinIsClosed();
// Raises EInOutError "cannot read standard input: it is closed" when StdinIsClosed().
void RequireStdin();

// Reads all of standard input as bytes (see RequireStdin); writes bytes to standard output.
std::string ReadStdin();
void WriteStdout(const std::string& bytes);

// The whole tool: runs the command argv names and returns the exit code, output flushed.
int Main(int argc, char** argv);

}  // namespace kt

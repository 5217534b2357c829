// How every kt command reads its arguments: the habits of the Unix tools beside it.
//
// Options (-x, --long, --long VALUE, --long=VALUE) may stand anywhere among the operands;
// "--" ends the options, so that every argument after it is an operand; "-" is an operand
// that names standard input or output. "--help" and "-h" ask for the command's usage, which
// main prints to standard output (exit 0). A bad argument raises UsageError: main prints
// "kt: COMMAND: MESSAGE" and "Try 'kt COMMAND --help'." and exits with 2.
#pragma once

#include <cstddef>
#include <string>

#include "Commands.h"

namespace kt {

// Raised for --help or -h among a command's options; main prints the command's usage.
struct HelpRequest {};

class ArgScan {
 public:
  explicit ArgScan(const Args& args) : FArgs(args) {}

  // Moves to the next option, collecting the operands before it; false once none is left
  // (Operands() then holds them all). Raises HelpRequest for --help and -h.
  bool NextOption();
  // Whether the current option is the one spelled name that takes a value ("--level"):
  // "--level max" and "--level=max" both are. Its value is Value().
  bool Is(const char* name) const { return FName == name; }
  // Whether the current option is the flag spelled name or other ("-c", "--check"); a flag
  // given "=VALUE" raises UsageError.
  bool Flag(const char* name, const char* other = nullptr) const;
  // The current option's value: the text after '=' or else the next argument. UsageError
  // when there is none.
  std::string Value();
  // Raises UsageError "unknown option 'OPTION'".
  [[noreturn]] void Unknown() const;

  // The operands, in order; "-" and everything after "--" among them.
  const Args& Operands() const { return FOperands; }
  // The operands, when there are from min to max of them; UsageError "MESSAGE" otherwise.
  const Args& Operands(size_t min, size_t max, const std::string& message) const;

 private:
  const Args& FArgs;
  size_t FNext = 0;
  bool FOptionsEnded = false;
  std::string FOption;  // as given, "=VALUE" included
  std::string FName;    // up to '='
  bool FHasValue = false;
  Args FOperands;
};

}  // namespace kt

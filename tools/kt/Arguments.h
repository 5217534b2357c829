// How every kt command reads its arguments: the habits of the Unix tools beside it.
//
// Options (-x, --long, --long VALUE, --long=VALUE) may stand anywhere among the operands;
// short flags may be bundled ("-cw" is "-c -w"; an option with a value takes the rest of
// the bundle, or else the next argument, as its value); "--" ends the options, so that every
// argument after it is an operand; "-" is an operand that names standard input or output. "--help"
// and "-h" ask for the command's usage, which main prints to standard output (exit 0). A bad
// argument raises UsageError: main prints "kt: COMMAND: MESSAGE" and "Try 'kt COMMAND --help'." and
// exits with 2.
//
// Each command lists its options once, in a table of Option rows: ScanOptions reads the
// arguments against it, and RenderUsage puts the same rows into the command's usage text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "Commands.h"

namespace kt {

// Raised for --help or -h among a command's options; main prints the command's usage.
struct HelpRequest {};

// One option of a command: its spellings, whether it takes a value, and what it sets in the
// command's settings S.
template <class S>
struct Option {
  const char* Name;   // "--level"
  const char* Short;  // a second spelling ("-c"), or nullptr
  const char* Value;  // how the usage names its value ("N", "none|fastest|default|max");
                      // nullptr for a flag, which takes none
  // Stores the option in settings: value is the option's value, "" for a flag. May raise
  // UsageError for a bad value.
  void (*Set)(S& settings, const std::string& value);
};

template <class S>
using Options = std::vector<Option<S>>;

// The arguments one by one: the step under ScanOptions.
class ArgScan {
 public:
  explicit ArgScan(const Args& args) : FArgs(args) {}

  // Moves to the next option, collecting the operands before it; false once none is left
  // (Operands() then holds them all). Raises HelpRequest for --help and -h.
  bool NextOption();
  // The current option's name: up to '=' for "--name=VALUE", else the argument whole.
  const std::string& Name() const { return FName; }
  // Whether the current option was given "=VALUE".
  bool HasValue() const { return FHasValue; }
  // The current option's value: the text after '=' or else the next argument. UsageError
  // "NAME needs a value" when there is none.
  std::string Value();
  // Whether the current option is a bundle of short ones: '-' and two or more letters or
  // digits ("-cw", "-d9"), to be read one by one when the table does not name it whole.
  bool IsBundle() const;
  // Makes the bundle's first letter the current option ("-c" of "-cw"); the next
  // NextOption gives the one after it. Value then takes the rest of the bundle, if any.
  void Unbundle();
  // Raises UsageError "unknown option 'OPTION'" ("unknown option '-x' in '-cx'" for a
  // letter of a bundle).
  [[noreturn]] void Unknown() const;
  // Raises UsageError "NAME takes no value".
  [[noreturn]] void NoValue() const;

  // The operands, in order; "-" and everything after "--" among them.
  const Args& Operands() const { return FOperands; }

 private:
  const Args& FArgs;
  size_t FNext = 0;
  bool FOptionsEnded = false;
  std::string FOption;  // as given, "=VALUE" included
  std::string FName;    // up to '='
  bool FHasValue = false;
  std::string FBundle;  // the bundle the current option came from, "" for none
  std::string FRest;    // the letters of the bundle after the current one
  Args FOperands;
};

// Reads args against table, calling each option's Set in the order given, and returns the
// operands. A bundle of short options ("-cw") the table does not name whole is read letter
// by letter. Raises HelpRequest for --help and -h, and UsageError for an option not in the
// table, a flag given "=VALUE", an option whose value is missing, or what Set raises.
template <class S>
Args ScanOptions(const Args& args, const Options<S>& table, S& settings) {
  ArgScan scan(args);
  const auto find = [&] {
    return std::find_if(table.begin(), table.end(), [&](const Option<S>& o) {
      return scan.Name() == o.Name || (o.Short != nullptr && scan.Name() == o.Short);
    });
  };
  while (scan.NextOption()) {
    auto option = find();
    if (option == table.end() && scan.IsBundle()) {
      scan.Unbundle();
      option = find();
    }
    if (option == table.end()) scan.Unknown();
    if (option->Value != nullptr) {
      option->Set(settings, scan.Value());
    } else {
      if (scan.HasValue()) scan.NoValue();
      option->Set(settings, std::string());
    }
  }
  return scan.Operands();
}

// The arguments of a command that takes no option: its operands. Raises as ScanOptions does
// with an empty table.
Args OperandsOnly(const Args& args);

// The operands, when there are from min to max of them; UsageError{message} otherwise.
const Args& Operands(const Args& operands, size_t min, size_t max, const std::string& message);

template <class S>
std::vector<OptionSpelling> Spellings(const Options<S>& table) {
  std::vector<OptionSpelling> spellings;
  for (const Option<S>& o : table) spellings.push_back({o.Name, o.Short, o.Value});
  return spellings;
}

// text with each "{SPELLING}" replaced by that option as written on a command line:
// "{--level}" becomes "--level none|fastest|default|max", "{-c}" becomes "-c". Raises
// std::logic_error when a braced spelling is in no table or an option of a table is never
// placed, so that a usage cannot leave out an option the scan takes, nor show one it does
// not. The result carries options, each Name once, in their order.
UsageText RenderUsage(const std::string& text, const std::vector<OptionSpelling>& options);

template <class... S>
UsageText RenderUsage(const std::string& text, const Options<S>&... tables) {
  std::vector<OptionSpelling> all;
  (
      [&] {
        for (const OptionSpelling& o : Spellings(tables)) all.push_back(o);
      }(),
      ...);
  return RenderUsage(text, all);
}

// Every option of table as "[SPELLING]", one space between: "[--ppi N] [--fonts]".
std::string OptionList(const std::vector<OptionSpelling>& options);

template <class S>
std::string OptionList(const Options<S>& table) {
  return OptionList(Spellings(table));
}

}  // namespace kt

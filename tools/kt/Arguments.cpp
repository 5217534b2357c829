/*
 * Walks a command line one argument at a time and turns option tables into usage text. ScanOptions
 * drives the scanner: NextOption sets the current name, Unbundle may narrow it to one letter, and
 * Value consumes whatever supplies the value, so each call depends on the state the one before it
 * left. Operands pile up along the way and are complete only once NextOption returns false.
 * RenderUsage separately checks a usage text against the same tables.
 */
#include "Arguments.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <utility>

namespace kt {

namespace {

bool IsAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

bool ArgScan::NextOption() {
  // Letters left from a bundle come before any new argument: after "-c" of "-cw", FRest is "w", so
  // the name becomes "-w" and FRest empties.
  if (!FRest.empty()) {
    FName = FOption = std::string("-") + FRest[0];
    FRest.erase(0, 1);
    FHasValue = false;
    if (FName == "-h") throw HelpRequest{};
    return true;
  }
  FBundle.clear();
  while (FNext < FArgs.size()) {
    const std::string& a = FArgs[FNext++];
    // The size test makes "-" and an empty argument operands.
    if (FOptionsEnded || a.size() < 2 || a[0] != '-') {
      FOperands.push_back(a);
      continue;
    }
    if (a == "--") {
      FOptionsEnded = true;
      continue;
    }
    if (a == "--help" || a == "-h") throw HelpRequest{};
    FOption = a;
    // Only a "--" argument is split at '=', so "-c=3" stays whole as its own name.
    const size_t equals = a.rfind("--", 0) == 0 ? a.find('=') : std::string::npos;
    FHasValue = equals != std::string::npos;
    FName = FHasValue ? a.substr(0, equals) : a;
    return true;
  }
  return false;
}

bool ArgScan::IsBundle() const {
  // The second '-' of a long option is not alphanumeric, so "--level" is never taken for a bundle.
  return FBundle.empty() && FName.size() > 2 && FName[0] == '-' &&
         std::all_of(FName.begin() + 1, FName.end(), IsAlnum);
}

void ArgScan::Unbundle() {
  FBundle = FName;
  FRest = FName.substr(2);
  FName = FOption = FName.substr(0, 2);
  if (FName == "-h") throw HelpRequest{};
}

std::string ArgScan::Value() {
  // For "--level=3" the name has 7 characters, so the value starts at 8; "--level=" yields an
  // empty value, not an error.
  if (FHasValue) return FOption.substr(FName.size() + 1);
  // Emptying FRest keeps NextOption from reading the value's characters as further options.
  if (!FRest.empty()) return std::exchange(FRest, std::string());
  if (FNext == FArgs.size()) throw UsageError{FName + " needs a value"};
  // Taken as it stands, even when it begins with '-'.
  return FArgs[FNext++];
}

void ArgScan::Unknown() const {
  if (!FBundle.empty()) throw UsageError{"unknown option '" + FOption + "' in '" + FBundle + "'"};
  throw UsageError{"unknown option '" + FOption + "'"};
}

void ArgScan::NoValue() const {
  throw UsageError{FName + " takes no value"};
}

Args OperandsOnly(const Args& args) {
  struct None {};
  None none;
  return ScanOptions(args, Options<None>{}, none);
}

const Args& Operands(const Args& operands, size_t min, size_t max, const std::string& message) {
  if (operands.size() < min || operands.size() > max) throw UsageError{message};
  return operands;
}

namespace {

// The option spelled name, as a command line writes it: with its value when it takes one.
std::string Spelled(const OptionSpelling& o, const std::string& name) {
  return o.Value != nullptr ? name + " " + o.Value : name;
}

}  // namespace

UsageText RenderUsage(const std::string& text, const std::vector<OptionSpelling>& options) {
  std::string out;
  std::set<std::string> placed;
  for (size_t i = 0; i < text.size();) {
    const size_t open = text.find('{', i);
    if (open == std::string::npos) {
      out.append(text, i);
      break;
    }
    const size_t close = text.find('}', open);
    if (close == std::string::npos) throw std::logic_error("usage: '{' without '}' in " + text);
    out.append(text, i, open - i);
    const std::string name = text.substr(open + 1, close - open - 1);
    const auto option = std::find_if(options.begin(), options.end(), [&](const OptionSpelling& o) {
      return name == o.Name || (o.Short != nullptr && name == o.Short);
    });
    if (option == options.end()) throw std::logic_error("usage: no option " + name);
    out += Spelled(*option, name);
    // Records the long name even when the text used the short one, so either spelling counts as
    // placed.
    placed.insert(option->Name);
    i = close + 1;
  }
  for (const OptionSpelling& o : options)
    if (placed.count(o.Name) == 0)
      throw std::logic_error(std::string("usage leaves out ") + o.Name);
  // Tables of one command's subcommands may share an option (xml's --tolerant).
  std::vector<OptionSpelling> once;
  for (const OptionSpelling& o : options)
    if (std::none_of(once.begin(), once.end(),
                     [&](const OptionSpelling& seen) { return std::string(seen.Name) == o.Name; }))
      once.push_back(o);
  return UsageText(std::move(out), std::move(once));
}

std::string OptionList(const std::vector<OptionSpelling>& options) {
  std::string out;
  for (const OptionSpelling& o : options) {
    if (!out.empty()) out += ' ';
    out += "[" + Spelled(o, o.Name) + "]";
  }
  return out;
}

}  // namespace kt

/*
 * Walks the argument list once with a single cursor, FNext. NextOption stops at each option and
 * sets operands aside on the way, and Value may move the same cursor on, so the operands are
 * complete only once NextOption has returned false.
 */
#include "Arguments.h"

namespace kt {

bool ArgScan::NextOption() {
  while (FNext < FArgs.size()) {
    const std::string& a = FArgs[FNext++];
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
    // Only a long option is split at '=': "--level=max" gives the name "--level" and the value
    // "max", while "-x=1" stays whole as a name.
    const size_t equals = a.rfind("--", 0) == 0 ? a.find('=') : std::string::npos;
    FHasValue = equals != std::string::npos;
    FName = FHasValue ? a.substr(0, equals) : a;
    return true;
  }
  return false;
}

bool ArgScan::Flag(const char* name, const char* other) const {
  if (FName != name && (other == nullptr || FName != other)) return false;
  if (FHasValue) throw UsageError{FName + " takes no value"};
  return true;
}

std::string ArgScan::Value() {
  // The 1 skips the '=', so "--level=" yields an empty value and not an error.
  if (FHasValue) return FOption.substr(FName.size() + 1);
  if (FNext == FArgs.size()) throw UsageError{FName + " needs a value"};
  return FArgs[FNext++];
}

void ArgScan::Unknown() const {
  throw UsageError{"unknown option '" + FOption + "'"};
}

const Args& ArgScan::Operands(size_t min, size_t max, const std::string& message) const {
  if (FOperands.size() < min || FOperands.size() > max) throw UsageError{message};
  return FOperands;
}

}  // namespace kt

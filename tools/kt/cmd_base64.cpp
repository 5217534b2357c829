// kt base64 encode|decode|urldecode.
#include <cstdio>
#include <string>

#include <doZeraDazivod23/hashing/ktHashUtils.h>
#include "Arguments.h"
#include "Commands.h"

namespace {

// Line ends and spaces at the end of the input (a shell's or editor's final newline) are
// not part of the text: the decoder would read them as 'A'.
std::string WithoutTrailingSpace(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                           text.back() == '\t')) {
    text.pop_back();
  }
  return text;
}

const kt::Register kBase64{kt::Command{
    "base64",
    "  kt base64 encode|decode|urldecode\n"
    "                             Base64 of standard input to standard output (the decoders\n"
    "                             ignore trailing line ends; other foreign bytes count as 'A')",
    [](const kt::Args& args) {
      const kt::Args operands = kt::OperandsOnly(args);
      const std::string& mode =
          kt::Operands(operands, 1, 1, "needs one of encode, decode, urldecode")[0];
      if (mode == "encode") {
        kt::WriteStdout(ktBase64Encode(kt::ReadStdin()) + "\n");
      } else if (mode == "decode") {
        kt::WriteStdout(ktBase64Decode(WithoutTrailingSpace(kt::ReadStdin())));
      } else if (mode == "urldecode") {
        kt::WriteStdout(ktBase64URLDecode(WithoutTrailingSpace(kt::ReadStdin())));
      } else {
        throw kt::UsageError{"unknown mode '" + mode + "'"};
      }
      return 0;
    },
    kt::OperandsOnly}};

}  // namespace

// The sum lines of kt md5 and kt crc32, in md5sum's format, and their check mode (-c).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "Commands.h"

namespace kt {

// How a sum line is written: md5sum's "HEX  NAME", its "HEX *NAME" for a binary file, or
// the BSD "TAG (NAME) = HEX"; ended by a line feed, or with Zero by a NUL.
struct LineStyle {
  const char* Tag = nullptr;  // the BSD form's tag ("MD5"); nullptr for md5sum's form
  bool Binary = false;        // '*' before the name (md5sum's form only)
  bool Zero = false;          // NUL-terminated, the name as it is
};

// One sum line as md5sum writes it. Unless Zero, a name holding a backslash or a line break
// is escaped ("\\", "\n", "\r") and its line starts with a backslash.
std::string SumLine(const std::string& hex, const std::string& name, const LineStyle& style = {});

// One line of a sums file as the check reads it.
struct SumsLine {
  enum class Kind {
    Skipped,       // empty, or a '#' comment
    Entry,         // a sum and a name
    Misformatted,  // anything else
  };
  Kind What = Kind::Skipped;
  std::string Hex;   // Entry: the sum as listed, in the case it was written in
  std::string Name;  // Entry: the file's name, unescaped, never empty
};

// Parses one line of a sums file, with or without its line end ("\n", "\r\n" or a last
// "\r"): [blanks] [\] HEX (blank) (space or '*') NAME, HEX being hexDigits hex digits, or
// with a tag the BSD form [blanks] [\] TAG " (" NAME ") = " HEX. A line that starts with a
// backslash holds an escaped name ("\\", "\n", "\r"); any other escape, or a name left
// empty, is Misformatted. A '#' counts as a comment in the first column only.
SumsLine ParseSumsLine(std::string line, size_t hexDigits, const char* tag = nullptr);

// The longest line of a sums file that the check reads, in bytes before its line feed:
// 64 KiB for the name and 256 for the sum, its marks and blanks, far above any real name.
// A longer line is read past without being held, and counts as improperly formatted.
constexpr size_t kMaxSumsLine = (size_t{64} << 10) + 256;

struct CheckOptions {
  bool Quiet = false;          // no "NAME: OK" lines
  bool Status = false;         // nothing on standard output and no warnings: the exit code tells
  bool Warn = false;           // a warning for each improperly formatted line
  bool Strict = false;         // an improperly formatted line fails the check
  bool IgnoreMissing = false;  // a listed file that does not exist is passed over silently
};

struct SumKind {
  const char* Program;  // what messages start with: "kt md5"
  const char* Name;     // for messages: "MD5"
  const char* Tag;      // of the BSD form: "MD5"
  size_t HexDigits;     // length of a sum
  // The sum of the named file ("-": standard input) as hex digits; raises when it cannot
  // be read, std::system_error with the errno when the file cannot be opened.
  std::function<std::string(const std::string& file)> Sum;
};

// Reads each FILE ("-": standard input) as lines of SumLine's formats ("*" before the name
// marks a binary file and changes nothing; lines starting with '#' and empty ones are
// skipped), sums each named file and prints "NAME: OK", "NAME: FAILED" or "NAME: FAILED
// open or read" (NAME escaped, with a backslash before it, when it holds a line feed), with
// md5sum's messages on standard error, each starting "PROGRAM: "; a line longer than
// kMaxSumsLine is named on standard error (unless Status) and counts as improperly
// formatted. With IgnoreMissing a listed file that does not exist is not reported, and a
// FILE where no listed file was found fails ("no file was verified"). Returns 1 when a sum
// differed, a listed file or a FILE could not be read, or a FILE held no sum line (or,
// with Strict, an improperly formatted one); else 0.
int CheckSums(const Args& files, const SumKind& kind, const CheckOptions& options);

}  // namespace kt

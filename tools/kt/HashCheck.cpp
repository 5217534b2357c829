/*
 * Writes checksum lines and checks files against lists of them. CheckSums gives each list a fresh
 * Tally and hands it to CheckFile, which reads line by line, has ParseLine split off the digest
 * and the name, computes the sum through SumKind and compares the two. Problems are counted in the
 * Tally and do not stop the run, so one bad line or file leaves the rest still checked. The counts
 * then decide the closing warnings and the exit code. SumLine and ParseLine must agree on the
 * escaping of names.
 */
#include "HashCheck.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace kt {

namespace {

// A carriage return counts too, because CheckFile strips one from the end of a line and a name
// ending in it would otherwise come back shortened.
bool NeedsEscape(const std::string& name) {
  return name.find_first_of("\\\n\r") != std::string::npos;
}

std::string Escaped(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

// The name as printed in "NAME: OK" lines: escaped as in SumLine.
std::string ShownName(const std::string& name) {
  return NeedsEscape(name) ? "\\" + Escaped(name) : name;
}

// Reverses Escaped. Nothing is returned for a backslash at the very end or before a character
// other than '\\', 'n' or 'r', which makes the whole line improperly formatted.
std::optional<std::string> Unescaped(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\':
        out += '\\';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

struct SumEntry {
  std::string Hex;
  std::string Name;
};

// One line without its line end: [space] [\] HEX (space or tab) (space or *) NAME.
std::optional<SumEntry> ParseLine(const std::string& line, size_t digits) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos) return std::nullopt;
  const bool escaped = line[i] == '\\';
  if (escaped) ++i;
  // The 3 stands for two separator characters and at least one character of the name, so with 32
  // digits and no prefix a line needs 35 characters. This check keeps the indexing below within
  // the line.
  if (line.size() < i + digits + 3) return std::nullopt;
  for (size_t k = i; k < i + digits; ++k)
    if (!std::isxdigit(static_cast<unsigned char>(line[k]))) return std::nullopt;
  SumEntry entry;
  entry.Hex = line.substr(i, digits);
  i += digits;
  if (line[i] != ' ' && line[i] != '\t') return std::nullopt;
  // The left side moves i to the second separator before the right side reads it, so both
  // comparisons look at the same character.
  if (line[++i] != ' ' && line[i] != '*') return std::nullopt;
  std::string name = line.substr(i + 1);
  if (escaped) {
    std::optional<std::string> plain = Unescaped(name);
    if (!plain) return std::nullopt;
    name = std::move(*plain);
  }
  if (name.empty()) return std::nullopt;
  entry.Name = std::move(name);
  return entry;
}

// Letter case is ignored, so a list written with uppercase digits still matches.
bool SameHex(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

const char* Plural(size_t n, const char* one, const char* many) {
  return n == 1 ? one : many;
}

// What the check of one sums file met.
struct Tally {
  size_t Misformatted = 0;
  size_t Unreadable = 0;
  size_t Mismatched = 0;
  bool FileFailed = false;  // the file could not be read, or held no sum line
};

// md5sum's summary of one sums file, on standard error.
void Warn(const Tally& tally) {
  if (tally.Misformatted != 0) {
    std::fprintf(stderr, "kt: WARNING: %zu %s improperly formatted\n", tally.Misformatted,
                 Plural(tally.Misformatted, "line is", "lines are"));
  }
  if (tally.Unreadable != 0) {
    std::fprintf(stderr, "kt: WARNING: %zu %s could not be read\n", tally.Unreadable,
                 Plural(tally.Unreadable, "listed file", "listed files"));
  }
  if (tally.Mismatched != 0) {
    std::fprintf(stderr, "kt: WARNING: %zu computed %s did NOT match\n", tally.Mismatched,
                 Plural(tally.Mismatched, "checksum", "checksums"));
  }
}

// Checks the lines of one sums file.
void CheckFile(const std::string& file, const SumKind& kind, const CheckOptions& options,
               Tally& tally) {
  const bool fromStdin = file == "-";
  const std::string shown = fromStdin ? "standard input" : file;
  std::FILE* in = fromStdin ? stdin : std::fopen(file.c_str(), "r");
  if (in == nullptr) {
    std::fprintf(stderr, "kt: %s: %s\n", shown.c_str(), std::strerror(errno));
    tally.FileFailed = true;
    return;
  }
  struct Close {
    std::FILE* File;
    ~Close() {
      if (File != stdin) std::fclose(File);
    }
  } close{in};
  char* buffer = nullptr;
  size_t capacity = 0;
  struct Free {
    // A reference, since getline may move the buffer as it grows and the pointer to free is the
    // one held at the end.
    char*& Buffer;
    ~Free() { std::free(Buffer); }
  } freeBuffer{buffer};
  size_t lineNumber = 0, wellFormed = 0;
  ssize_t length;
  errno = 0;
  while ((length = ::getline(&buffer, &capacity, in)) >= 0) {
    ++lineNumber;
    std::string line(buffer, static_cast<size_t>(length));
    if (!line.empty() && line.back() == '\n') line.pop_back();
    // Taken off after the line feed, so lists with CRLF line ends are read as well.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::optional<SumEntry> entry = ParseLine(line, kind.HexDigits);
    if (!entry) {
      ++tally.Misformatted;
      if (options.Warn) {
        std::fprintf(stderr, "kt: %s: %zu: improperly formatted %s checksum line\n", shown.c_str(),
                     lineNumber, kind.Name);
      }
      continue;
    }
    // Counted before the sum is tried: a list whose files are all missing reports unreadable
    // files, not a lack of checksum lines.
    ++wellFormed;
    const std::string name = ShownName(entry->Name);
    std::string sum;
    try {
      // The sum is taken of the real, unescaped name; the escaped one is only for messages, where
      // it keeps each result on one line.
      sum = kind.Sum(entry->Name);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "kt: %s: %s\n", name.c_str(), e.what());
      ++tally.Unreadable;
      if (!options.Status) std::printf("%s: FAILED open or read\n", name.c_str());
      continue;
    }
    const bool ok = SameHex(sum, entry->Hex);
    if (!ok) ++tally.Mismatched;
    // Quiet hides only the OK lines, while Status hides the failures too.
    if (!options.Status && !(ok && options.Quiet))
      std::printf("%s: %s\n", name.c_str(), ok ? "OK" : "FAILED");
  }
  // A read error takes precedence over finding no checksum lines, and either one replaces the
  // summary of counts.
  if (std::ferror(in)) {
    std::fprintf(stderr, "kt: %s: %s\n", shown.c_str(), std::strerror(errno));
    tally.FileFailed = true;
  } else if (wellFormed == 0) {
    std::fprintf(stderr, "kt: %s: no properly formatted %s checksum lines found\n", shown.c_str(),
                 kind.Name);
    tally.FileFailed = true;
  } else if (!options.Status) {
    Warn(tally);
  }
}

}  // namespace

// With the name a\b the line is a backslash, the digest, two spaces and a\\b; a plain name gets no
// leading backslash.
std::string SumLine(const std::string& hex, const std::string& name) {
  return NeedsEscape(name) ? "\\" + hex + "  " + Escaped(name) + "\n" : hex + "  " + name + "\n";
}

int CheckSums(const Args& files, const SumKind& kind, const CheckOptions& options) {
  bool failed = false;
  for (const std::string& file : files.empty() ? Args{"-"} : files) {
    Tally tally;
    CheckFile(file, kind, options, tally);
    // One failure sticks, but the later lists are still checked. Misformatted lines count here
    // only under Strict, though a list with nothing else in it fails through FileFailed.
    failed = failed || tally.FileFailed || tally.Unreadable != 0 || tally.Mismatched != 0 ||
             (options.Strict && tally.Misformatted != 0);
  }
  return failed ? 1 : 0;
}

}  // namespace kt

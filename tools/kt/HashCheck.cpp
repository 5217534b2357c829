#include "HashCheck.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace kt {

namespace {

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

// The line without its line end: [blanks] [\] HEX (space or tab) (space or *) NAME.
SumsLine ParseEntry(const std::string& line, size_t digits) {
  SumsLine bad;
  bad.What = SumsLine::Kind::Misformatted;
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos) return bad;
  const bool escaped = line[i] == '\\';
  if (escaped) ++i;
  if (line.size() < i + digits + 3) return bad;
  for (size_t k = i; k < i + digits; ++k)
    if (!std::isxdigit(static_cast<unsigned char>(line[k]))) return bad;
  SumsLine entry;
  entry.What = SumsLine::Kind::Entry;
  entry.Hex = line.substr(i, digits);
  i += digits;
  if (line[i] != ' ' && line[i] != '\t') return bad;
  if (line[++i] != ' ' && line[i] != '*') return bad;
  std::string name = line.substr(i + 1);
  if (escaped) {
    std::optional<std::string> plain = Unescaped(name);
    if (!plain) return bad;
    name = std::move(*plain);
  }
  if (name.empty()) return bad;
  entry.Name = std::move(name);
  return entry;
}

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

// The hash step: what the sum of one listed file says of its line.
struct EntryResult {
  bool Read = false;   // the file could be read
  bool Match = false;  // its sum is the one listed
  std::string Error;   // why it could not be read
};

EntryResult HashEntry(const SumsLine& entry, const SumKind& kind) {
  EntryResult result;
  try {
    result.Match = SameHex(kind.Sum(entry.Name), entry.Hex);
    result.Read = true;
  } catch (const std::exception& e) {
    result.Error = e.what();
  }
  return result;
}

// The report steps, as md5sum prints them: one line a listed file, one a bad line, and the
// summary of a sums file.
void ReportEntry(const SumsLine& entry, const EntryResult& result, const CheckOptions& options,
                 Tally& tally) {
  const std::string name = ShownName(entry.Name);
  if (!result.Read) {
    std::fprintf(stderr, "kt: %s: %s\n", name.c_str(), result.Error.c_str());
    ++tally.Unreadable;
    if (!options.Status) std::printf("%s: FAILED open or read\n", name.c_str());
    return;
  }
  if (!result.Match) ++tally.Mismatched;
  if (!options.Status && !(result.Match && options.Quiet))
    std::printf("%s: %s\n", name.c_str(), result.Match ? "OK" : "FAILED");
}

void ReportMisformatted(const std::string& shown, size_t lineNumber, const SumKind& kind,
                        const CheckOptions& options, Tally& tally) {
  ++tally.Misformatted;
  if (options.Warn) {
    std::fprintf(stderr, "kt: %s: %zu: improperly formatted %s checksum line\n", shown.c_str(),
                 lineNumber, kind.Name);
  }
}

// After the last line: a read error, a file without one sum line, or else the warnings.
void ReportEnd(const std::string& shown, int readError, size_t wellFormed, const SumKind& kind,
               const CheckOptions& options, Tally& tally) {
  if (readError != 0) {
    std::fprintf(stderr, "kt: %s: %s\n", shown.c_str(), std::strerror(readError));
    tally.FileFailed = true;
  } else if (wellFormed == 0) {
    std::fprintf(stderr, "kt: %s: no properly formatted %s checksum lines found\n", shown.c_str(),
                 kind.Name);
    tally.FileFailed = true;
  } else if (!options.Status) {
    Warn(tally);
  }
}

// A line past kMaxSumsLine: named, whatever --warn says, since nothing of it is checked.
void ReportTooLong(const std::string& shown, size_t lineNumber, const CheckOptions& options,
                   Tally& tally) {
  ++tally.Misformatted;
  if (!options.Status) {
    std::fprintf(stderr, "kt: %s: %zu: line longer than %zu bytes, not read\n", shown.c_str(),
                 lineNumber, kMaxSumsLine);
  }
}

// A sums file read line by line, line ends kept; standard input for "-". Bytes are taken
// one at a time from the stream's buffer, so a line is checked as soon as it arrives and a
// name "-" in the list reads standard input from where the sums stopped. No line longer
// than kMaxSumsLine is held.
class SumsFile {
 public:
  explicit SumsFile(const std::string& file) : FFile(Open(file)) {}
  ~SumsFile() {
    if (FFile != nullptr && FFile != stdin) std::fclose(FFile);
  }
  SumsFile(const SumsFile&) = delete;
  SumsFile& operator=(const SumsFile&) = delete;

  bool IsOpen() const { return FFile != nullptr; }
  // The next line into line; false at the end of the file or on a read error (Error()). A
  // line longer than kMaxSumsLine before its line feed is read to its end and dropped:
  // line is then empty and TooLong() true.
  bool Next(std::string& line) {
    line.clear();
    FTooLong = false;
    bool any = false;
    errno = 0;
    for (int c; (c = getc_unlocked(FFile)) != EOF;) {
      any = true;
      if (c == '\n') {
        if (!FTooLong) line += '\n';
        return true;
      }
      if (FTooLong) continue;
      if (line.size() == kMaxSumsLine) {
        FTooLong = true;
        std::string().swap(line);
        continue;
      }
      line += static_cast<char>(c);
    }
    if (std::ferror(FFile)) {
      FError = errno != 0 ? errno : EIO;
      return false;
    }
    return any;  // a last line without a line feed
  }
  bool TooLong() const { return FTooLong; }
  // The errno of the read that failed; 0 when the file was read to its end.
  int Error() const { return FError; }

 private:
  // The file, or standard input for "-"; null with errno set when it cannot be read.
  static std::FILE* Open(const std::string& file) {
    if (file != "-") return std::fopen(file.c_str(), "r");
    if (StdinIsClosed()) {
      errno = EBADF;
      return nullptr;
    }
    return stdin;
  }

  std::FILE* FFile;
  bool FTooLong = false;
  int FError = 0;
};

// Checks the lines of one sums file: each is parsed, each entry hashed and reported, as it
// is read.
void CheckFile(const std::string& file, const SumKind& kind, const CheckOptions& options,
               Tally& tally) {
  const std::string shown = file == "-" ? "standard input" : file;
  SumsFile sums(file);
  if (!sums.IsOpen()) {
    std::fprintf(stderr, "kt: %s: %s\n", shown.c_str(), std::strerror(errno));
    tally.FileFailed = true;
    return;
  }
  size_t lineNumber = 0, wellFormed = 0;
  for (std::string text; sums.Next(text);) {
    ++lineNumber;
    if (sums.TooLong()) {
      ReportTooLong(shown, lineNumber, options, tally);
      continue;
    }
    const SumsLine line = ParseSumsLine(std::move(text), kind.HexDigits);
    if (line.What == SumsLine::Kind::Misformatted) {
      ReportMisformatted(shown, lineNumber, kind, options, tally);
    } else if (line.What == SumsLine::Kind::Entry) {
      ++wellFormed;
      ReportEntry(line, HashEntry(line, kind), options, tally);
    }
  }
  ReportEnd(shown, sums.Error(), wellFormed, kind, options, tally);
}

}  // namespace

SumsLine ParseSumsLine(std::string line, size_t hexDigits) {
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty() || line[0] == '#') return SumsLine{};
  return ParseEntry(line, hexDigits);
}

std::string SumLine(const std::string& hex, const std::string& name) {
  return NeedsEscape(name) ? "\\" + hex + "  " + Escaped(name) + "\n" : hex + "  " + name + "\n";
}

int CheckSums(const Args& files, const SumKind& kind, const CheckOptions& options) {
  bool failed = false;
  for (const std::string& file : files.empty() ? Args{"-"} : files) {
    Tally tally;
    CheckFile(file, kind, options, tally);
    failed = failed || tally.FileFailed || tally.Unreadable != 0 || tally.Mismatched != 0 ||
             (options.Strict && tally.Misformatted != 0);
  }
  return failed ? 1 : 0;
}

}  // namespace kt

#include "HashCheck.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include <doZeraDazivod23/threading/ktOrderedPool.h>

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

// The name as printed in "NAME: OK" lines, as md5sum prints it: escaped as in SumLine only
// when it holds a line feed, which would break the line.
std::string ShownName(const std::string& name) {
  return name.find('\n') != std::string::npos ? "\\" + Escaped(name) : name;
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

bool AllHex(const std::string& text, size_t from, size_t count) {
  for (size_t k = from; k < from + count; ++k)
    if (!std::isxdigit(static_cast<unsigned char>(text[k]))) return false;
  return true;
}

// The line without its line end: [blanks] [\] HEX (space or tab) (space or *) NAME, or
// [blanks] [\] TAG " (" NAME ") = " HEX.
SumsLine ParseEntry(const std::string& line, size_t digits, const char* tag) {
  SumsLine bad;
  bad.What = SumsLine::Kind::Misformatted;
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos) return bad;
  const bool escaped = line[i] == '\\';
  if (escaped) ++i;
  SumsLine entry;
  entry.What = SumsLine::Kind::Entry;
  std::string name;
  const std::string open = tag != nullptr ? std::string(tag) + " (" : std::string();
  if (tag != nullptr && line.compare(i, open.size(), open) == 0) {
    // The BSD form: the sum ends the line, so a name may hold ") = " itself.
    const size_t end = line.size() - std::min(line.size(), digits + 4);
    if (end < i + open.size() || line.compare(end, 4, ") = ") != 0 ||
        !AllHex(line, end + 4, digits))
      return bad;
    entry.Hex = line.substr(end + 4);
    name = line.substr(i + open.size(), end - i - open.size());
  } else {
    if (line.size() < i + digits + 3 || !AllHex(line, i, digits)) return bad;
    entry.Hex = line.substr(i, digits);
    i += digits;
    if (line[i] != ' ' && line[i] != '\t') return bad;
    if (line[++i] != ' ' && line[i] != '*') return bad;
    name = line.substr(i + 1);
  }
  if (escaped) {
    std::optional<std::string> plain = Unescaped(name);
    if (!plain) return bad;
    name = std::move(*plain);
  }
  if (name.empty()) return bad;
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
  size_t Verified = 0;      // listed files read and compared
  bool FileFailed = false;  // the file could not be read, or held no sum line
};

// md5sum's summary of one sums file, on standard error.
void Warn(const Tally& tally, const SumKind& kind) {
  if (tally.Misformatted != 0) {
    std::fprintf(stderr, "%s: WARNING: %zu %s improperly formatted\n", kind.Program,
                 tally.Misformatted, Plural(tally.Misformatted, "line is", "lines are"));
  }
  if (tally.Unreadable != 0) {
    std::fprintf(stderr, "%s: WARNING: %zu %s could not be read\n", kind.Program, tally.Unreadable,
                 Plural(tally.Unreadable, "listed file", "listed files"));
  }
  if (tally.Mismatched != 0) {
    std::fprintf(stderr, "%s: WARNING: %zu computed %s did NOT match\n", kind.Program,
                 tally.Mismatched, Plural(tally.Mismatched, "checksum", "checksums"));
  }
}

// The hash step: what the sum of one listed file says of its line.
struct EntryResult {
  bool Read = false;     // the file could be read
  bool Match = false;    // its sum is the one listed
  bool Missing = false;  // it does not exist
  std::string Error;     // why it could not be read
};

EntryResult HashEntry(const SumsLine& entry, const SumKind& kind) {
  EntryResult result;
  try {
    result.Match = SameHex(kind.Sum(entry.Name), entry.Hex);
    result.Read = true;
  } catch (const std::system_error& e) {
    result.Error = e.code().message();
    result.Missing = e.code() == std::errc::no_such_file_or_directory;
  } catch (const std::exception& e) {
    result.Error = e.what();
  }
  return result;
}

// The report steps, as md5sum prints them: one line a listed file, one a bad line, and the
// summary of a sums file.
void ReportEntry(const SumsLine& entry, const EntryResult& result, const SumKind& kind,
                 const CheckOptions& options, Tally& tally) {
  const std::string name = ShownName(entry.Name);
  if (!result.Read && result.Missing && options.IgnoreMissing) return;
  if (!result.Read) {
    std::fprintf(stderr, "%s: %s: %s\n", kind.Program, name.c_str(), result.Error.c_str());
    ++tally.Unreadable;
    if (!options.Status) std::printf("%s: FAILED open or read\n", name.c_str());
    return;
  }
  ++tally.Verified;
  if (!result.Match) ++tally.Mismatched;
  if (!options.Status && !(result.Match && options.Quiet))
    std::printf("%s: %s\n", name.c_str(), result.Match ? "OK" : "FAILED");
}

void ReportMisformatted(const std::string& shown, size_t lineNumber, const SumKind& kind,
                        const CheckOptions& options, Tally& tally) {
  ++tally.Misformatted;
  if (options.Warn) {
    std::fprintf(stderr, "%s: %s: %zu: improperly formatted %s checksum line\n", kind.Program,
                 shown.c_str(), lineNumber, kind.Name);
  }
}

// After the last line: a read error, a file without one sum line, or else the warnings and,
// with IgnoreMissing, a file where no listed file was found.
void ReportEnd(const std::string& shown, int readError, size_t wellFormed, const SumKind& kind,
               const CheckOptions& options, Tally& tally) {
  if (readError != 0) {
    // md5sum's words for a sums file that opened but could not be read (a folder, say).
    std::fprintf(stderr, "%s: %s: read error\n", kind.Program, shown.c_str());
    tally.FileFailed = true;
    return;
  }
  if (wellFormed == 0) {
    std::fprintf(stderr, "%s: %s: no properly formatted checksum lines found\n", kind.Program,
                 shown.c_str());
    tally.FileFailed = true;
    return;
  }
  if (!options.Status) Warn(tally, kind);
  if (options.IgnoreMissing && tally.Verified == 0) {
    if (!options.Status)
      std::fprintf(stderr, "%s: %s: no file was verified\n", kind.Program, shown.c_str());
    tally.FileFailed = true;
  }
}

// A line past kMaxSumsLine: named, whatever --warn says, since nothing of it is checked.
void ReportTooLong(const std::string& shown, size_t lineNumber, const SumKind& kind,
                   const CheckOptions& options, Tally& tally) {
  ++tally.Misformatted;
  if (!options.Status) {
    std::fprintf(stderr, "%s: %s: %zu: line longer than %zu bytes, not read\n", kind.Program,
                 shown.c_str(), lineNumber, kMaxSumsLine);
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

// One line of a sums file on its way through the check: read and parsed in the file's
// order, its file hashed on any thread, reported in the file's order.
struct CheckedLine {
  bool End = false;      // no line: the file ended before it
  bool TooLong = false;  // past kMaxSumsLine, not held
  bool Hashed = false;   // Result is set already
  size_t Number = 0;     // from 1
  SumsLine Line;
  EntryResult Result;
};

// The lines of one sums file checked on the ordered pool: task i of a run takes the run's
// line i, reading the file up to it where no other task is reading, and hashes its file;
// the calling thread reports the lines in order as their tasks are collected. A window of
// lines is in flight, so memory stays bounded (a line holds at most kMaxSumsLine bytes, a
// file being hashed one read buffer). A listed "-" is hashed by the task that reads its
// line, before the next line is read: the entries that name standard input take it in the
// file's order, and a sums file that is standard input itself stops where the entry is.
class LineChecker {
 public:
  LineChecker(SumsFile& sums, const SumKind& kind, int threads)
      : FSums(sums),
        FKind(kind),
        FThreads(threads),
        FWindow(16 * static_cast<size_t>(threads)),
        FSlots(FWindow) {}

  // Checks the lines of one run of at most kRun, handing each to report in order; false
  // once the file has ended (or failed to read).
  template <class Report>
  bool Run(Report report) {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FRead = 0;
    }
    const auto work = [this](size_t index, int) -> size_t {
      Take(index);
      return 0;  // the window bounds what the results hold
    };
    std::unique_ptr<TktOrderedPool> pool;
    try {
      pool = std::make_unique<TktOrderedPool>(FThreads, kRun, FWindow, SIZE_MAX, work);
    } catch (const std::system_error&) {
      // No threads to be had: the calling thread takes each line as it is collected.
      pool = std::make_unique<TktOrderedPool>(1, kRun, FWindow, SIZE_MAX, work);
    }
    for (size_t i = 0; i < kRun; ++i) {
      pool->Collect(i);
      const CheckedLine& line = FSlots[i % FWindow];
      if (line.End) return false;
      report(line);
    }
    return true;
  }

 private:
  static constexpr size_t kRun = 4096;

  // Task index: waits until its line is read (reading the next one itself while no other
  // task does), then hashes the file it names.
  void Take(size_t index) {
    CheckedLine& slot = FSlots[index % FWindow];
    {
      std::unique_lock<std::mutex> lock(FMutex);
      for (;;) {
        if (FRead > index) break;
        if (FEnded) {
          // A line that failed to be read ends the file with its error, which every task
          // after it raises as well: the task of that line may not be the one that read it.
          if (FFailure) std::rethrow_exception(FFailure);
          slot = CheckedLine{};
          slot.End = true;
          return;
        }
        if (FReading) {
          FChanged.wait(lock);
          continue;
        }
        // The next line's slot is free: the pool starts no task a window past one that is
        // not yet reported, and this one's index is at least the line's.
        FReading = true;
        const size_t next = FRead;
        lock.unlock();
        bool more = false;
        std::exception_ptr error;
        try {
          more = ReadLine(FSlots[next % FWindow]);
        } catch (...) {
          error = std::current_exception();  // ends the file for every task, raised here
        }
        lock.lock();
        FReading = false;
        if (more) {
          ++FRead;
        } else {
          FEnded = true;
          FFailure = error;
        }
        FChanged.notify_all();
        if (error) std::rethrow_exception(error);
      }
    }
    if (slot.Line.What == SumsLine::Kind::Entry && !slot.Hashed)
      slot.Result = HashEntry(slot.Line, FKind);
  }

  // The next line of the file into slot; false at its end. Only one task reads at a time.
  bool ReadLine(CheckedLine& slot) {
    std::string text;
    if (!FSums.Next(text)) return false;
    slot = CheckedLine{};
    slot.Number = ++FNumber;
    slot.TooLong = FSums.TooLong();
    if (!slot.TooLong) slot.Line = ParseSumsLine(std::move(text), FKind.HexDigits, FKind.Tag);
    if (slot.Line.What == SumsLine::Kind::Entry && slot.Line.Name == "-") {
      slot.Result = HashEntry(slot.Line, FKind);
      slot.Hashed = true;
    }
    return true;
  }

  SumsFile& FSums;
  const SumKind& FKind;
  const int FThreads;
  const size_t FWindow;
  std::vector<CheckedLine> FSlots;  // line i of a run at i modulo the window
  std::mutex FMutex;
  std::condition_variable FChanged;  // a line was read, or the file ended
  size_t FRead = 0;                  // lines of this run read
  bool FReading = false;             // a task is reading the file
  bool FEnded = false;
  std::exception_ptr FFailure;  // what ended the file, when a read failed
  size_t FNumber = 0;           // lines of the file read, over all runs (only the reader counts)
};

// Checks the lines of one sums file: each is parsed, each entry hashed and reported in the
// file's order, the files named side by side on one thread per processor.
void CheckFile(const std::string& file, const SumKind& kind, const CheckOptions& options,
               Tally& tally) {
  const std::string shown = file == "-" ? "standard input" : file;
  SumsFile sums(file);
  if (!sums.IsOpen()) {
    std::fprintf(stderr, "%s: %s: %s\n", kind.Program, shown.c_str(), std::strerror(errno));
    tally.FileFailed = true;
    return;
  }
  size_t wellFormed = 0;
  LineChecker checker(sums, kind, ktProcessorCount());
  const auto report = [&](const CheckedLine& line) {
    if (line.TooLong) {
      ReportTooLong(shown, line.Number, kind, options, tally);
    } else if (line.Line.What == SumsLine::Kind::Misformatted) {
      ReportMisformatted(shown, line.Number, kind, options, tally);
    } else if (line.Line.What == SumsLine::Kind::Entry) {
      ++wellFormed;
      ReportEntry(line.Line, line.Result, kind, options, tally);
    }
  };
  while (checker.Run(report)) {
  }
  ReportEnd(shown, sums.Error(), wellFormed, kind, options, tally);
}

}  // namespace

SumsLine ParseSumsLine(std::string line, size_t hexDigits, const char* tag) {
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty() || line[0] == '#') return SumsLine{};
  return ParseEntry(line, hexDigits, tag);
}

std::string SumLine(const std::string& hex, const std::string& name, const LineStyle& style) {
  const bool escape = !style.Zero && NeedsEscape(name);
  const std::string shown = escape ? Escaped(name) : name;
  std::string line = escape ? "\\" : "";
  if (style.Tag != nullptr) {
    line += std::string(style.Tag) + " (" + shown + ") = " + hex;
  } else {
    line += hex + (style.Binary ? " *" : "  ") + shown;
  }
  return line + (style.Zero ? '\0' : '\n');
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

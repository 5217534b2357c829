// kt unzip: lists, tests and extracts ZIP archives with unzip's options, report lines and
// exit codes.
#include <fnmatch.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <doZeraDazivod23/compression/ktZipReader.h>
#include <doZeraDazivod23/platform/rtl/Exceptions.h>
#include "Arguments.h"
#include "Commands.h"
#include "ProgressBar.h"
#include "StreamIO.h"

namespace {

// unzip's exit codes. When several things go wrong, the highest one is the command's.
enum Exit : int {
  kOk = 0,
  kWarning = 1,      // an entry refused or an existing file kept
  kDamaged = 2,      // an entry's data does not check out
  kSevere = 3,       // the archive's records cannot be read (a directory outside the file)
  kNotFound = 9,     // no such file, one that cannot be opened, or one that is no archive
  kBadOptions = 10,  // a bad argument
  kNoMatch = 11,     // an ENTRY matched nothing
  kDiskFull = 50,
  kUnexpectedEnd = 51,  // the archive ends before its records do
  kUnsupported = 81,    // a method other than stored and deflated, or encryption
};

enum class Mode { Extract, List, Test, Pipe };
enum class Existing { Keep, Replace, KeepQuietly };

struct Settings {
  Mode Action = Mode::Extract;
  unsigned Modes = 0;               // one bit for each of -l, -t and -p given
  int Quiet = 0;                    // -q, -qq
  Existing Files = Existing::Keep;  // what becomes of files already there
  unsigned Overwrites = 0;          // one bit for each of -o and -n given
  std::string Dir;
  std::vector<std::string> Excluded;
  int Jobs = 0;  // one per usable processor
  kt::Args Operands;
};

template <Mode M>
void SetMode(Settings& s, const std::string&) {
  s.Action = M;
  s.Modes |= 1u << static_cast<unsigned>(M);
}

template <Existing E>
void SetExisting(Settings& s, const std::string&) {
  s.Files = E;
  s.Overwrites |= 1u << static_cast<unsigned>(E);
}

const kt::Options<Settings> kOptions{
    {"--list", "-l", nullptr, SetMode<Mode::List>},
    {"--test", "-t", nullptr, SetMode<Mode::Test>},
    {"--pipe", "-p", nullptr, SetMode<Mode::Pipe>},
    {"--quiet", "-q", nullptr, [](Settings& s, const std::string&) { ++s.Quiet; }},
    {"--overwrite", "-o", nullptr, SetExisting<Existing::Replace>},
    {"--never-overwrite", "-n", nullptr, SetExisting<Existing::KeepQuietly>},
    {"--dir", "-d", "DIR", [](Settings& s, const std::string& v) { s.Dir = v; }},
    {"--exclude", "-x", "PATTERN",
     [](Settings& s, const std::string& v) { s.Excluded.push_back(v); }},
    {"--jobs", nullptr, "N",
     [](Settings& s, const std::string& v) {
       s.Jobs = kt::ParseIntArgument(v, 1, 1024, "--jobs takes a number from 1 to 1024");
     }},
};

Settings Scan(const kt::Args& args) {
  Settings s;
  s.Operands = kt::ScanOptions(args, kOptions, s);
  // An option given twice is given once ("-qq" aside); two that contradict are refused.
  if (std::popcount(s.Modes) > 1) throw kt::UsageError{"-l, -t and -p do not go together"};
  if (std::popcount(s.Overwrites) > 1) throw kt::UsageError{"-o and -n do not go together"};
  return s;
}

// The entries the operands choose: those matching an ENTRY pattern (all, when none is
// given) and no -x PATTERN. Patterns are shell wildcards over the whole name, '*' crossing
// '/' as in unzip.
class Selection {
 public:
  Selection(std::vector<std::string> included, std::vector<std::string> excluded)
      : FIncluded(std::move(included)), FExcluded(std::move(excluded)) {}

  // Whether the operands name entries or exclude some, rather than take them all.
  bool Narrowed() const { return !FIncluded.empty() || !FExcluded.empty(); }

  bool Chooses(const std::string& name) const {
    const auto matches = [&](const std::string& pattern) { return Matches(pattern, name); };
    return (FIncluded.empty() || std::any_of(FIncluded.begin(), FIncluded.end(), matches)) &&
           std::none_of(FExcluded.begin(), FExcluded.end(), matches);
  }

  // Chooses the entries, in order, and names on standard error each pattern that matched
  // no entry; unmatched is set when an ENTRY pattern matched none (a -x PATTERN that matched
  // none is only a caution, as in unzip).
  std::vector<int64_t> Choose(const std::vector<TktZipEntry>& entries, bool& unmatched) const {
    std::vector<int64_t> chosen;
    for (size_t i = 0; i < entries.size(); ++i)
      if (Chooses(entries[i].Name)) chosen.push_back(static_cast<int64_t>(i));
    unmatched = false;
    for (const auto& [patterns, what] :
         {std::pair{&FIncluded, "filename"}, std::pair{&FExcluded, "excluded filename"}}) {
      for (const std::string& pattern : *patterns) {
        if (std::any_of(entries.begin(), entries.end(),
                        [&](const TktZipEntry& e) { return Matches(pattern, e.Name); }))
          continue;
        std::fprintf(stderr, "kt: unzip: caution: %s not matched: %s\n", what, pattern.c_str());
        if (patterns == &FIncluded) unmatched = true;
      }
    }
    return chosen;
  }

 private:
  static bool Matches(const std::string& pattern, const std::string& name) {
    return pattern == name || ::fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
  }

  std::vector<std::string> FIncluded, FExcluded;
};

// A name or message as it may go to a terminal: control characters shown as ^X, as unzip
// shows them, so that a name cannot move the cursor or retitle the window. A text of lines
// (the archive's comment) keeps its line feeds.
std::string Shown(const std::string& text, bool lines = false) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) < 0x20 && !(lines && c == '\n')) || c == 0x7F) {
      out += '^';
      out += static_cast<char>(c ^ 0x40);
    } else {
      out += c;
    }
  }
  return out;
}

// The exit code of a failure of one entry, or of the archive as a whole when atOpen: records
// that cannot be read at all are severe damage, bad data in an entry is damage.
int ExitOf(TktZipFailure kind, bool atOpen = false) {
  switch (kind) {
    case TktZipFailure::Damaged:
      return atOpen ? kSevere : kDamaged;
    case TktZipFailure::Unsupported:
      return kUnsupported;
    case TktZipFailure::UnexpectedEnd:
      return kUnexpectedEnd;
    case TktZipFailure::DiskFull:
      return kDiskFull;
    case TktZipFailure::Refused:
      return kWarning;
    case TktZipFailure::NotAnArchive:
      return kNotFound;
    case TktZipFailure::Io:
      break;
  }
  return atOpen ? kNotFound : kWarning;
}

// One run of the command over one archive: what it prints, and the worst exit code met.
class Unzip {
 public:
  Unzip(const Settings& settings, std::string archive)
      : FSettings(settings),
        FArchive(std::move(archive)),
        FSelection(kt::Args(settings.Operands.begin() + 1, settings.Operands.end()),
                   settings.Excluded) {}

  int Run() {
    if (!Open()) return FExit;
    const std::vector<TktZipEntry>& entries = FReader->Entries();
    bool unmatched = false;
    FChosen = FSelection.Choose(entries, unmatched);
    if (FSettings.Action != Mode::Pipe && FSettings.Quiet == 0) {
      std::printf("Archive:  %s\n", FArchive.c_str());
      if (!FReader->Comment().empty()) std::printf("%s\n", Shown(FReader->Comment(), true).c_str());
    }
    if (entries.empty()) {
      std::fprintf(stderr, "kt: unzip: warning [%s]: zipfile is empty\n", FArchive.c_str());
      return Worse(kWarning);
    }
    if (unmatched) Worse(kNoMatch);
    if (FChosen.empty()) return Worse(kNoMatch);
    switch (FSettings.Action) {
      case Mode::List:
        List();
        break;
      case Mode::Test:
        Test();
        break;
      case Mode::Pipe:
        Pipe();
        break;
      case Mode::Extract:
        Extract();
        break;
    }
    return FExit;
  }

 private:
  int Worse(int code) {
    FExit = std::max(FExit, code);
    return FExit;
  }

  // Opens the archive (NAME, else NAME.zip as unzip looks for it; "-": standard input).
  bool Open() {
    try {
      if (FArchive == "-") {
        FInput = kt::OpenInputTwice(FArchive);
        FReader = std::make_unique<TktZipReader>(*FInput);
        return true;
      }
      struct stat st {};
      if (::stat(FArchive.c_str(), &st) != 0 && ::stat((FArchive + ".zip").c_str(), &st) == 0)
        FArchive += ".zip";
      FReader = std::make_unique<TktZipReader>(rtl::Utf8ToString(FArchive));
      return true;
    } catch (const EktZipReadError& e) {
      // unzip names a file it could open before saying what is wrong with its records.
      if (FSettings.Action != Mode::Pipe && FSettings.Quiet == 0) {
        std::printf("Archive:  %s\n", FArchive.c_str());
        std::fflush(stdout);
      }
      std::fprintf(stderr, "kt: %s: %s\n", FArchive.c_str(), Shown(e.what()).c_str());
      Worse(ExitOf(e.Kind(), true));
    } catch (const rtl::EFOpenError&) {
      std::fprintf(stderr, "kt: unzip: cannot find or open %s\n", FArchive.c_str());
      Worse(kNotFound);
    } catch (const rtl::EInOutError& e) {
      std::fprintf(stderr, "kt: %s\n", e.what());
      Worse(kNotFound);
    }
    return false;
  }

  // The bar runs where no report lines go to the same terminal.
  bool ShowBar() const { return FSettings.Quiet > 0 || ::isatty(STDOUT_FILENO) != 1; }

  // unzip -l's table: size, local date and time of modification, name; -qq: the rows alone.
  void List() {
    if (FSettings.Quiet < 2) {
      std::printf("  Length      Date    Time    Name\n");
      std::printf("---------  ---------- -----   ----\n");
    }
    uint64_t total = 0;
    for (const int64_t i : FChosen) {
      const TktZipEntry& e = FReader->Entry(i);
      total += e.Size;
      std::printf("%9llu  %04d-%02d-%02d %02d:%02d   %s\n", static_cast<unsigned long long>(e.Size),
                  (e.DosDate >> 9) + 1980, (e.DosDate >> 5) & 15, e.DosDate & 31, e.DosTime >> 11,
                  (e.DosTime >> 5) & 63, Shown(e.Name).c_str());
    }
    if (FSettings.Quiet >= 2) return;
    std::printf("---------                     -------\n");
    std::printf("%9llu                     %zu file%s\n", static_cast<unsigned long long>(total),
                FChosen.size(), FChosen.size() == 1 ? "" : "s");
  }

  // Whether the entry is chosen; for the reader's filters.
  std::function<bool(const TktZipEntry&)> Filter() const {
    return [this](const TktZipEntry& e) { return FSelection.Chooses(e.Name); };
  }

  // A failed entry: the reader's message, which names it, and the exit code of its kind.
  void Report(TktZipFailure failure, const rtl::String& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "kt: %s: %s\n", FArchive.c_str(),
                 Shown(rtl::StringToUtf8(message)).c_str());
    Worse(ExitOf(failure));
  }

  void Test() {
    kt::ProgressBar bar(static_cast<int64_t>(FChosen.size()), ShowBar());
    const TktZipSummary summary =
        FReader->Test(FSettings.Jobs, Filter(),
                      [&](const TktZipEntry& e, TktZipOutcome outcome, TktZipFailure failure,
                          const rtl::String& message) {
                        if (FSettings.Quiet == 0)
                          std::printf("    testing: %-22s   %s\n", Shown(e.Name).c_str(),
                                      outcome == TktZipOutcome::Failed ? "FAILED" : "OK");
                        if (outcome == TktZipOutcome::Failed) Report(failure, message);
                        bar.Step();
                      });
    if (FSettings.Quiet >= 2) return;
    if (summary.Failed == 0 && FSelection.Narrowed()) {
      std::printf("No errors detected in %s for the %lld file%s tested.\n", FArchive.c_str(),
                  static_cast<long long>(summary.Done), summary.Done == 1 ? "" : "s");
    } else if (summary.Failed == 0) {
      std::printf("No errors detected in compressed data of %s.\n", FArchive.c_str());
    } else {
      std::printf("At least one error was detected in %s.\n", FArchive.c_str());
    }
  }

  // The entries' data, one after the other, to standard output; nothing else is printed.
  // Output that cannot be written (a full disk) ends it with 50, what was held back dropped.
  void Pipe() {
    kt::StdoutStream out;
    try {
      for (const int64_t i : FChosen) {
        if (FReader->Entry(i).IsFolder) continue;
        try {
          FReader->ReadEntry(i, out);
        } catch (const EktZipReadError& error) {
          Report(error.Kind(), error.Message());
        }
      }
      if (std::fflush(stdout) != 0)
        throw rtl::EWriteError(u"Cannot write standard output: " + rtl::SysErrorMessage(errno));
    } catch (const rtl::EWriteError& error) {
      ::__fpurge(stdout);
      std::clearerr(stdout);
      std::fprintf(stderr, "kt: %s\n", error.what());
      Worse(kDiskFull);
    }
  }

  void Extract() {
    const std::string folder = FSettings.Dir.empty() ? "." : FSettings.Dir;
    // unzip's report names each entry where it goes: under DIR when one is given.
    std::string prefix = FSettings.Dir;
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    if (!prefix.empty() && prefix != "/") prefix += '/';
    kt::ProgressBar bar(static_cast<int64_t>(FChosen.size()), ShowBar());
    TktZipExtractOptions options;
    options.OverwriteAlways = FSettings.Files == Existing::Replace;
    options.Jobs = FSettings.Jobs;
    options.Filter = Filter();
    options.OnEntry = [&](const TktZipEntry& e, TktZipOutcome outcome, TktZipFailure failure,
                          const rtl::String& message) {
      const std::string path = Shown(prefix + e.Name);
      const bool talk = FSettings.Quiet == 0;
      switch (outcome) {
        case TktZipOutcome::Extracted:
          if (talk)
            std::printf("%s: %-22s  \n", e.Method == 0 ? " extracting" : "  inflating",
                        path.c_str());
          break;
        case TktZipOutcome::Created:
          if (talk) std::printf("   creating: %s\n", path.c_str());
          break;
        case TktZipOutcome::Linked:
          if (talk) std::printf("    linking: %s\n", path.c_str());
          break;
        case TktZipOutcome::Kept:
          if (FSettings.Files == Existing::Keep) {
            std::fflush(stdout);
            std::fprintf(stderr, "kt: %s: already exists; not overwritten (-o replaces it)\n",
                         path.c_str());
            Worse(kWarning);
          }
          break;
        case TktZipOutcome::Skipped:
          std::fflush(stdout);
          std::fprintf(stderr, "kt: %s: a symbolic link, not made\n", path.c_str());
          Worse(kWarning);
          break;
        case TktZipOutcome::Failed:
          Report(failure, message);
          break;
      }
      bar.Step();
    };
    try {
      FReader->Extract(rtl::Utf8ToString(folder), options);
    } catch (const EktZipReadError& e) {
      std::fflush(stdout);
      std::fprintf(stderr, "kt: %s: %s\n", FArchive.c_str(), Shown(e.what()).c_str());
      Worse(e.Kind() == TktZipFailure::Io ? kDamaged : ExitOf(e.Kind()));
    }
  }

  const Settings& FSettings;
  std::string FArchive;
  Selection FSelection;
  std::unique_ptr<rtl::TStream> FInput;
  std::unique_ptr<TktZipReader> FReader;
  std::vector<int64_t> FChosen;
  int FExit = kOk;
};

const kt::Register kUnzip{kt::Command{
    "unzip",
    kt::RenderUsage(
        "  kt unzip [{-l}|{-t}|{-p}] [{-q}] [{-o}|{-n}] [{-d}] [{-x}]... [{--jobs}] ARCHIVE.zip\n"
        "           [ENTRY...]\n"
        "                             extracts the entries named (shell wildcards, '*' crossing\n"
        "                             '/'; all by default) but those -x names, into DIR (the\n"
        "                             current folder by default), lists them with sizes and\n"
        "                             times (-l), tests them (-t) or writes their data to\n"
        "                             standard output (-p); -q: fewer lines, -qq: none; an\n"
        "                             existing file is kept (exit 1) unless -o replaces it, -n\n"
        "                             keeps it silently; names that would leave DIR, paths\n"
        "                             through links and link entries are refused, never\n"
        "                             written; each file takes its entry's time (kt zip stores\n"
        "                             each file's creation time) and, where the archive gives\n"
        "                             Unix modes (kt zip's UTF-8 archives do), its permission\n"
        "                             bits; entries inflated on N threads (one per usable\n"
        "                             processor), written in archive order; a progress bar on a\n"
        "                             terminal (with -q, or when the report goes elsewhere);\n"
        "                             unzip's exit codes: 0 ok, 1 a warning (an entry refused or\n"
        "                             kept), 2 damaged data, 3 severely damaged records, 9\n"
        "                             archive not found or not a ZIP archive, 10 bad options, 11\n"
        "                             no matching entry, 50 disk full, 51 unexpected end of the\n"
        "                             archive, 81 unsupported method or encryption",
        kOptions),
    [](const kt::Args& args) {
      const Settings settings = Scan(args);
      if (settings.Operands.empty()) throw kt::UsageError{"needs ARCHIVE.zip"};
      return Unzip(settings, settings.Operands[0]).Run();
    },
    Scan, kBadOptions}};

}  // namespace

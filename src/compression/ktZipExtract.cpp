// Extraction into a folder that nothing in the archive can leave: names are checked first,
// every folder on an entry's way is opened from its parent's descriptor without following
// a link, files are created exclusively, and links are made last.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <unordered_map>
#include <vector>

#include <doZeraDazivod23/compression/ktZipReader.h>
#include <doZeraDazivod23/platform/rtl/FileReplace.h>
#include <doZeraDazivod23/platform/rtl/SysUtils.h>
#include <doZeraDazivod23/threading/ktOrderedPool.h>
#include "compression/ktZipFiles.h"
#include "compression/ktZipReading.h"

namespace zi = ktzip_internal;

namespace {

constexpr size_t kLinkTargetLimit = 4096;

// No room, a quota, or the process's file-size limit (EFBIG, with SIGXFSZ ignored): each
// stops the extraction alike, as the next files would meet it too.
bool IsDiskFull(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

// The steps of a safe name: its components between '/', empty and "." ones left out.
std::vector<std::string> Steps(const rtl::AnsiString& name) {
  std::vector<std::string> steps;
  size_t at = 0;
  while (at <= name.size()) {
    size_t slash = name.find('/', at);
    if (slash == std::string::npos) slash = name.size();
    std::string step = name.substr(at, slash - at);
    if (!step.empty() && step != ".") steps.push_back(std::move(step));
    at = slash + 1;
  }
  return steps;
}

// What went wrong on the way to an entry, raised inside one entry's extraction.
[[noreturn]] void Refuse(const TktZipEntry& entry, const rtl::String& why) {
  zi::Fail(TktZipFailure::Refused, u"ZIP entry " + zi::Quoted(entry.Name) + u" " + why);
}

[[noreturn]] void SystemFailure(const TktZipEntry& entry, const rtl::String& doing, int error) {
  zi::Fail(IsDiskFull(error) ? TktZipFailure::DiskFull : TktZipFailure::Io,
           u"ZIP entry " + zi::Quoted(entry.Name) + u": cannot " + doing + u": " +
               rtl::SysErrorMessage(error));
}

void WriteAll(int fd, const uint8_t* data, size_t n, const TktZipEntry& entry) {
  while (n > 0) {
    const ssize_t put = ::write(fd, data, n);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) SystemFailure(entry, u"write", errno);
    data += put;
    n -= static_cast<size_t>(put);
  }
}

// The file-writing side of one extraction.
class Extractor {
 public:
  Extractor(zi::ArchiveSource& source, uint64_t dataLimit, const TktZipExtractOptions& options,
            int root, rtl::AnsiString rootPath)
      : FSource(source),
        FDataLimit(dataLimit),
        FOptions(options),
        FRoot(root),
        FRootPath(std::move(rootPath)) {}

  // A folder or a file, its data inflated straight into it.
  TktZipOutcome Write(const TktZipEntry& entry) {
    const std::vector<std::string> steps = Steps(entry.Name);
    if (steps.empty() && entry.IsFolder) return TktZipOutcome::Created;  // "./": the folder
    if (steps.empty()) Refuse(entry, u"has an empty name");
    const int parent = OpenParent(entry, steps, entry.IsFolder ? steps.size() : steps.size() - 1);
    if (entry.IsFolder) return TktZipOutcome::Created;
    return WriteFile(entry, parent, steps);
  }

  TktZipOutcome Link(const TktZipEntry& entry, zi::Inflater& inflater) {
    const std::vector<std::string> steps = Steps(entry.Name);
    if (steps.empty()) Refuse(entry, u"has an empty name");
    if (entry.Size >= kLinkTargetLimit) Refuse(entry, u"is a link with a target too long");
    std::string target;
    zi::ReadEntryData(FSource, FDataLimit, entry, inflater, [&](const uint8_t* p, size_t n) {
      target.append(reinterpret_cast<const char*>(p), n);
    });
    if (target.empty() || target.find('\0') != std::string::npos) {
      Refuse(entry, u"is a link with no valid target");
    }
    const int parent = OpenParent(entry, steps, steps.size() - 1);
    const std::string& leaf = steps.back();
    if (::symlinkat(target.c_str(), parent, leaf.c_str()) == 0) return TktZipOutcome::Linked;
    if (errno != EEXIST) SystemFailure(entry, u"make the link", errno);
    struct stat st {};
    if (::fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      SystemFailure(entry, u"look at what is there", errno);
    }
    if (S_ISDIR(st.st_mode)) Refuse(entry, u"would replace a folder");
    if (!FOptions.OverwriteAlways) return TktZipOutcome::Kept;
    if (::unlinkat(parent, leaf.c_str(), 0) != 0 ||
        ::symlinkat(target.c_str(), parent, leaf.c_str()) != 0) {
      SystemFailure(entry, u"replace it with the link", errno);
    }
    return TktZipOutcome::Linked;
  }

 private:
  // Opens (making them where missing) the first count steps from the root, never through a
  // link; returns the last folder's descriptor (the root for none). The last folder reached
  // is kept open, as the next entries are mostly in it.
  int OpenParent(const TktZipEntry& entry, const std::vector<std::string>& steps, size_t count) {
    std::string path;
    for (size_t i = 0; i < count; ++i) path += steps[i] + '/';
    if (FCachedValid && path == FCachedPath) return FCached.Get() == -1 ? FRoot : FCached.Get();
    zi::Descriptor current;
    int at = FRoot;
    for (size_t i = 0; i < count; ++i) {
      const char* step = steps[i].c_str();
      int fd = ::openat(at, step, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd == -1 && errno == ENOENT) {
        if (::mkdirat(at, step, 0777) != 0 && errno != EEXIST) {
          SystemFailure(entry, u"make the folder " + rtl::Utf8ToString(step), errno);
        }
        fd = ::openat(at, step, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      }
      if (fd == -1) {
        const int error = errno;
        struct stat st {};
        if (::fstatat(at, step, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
          Refuse(entry, u"passes through the symbolic link " + rtl::Utf8ToString(step));
        }
        if (error == ENOTDIR || error == ELOOP) {
          Refuse(entry, u"passes through " + rtl::Utf8ToString(step) + u", which is no folder");
        }
        SystemFailure(entry, u"open the folder " + rtl::Utf8ToString(step), error);
      }
      current = zi::Descriptor(fd);
      at = fd;
    }
    FCached = std::move(current);
    FCachedPath = path;
    FCachedValid = true;
    return FCached.Get() == -1 ? FRoot : FCached.Get();
  }

  // Inflates the entry's data into fd.
  void Fill(const TktZipEntry& entry, int fd) {
    zi::ReadEntryData(FSource, FDataLimit, entry, FInflater,
                      [&](const uint8_t* p, size_t n) { WriteAll(fd, p, n, entry); });
    if (FOptions.RestoreModes && (entry.UnixMode & 0777) != 0) {
      ::fchmod(fd, entry.UnixMode & 0777);
    }
    if (FOptions.RestoreTimes) {
      const int64_t t = entry.ModificationTime();
      if (t >= 0) {
        const struct timespec times[2] = {{static_cast<time_t>(t), 0}, {static_cast<time_t>(t), 0}};
        ::futimens(fd, times);
      }
    }
  }

  TktZipOutcome WriteFile(const TktZipEntry& entry, int parent,
                          const std::vector<std::string>& steps) {
    const std::string& leaf = steps.back();
    const int fd =
        ::openat(parent, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd == -1) {
      if (errno != EEXIST) SystemFailure(entry, u"create the file", errno);
      return Replace(entry, parent, steps);
    }
    zi::Descriptor file(fd);
    try {
      Fill(entry, fd);
    } catch (...) {
      ::unlinkat(parent, leaf.c_str(), 0);  // no partly written entry stays
      throw;
    }
    if (::close(file.Release()) != 0 && errno != EINTR) {
      const int error = errno;
      ::unlinkat(parent, leaf.c_str(), 0);
      SystemFailure(entry, u"write", error);
    }
    return TktZipOutcome::Extracted;
  }

  // An existing name: kept, or a regular file replaced whole; never a link, a folder or a
  // device.
  TktZipOutcome Replace(const TktZipEntry& entry, int parent,
                        const std::vector<std::string>& steps) {
    struct stat st {};
    if (::fstatat(parent, steps.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      SystemFailure(entry, u"look at the file there", errno);
    }
    if (S_ISLNK(st.st_mode)) Refuse(entry, u"would be written through a symbolic link");
    if (S_ISDIR(st.st_mode)) Refuse(entry, u"would replace a folder");
    if (!S_ISREG(st.st_mode)) Refuse(entry, u"would replace something that is no file");
    if (!FOptions.OverwriteAlways) return TktZipOutcome::Kept;
    std::string path = FRootPath;
    for (const std::string& step : steps) path += '/' + step;
    try {
      rtl::WriteFileReplacing(rtl::Utf8ToString(path), [&](rtl::TStream& out) {
        auto* handle = dynamic_cast<rtl::THandleStream*>(&out);
        if (handle == nullptr) Refuse(entry, u"cannot be replaced");
        Fill(entry, handle->Handle());
      });
    } catch (const EktZipReadError&) {
      throw;
    } catch (const rtl::Exception& e) {
      zi::Fail(TktZipFailure::Io, u"ZIP entry " + zi::Quoted(entry.Name) + u": " + e.Message());
    }
    return TktZipOutcome::Extracted;
  }

  zi::ArchiveSource& FSource;
  const uint64_t FDataLimit;
  const TktZipExtractOptions& FOptions;
  const int FRoot;
  const rtl::AnsiString FRootPath;
  zi::Inflater FInflater;
  zi::Descriptor FCached;
  std::string FCachedPath;
  bool FCachedValid = false;
};

// What a worker did with an entry, for the calling thread to report in order.
struct Written {
  bool Ran = false;  // false: the calling thread writes the entry
  bool Failed = false;
  TktZipOutcome Outcome = TktZipOutcome::Extracted;
  TktZipFailure Kind = TktZipFailure::Damaged;
  rtl::String Message;
};

std::string Joined(const std::vector<std::string>& steps, size_t count) {
  std::string path;
  for (size_t i = 0; i < count; ++i) path += (i > 0 ? "/" : "") + steps[i];
  return path;
}

// The picked entries whose outcome depends on another's: a path given twice, and a file
// whose path is a folder on another entry's way (with that entry). They are written on the
// calling thread once every entry before them is, as in central directory order.
std::vector<bool> OrderBound(const std::vector<TktZipEntry>& entries,
                             const std::vector<size_t>& picks) {
  std::unordered_map<std::string, std::vector<size_t>> byPath;
  std::vector<std::vector<std::string>> steps(picks.size());
  for (size_t i = 0; i < picks.size(); ++i) {
    steps[i] = Steps(entries[picks[i]].Name);
    byPath[Joined(steps[i], steps[i].size())].push_back(i);
  }
  std::vector<bool> bound(picks.size(), false);
  for (const auto& [path, at] : byPath) {
    if (at.size() > 1) {
      for (const size_t i : at) bound[i] = true;
    }
  }
  for (size_t i = 0; i < picks.size(); ++i) {
    for (size_t n = 1; n < steps[i].size(); ++n) {
      const auto found = byPath.find(Joined(steps[i], n));
      if (found == byPath.end()) continue;
      for (const size_t j : found->second) {
        if (!entries[picks[j]].IsFolder) bound[i] = bound[j] = true;
      }
    }
  }
  return bound;
}

}  // namespace

rtl::String TktZipReader::UnsafeNameReason(const rtl::AnsiString& name) {
  if (name.empty()) return u"has an empty name";
  if (name.find('\0') != std::string::npos) return u"has a NUL byte in its name";
  if (name[0] == '/' || name[0] == '\\') return u"has an absolute name";
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    return u"names a drive";
  }
  size_t at = 0;
  while (at <= name.size()) {
    size_t end = name.find_first_of("/\\", at);
    if (end == std::string::npos) end = name.size();
    if (end - at == 2 && name.compare(at, 2, "..") == 0) return u"has a \"..\" step in its name";
    at = end + 1;
  }
  return {};
}

TktZipSummary TktZipReader::Extract(const rtl::String& folder,
                                    const TktZipExtractOptions& options) {
  const rtl::String where = folder.empty() ? rtl::String(u".") : folder;
  rtl::ForceDirectories(where);
  const rtl::AnsiString rootPath = rtl::StringToUtf8(where);
  const int rootFd = ::open(rootPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd == -1) {
    zi::Fail(TktZipFailure::Io,
             u"Cannot open the folder " + where + u": " + rtl::SysErrorMessage(errno));
  }
  const zi::Descriptor root(rootFd);
  const std::vector<TktZipEntry>& entries = FImpl->Dir.Entries;
  std::vector<size_t> picks, links;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (options.Filter && !options.Filter(entries[i])) continue;
    (entries[i].IsLink ? links : picks).push_back(i);
  }
  TktZipSummary summary;
  const auto report = [&](const TktZipEntry& e, TktZipOutcome outcome, TktZipFailure kind,
                          const rtl::String& message) {
    switch (outcome) {
      case TktZipOutcome::Failed:
        ++summary.Failed;
        summary.Add(kind);
        break;
      case TktZipOutcome::Kept:
      case TktZipOutcome::Skipped:
        ++summary.Kept;
        break;
      default:
        ++summary.Done;
    }
    if (options.OnEntry) options.OnEntry(e, outcome, kind, message);
  };
  Extractor extractor(*FImpl->Source, FImpl->Dir.CentralStart, options, root.Get(), rootPath);
  const auto attempt = [&](const TktZipEntry& e, const auto& step) {
    const rtl::String unsafe = UnsafeNameReason(e.Name);
    if (!unsafe.empty()) {
      report(e, TktZipOutcome::Failed, TktZipFailure::Refused,
             u"ZIP entry " + zi::Quoted(e.Name) + u" " + unsafe);
      return;
    }
    try {
      report(e, step(), TktZipFailure::Damaged, {});
    } catch (const EktZipReadError& error) {
      if (error.Kind() == TktZipFailure::DiskFull) throw;
      report(e, TktZipOutcome::Failed, error.Kind(), error.Message());
    }
  };

  if (!picks.empty()) {
    const int threads =
        std::max(1, std::min<int>(options.Jobs > 0 ? options.Jobs : ktProcessorCount(),
                                  static_cast<int>(std::min<size_t>(picks.size(), 1024))));
    const std::vector<bool> bound = threads > 1 ? OrderBound(entries, picks) : std::vector<bool>();
    const size_t window = static_cast<size_t>(threads) * 16;
    std::vector<Written> slots(window);
    std::vector<std::unique_ptr<Extractor>> extractors(static_cast<size_t>(threads));
    // Each worker writes whole entries, with its own inflater and folder; the calling thread
    // reports them in order. With one thread the tasks run on the calling thread. Results
    // hold no data, so no budget holds the workers back (a budget of 0 would run one task
    // at a time).
    TktOrderedPool pool(threads, picks.size(), window, SIZE_MAX, [&](size_t i, int worker) {
      Written& w = slots[i % window];
      w = Written{};
      const TktZipEntry& e = entries[picks[i]];
      if ((!bound.empty() && bound[i]) || !UnsafeNameReason(e.Name).empty()) return size_t{0};
      std::unique_ptr<Extractor>& x = extractors[static_cast<size_t>(worker)];
      if (!x) {
        x = std::make_unique<Extractor>(*FImpl->Source, FImpl->Dir.CentralStart, options,
                                        root.Get(), rootPath);
      }
      w.Ran = true;
      try {
        w.Outcome = x->Write(e);
      } catch (const EktZipReadError& error) {
        w.Failed = true;
        w.Kind = error.Kind();
        w.Message = error.Message();
      }
      return size_t{0};
    });
    for (size_t i = 0; i < picks.size(); ++i) {
      pool.Collect(i);
      const Written& w = slots[i % window];
      const TktZipEntry& e = entries[picks[i]];
      attempt(e, [&]() {
        if (!w.Ran) return extractor.Write(e);
        if (w.Failed) zi::Fail(w.Kind, w.Message);
        return w.Outcome;
      });
    }
  }
  zi::Inflater inflater;
  for (const size_t i : links) {
    const TktZipEntry& e = entries[i];
    if (!options.MakeLinks) {
      report(e, TktZipOutcome::Skipped, TktZipFailure::Damaged, {});
      continue;
    }
    attempt(e, [&]() { return extractor.Link(e, inflater); });
  }
  return summary;
}

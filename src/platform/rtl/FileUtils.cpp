// File and folder operations and directory enumeration over POSIX calls.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <doZeraDazivod23/platform/rtl/SysUtils.h>

namespace rtl {

namespace {

std::string Native(const String& name) {
  return StringToUtf8(name);
}

// Local time of a file time, as a date-time value.
TDateTime LocalDateTime(const struct timespec& ts) {
  // localtime_r gives the broken-down local reading, and timegm then reads those fields as if they
  // were UTC, so the zone offset stays in the result. mktime would take it out again.
  struct tm local;
  time_t t = ts.tv_sec;
  if (localtime_r(&t, &local) == nullptr) return 0;
  // The local clock's reading as seconds since 1 January 1970, which lies 25569 days after
  // 30 December 1899.
  double seconds =
      static_cast<double>(timegm(&local)) + static_cast<double>(ts.tv_nsec / 1000000) / 1000.0;
  // Days are the unit and the time of day is the fraction: noon on 1 January 1970 is 43200 / 86400
  // + 25569 = 25569.5.
  return seconds / 86400.0 + 25569.0;
}

// Packs the date into the high 16 bits and the time into the low 16. Seconds are stored halved, so
// odd ones round down: 2024-03-05 10:20:31 gives date 22629 and time 21135, which reads back as
// 10:20:30.
int32_t DosDateTime(const struct timespec& ts) {
  struct tm local;
  time_t t = ts.tv_sec;
  if (localtime_r(&t, &local) == nullptr) return 0;
  int year = local.tm_year + 1900;
  // The year has seven bits counted from 1980, so 2107 is the last that fits; other years give 0.
  if (year < 1980 || year > 2107) return 0;
  uint32_t date =
      static_cast<uint32_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  uint32_t time =
      static_cast<uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  // Years from 2044 on set the top bit and make the result negative, so compare two such values as
  // unsigned.
  return static_cast<int32_t>((date << 16) | time);
}

// '*' matches any run, '?' one character; iterative, with one back-track point.
bool MatchesMask(std::u16string_view name, std::u16string_view mask) {
  // "*.*" also accepts names without a dot, which the loop below would refuse.
  if (mask == u"*" || mask == u"*.*") return true;
  size_t n = 0, m = 0, starM = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == u'?' || mask[m] == name[n])) {
      ++n, ++m;
    } else if (m < mask.size() && mask[m] == u'*') {
      // Remember the star and first let it match nothing; starN is where its run currently ends.
      starM = m++;
      starN = n;
    } else if (starM != std::u16string_view::npos) {
      // On a mismatch the last star takes one more character and matching restarts behind it. With
      // name "aab" and mask "*ab", the second 'a' fails against 'b', the star takes the first 'a',
      // and "ab" then matches.
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == u'*') ++m;
  return m == mask.size();
}

}  // namespace

// Owns the directory stream of one search. TSearchRec holds it through a shared pointer, so the
// stream closes when the last holder lets go.
struct TSearchState {
  DIR* Dir = nullptr;
  std::string Folder;  // with a trailing '/'
  String Mask;
  ~TSearchState() {
    if (Dir != nullptr) closedir(Dir);
  }
};

bool FileExists(const String& fileName) {
  struct stat st;
  // stat follows links, so a link to a regular file counts and a dangling link does not.
  return !fileName.empty() && stat(Native(fileName).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const String& directory) {
  struct stat st;
  return !directory.empty() && stat(Native(directory).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(const String& fileName) {
  struct stat st;
  std::string name = Native(fileName);
  // lstat looks at the link itself, so a link to a directory is removed as a link, while a real
  // directory is refused.
  if (lstat(name.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return unlink(name.c_str()) == 0;
}

bool RenameFile(const String& oldName, const String& newName) {
  std::string from = Native(oldName), to = Native(newName);
#ifdef SYS_renameat2
  constexpr unsigned kNoReplace = 1;  // RENAME_NOREPLACE
  if (syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), kNoReplace) == 0)
    return true;
  // Only these two errors lead to the fallback; others, such as an existing target, are final.
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  // A file system without the no-replace rename: check, then rename.
  struct stat st;
  // lstat makes a dangling link at the target count as existing too.
  if (lstat(to.c_str(), &st) == 0) return false;
  return rename(from.c_str(), to.c_str()) == 0;
}

bool ReplaceFile(const String& source, const String& target) {
  // Unlike RenameFile, this overwrites an existing target, as rename does by itself.
  return rename(Native(source).c_str(), Native(target).c_str()) == 0;
}

bool CreateDir(const String& directory) {
  return mkdir(Native(directory).c_str(), 0777) == 0;
}

bool ForceDirectories(const String& directory) {
  if (directory.empty()) throw EInOutError(u"Unable to create directory");
  // The path is made absolute first, so the walk below ends at the root. The root itself becomes
  // empty here and returns true at once.
  String dir = ExcludeTrailingPathDelimiter(ExpandFileName(directory));
  if (dir.empty() || DirectoryExists(dir)) return true;
  // Walk up to the deepest existing ancestor, then create downwards.
  std::vector<String> missing;
  while (!dir.empty() && !DirectoryExists(dir)) {
    missing.push_back(dir);
    size_t slash = dir.rfind(PathDelim);
    if (slash == String::npos || slash == 0) break;
    dir.resize(slash);
  }
  // The list runs from deepest to shallowest, so it is read backwards: with only /a present,
  // "/a/b/c" creates /a/b and then /a/b/c. A failed create is accepted if the directory exists by
  // then, as when another process made it.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (!CreateDir(*it) && !DirectoryExists(*it)) return false;
  return true;
}

bool RemoveDir(const String& directory) {
  return rmdir(Native(directory).c_str()) == 0;
}

String ExtractFilePath(std::u16string_view fileName) {
  size_t p = fileName.rfind(PathDelim);
  return p == std::u16string_view::npos ? String() : String(fileName.substr(0, p + 1));
}

String ExtractFileDir(std::u16string_view fileName) {
  size_t p = fileName.rfind(PathDelim);
  // "/a/b" gives "/a", while "/a" gives "/".
  if (p == std::u16string_view::npos) return String();
  // Keep a lone root '/' and a '/' that follows another one.
  if (p > 0 && fileName[p - 1] != PathDelim) return String(fileName.substr(0, p));
  return String(fileName.substr(0, p + 1));
}

String ExtractFileName(std::u16string_view fileName) {
  size_t p = fileName.rfind(PathDelim);
  return String(p == std::u16string_view::npos ? fileName : fileName.substr(p + 1));
}

String ExtractFileExt(std::u16string_view fileName) {
  // Searching for the slash as well keeps a dot in a folder name from counting: "/a.b/c" has no
  // extension.
  size_t p = fileName.find_last_of(u"./");
  if (p == std::u16string_view::npos || fileName[p] != u'.') return String();
  return String(fileName.substr(p));
}

String ChangeFileExt(std::u16string_view fileName, std::u16string_view ext) {
  size_t p = fileName.find_last_of(u"./");
  if (p == std::u16string_view::npos || fileName[p] != u'.') return String(fileName) + String(ext);
  return String(fileName.substr(0, p)) + String(ext);
}

String IncludeTrailingPathDelimiter(std::u16string_view path) {
  String out(path);
  if (out.empty() || out.back() != PathDelim) out += PathDelim;
  return out;
}

String ExcludeTrailingPathDelimiter(std::u16string_view path) {
  String out(path);
  if (!out.empty() && out.back() == PathDelim) out.pop_back();
  return out;
}

// Works on the text alone and does not resolve links or check existence. "/a/./b/../c/" becomes
// "/a/c/", and ".." at the root is dropped.
String ExpandFileName(std::u16string_view fileName) {
  if (fileName.empty()) return String();
  String full = !fileName.empty() && fileName[0] == PathDelim
                    ? String(fileName)
                    : IncludeTrailingPathDelimiter(GetCurrentDir()) + String(fileName);
  std::vector<std::u16string_view> parts;
  // The parts are views into full, so full must stay unchanged until out is built.
  std::u16string_view rest(full);
  bool trailing = rest.size() > 1 && rest.back() == PathDelim;
  while (!rest.empty()) {
    size_t slash = rest.find(PathDelim);
    std::u16string_view part = rest.substr(0, slash);
    rest = slash == std::u16string_view::npos ? std::u16string_view() : rest.substr(slash + 1);
    if (part.empty() || part == u".") continue;
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  String out;
  for (auto part : parts) {
    out += PathDelim;
    out += part;
  }
  if (out.empty() || trailing) out += PathDelim;
  return out;
}

String GetCurrentDir() {
  std::vector<char> buf(4096);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    // ERANGE means the buffer is too small, so it is doubled and tried again; other errors give an
    // empty string.
    if (errno != ERANGE || buf.size() > (1u << 20)) return String();
    buf.resize(buf.size() * 2);
  }
  return Utf8ToString(buf.data());
}

bool SetCurrentDir(const String& directory) {
  return chdir(Native(directory).c_str()) == 0;
}

bool FileAge(const String& fileName, TDateTime& age) {
  struct stat st;
  if (stat(Native(fileName).c_str(), &st) != 0) return false;
  age = LocalDateTime(st.st_mtim);
  return true;
}

// Advances to the next entry that passes both the mask and the attribute filter. The record's
// result fields are written only for an accepted entry.
int FindNext(TSearchRec& rec) {
  TSearchState* state = rec.FindHandle.get();
  if (state == nullptr || state->Dir == nullptr) return ENOENT;
  while (struct dirent* entry = readdir(state->Dir)) {
    String name = Utf8ToString(entry->d_name);
    if (!MatchesMask(name, state->Mask)) continue;
    // Looked up in the open folder, not by path: an entry of a folder whose path is near
    // PATH_MAX is still described.
    const int folder = dirfd(state->Dir);
    struct stat st, lst;
    if (fstatat(folder, entry->d_name, &lst, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone
    int32_t attr = 0;
    if (S_ISLNK(lst.st_mode)) {
      attr |= faSymLink;
      // A link is described by its target, with faSymLink added; a dangling one keeps the link's
      // own data.
      if (fstatat(folder, entry->d_name, &st, 0) != 0) st = lst;  // a dangling link
    } else {
      st = lst;
    }
    if (S_ISDIR(st.st_mode))
      attr |= faDirectory;
    else if (S_ISREG(st.st_mode))
      attr |= faArchive;
    else
      attr |= faSysFile;
    if (name.size() > 0 && name[0] == u'.' && name != u"." && name != u"..") attr |= faHidden;
    // Read-only means that no write bit is set for anyone, not that this process lacks access.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attr |= faReadOnly;
    if ((attr & rec.ExcludeAttr) != 0) continue;
    rec.Name = std::move(name);
    rec.Size = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
    rec.Attr = attr;
    rec.Time = DosDateTime(st.st_mtim);
    rec.TimeStamp = LocalDateTime(st.st_mtim);
    return 0;
  }
  return ENOENT;
}

int FindFirst(const String& path, int32_t attr, TSearchRec& rec) {
  // Releases an earlier search, so a record can be reused.
  FindClose(rec);
  auto state = std::make_shared<TSearchState>();
  String folder = ExtractFilePath(path);
  state->Folder = folder.empty() ? std::string("./") : Native(folder);
  state->Mask = ExtractFileName(path);
  state->Dir = opendir(state->Folder.c_str());
  if (state->Dir == nullptr) return errno != 0 ? errno : ENOENT;
  // Kinds the caller did not ask for become exclusions. With attr = faDirectory, folders and plain
  // files are returned but hidden and system entries are skipped; read-only, archive and link bits
  // do not exclude.
  rec.ExcludeAttr = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);
  rec.FindHandle = std::move(state);
  int result = FindNext(rec);
  if (result != 0) FindClose(rec);
  return result;
}

void FindClose(TSearchRec& rec) {
  // After this FindNext returns ENOENT.
  rec.FindHandle.reset();
}

}  // namespace rtl

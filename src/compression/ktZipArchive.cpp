// The ZIP archive builder: collects names, then writes local records, the central directory
// and the end record in one pass.
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <doZeraDazivod23/compression/ktZip.h>
#include <doZeraDazivod23/core/ktCore.h>
#include <doZeraDazivod23/platform/rtl/FileReplace.h>
#include <doZeraDazivod23/platform/rtl/SysUtils.h>
#include <doZeraDazivod23/platform/winapi/FileTimes.h>
#include <doZeraDazivod23/threading/ktOrderedPool.h>
#include "compression/ktZStream.h"
#include "compression/ktZipFiles.h"

namespace {

constexpr int64_t kStoredLimit = 128;
constexpr int64_t k4GiB = int64_t{1} << 32;
constexpr int kMaxEntries = 0xFFFF;
// General purpose bit 11: the entry's name is UTF-8. Archives with UTF-8 names say they
// were made on a Unix host, whose names readers take as they are, and so give each entry a
// Unix file mode in the high half of its external attributes: a regular file with the
// permission bits of the file it was read from, rw-r--r-- for a caller's stream.
constexpr uint16_t kLanguageEncodingFlag = 1 << 11;
constexpr uint16_t kMadeByUnix = (3 << 8) | 20;
constexpr uint32_t kUnixRegularFile = S_IFREG | 0644u;

// The Unix mode an entry of the open file records: a regular file, its permission bits.
uint32_t UnixModeOf(rtl::THandleStream& file) {
  struct stat st {};
  if (::fstat(file.Handle(), &st) != 0) return kUnixRegularFile;
  return S_IFREG | (static_cast<uint32_t>(st.st_mode) & 0777u);
}

// A value for a 32-bit field of the records, or EktZipError when it does not fit.
uint32_t Fit32(int64_t value, const rtl::String& what) {
  if (value < 0 || value >= k4GiB) {
    throw EktZipError(what + u" reaches 4 GiB, which ZIP records without ZIP64 cannot hold");
  }
  return static_cast<uint32_t>(value);
}

struct DosStamp {
  uint16_t Date = 0;
  uint16_t Time = 0;
};

// The MS-DOS form of a local time; times before 1980 or after 2107 are clamped to the
// first or last moment the format holds.
DosStamp DosOfLocal(const winapi::FILETIME& local) {
  DosStamp stamp;
  if (winapi::FileTimeToDosDateTime(&local, &stamp.Date, &stamp.Time)) return stamp;
  winapi::SYSTEMTIME edge{1980, 1, 0, 1, 0, 0, 0, 0};
  winapi::FILETIME first{};
  winapi::SystemTimeToFileTime(&edge, &first);
  const auto ticks = [](const winapi::FILETIME& f) {
    return (uint64_t{f.dwHighDateTime} << 32) | f.dwLowDateTime;
  };
  if (ticks(local) < ticks(first)) return DosStamp{(0 << 9) | (1 << 5) | 1, 0};
  return DosStamp{(127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29};
}

DosStamp DosOfFile(rtl::THandleStream& file) {
  winapi::FILETIME created{}, local{};
  if (!winapi::GetFileTime(static_cast<winapi::HANDLE>(file.Handle()), &created, nullptr,
                           nullptr) ||
      !winapi::FileTimeToLocalFileTime(&created, &local)) {
    return DosOfLocal(winapi::FILETIME{0, 0});
  }
  return DosOfLocal(local);
}

DosStamp DosNow() {
  winapi::SYSTEMTIME now{};
  winapi::GetLocalTime(&now);
  winapi::FILETIME local{};
  winapi::SystemTimeToFileTime(&now, &local);
  return DosOfLocal(local);
}

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// Whether the name lies inside the root: it begins with the root, which ends there at a
// folder boundary. A root found elsewhere in a name (data/ in olddata/a.txt) is no root.
bool InsideRoot(const rtl::AnsiString& name, const rtl::AnsiString& root) {
  if (root.empty() || name.compare(0, root.size(), root) != 0) return false;
  return IsSeparator(root.back()) || (name.size() > root.size() && IsSeparator(name[root.size()]));
}

// An entry's data as it goes into the archive: packed on a worker thread (or the calling
// one), written by the calling thread in entry order.
struct PackedEntry {
  std::unique_ptr<rtl::TMemoryStream> Data;
  uint16_t Method = 0;
  uint32_t Crc = 0;
  uint32_t CompressedSize = 0;
  uint32_t UnCompressedSize = 0;
  DosStamp Stamp;  // of a file entry
  uint32_t UnixMode = kUnixRegularFile;
};

// Raised inside a worker's task when the save stops early; nobody collects it.
struct PackCancelled {};

}  // namespace

// One save: owns every record and data stream it makes until it returns, so that nothing
// outlives a failure; the lines' object slots show each entry's record meanwhile. Entries
// are read and deflated on a pool of threads, a bounded window of them ahead of the one being
// written, and written in their order by the calling thread, so the archive does not depend on
// the number of threads. Output is gathered in a staging buffer and written in large pieces:
// whole entries only, and always before OnProgress runs and before a failure leaves the save.
class TktZipArchive::Saver {
 public:
  // streams: each line's data, or empty for the files the lines name.
  Saver(TktZipArchive& archive, rtl::TStream& stream, rtl::TStrings& lines,
        std::vector<rtl::TStream*> streams = {})
      : FArchive(archive), FStream(stream), FLines(lines), FStreams(std::move(streams)) {}

  // Writes the archive of every line; a failure leaves the entries before the failing one.
  void Run(int threads) {
    Prepare();
    const size_t count = static_cast<size_t>(FLines.Count());
    for (size_t i = 0; i < count; ++i) FNames.push_back(FLines.Get(static_cast<int>(i)));
    threads = std::max(1, std::min<int>(threads, static_cast<int>(count)));
    // Sixteen entries a thread keep the threads busy past a large entry; the budget bounds
    // the packed data waiting to be written when the entries are large.
    const size_t window = threads == 1 ? 1 : static_cast<size_t>(threads) * 16;
    FSlots.resize(window);
    FDeflaters.resize(static_cast<size_t>(threads));
    try {
      TktOrderedPool pool(threads, count, window, kPackedBudget, [this](size_t index, int worker) {
        Pack(index, worker);
        return static_cast<size_t>(FSlots[index % FSlots.size()].Data->Size());
      });
      struct CancelOnExit {
        std::atomic<bool>& Flag;
        ~CancelOnExit() { Flag.store(true); }  // before the pool waits for its workers
      } cancel{FCancel};
      for (size_t i = 0; i < count; ++i) {
        pool.Collect(i);
        WriteEntry(i, FSlots[i % window]);
      }
      Finish();
    } catch (...) {
      FlushAfterFailure();
      throw;
    }
  }

 private:
  static constexpr int64_t kStagePiece = 1 << 20;
  static constexpr size_t kPackedBudget = size_t{64} << 20;

  // Checks what can be checked before anything is written.
  void Prepare() {
    FBase = FStream.Position();
    if (FLines.Count() > kMaxEntries) {
      throw EktZipError(rtl::U("A ZIP archive holds at most 65535 entries, not " +
                               std::to_string(FLines.Count())));
    }
    FEnd.SetComment(FArchive.FComment);
    FRecords.reserve(static_cast<size_t>(FLines.Count()));
  }

  // On a worker: reads and packs entry index into its slot.
  void Pack(size_t index, int worker) {
    PackedEntry& slot = FSlots[index % FSlots.size()];
    slot = PackedEntry{};
    const rtl::String& name = FNames[index];
    if (!FStreams.empty()) {
      rtl::TStream& data = *FStreams[index];
      Fit32(data.Size(), u"Stream " + name);
      PackData(slot, data, name, worker);
    } else {
      const std::unique_ptr<rtl::THandleStream> file = ktzip_internal::OpenForReading(name);
      Fit32(file->Size(), u"File " + name);
      PackData(slot, *file, name, worker);
      slot.Stamp = DosOfFile(*file);
      if (FArchive.FUtf8Names) slot.UnixMode = UnixModeOf(*file);
    }
  }

  // Stores (up to kStoredLimit bytes) or deflates all of source, with its CRC-32 and sizes.
  void PackData(PackedEntry& slot, rtl::TStream& source, const rtl::String& name, int worker) {
    slot.Data = std::make_unique<rtl::TMemoryStream>();
    const bool stored = source.Size() <= kStoredLimit;
    uLong crc = crc32_z(0L, Z_NULL, 0);
    int64_t total = 0;
    const auto count = [&](const uint8_t* data, size_t n) {
      if (FCancel.load(std::memory_order_relaxed)) throw PackCancelled{};
      crc = crc32_z(crc, data, n);
      total += static_cast<int64_t>(n);
    };
    if (stored) {
      ktzlib::ForEachBlock(source, [&](const uint8_t* data, size_t n) {
        count(data, n);
        slot.Data->WriteBuffer(data, static_cast<int64_t>(n));
      });
    } else {
      std::unique_ptr<ktzlib::Deflater>& deflater = FDeflaters[static_cast<size_t>(worker)];
      if (!deflater) {
        deflater =
            std::make_unique<ktzlib::Deflater>(*slot.Data, ktzlib::ZLevel(gzDefault), -MAX_WBITS);
      } else {
        deflater->Reset(*slot.Data);
      }
      ktzlib::ForEachBlock(source, [&](const uint8_t* data, size_t n) {
        count(data, n);
        deflater->Add(data, n);
      });
      deflater->Finish();
    }
    slot.Method = stored ? 0 : 8;
    slot.CompressedSize = Fit32(slot.Data->Size(), u"Entry " + name);
    slot.UnCompressedSize = Fit32(total, u"Entry " + name);
    slot.Crc = static_cast<uint32_t>(crc);
  }

  // On the calling thread: the entry's records go to the output, then OnProgress runs.
  void WriteEntry(size_t index, PackedEntry& slot) {
    const int line = static_cast<int>(index);
    auto record = NewRecord(line);
    TktZipLocalFileHeader& header = record->LocalFileHeader();
    header.SetCompressionMethod(slot.Method);
    header.SetCompressedSize(slot.CompressedSize);
    header.SetUnCompressedSize(slot.UnCompressedSize);
    header.SetCrc32(slot.Crc);
    record->SetFileData(slot.Data.get());
    const DosStamp stamp = FStreams.empty() ? slot.Stamp : DosNow();
    record->SetOffset(Fit32(Position(), u"The ZIP archive"));
    header.SetLastModFileDate(stamp.Date);
    header.SetLastModFileTime(stamp.Time);
    const int64_t staged = FStage.Size();
    try {
      record->SaveToStream(FStage);
    } catch (...) {
      FStage.SetSize(staged);  // no part of an entry stays staged
      record->SetFileData(nullptr);
      throw;
    }
    record->SetFileData(nullptr);
    slot.Data.reset();
    FRecords.push_back(std::move(record));
    FModes.push_back(slot.UnixMode);
    FLines.PutObject(line, FRecords.back().get());
    if (FArchive.FProgress || FStage.Size() >= kStagePiece) Flush();
    if (FArchive.FProgress) FArchive.FProgress(&FArchive);
  }

  // Writes the staged entries out, for a failing save: it keeps what was complete.
  void FlushAfterFailure() noexcept {
    try {
      Flush();
    } catch (...) {
      // The output itself is failing; its first error is the one that leaves.
    }
  }

  void Finish() {
    const int64_t start = Position();
    for (size_t i = 0; i < FRecords.size(); ++i) {
      const TktZipLocalFile* record = FRecords[i].get();
      const TktZipLocalFileHeader& local = record->LocalFileHeader();
      TktZipFileHeader central;
      central.SetCompressionMethod(local.CompressionMethod());
      central.SetLastModFileTime(local.LastModFileTime());
      central.SetLastModFileDate(local.LastModFileDate());
      central.SetGeneralPurpose(local.GeneralPurpose());
      central.SetCrc32(local.Crc32());
      central.SetCompressedSize(local.CompressedSize());
      central.SetUnCompressedSize(local.UnCompressedSize());
      central.SetRelativeOffsetLocalHeader(record->Offset());
      central.SetFileName(local.FileName());
      if (FArchive.FUtf8Names) {
        central.SetVersionMadeBy(kMadeByUnix);
        central.SetExternalFileAttribute(FModes[i] << 16);
      }
      central.SaveToStream(FStage);
    }
    const int64_t end = Position();
    const auto count = static_cast<uint16_t>(FRecords.size());
    FEnd.SetTotalOfEntriesCentralDirOnDisk(count);
    FEnd.SetTotalOfEntriesCentralDir(count);
    FEnd.SetSizeOfCentralDir(Fit32(end - start, u"The ZIP central directory"));
    FEnd.SetOffsetStartingDiskDir(Fit32(start, u"The ZIP archive"));
    FEnd.SaveToStream(FStage);
    Flush();
  }

  // The output stream's position once everything staged is written.
  int64_t Position() { return FBase + FStage.Size(); }

  void Flush() {
    const int64_t size = FStage.Size();
    if (size == 0) return;
    FStream.WriteBuffer(FStage.Memory(), size);
    FBase += size;
    FStage.SetSize(0);
  }

  std::unique_ptr<TktZipLocalFile> NewRecord(int index) {
    auto record = std::make_unique<TktZipLocalFile>();
    rtl::AnsiString name = FArchive.NameBytes(FLines.Get(index));
    if (InsideRoot(name, FArchive.FRootFolder)) name.erase(0, FArchive.FRootFolder.size());
    record->LocalFileHeader().SetFileName(name);
    if (FArchive.FUtf8Names) record->LocalFileHeader().SetGeneralPurpose(kLanguageEncodingFlag);
    return record;
  }

  TktZipArchive& FArchive;
  rtl::TStream& FStream;
  rtl::TStrings& FLines;
  const std::vector<rtl::TStream*> FStreams;
  // What the workers read: the names, their slots and their deflaters, one per worker.
  std::vector<rtl::String> FNames;
  std::vector<PackedEntry> FSlots;
  std::vector<std::unique_ptr<ktzlib::Deflater>> FDeflaters;
  std::atomic<bool> FCancel{false};
  TktZipCentralDirectory FEnd;
  rtl::TMemoryStream FStage;
  int64_t FBase = 0;
  std::vector<std::unique_ptr<TktZipLocalFile>> FRecords;
  std::vector<uint32_t> FModes;  // each record's Unix mode, for the central headers
};

TktZipArchive::TktZipArchive()
    : FErrors(rtl::New<rtl::TStringList>()),
      FFileList(rtl::New<rtl::TStringList>()),
      FUnstorable(rtl::New<rtl::TStringList>()) {
  Clear();
}

TktZipArchive::~TktZipArchive() = default;

void TktZipArchive::Clear() {
  FErrors->Clear();
  FFileList->Clear();
  FUnstorable->Clear();
  FRootFolder.clear();
  FComment.clear();
}

// Names and paths in the system's 8-bit (ANSI) code page, or in UTF-8, and back.
rtl::AnsiString TktZipArchive::NameBytes(const rtl::String& name) const {
  return FUtf8Names ? rtl::StringToUtf8(name) : ktStrToAnsi(name, 0);
}

rtl::String TktZipArchive::NameText(const rtl::AnsiString& bytes) const {
  return FUtf8Names ? rtl::Utf8ToString(bytes) : ktAnsiToStr(bytes, 0);
}

int32_t TktZipArchive::GetCount() const {
  return FFileList->Count();
}

void TktZipArchive::AddFile(const rtl::AnsiString& FileName) {
  const rtl::String name = NameText(FileName);
  const ktzip_internal::PathLookup at = ktzip_internal::LookUp(name);
  const ktzip_internal::FileCheck check = at.Folder == -1
                                              ? ktzip_internal::FileCheck{false, at.Error}
                                              : ktzip_internal::CheckFile(at.Folder, at.Leaf);
  AddLookedUp(FileName, check.Missing, check.Error);
}

void TktZipArchive::AddLookedUp(const rtl::AnsiString& FileName, bool missing, int error) {
  const rtl::String name = NameText(FileName);
  // Missing (or no regular file), or out of reach (a folder on the way that may not be
  // searched) or unreadable: a file that cannot be read would end the save half-way, so it
  // is reported here instead.
  if (missing) {
    FErrors->Add(u"File " + name + u" not found!");
    return;
  }
  if (error != 0) {
    FErrors->Add(u"File " + name + u" cannot be read: " + rtl::SysErrorMessage(error));
    return;
  }
  FFileList->Add(name);
  if (FRootFolder.empty()) {
    const size_t slash = FileName.find_last_of("/\\");
    if (slash != rtl::AnsiString::npos) FRootFolder = FileName.substr(0, slash + 1);
  }
}

void TktZipArchive::AddDir(const rtl::AnsiString& DirName) {
  namespace zi = ktzip_internal;
  const zi::PathLookup at = zi::LookUp(NameText(DirName));
  struct stat st {};
  if (DirName.empty() || at.Folder == -1 || ::fstatat(at.Folder, at.Leaf.c_str(), &st, 0) != 0 ||
      !S_ISDIR(st.st_mode)) {
    return;
  }
  // The walk holds each folder on its way open and looks its entries up from there, so that
  // no path grows past what the system takes; folders are known by device and inode.
  struct Frame {
    rtl::AnsiString Dir;
    zi::Descriptor Folder;
    std::vector<zi::FolderEntry> Entries;
    size_t Next = 0;
  };
  std::set<std::pair<dev_t, ino_t>> seen;
  std::vector<Frame> stack;
  const auto enter = [&](int parent, const std::string& leaf, const rtl::AnsiString& dir) {
    rtl::AnsiString withSlash = dir;
    if (withSlash.back() != '/') withSlash += '/';
    const rtl::String path = NameText(withSlash);
    zi::Descriptor folder = zi::OpenFolder(parent, leaf);
    int error = folder.Get() < 0 ? errno : 0;
    struct stat self {};
    if (error == 0 && ::fstat(folder.Get(), &self) != 0) error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      // Listed as a folder but gone meanwhile.
      FErrors->Add(u"Folder " + path + u" not found!");
      return;
    }
    if (error == 0 && !seen.insert({self.st_dev, self.st_ino}).second) return;  // met before
    std::vector<zi::FolderEntry> entries;
    if (error == 0) entries = zi::ListFolder(folder.Get(), error);
    if (error != 0) {
      FErrors->Add(u"Folder " + path + u" cannot be read: " + rtl::SysErrorMessage(error));
      return;
    }
    stack.push_back(Frame{withSlash, std::move(folder), std::move(entries)});
  };
  // Depth first without recursion: a subfolder is walked as soon as it is met.
  enter(at.Folder, at.Leaf, DirName);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.Next == top.Entries.size()) {
      stack.pop_back();
      continue;
    }
    const zi::FolderEntry& entry = top.Entries[top.Next++];
    const rtl::AnsiString path = top.Dir + NameBytes(entry.Name);
    if (NameText(NameBytes(entry.Name)) != entry.Name) {
      // The code page has no room for the name: the report it always gave, under the name
      // the code page makes of it, without looking that name up.
      FErrors->Add((entry.Folder ? u"Folder " : u"File ") + NameText(path) +
                   (entry.Folder ? u"/ not found!" : u" not found!"));
      FUnstorable->Add(NameText(top.Dir) + entry.Name);
    } else if (!entry.Folder) {
      const zi::FileCheck check = zi::CheckFile(top.Folder.Get(), rtl::StringToUtf8(entry.Name));
      AddLookedUp(path, check.Missing, check.Error);
    } else {
      const int parent = top.Folder.Get();
      enter(parent, rtl::StringToUtf8(entry.Name), path);  // may move the frames
    }
  }
}

void TktZipArchive::SaveToFile(const rtl::AnsiString& Filename) {
  const rtl::String target = NameText(Filename);
  if (rtl::FileExists(target)) {
    // Refused where making the target anew is: without write permission, or while another
    // stream holds it with writes denied.
    try {
      rtl::TFileStream probe(target, rtl::fmOpenWrite | rtl::fmShareExclusive);
    } catch (const rtl::EFOpenError& e) {
      const rtl::String opening = u"Cannot open";
      const rtl::String message = e.Message();
      throw rtl::EFCreateError(message.compare(0, opening.size(), opening) == 0
                                   ? u"Cannot create" + message.substr(opening.size())
                                   : message);
    }
  }
  // An archive never packs itself, nor what an unfinished save of it left behind.
  ktzip_internal::DropSaveFiles(*FFileList, target);
  // The archive takes the target's place only when whole, so a save that fails leaves the
  // archive that was there.
  rtl::WriteFileReplacing(target, [this](rtl::TStream& file) { SaveToStream(file); });
}

void TktZipArchive::SaveToStream(rtl::TStream& Stream) {
  rtl::TStringList& lines = *FFileList;
  struct ClearSlots {
    rtl::TStringList& Lines;
    ~ClearSlots() {
      for (int i = 0; i < Lines.Count(); ++i) Lines.PutObject(i, nullptr);
    }
  } clearSlots{lines};
  Saver(*this, Stream, lines).Run(Threads());
}

void TktZipArchive::SaveToStreamFromList(rtl::TStream& Stream, rtl::TStrings& FileStreams) {
  std::vector<rtl::TObject*> objects;
  std::vector<rtl::TStream*> streams;
  for (int i = 0; i < FileStreams.Count(); ++i) {
    objects.push_back(FileStreams.Objects(i));
    streams.push_back(dynamic_cast<rtl::TStream*>(objects.back()));
    if (streams.back() == nullptr) {
      throw EktZipError(u"ZIP entry " + FileStreams.Get(i) + u" has no stream");
    }
  }
  struct RestoreSlots {
    rtl::TStrings& Lines;
    const std::vector<rtl::TObject*>& Objects;
    ~RestoreSlots() {
      for (int i = 0; i < Lines.Count() && i < static_cast<int>(Objects.size()); ++i) {
        Lines.PutObject(i, Objects[static_cast<size_t>(i)]);
      }
    }
  } restoreSlots{FileStreams, objects};
  // A stream named by two lines is read once for each: those reads must not overlap.
  std::vector<rtl::TStream*> distinct = streams;
  std::sort(distinct.begin(), distinct.end());
  const bool shared = std::adjacent_find(distinct.begin(), distinct.end()) != distinct.end();
  Saver(*this, Stream, FileStreams, std::move(streams)).Run(shared ? 1 : Threads());
}

int TktZipArchive::Threads() const {
  return FThreadCount > 0 ? FThreadCount : ktProcessorCount();
}

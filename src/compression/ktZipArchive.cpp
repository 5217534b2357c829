// The ZIP archive builder: collects names, then writes local records, the central directory
// and the end record in one pass.
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <initializer_list>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <doZeraDazivod23/compression/ktZip.h>
#include <doZeraDazivod23/core/ktCore.h>
#include <doZeraDazivod23/hashing/ktCRC32.h>
#include <doZeraDazivod23/platform/rtl/FileReplace.h>
#include <doZeraDazivod23/platform/rtl/SysUtils.h>
#include <doZeraDazivod23/platform/winapi/FileTimes.h>
#include <doZeraDazivod23/threading/ktOrderedPool.h>
#include "compression/ktZStream.h"
#include "compression/ktZipFiles.h"

namespace {

constexpr int64_t kStoredLimit = 128;
// A 32-bit size or offset field holding this says its value is in the ZIP64 extra field; a
// 16-bit count holding kCountInZip64 says the count is in the ZIP64 end record.
constexpr uint64_t kInZip64 = 0xFFFFFFFF;
constexpr int kCountInZip64 = 0xFFFF;
constexpr uint16_t kVersionZip64 = 45;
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

// A 32-bit field's value: the value itself, or the mark that sends readers to ZIP64.
uint32_t Field32(uint64_t value) {
  return value >= kInZip64 ? static_cast<uint32_t>(kInZip64) : static_cast<uint32_t>(value);
}

void Append16(rtl::AnsiString& b, uint16_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>(v >> 8);
}
void Append32(rtl::AnsiString& b, uint32_t v) {
  Append16(b, static_cast<uint16_t>(v));
  Append16(b, static_cast<uint16_t>(v >> 16));
}
void Append64(rtl::AnsiString& b, uint64_t v) {
  Append32(b, static_cast<uint32_t>(v));
  Append32(b, static_cast<uint32_t>(v >> 32));
}

// The ZIP64 extended information extra field (0x0001) of the values that do not fit their
// 32-bit fields, in the order the format gives them; empty when all fit.
rtl::AnsiString Zip64Extra(std::initializer_list<uint64_t> values) {
  rtl::AnsiString data;
  for (const uint64_t v : values) {
    if (v >= kInZip64) Append64(data, v);
  }
  if (data.empty()) return data;
  rtl::AnsiString field;
  Append16(field, 0x0001);
  Append16(field, static_cast<uint16_t>(data.size()));
  return field + data;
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
  uint64_t CompressedSize = 0;
  uint64_t UnCompressedSize = 0;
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
      PackData(slot, data, worker);
    } else {
      const std::unique_ptr<rtl::THandleStream> file = ktzip_internal::OpenForReading(name);
      PackData(slot, *file, worker);
      slot.Stamp = DosOfFile(*file);
      if (FArchive.FUtf8Names) slot.UnixMode = UnixModeOf(*file);
    }
  }

  // Stores (up to kStoredLimit bytes) or deflates all of source, with its CRC-32 and sizes.
  void PackData(PackedEntry& slot, rtl::TStream& source, int worker) {
    slot.Data = std::make_unique<rtl::TMemoryStream>();
    const bool stored = source.Size() <= kStoredLimit;
    uint32_t crc = 0;
    int64_t total = 0;
    const auto count = [&](const uint8_t* data, size_t n) {
      if (FCancel.load(std::memory_order_relaxed)) throw PackCancelled{};
      crc = ktCRC32Update(crc, data, n);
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
    slot.CompressedSize = static_cast<uint64_t>(slot.Data->Size());
    slot.UnCompressedSize = static_cast<uint64_t>(total);
    slot.Crc = crc;
  }

  // On the calling thread: the entry's records go to the output, then OnProgress runs.
  void WriteEntry(size_t index, PackedEntry& slot) {
    const int line = static_cast<int>(index);
    auto record = NewRecord(line);
    TktZipLocalFileHeader& header = record->LocalFileHeader();
    header.SetCompressionMethod(slot.Method);
    header.SetCrc32(slot.Crc);
    // An entry of 4 GiB or more gives both sizes in a ZIP64 field of its local header.
    if (slot.UnCompressedSize >= kInZip64 || slot.CompressedSize >= kInZip64) {
      header.SetVersion(kVersionZip64);
      header.SetCompressedSize(static_cast<uint32_t>(kInZip64));
      header.SetUnCompressedSize(static_cast<uint32_t>(kInZip64));
      rtl::AnsiString extra;
      Append16(extra, 0x0001);
      Append16(extra, 16);
      Append64(extra, slot.UnCompressedSize);
      Append64(extra, slot.CompressedSize);
      header.SetExtraField(extra);
    } else {
      header.SetCompressedSize(static_cast<uint32_t>(slot.CompressedSize));
      header.SetUnCompressedSize(static_cast<uint32_t>(slot.UnCompressedSize));
    }
    record->SetFileData(slot.Data.get());
    const DosStamp stamp = FStreams.empty() ? slot.Stamp : DosNow();
    const uint64_t offset = static_cast<uint64_t>(Position());
    record->SetOffset(Field32(offset));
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
    FSizes.push_back({slot.UnCompressedSize, slot.CompressedSize, offset});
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
    const uint64_t start = static_cast<uint64_t>(Position());
    for (size_t i = 0; i < FRecords.size(); ++i) {
      const TktZipLocalFileHeader& local = FRecords[i]->LocalFileHeader();
      const EntrySizes& sizes = FSizes[i];
      TktZipFileHeader central;
      central.SetCompressionMethod(local.CompressionMethod());
      central.SetLastModFileTime(local.LastModFileTime());
      central.SetLastModFileDate(local.LastModFileDate());
      central.SetGeneralPurpose(local.GeneralPurpose());
      central.SetCrc32(local.Crc32());
      central.SetCompressedSize(Field32(sizes.Compressed));
      central.SetUnCompressedSize(Field32(sizes.UnCompressed));
      central.SetRelativeOffsetLocalHeader(Field32(sizes.Offset));
      central.SetFileName(local.FileName());
      const rtl::AnsiString extra =
          Zip64Extra({sizes.UnCompressed, sizes.Compressed, sizes.Offset});
      if (!extra.empty()) {
        central.SetExtraField(extra);
        central.SetVersionNeeded(kVersionZip64);
      }
      if (FArchive.FUtf8Names) {
        central.SetVersionMadeBy(kMadeByUnix);
        central.SetExternalFileAttribute(FModes[i] << 16);
      }
      central.SaveToStream(FStage);
    }
    const uint64_t end = static_cast<uint64_t>(Position());
    const uint64_t count = FRecords.size();
    const uint64_t size = end - start;
    // ZIP64 end records only where the end record cannot hold the count, size or offset.
    if (count > static_cast<uint64_t>(kCountInZip64) || size >= kInZip64 || start >= kInZip64) {
      rtl::AnsiString records;
      Append32(records, 0x06064B50);
      Append64(records, 44);             // the record's size after this field
      Append16(records, kVersionZip64);  // made by
      Append16(records, kVersionZip64);  // needed
      Append32(records, 0);              // this disk
      Append32(records, 0);              // the disk where the directory starts
      Append64(records, count);
      Append64(records, count);
      Append64(records, size);
      Append64(records, start);
      Append32(records, 0x07064B50);  // the locator
      Append32(records, 0);
      Append64(records, end);
      Append32(records, 1);  // disks
      FStage.WriteBuffer(records.data(), static_cast<int64_t>(records.size()));
    }
    const auto count16 = static_cast<uint16_t>(std::min<uint64_t>(count, kCountInZip64));
    FEnd.SetTotalOfEntriesCentralDirOnDisk(count16);
    FEnd.SetTotalOfEntriesCentralDir(count16);
    FEnd.SetSizeOfCentralDir(Field32(size));
    FEnd.SetOffsetStartingDiskDir(Field32(start));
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
  // Each written entry's sizes and offset at full width, for its central header.
  struct EntrySizes {
    uint64_t UnCompressed, Compressed, Offset;
  };
  std::vector<EntrySizes> FSizes;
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
  // An archive never packs itself, nor what an unfinished save of it left behind.
  ktzip_internal::DropSaveFiles(*FFileList, target);
  // The archive takes the target's place only when whole, so a save that fails leaves the
  // archive that was there. A target the caller may not write, or that another stream holds
  // with writes denied, is refused before anything is packed, as making it anew would be.
  rtl::TReplaceOptions options;
  options.RespectShareLocks = true;
  rtl::WriteFileReplacing(
      target, [this](rtl::TStream& file) { SaveToStream(file); }, options);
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

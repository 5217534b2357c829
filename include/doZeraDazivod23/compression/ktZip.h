// The unit ktZip: the ZIP records and the archive builder.
#pragma once

#include <cstdint>
#include <functional>

#include <doZeraDazivod23/compression/ktZipRecords.h>
#include <doZeraDazivod23/core/ktExport.h>
#include <doZeraDazivod23/platform/rtl/Classes.h>
#include <doZeraDazivod23/platform/rtl/Object.h>
#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>

// An event: a callback taking the sender.
using TktNotifyEvent = std::function<void(rtl::TObject* Sender)>;

// Packs files, folder trees or caller-supplied streams into one ZIP archive (no encryption,
// names in the ANSI code page or, with Utf8Names, in UTF-8). Entries of up to 128 bytes are
// stored, larger ones deflated at zlib's default level. ZIP64 records are written only
// where they are needed: an entry of 4 GiB or more gets them in its local and central
// headers, an entry whose offset reaches 4 GiB in its central header, and more than 65535
// entries or a directory past 4 GiB give the ZIP64 end record and locator; those records,
// and only those, say version 45 is needed. Other archives have none.
class KT_API TktZipArchive : public rtl::TObject {
  RTL_CLASS(TktZipArchive, rtl::TObject)
 public:
  TktZipArchive();
  ~TktZipArchive() override;

  // Empties the file list and Errors; RootFolder and Comment become empty.
  void Clear();
  // Adds an existing regular file (links followed) to the list; the first file accepted
  // while RootFolder is empty sets it to the file's folder (up to the last '/' or '\').
  // A file that is missing (or no regular file) adds "File NAME not found!" to Errors, one
  // that cannot be reached or opened for reading "File NAME cannot be read: REASON". A path
  // longer than the system's PATH_MAX is looked up folder by folder, and saved the same way.
  void AddFile(const rtl::AnsiString& FileName);
  // Adds every file of a folder tree, depth first in name order, skipping hidden entries
  // (names starting with "."), entries that are neither files nor folders, and folders met
  // before (known by device and inode: a link back up the tree, a second link to a folder).
  // A folder that does not exist is ignored. The walk opens each folder from its parent's
  // descriptor, so paths past PATH_MAX are walked and their files added. A folder met in the
  // walk that is gone meanwhile adds "Folder PATH/ not found!" to Errors, one that cannot
  // be opened or listed (no permission, too many open folders) "Folder PATH/ cannot be
  // read: REASON"; each file AddFile would refuse adds its message. An entry whose name the
  // archive's code page cannot hold is reported as not found under the name the code page makes of
  // it, as before, is never looked up by that name (another entry may bear it), and its real path
  // is added to UnstorableNames.
  void AddDir(const rtl::AnsiString& DirName);
  // The paths (as the file system names them) of the entries that AddDir met and left out
  // because the archive's names cannot hold them; emptied by Clear.
  const rtl::TStringList& UnstorableNames() const { return *FUnstorable; }
  int32_t GetCount() const;
  int32_t FileCount() const { return GetCount(); }

  // Writes the archive in place of the file (see rtl::WriteFileReplacing): the file is
  // replaced only once the archive is whole and on the disk, keeps its mode, and a link is
  // replaced where it points; a save that fails leaves the old archive and no temporary
  // file. Entries that are the target itself (by any name) or temporary files of saves to
  // it are dropped from the list first. An existing file that could not be made anew (no
  // write permission, or held by a stream with writes denied) raises EFCreateError; devices
  // and pipes are written through. A failed rename raises rtl::EOSError.
  void SaveToFile(const rtl::AnsiString& Filename);
  // Writes the archive of the file list at the stream's position; offsets count from the
  // stream's start. A file that cannot be opened raises EFOpenError. Every record made is
  // released, also on failure.
  void SaveToStream(rtl::TStream& Stream);
  // The same for entries named by the lines of FileStreams, each line's object being the
  // TStream with its data (read whole from its first byte). Entries carry the current
  // local time. A line without a stream raises EktZipError before anything is written.
  // The objects of FileStreams are the caller's streams again when it returns.
  void SaveToStreamFromList(rtl::TStream& Stream, rtl::TStrings& FileStreams);

  // Messages about names that were not added.
  rtl::TStringList& Errors() { return *FErrors; }
  const rtl::TStringList& Errors() const { return *FErrors; }
  // Written into the end record's comment field.
  const rtl::AnsiString& Comment() const { return FComment; }
  void SetComment(const rtl::AnsiString& value) { FComment = value; }
  // Removed from the start of the entry names that begin with it (case significant) at a
  // folder boundary: RootFolder ends in '/' or '\', or the name goes on with one there.
  // Other names, those of files outside the root, are kept whole (data/ is no part of
  // olddata/a.txt).
  const rtl::AnsiString& RootFolder() const { return FRootFolder; }
  void SetRootFolder(const rtl::AnsiString& value) { FRootFolder = value; }
  // Threads that read and deflate the entries of a save: 0 (the default) for one per
  // processor the process may use. Entries are written in their order whatever the number,
  // so the archive is the same; with 1 the calling thread does all the work. OnProgress and
  // the writes to the output always run on the calling thread. The streams of
  // SaveToStreamFromList are read on the threads, each by one at a time: streams that share
  // state without a lock of their own need 1 (a stream named twice is read on one thread).
  int ThreadCount() const { return FThreadCount; }
  void SetThreadCount(int value) { FThreadCount = value < 0 ? 0 : value; }
  // Called once per entry, after its local header and data are written, on the calling
  // thread and in entry order.
  const TktNotifyEvent& OnProgress() const { return FProgress; }
  void SetOnProgress(TktNotifyEvent value) { FProgress = std::move(value); }
  // Off by default: names are 8-bit text in the ANSI code page and archives are as they
  // always were. When on, the 8-bit names that AddFile, AddDir, SaveToFile and RootFolder
  // take are UTF-8, and every entry's name is stored in UTF-8 with the language-encoding
  // flag (general purpose bit 11) set in its local and central headers; the central headers
  // then name a Unix host (version made by 0x0314), without which some readers convert the
  // names from an MS-DOS code page, and a Unix mode in the high half of the external
  // attributes: a regular file with the permission bits of the file read (rw-r--r-- for the
  // streams of SaveToStreamFromList). Clear keeps the setting.
  bool Utf8Names() const { return FUtf8Names; }
  void SetUtf8Names(bool value) { FUtf8Names = value; }

 private:
  class Saver;
  // The threads a save uses: ThreadCount(), or the processors when it is 0.
  int Threads() const;
  // AddFile once the file is looked up: adds it, or the message of why it cannot be.
  void AddLookedUp(const rtl::AnsiString& FileName, bool missing, int error);
  // A name as the archive's 8-bit text (ANSI or UTF-8), and back.
  rtl::AnsiString NameBytes(const rtl::String& name) const;
  rtl::String NameText(const rtl::AnsiString& bytes) const;
  rtl::AnsiString FRootFolder;
  rtl::Owned<rtl::TStringList> FErrors;
  rtl::Owned<rtl::TStringList> FFileList;
  rtl::Owned<rtl::TStringList> FUnstorable;
  rtl::AnsiString FComment;
  TktNotifyEvent FProgress;
  int FThreadCount = 0;
  bool FUtf8Names = false;
};

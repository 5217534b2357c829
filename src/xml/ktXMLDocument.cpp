// The document: loading, saving, partial loading and swapping subtrees to a temporary file.
#include <algorithm>

#include <doZeraDazivod23/core/ktCore.h>
#include <doZeraDazivod23/platform/rtl/FileReplace.h>
#include <doZeraDazivod23/platform/rtl/SysUtils.h>
#include <doZeraDazivod23/platform/winapi/Errors.h>
#include <doZeraDazivod23/xml/ktXML.h>

namespace {

// A view of the source of a partial load followed by the temporary file, so that one
// offset tells both apart: positions below the source's size lie in the source, the rest
// in the file. The source is read-only; writes go to the file.
class TktXMLJoinedStream : public rtl::TStream {
  RTL_CLASS(TktXMLJoinedStream, rtl::TStream)
 public:
  TktXMLJoinedStream(rtl::TStream& head, rtl::TStream& tail)
      : FHead(head), FTail(tail), FHeadSize(head.Size()) {}

  int64_t Read(void* buffer, int64_t count) override {
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (done < count) {
      int64_t n;
      if (FPosition < FHeadSize) {
        FHead.SetPosition(FPosition);
        n = FHead.Read(out + done, std::min(count - done, FHeadSize - FPosition));
      } else {
        FTail.SetPosition(FPosition - FHeadSize);
        n = FTail.Read(out + done, count - done);
      }
      if (n <= 0) break;
      done += n;
      FPosition += n;
    }
    return done;
  }

  int64_t Write(const void* buffer, int64_t count) override {
    if (FPosition < FHeadSize) throw rtl::EWriteError(u"Stream write error");
    FTail.SetPosition(FPosition - FHeadSize);
    int64_t n = FTail.Write(buffer, count);
    if (n > 0) FPosition += n;
    return n;
  }

  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override {
    int64_t base = origin == rtl::TSeekOrigin::soBeginning ? 0
                   : origin == rtl::TSeekOrigin::soCurrent ? FPosition
                                                           : Size();
    if (base + offset < 0) throw rtl::EStreamError(u"Seek before the start of the stream");
    FPosition = base + offset;
    return FPosition;
  }
  using rtl::TStream::Seek;

  int64_t Size() override { return FHeadSize + FTail.Size(); }

 private:
  rtl::TStream& FHead;
  rtl::TStream& FTail;
  const int64_t FHeadSize;
  int64_t FPosition = 0;
};

void RemoveFile(const rtl::String& fileName) {
  if (!fileName.empty()) rtl::DeleteFile(fileName);
}

}  // namespace

TktXMLDocument::TktXMLDocument() : FRoot(rtl::New<TktXMLItem>()) {}

TktXMLDocument::~TktXMLDocument() {
  DeleteTempFile();
  FRoot.reset();
}

void TktXMLDocument::Clear() {
  FRoot->Clear();
  DeleteTempFile();
}

void TktXMLDocument::CreateTempFile() {
  if (FTempFileCreated) return;
  rtl::String path = ktGetTempFileName(FTempDir, u"kt");
  if (path.empty()) {
    // Name the folder that was tried, not the empty file name.
    const winapi::DWORD error = winapi::GetLastError();
    const rtl::String folder =
        !FTempDir.empty() && rtl::DirectoryExists(FTempDir) ? FTempDir : ktGetTemporaryFolder();
    const rtl::String reason =
        error == winapi::ERROR_ACCESS_DENIED ? u": access denied"
        : error == winapi::ERROR_FILE_NOT_FOUND || error == winapi::ERROR_PATH_NOT_FOUND
            ? u": no such folder"
            : u"";
    throw rtl::EFCreateError(u"Cannot create a temporary file in the folder \"" +
                             (folder.empty() ? rtl::String(u"$TMPDIR") : folder) + u"\"" + reason);
  }
  rtl::Owned<rtl::TStream> file;
  try {
    file = rtl::New<rtl::TFileStream>(path, rtl::fmOpenReadWrite | rtl::fmShareExclusive);
  } catch (...) {
    RemoveFile(path);
    throw;
  }
  FTempFile = path;
  FTempFileStream = std::move(file);
  FTempFileCreated = true;
  if (FTempStream) {
    // Items swapped out by a partial load point into the source; keep those offsets valid.
    FJoinedStream = rtl::New<TktXMLJoinedStream>(*FTempStream, *FTempFileStream);
    FTempStream = FJoinedStream.get();
  } else {
    FTempStream = FTempFileStream.get();
  }
}

void TktXMLDocument::DeleteTempFile() {
  FTempStream = nullptr;
  FJoinedStream.reset();
  if (FTempFileCreated) {
    FTempFileStream.reset();
    RemoveFile(FTempFile);
    FTempFileCreated = false;
  }
  FSourceStream.reset();
  FAdoptedStreams.clear();
}

void TktXMLDocument::AdoptStream(rtl::Owned<rtl::TStream> stream) {
  if (!stream) return;
  if (FTempStream == nullptr) {
    FSourceStream = std::move(stream);
    FTempStream = FSourceStream.get();
  } else {
    FAdoptedStreams.push_back(std::move(stream));
  }
}

void TktXMLDocument::UnloadItem(TktXMLItem* item) {
  if (item == nullptr || !item->Loaded() || !item->Unloadable()) return;
  CreateTempFile();
  // The markup is built in memory first: swapped-out items below this one are read back
  // from the temp stream while they are written, which cannot share it with the output.
  rtl::TMemoryStream markup;
  {
    TktXMLWriter writer(markup);
    writer.SetTempStream(FTempStream);
    writer.WriteRootItem(*item);
  }
  int64_t offset = FTempStream->Seek(0, rtl::TSeekOrigin::soEnd);
  FTempStream->WriteBuffer(markup.Memory(), markup.Size());
  item->SetOffset(offset);
  item->Clear();
}

void TktXMLDocument::LoadItem(TktXMLItem* item) {
  if (item == nullptr || FTempStream == nullptr || !item->Unloadable() || item->Loaded()) return;
  try {
    TktXMLReader reader(*FTempStream);
    reader.SetPosition(item->GetOffset());
    reader.ReadRootItem(*item, true);
  } catch (...) {
    // Back to swapped out, without the children read before the error.
    item->Clear();
    throw;
  }
  item->FLoaded = true;
}

void TktXMLDocument::ResetRoot() {
  // The root takes the stream's root element whole; nothing of the previous tree stays.
  FRoot->Clear();
  FRoot->FName.Clear();
  FRoot->FText.Clear();
  FRoot->FValue.Clear();
  FRoot->FOffset = 0;
  FRoot->FUnloadable = false;
  FRoot->FLoaded = true;
}

void TktXMLDocument::LoadFromStream(rtl::TStream* stream, bool allowPartialLoading) {
  DeleteTempFile();
  ResetRoot();
  {
    TktXMLReader reader(*stream);
    reader.ReadHeader();
    FOldVersion = reader.OldFormat();
    reader.ReadRootItem(*FRoot, !allowPartialLoading);
  }
  if (allowPartialLoading) {
    FSourceStream.reset(stream);
    FTempStream = stream;
  }
}

void TktXMLDocument::LoadFromStream(rtl::Owned<rtl::TStream>& stream, bool allowPartialLoading) {
  LoadFromStream(stream.get(), allowPartialLoading);
  if (allowPartialLoading) static_cast<void>(stream.release());
}

void TktXMLDocument::LoadFromFile(const rtl::String& fileName) {
  rtl::Owned<rtl::TStream> file =
      rtl::New<rtl::TFileStream>(fileName, rtl::fmOpenRead | rtl::fmShareDenyWrite);
  LoadFromStream(file, true);
}

void TktXMLDocument::SaveToStream(rtl::TStream& stream) {
  TktXMLWriter writer(stream);
  writer.SetTempStream(FTempStream);
  writer.SetAutoIndent(FAutoIndent);
  writer.WriteHeader();
  writer.WriteRootItem(*FRoot);
}

void TktXMLDocument::SaveToFile(const rtl::String& fileName) {
  // The swap data is dropped only after the replace, so a failure leaves the document as it
  // was.
  rtl::WriteFileReplacing(fileName, [this](rtl::TStream& out) { SaveToStream(out); });
  DeleteTempFile();
  LoadFromFile(fileName);
}

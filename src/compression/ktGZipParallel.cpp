// Gzip members deflated in blocks on a pool of threads and joined into one deflate stream.
#include <doZeraDazivod23/compression/ktGZip.h>

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include <doZeraDazivod23/hashing/ktCRC32.h>
#include <doZeraDazivod23/threading/ktOrderedPool.h>
#include "compression/ktGZipLayout.h"
#include "compression/ktZStream.h"

namespace {

constexpr size_t kBlock = static_cast<size_t>(ktParallelGZipBlock);
// Deflate reaches back at most this far: the dictionary each block gets from the one before.
constexpr size_t kDictionary = size_t{1} << MAX_WBITS;
// Blocks a thread may have in flight ahead of the one being written.
constexpr size_t kBlocksPerThread = 4;
// Deflated blocks waiting to be written, at most (a bound for stored blocks).
constexpr size_t kPackedBudget = size_t{64} << 20;

// The source's bytes by position, for tasks on several threads: a memory stream's in place,
// any other stream's read into the task's buffer, one read at a time.
class SharedSource {
 public:
  explicit SharedSource(rtl::TStream& stream)
      : FStream(stream), FMemory(dynamic_cast<rtl::TCustomMemoryStream*>(&stream)) {}

  bool InPlace() const { return FMemory != nullptr; }

  // The size bytes at offset, in place or in buffer (size bytes long). A source that ends
  // before them has changed since its size was taken.
  const uint8_t* Get(int64_t offset, size_t size, uint8_t* buffer) {
    if (FMemory != nullptr) {
      if (offset + static_cast<int64_t>(size) > FMemory->Size()) ktgzip::SourceChanged();
      return FMemory->Memory() + offset;
    }
    std::lock_guard<std::mutex> lock(FMutex);
    FStream.SetPosition(offset);
    for (size_t got = 0; got < size;) {
      const int64_t n = FStream.Read(buffer + got, static_cast<int64_t>(size - got));
      if (n <= 0) ktgzip::SourceChanged();
      got += static_cast<size_t>(n);
    }
    return buffer;
  }

 private:
  rtl::TStream& FStream;
  rtl::TCustomMemoryStream* const FMemory;
  std::mutex FMutex;
};

// One block's share of the member.
struct Packed {
  rtl::TMemoryStream Data;  // its deflate data
  uint32_t Crc = 0;
  uint32_t Adler = 1;
  size_t Size = 0;
};

// A pass over the source's blocks on the pool: work(block, worker, slot) fills the block's
// slot, and each slot is handed to take in block order.
class BlockPass {
 public:
  BlockPass(SharedSource& source, int64_t size, int threads)
      : FSource(source),
        FSize(size),
        FCount(std::max<size_t>(1, static_cast<size_t>((size + kBlock - 1) / kBlock))),
        FThreads(static_cast<int>(
            std::clamp<size_t>(static_cast<size_t>(std::max(threads, 1)), 1, FCount))),
        FSlots(FThreads == 1 ? 1 : static_cast<size_t>(FThreads) * kBlocksPerThread),
        FBuffers(static_cast<size_t>(FThreads)) {}

  bool Last(size_t block) const { return block + 1 == FCount; }

  // Where block starts and how many bytes it holds.
  int64_t Start(size_t block) const { return static_cast<int64_t>(block * kBlock); }
  size_t Length(size_t block) const {
    return static_cast<size_t>(std::min<int64_t>(FSize - Start(block), kBlock));
  }

  // The block's bytes with up to `before` bytes that precede it; *lead receives how many
  // of those there are.
  const uint8_t* Read(size_t block, int worker, size_t before, size_t* lead) {
    const int64_t start = Start(block);
    *lead = static_cast<size_t>(std::min<int64_t>(start, static_cast<int64_t>(before)));
    std::unique_ptr<uint8_t[]>& buffer = FBuffers[static_cast<size_t>(worker)];
    if (!FSource.InPlace() && !buffer)
      buffer = std::make_unique_for_overwrite<uint8_t[]>(kDictionary + kBlock);
    return FSource.Get(start - static_cast<int64_t>(*lead), *lead + Length(block), buffer.get()) +
           *lead;
  }

  template <class Work, class Take>
  void Run(Work work, Take take) {
    TktOrderedPool pool(FThreads, FCount, FSlots.size(), kPackedBudget,
                        [&](size_t block, int worker) {
                          Packed& slot = FSlots[block % FSlots.size()];
                          work(block, worker, slot);
                          return static_cast<size_t>(slot.Data.Size());
                        });
    for (size_t block = 0; block < FCount; ++block) {
      pool.Collect(block);
      take(FSlots[block % FSlots.size()]);
    }
  }

 private:
  SharedSource& FSource;
  const int64_t FSize;
  const size_t FCount;
  const int FThreads;
  std::vector<Packed> FSlots;
  std::vector<std::unique_ptr<uint8_t[]>> FBuffers;  // per worker, for a source read in copies
};

}  // namespace

void ktCompressStreamParallel(rtl::TStream& ASource, rtl::TStream& ADest,
                              TktCompressionLevel ALevel, const rtl::String& AFileName,
                              int AThreads) {
  const int level = ktzlib::ZLevel(ALevel);
  const int threads = AThreads > 0 ? AThreads : ktProcessorCount();
  const int64_t size = ASource.Size();
  SharedSource source(ASource);
  BlockPass pass(source, size, threads);

  // The Adler-32 of the whole data goes in the header, before any deflate data: a first
  // pass sums the blocks side by side and combines their sums in order.
  uLong adler = adler32_z(0L, Z_NULL, 0);
  pass.Run(
      [&](size_t block, int worker, Packed& slot) {
        size_t lead = 0;
        const uint8_t* data = pass.Read(block, worker, 0, &lead);
        slot.Size = pass.Length(block);
        slot.Adler = static_cast<uint32_t>(adler32_z(adler32_z(0L, Z_NULL, 0), data, slot.Size));
      },
      [&](Packed& slot) {
        adler = adler32_combine(adler, slot.Adler, static_cast<z_off_t>(slot.Size));
      });
  ktgzip::WriteHeader(ADest, AFileName, static_cast<uint32_t>(adler));

  // Each block is a raw deflate stream of its own that starts from the 32 KiB before it, as
  // the single stream would have them in its window; all but the last end on a byte with a
  // sync flush instead of a final block, so the pieces read as one stream.
  std::vector<std::unique_ptr<ktzlib::Deflater>> deflaters(static_cast<size_t>(threads));
  uLong crc = 0;
  uLong again = adler32_z(0L, Z_NULL, 0);
  pass.Run(
      [&](size_t block, int worker, Packed& slot) {
        size_t lead = 0;
        const uint8_t* data = pass.Read(block, worker, kDictionary, &lead);
        slot.Size = pass.Length(block);
        slot.Data.SetSize(0);
        std::unique_ptr<ktzlib::Deflater>& deflater = deflaters[static_cast<size_t>(worker)];
        if (!deflater) {
          deflater = std::make_unique<ktzlib::Deflater>(slot.Data, level, -MAX_WBITS);
        } else {
          deflater->Reset(slot.Data);
        }
        if (lead != 0) deflater->SetDictionary(data - lead, lead);
        deflater->Add(data, slot.Size);
        pass.Last(block) ? deflater->Finish() : deflater->Flush();
        slot.Crc = ktCRC32Update(0, data, slot.Size);
        slot.Adler = static_cast<uint32_t>(adler32_z(adler32_z(0L, Z_NULL, 0), data, slot.Size));
      },
      [&](Packed& slot) {
        if (slot.Data.Size() != 0) ADest.WriteBuffer(slot.Data.Memory(), slot.Data.Size());
        crc = crc32_combine(crc, slot.Crc, static_cast<z_off_t>(slot.Size));
        again = adler32_combine(again, slot.Adler, static_cast<z_off_t>(slot.Size));
      });
  // A source that changed between the passes would leave a member that fails its check, and
  // one that grew past its size a member without its end.
  ASource.SetPosition(size);
  uint8_t more;
  if (again != adler || ASource.Read(&more, 1) != 0) ktgzip::SourceChanged();
  ktgzip::WriteTrailer(ADest, static_cast<uint32_t>(crc), static_cast<uint64_t>(size));
}

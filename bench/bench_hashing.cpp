// CRC-32, MD5, SHA-256, SHA-1 and Base64 against zlib's crc32() and OpenSSL's digests and
// Base64 blocks, on the same bytes in the same run: CRC-32 from 64 bytes to 256 MiB, the
// digests of 256 MiB, Base64
// of 32 MiB (and of 4 KiB). The routines that return a new string allocate it on every
// call, as the peers' runs do; the heap keeps freed blocks of any size for reuse (mallopt),
// so that both sides see the steady state of a long-running process rather than the cost
// of faulting in fresh pages on every call.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <malloc.h>

#include <cstring>
#include <string>
#include <vector>

#include <doZeraDazivod23/hashing/ktCRC32.h>
#include <doZeraDazivod23/hashing/ktHashUtils.h>
#include <doZeraDazivod23/hashing/ktSHA.h>
#include "BenchRatio.h"

#ifdef KT_BENCH_OPENSSL
#include <openssl/evp.h>
#endif

namespace {

// Must stay a multiple of 8, since Data fills the buffer eight bytes at a time, and below 4 GiB,
// since the MD5 row passes the size as 32 bits.
constexpr size_t kHashBytes = 256u << 20;
constexpr size_t kBase64Bytes = 32u << 20;
constexpr size_t kByteLoopBytes = 16u << 20;

// The full size returns the one buffer, made on the first call. Any other size is copied into a
// single shared string, so a reference to it shows other bytes after a call with another such
// size: a benchmark may hold only one prefix at a time. The full buffer never changes.
const std::string& Data(size_t size) {
  static std::string data = [] {
    std::string d(kHashBytes, '\0');
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < d.size(); i += 8) {
      // A xorshift generator with a fixed start, so each run hashes the same bytes.
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      std::memcpy(&d[i], &x, 8);
    }
    return d;
  }();
  static std::string prefix;
  if (size == kHashBytes) return data;
  prefix = data.substr(0, size);
  return prefix;
}

// Filled on the first call only; the benchmark asks for it before its loop, so the copying of 256
// MiB is not timed.
rtl::TMemoryStream& Stream() {
  static rtl::TMemoryStream s;
  if (s.Size() == 0) s.WriteBuffer(Data(kHashBytes).data(), static_cast<int64_t>(kHashBytes));
  return s;
}

// A stream that is not a memory stream, over memory: reads go through the virtual Read.
class ReadOnlyView : public rtl::TStream {
  RTL_CLASS(ReadOnlyView, rtl::TStream)
 public:
  // Keeps a reference and no copy: the string must outlive the view and stay unchanged while it is
  // read.
  explicit ReadOnlyView(const std::string& bytes) : FBytes(bytes) {}
  int64_t Read(void* buffer, int64_t count) override {
    // A read near the end is shortened: with 10 bytes and the position at 8, asking for 4 returns
    // 2 and the next read returns 0. A position past the end also gives 0, as the remainder is
    // then negative.
    const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(FBytes.size()) - FPos);
    if (n <= 0) return 0;
    std::memcpy(buffer, FBytes.data() + FPos, static_cast<size_t>(n));
    FPos += n;
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override {
    // The offset is added to the start, the current position or the end, so -4 from the end of 10
    // bytes gives 6. Nothing is clamped to the size here; Read deals with a position past the end.
    FPos = (origin == rtl::TSeekOrigin::soBeginning ? 0
            : origin == rtl::TSeekOrigin::soCurrent ? FPos
                                                    : static_cast<int64_t>(FBytes.size())) +
           offset;
    return FPos;
  }

 private:
  const std::string& FBytes;
  int64_t FPos = 0;
};

void Bytes(benchmark::State& state, size_t n) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

void BM_ktCRC32(benchmark::State& state) {
  auto& s = Stream();
  for (auto _ : state) benchmark::DoNotOptimize(ktCRC32(s));
  Bytes(state, kHashBytes);
}
void BM_zlib_crc32(benchmark::State& state) {
  const std::string& d = Data(kHashBytes);
  for (auto _ : state) {
    benchmark::DoNotOptimize(crc32_z(0, reinterpret_cast<const Bytef*>(d.data()), d.size()));
  }
  Bytes(state, kHashBytes);
}

// ktCRC32Update against zlib's crc32_z on buffers of one size.
void CrcOfSize(benchmark::State& state, size_t n, bool ours) {
  const std::string& d = Data(kHashBytes);
  const auto* p = reinterpret_cast<const uint8_t*>(d.data());
  for (auto _ : state) {
    const uint32_t crc = ours ? ktCRC32Update(0, p, n) : static_cast<uint32_t>(crc32_z(0, p, n));
    benchmark::DoNotOptimize(crc);
  }
  Bytes(state, n);
}

// ktCRC32 over a stream read in blocks, against the byte-per-read loop with a table.
void BM_ktCRC32_blockReads(benchmark::State& state) {
  const std::string& d = Data(kByteLoopBytes);
  ReadOnlyView view(d);
  for (auto _ : state) benchmark::DoNotOptimize(ktCRC32(view));
  Bytes(state, kByteLoopBytes);
}
void BM_CRC32_byteReads(benchmark::State& state) {
  const std::string& d = Data(kByteLoopBytes);
  ReadOnlyView view(d);
  static uint32_t table[256];
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // One step of the reflected CRC-32: the subtraction gives all ones when the low bit is set and
    // 0 otherwise, so the polynomial is applied only when a 1 is shifted out. For i = 128, seven
    // steps just shift down to 1 and the eighth gives 0xEDB88320.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    table[i] = c;
  }
  for (auto _ : state) {
    // The previous iteration left the view at its end; without this the loop below would have
    // nothing to read.
    view.SetPosition(0);
    uint32_t crc = 0xFFFFFFFFu;
    const int64_t size = view.Size();
    uint8_t b = 0;
    while (view.Position() < size) {
      view.Read(&b, 1);
      // The low byte of the sum, combined with the new byte, picks the table entry, and the rest
      // moves down by eight bits. The all-ones start and the final inversion belong to the
      // standard CRC-32.
      crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    }
    benchmark::DoNotOptimize(crc ^ 0xFFFFFFFFu);
  }
  Bytes(state, kByteLoopBytes);
}

void BM_ktMD5Buf(benchmark::State& state) {
  const std::string& d = Data(kHashBytes);
  uint8_t digest[16];
  for (auto _ : state) {
    // ktMD5Buf takes a signed 32-bit count: feed the engine directly for 256 MB.
    TktMD5 md5;
    md5.Update(reinterpret_cast<const uint8_t*>(d.data()), static_cast<uint32_t>(d.size()));
    md5.Finalize();
    // The engine lives for one iteration only, so its digest is copied out to a buffer that
    // DoNotOptimize can keep alive.
    std::memcpy(digest, md5.Digest(), 16);
    benchmark::DoNotOptimize(digest);
  }
  Bytes(state, kHashBytes);
}

// A SHA engine over 256 MiB in one Update.
template <class Engine>
void ShaOf256MiB(benchmark::State& state) {
  const std::string& d = Data(kHashBytes);
  for (auto _ : state) {
    Engine engine;
    engine.Update(reinterpret_cast<const uint8_t*>(d.data()), d.size());
    engine.Finalize();
    benchmark::DoNotOptimize(engine.Digest()[0]);
  }
  Bytes(state, kHashBytes);
}
void BM_ktSHA256(benchmark::State& state) {
  ShaOf256MiB<TktSHA256>(state);
}
void BM_ktSHA1(benchmark::State& state) {
  ShaOf256MiB<TktSHA1>(state);
}

void Base64EncodeOfSize(benchmark::State& state, size_t n) {
  // Takes its own copy of the first n bytes, so it does not touch the prefix that Data shares.
  const std::string d = Data(kHashBytes).substr(0, n);
  for (auto _ : state) benchmark::DoNotOptimize(ktBase64Encode(d));
  Bytes(state, n);
}
void Base64DecodeOfSize(benchmark::State& state, size_t n) {
  const std::string text = ktBase64Encode(Data(kHashBytes).substr(0, n));
  for (auto _ : state) benchmark::DoNotOptimize(ktBase64Decode(text));
  // The rate of decoding counts the characters read and not the bytes produced: 4096 bytes make
  // 5464 characters. OpenSSL's decoding rows count the same way.
  Bytes(state, text.size());
}

void BM_ktBase64Encode(benchmark::State& state) {
  const std::string& d = Data(kBase64Bytes);
  for (auto _ : state) benchmark::DoNotOptimize(ktBase64Encode(d));
  Bytes(state, kBase64Bytes);
}
void BM_ktBase64Decode(benchmark::State& state) {
  const std::string text = ktBase64Encode(Data(kBase64Bytes));
  for (auto _ : state) benchmark::DoNotOptimize(ktBase64Decode(text));
  Bytes(state, text.size());
}

#ifdef KT_BENCH_OPENSSL
void BM_OpenSSL_MD5(benchmark::State& state) {
  const std::string& d = Data(kHashBytes);
  unsigned char digest[16];
  unsigned int len = 0;
  for (auto _ : state) {
    EVP_Digest(d.data(), d.size(), digest, &len, EVP_md5(), nullptr);
    benchmark::DoNotOptimize(digest);
  }
  Bytes(state, kHashBytes);
}
void OpenSSLDigest(benchmark::State& state, const EVP_MD* md) {
  const std::string& d = Data(kHashBytes);
  // Large enough for any digest of OpenSSL, so one function serves both SHA-256 (32 bytes) and
  // SHA-1 (20 bytes).
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  for (auto _ : state) {
    EVP_Digest(d.data(), d.size(), digest, &len, md, nullptr);
    benchmark::DoNotOptimize(digest);
  }
  Bytes(state, kHashBytes);
}
void BM_OpenSSL_SHA256(benchmark::State& state) {
  OpenSSLDigest(state, EVP_sha256());
}
void BM_OpenSSL_SHA1(benchmark::State& state) {
  OpenSSLDigest(state, EVP_sha1());
}
// EVP_EncodeBlock and EVP_DecodeBlock of the bytes, into a result allocated per run like the
// library's.
void OpenSSLEncode(benchmark::State& state, const std::string& d) {
  for (auto _ : state) {
    // Four characters for each started group of three bytes, and one more for the zero that
    // EVP_EncodeBlock writes at the end: 4096 bytes need 5464 + 1.
    std::string out(4 * ((d.size() + 2) / 3) + 1, '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                    reinterpret_cast<const unsigned char*>(d.data()), static_cast<int>(d.size()));
    benchmark::DoNotOptimize(out);
  }
  Bytes(state, d.size());
}
void OpenSSLDecode(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    // EVP_DecodeBlock writes three bytes for every four characters and turns padding into zero
    // bytes, so the buffer needs the full size: 5464 characters give 4098 bytes, two more than
    // were encoded.
    std::string out(text.size() / 4 * 3, '\0');
    EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                    reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
    benchmark::DoNotOptimize(out);
  }
  Bytes(state, text.size());
}
void BM_OpenSSL_EncodeBlock(benchmark::State& state) {
  OpenSSLEncode(state, Data(kBase64Bytes));
}
void OpenSSLEncodeOfSize(benchmark::State& state, size_t n) {
  OpenSSLEncode(state, Data(kHashBytes).substr(0, n));
}
void OpenSSLDecodeOfSize(benchmark::State& state, size_t n) {
  // The temporary text lives until the call returns, so the reference that OpenSSLDecode holds
  // stays valid through its loop.
  OpenSSLDecode(state, ktBase64Encode(Data(kHashBytes).substr(0, n)));
}
void BM_OpenSSL_DecodeBlock(benchmark::State& state) {
  OpenSSLDecode(state, ktBase64Encode(Data(kBase64Bytes)));
}
#endif

}  // namespace

BENCHMARK(BM_ktCRC32)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_zlib_crc32)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_ktCRC32_blockReads)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_CRC32_byteReads)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_ktMD5Buf)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_ktSHA256)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_ktSHA1)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_ktBase64Encode)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_ktBase64Decode)->Unit(benchmark::kMillisecond)->Repetitions(3);
#ifdef KT_BENCH_OPENSSL
BENCHMARK(BM_OpenSSL_MD5)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_OpenSSL_SHA256)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_OpenSSL_SHA1)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_OpenSSL_EncodeBlock)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_OpenSSL_DecodeBlock)->Unit(benchmark::kMillisecond)->Repetitions(3);
#endif

namespace {

// The CRC sizes: targets are 3x zlib from 4 KiB up, and as fast as zlib (which is what
// short inputs use) at 64 bytes.
const struct {
  const char* name;
  size_t bytes;
  double target;
} kCrcSizes[] = {{"64B", 64, 0.9}, {"4KiB", 4096, 3.0}, {"1MiB", 1u << 20, 3.0}};

}  // namespace

int main(int argc, char** argv) {
  // Freed blocks stay in the heap for the next call instead of going back to the system.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  // This threshold is for free memory at the top of the heap. Both settings have to come before
  // the benchmarks allocate their data and results.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  for (const auto& size : kCrcSizes) {
    // The size is joined with an underscore, because RatioReporter drops everything after a slash
    // and would otherwise mix the sizes under one key.
    benchmark::RegisterBenchmark((std::string("BM_ktCRC32Update_") + size.name).c_str(), CrcOfSize,
                                 size.bytes, true)
        ->Repetitions(3);
    benchmark::RegisterBenchmark((std::string("BM_zlib_crc32_") + size.name).c_str(), CrcOfSize,
                                 size.bytes, false)
        ->Repetitions(3);
  }
  benchmark::RegisterBenchmark("BM_ktBase64Encode_4KiB", Base64EncodeOfSize, 4096)->Repetitions(3);
  benchmark::RegisterBenchmark("BM_ktBase64Decode_4KiB", Base64DecodeOfSize, 4096)->Repetitions(3);
#ifdef KT_BENCH_OPENSSL
  benchmark::RegisterBenchmark("BM_OpenSSL_EncodeBlock_4KiB", OpenSSLEncodeOfSize, 4096)
      ->Repetitions(3);
  benchmark::RegisterBenchmark("BM_OpenSSL_DecodeBlock_4KiB", OpenSSLDecodeOfSize, 4096)
      ->Repetitions(3);
#endif
  ktbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  // Looks the pairs up under the names registered above; a pair that a filter left out prints
  // nothing.
  for (const auto& size : kCrcSizes)
    reporter.PrintSpeed(std::string("BM_ktCRC32Update_") + size.name,
                        std::string("BM_zlib_crc32_") + size.name, size.target);
  reporter.PrintSpeed("BM_ktCRC32", "BM_zlib_crc32", 3.0);
  reporter.PrintSpeed("BM_ktCRC32_blockReads", "BM_CRC32_byteReads", 1.0);
#ifdef KT_BENCH_OPENSSL
  reporter.PrintSpeed("BM_ktMD5Buf", "BM_OpenSSL_MD5", 1.0);
  reporter.PrintSpeed("BM_ktSHA256", "BM_OpenSSL_SHA256", 1.0);
  reporter.PrintSpeed("BM_ktSHA1", "BM_OpenSSL_SHA1", 0.95);
  reporter.PrintSpeed("BM_ktBase64Encode", "BM_OpenSSL_EncodeBlock", 3.0);
  reporter.PrintSpeed("BM_ktBase64Decode", "BM_OpenSSL_DecodeBlock", 3.0);
  reporter.PrintSpeed("BM_ktBase64Encode_4KiB", "BM_OpenSSL_EncodeBlock_4KiB", 3.0);
  reporter.PrintSpeed("BM_ktBase64Decode_4KiB", "BM_OpenSSL_DecodeBlock_4KiB", 3.0);
#else
  // Without the peers there is nothing to compare with, so this line says why those ratios are
  // absent.
  std::printf("OpenSSL not found: MD5, SHA-256, SHA-1 and Base64 ran without their peers\n");
#endif
  benchmark::Shutdown();
  return 0;
}

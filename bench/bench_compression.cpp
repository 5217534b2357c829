// Gzip members, inflate and ZIP archives against gzip -6, zlib's and libdeflate's inflate,
// Info-ZIP's zip -r -6 (without extra fields and folder entries, as ours) and Python's
// zipfile, on the same files in the same run: the archives on 1, 2, 4 and 8 threads, the kt
// gzip commands on 1 GiB with their peak memory (kt gzip on one thread and on eight
// processors), and kt unzip against unzip on zip's archive of the tree (extracting on eight
// processors and on one, testing on eight). The tree is a copy of the system's C headers
// (KT_BENCH_TREE names another folder to copy), or a generated one where there are none.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <doZeraDazivod23/compression/ktGZip.h>
#include <doZeraDazivod23/compression/ktZip.h>
#include <doZeraDazivod23/threading/ktOrderedPool.h>
#include "BenchRatio.h"

namespace {

namespace fs = std::filesystem;

// The first 64 MiB of the mixed file are the input of the inflate rows, so kInflateBytes must not
// exceed kMixedBytes: InflateData copies that many bytes from the loaded file without checking its
// length.
constexpr size_t kMixedBytes = 100u << 20;
constexpr size_t kInflateBytes = 64u << 20;
constexpr size_t kBigBytes = size_t{1} << 30;
constexpr int kTreeFiles = 4000;

struct Workspace {
  fs::path Dir;
  Workspace() {
    // mkdtemp writes the final name over the six X's, so the template has to be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/ktbenchXXXXXX";
    if (mkdtemp(tmpl) == nullptr) std::abort();
    Dir = tmpl;
  }
  ~Workspace() { fs::remove_all(Dir); }
};

// Built on first use and destroyed when the process exits normally, which removes the folder with
// all inputs, archives and extracted files. The size comparisons at the end of main still need
// those files, so nothing may delete the folder earlier.
Workspace& Work() {
  static Workspace w;
  return w;
}

// One xorshift state with a fixed start feeds both Mixed and the generated tree. A run that makes
// its files in the same order gets the same bytes; a filter that changes which file is made first
// changes the contents of all of them.
uint64_t gSeed = 0x2545F4914F6CDD1Dull;
uint32_t Next() {
  gSeed ^= gSeed << 13, gSeed ^= gSeed >> 7, gSeed ^= gSeed << 17;
  return static_cast<uint32_t>(gSeed >> 16);
}

// Text, structured binary records and a little noise, as a mixed data set has.
std::string Mixed(size_t size) {
  static const char* kWords[] = {"archive", "stream", "member", "header", "deflate",
                                 "inflate", "window", "block",  "the",    "of",
                                 "and",     "a",      "value",  "offset"};
  std::string s;
  s.reserve(size + 64);
  while (s.size() < size) {
    // About six blocks in ten are text, three are records and one is noise. A text block has 40
    // words, with roughly one separator in twelve a line break; a record block is 32 records of 16
    // bytes (512 bytes); a noise block is 256 bytes.
    const uint32_t kind = Next() % 10;
    if (kind < 6) {
      for (int w = 0; w < 40; ++w) {
        s += kWords[Next() % 14];
        s += (Next() % 12 == 0) ? '\n' : ' ';
      }
    } else if (kind < 9) {
      for (int r = 0; r < 32; ++r) {
        // The id grows slowly, as a counter in real records would: each record is 16 bytes, so the
        // id rises by one every fourth record. Records starting at offsets 128, 144, 160 and 176
        // all get id 2.
        const uint32_t id = static_cast<uint32_t>(s.size() / 64), v = Next() % 1000;
        s.append(reinterpret_cast<const char*>(&id), 4);
        s.append(reinterpret_cast<const char*>(&v), 4);
        s.append(8, '\0');
      }
    } else {
      for (int r = 0; r < 256; ++r) s += static_cast<char>(Next());
    }
  }
  // The last block usually runs past the requested size; cutting it gives exactly the size that
  // the ratios divide by.
  s.resize(size);
  return s;
}

const fs::path& MixedFile() {
  static const fs::path path = [] {
    const fs::path p = Work().Dir / "mixed.bin";
    const std::string data = Mixed(kMixedBytes);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed to another process or stream.
    std::ofstream(p, std::ios::binary)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
    return p;
  }();
  return path;
}

// A copy of a folder tree without its links, which lead outside it or nowhere in a copy.
bool CopyTree(const fs::path& from, const fs::path& to) {
  // With an error code nothing throws: a missing folder, or a file that cannot be read, makes the
  // function return false. A failed copy may leave part of the tree behind, which the caller has
  // to remove.
  std::error_code ec;
  if (!fs::is_directory(from, ec)) return false;
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::skip_symlinks, ec);
  return !ec;
}

// The tree is made once and shared by the archivers, so that all of them pack the same files. A
// copy is tried first, from KT_BENCH_TREE or else from the system's headers; only if that fails
// are files generated.
const fs::path& Tree() {
  static const fs::path root = [] {
    const fs::path t = Work().Dir / "tree";
    const char* chosen = std::getenv("KT_BENCH_TREE");
    if (CopyTree(chosen != nullptr ? chosen : "/usr/include", t)) return t;
    // Clears what a failed copy left, so that the generated tree holds nothing else.
    fs::remove_all(t);
    for (int i = 0; i < kTreeFiles; ++i) {
      // 40 and 7 have no common factor, so the pairs run through 280 different folders with 14 or
      // 15 files in each. File 41, for example, goes to d1/s6.
      const fs::path dir = t / ("d" + std::to_string(i % 40)) / ("s" + std::to_string(i % 7));
      fs::create_directories(dir);
      // Mostly small files with some larger ones: each has 50 to 3049 bytes, and about one in four
      // gets up to 29999 more, so the largest possible is 33048 bytes.
      const size_t size = 50 + (Next() % 30000) * (Next() % 4 == 0 ? 1 : 0) + Next() % 3000;
      const std::string data = Mixed(size);
      std::ofstream(dir / ("f" + std::to_string(i) + ".dat"), std::ios::binary)
          .write(data.data(), static_cast<std::streamsize>(data.size()));
    }
    return t;
  }();
  return root;
}

// 1 GiB of the mixed data, for the commands that must not hold their input or output.
const fs::path& BigFile() {
  static const fs::path path = [] {
    const fs::path p = Work().Dir / "big.bin";
    const std::string data = Mixed(kMixedBytes);
    std::ofstream out(p, std::ios::binary);
    // The same 100 MiB block is written again and again, so only that much is held in memory. 1
    // GiB is ten whole blocks and a last one of 24 MiB, which the min cuts to size.
    for (size_t done = 0; done < kBigBytes; done += data.size()) {
      out.write(data.data(), static_cast<std::streamsize>(std::min(data.size(), kBigBytes - done)));
    }
    return p;
  }();
  return path;
}

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// SkipWithError marks the row as failed but does not leave the caller's loop: the iterations that
// remain still run the command.
void Shell(benchmark::State& state, const std::string& command) {
  if (std::system(command.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
}

double FileSize(const fs::path& p) {
  return static_cast<double>(fs::file_size(p));
}

// Runs a command under /usr/bin/time and returns its peak resident set in bytes (0 when
// time is missing or the command fails).
double PeakOf(benchmark::State& state, const std::string& command) {
  const fs::path report = Work().Dir / "peak.txt";
  if (!fs::exists("/usr/bin/time")) {
    Shell(state, command);
    return 0;
  }
  // The report goes to a file of its own (-o), so it cannot mix with what the command prints. %M
  // is the peak of the largest single process in KiB, not a sum over all of them.
  Shell(state, "/usr/bin/time -f %M -o '" + report.string() + "' sh -c \"" + command + "\"");
  std::ifstream in(report);
  // When the command fails, time writes a message ahead of the number; the extraction then fails
  // and leaves 0 here.
  double kib = 0;
  in >> kib;
  return kib * 1024;
}

// The process's resident set: now, and its peak since ResetPeak.
double ResidentBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, std::strlen(field), field) == 0) {
      return std::stod(line.substr(std::strlen(field))) * 1024;
    }
  }
  return 0;
}
void ResetPeak() {
  // Writing 5 makes Linux set the peak (VmHWM) back to the current resident set. Without it the
  // peak would still be that of an earlier row, and the growth measured from it would be too
  // large.
  std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_ktCompressStream(benchmark::State& state) {
  const fs::path out = Work().Dir / "ours.gz";
  for (auto _ : state) {
    rtl::TFileStream in(rtl::Utf8ToString(MixedFile().string()), rtl::fmOpenRead);
    rtl::TFileStream dest(rtl::Utf8ToString(out.string()), rtl::fmCreate);
    ktCompressStream(in, dest, gzDefault, u"mixed.bin");
  }
  // Compressed size over input size, so smaller is better. Both gzip rows divide by the same
  // kMixedBytes, which makes the two counters directly comparable.
  state.counters["ratio"] = FileSize(out) / kMixedBytes;
}

void BM_gzip_6(benchmark::State& state) {
  if (!Have("gzip")) return state.SkipWithError("gzip is not installed");
  const fs::path out = Work().Dir / "peer.gz";
  const std::string command = "gzip -6 -c '" + MixedFile().string() + "' > '" + out.string() + "'";
  for (auto _ : state) Shell(state, command);
  state.counters["ratio"] = FileSize(out) / kMixedBytes;
}

// The first 64 MiB of the mixed data, the input of the inflate rows.
const std::string& InflateData() {
  static const std::string data = [] {
    rtl::TMemoryStream in;
    in.LoadFromFile(rtl::Utf8ToString(MixedFile().string()));
    return std::string(reinterpret_cast<const char*>(in.Memory()), kInflateBytes);
  }();
  return data;
}

// Copies the whole stream from its start, wherever its position stands.
std::string Bytes(rtl::TMemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.Memory()),
                     static_cast<size_t>(stream.Size()));
}

// Compressed once and then shared by our inflate, zlib's and libdeflate's, so that the three rows
// decode the very same bytes.
const std::string& ZlibStream() {
  static const std::string z = [] {
    rtl::TMemoryStream in, out;
    in.WriteBuffer(InflateData().data(), static_cast<int64_t>(kInflateBytes));
    ktDeflateStream(in, out, gzDefault);
    return Bytes(out);
  }();
  return z;
}

// Inflating into a memory stream; "memory" is the peak growth of the resident set over the
// data's size (the destination's bytes included).
void BM_ktInflateStream(benchmark::State& state) {
  rtl::TMemoryStream in;
  in.WriteBuffer(ZlibStream().data(), static_cast<int64_t>(ZlibStream().size()));
  double growth = 0;
  for (auto _ : state) {
    rtl::TMemoryStream out;
    // The order matters: the peak is reset first, then the current size is read, and only then
    // does the inflating start. With 200 MiB resident before and a peak of 270 MiB, the growth is
    // 70 MiB and the counter shows 70 / 64, about 1.09. The largest growth of the iterations
    // counts.
    ResetPeak();
    const double before = ResidentBytes("VmRSS:");
    ktInflateStream(in, out);
    growth = std::max(growth, ResidentBytes("VmHWM:") - before);
    benchmark::DoNotOptimize(out.Memory());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kInflateBytes));
  state.counters["memory"] = growth / kInflateBytes;
}

void BM_ktDecompressStream(benchmark::State& state) {
  // The library may call this function several times, to settle the iteration count and for each
  // repetition; the static keeps the compression to one run.
  static const std::string member = [] {
    rtl::TMemoryStream in, out;
    in.WriteBuffer(InflateData().data(), static_cast<int64_t>(kInflateBytes));
    ktCompressStream(in, out, gzDefault, u"mixed.bin");
    return Bytes(out);
  }();
  rtl::TMemoryStream in;
  in.WriteBuffer(member.data(), static_cast<int64_t>(member.size()));
  double growth = 0;
  for (auto _ : state) {
    rtl::TMemoryStream out;
    // The previous iteration read the member to its end, so each one has to start again from the
    // beginning.
    in.SetPosition(0);
    ResetPeak();
    const double before = ResidentBytes("VmRSS:");
    ktDecompressStream(in, out);
    growth = std::max(growth, ResidentBytes("VmHWM:") - before);
    benchmark::DoNotOptimize(out.Memory());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kInflateBytes));
  state.counters["memory"] = growth / kInflateBytes;
}

// The peers: zlib's one-call inflate, and libdeflate's on its own (the most the library's
// whole-buffer path can reach), each into a buffer of the known size.
void BM_zlib_uncompress(benchmark::State& state) {
  const std::string& z = ZlibStream();
  for (auto _ : state) {
    std::vector<Bytef> out(kInflateBytes);
    // uncompress reads the capacity from length and overwrites it with the size produced, so it
    // has to be set anew in each iteration. The buffer is also allocated inside the loop, as the
    // output stream of our rows is.
    uLongf length = out.size();
    if (uncompress(out.data(), &length, reinterpret_cast<const Bytef*>(z.data()), z.size()) !=
        Z_OK) {
      state.SkipWithError("uncompress failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kInflateBytes));
}

void BM_libdeflate_zlib(benchmark::State& state) {
  const std::string& z = ZlibStream();
  // One decompressor serves all iterations, so its allocation is not timed. An error below does
  // not leave the function, so the decompressor is freed in that case too.
  libdeflate_decompressor* decoder = libdeflate_alloc_decompressor();
  for (auto _ : state) {
    std::vector<uint8_t> out(kInflateBytes);
    // With a null pointer for the actual size, libdeflate reports success only if the output fills
    // the buffer exactly, so a short result counts as a failure as well.
    if (libdeflate_zlib_decompress(decoder, z.data(), z.size(), out.data(), out.size(), nullptr) !=
        LIBDEFLATE_SUCCESS) {
      state.SkipWithError("libdeflate_zlib_decompress failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  libdeflate_free_decompressor(decoder);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kInflateBytes));
}

void BM_TktZipArchive(benchmark::State& state, int threads) {
  const fs::path out = Work().Dir / "ours.zip";
  for (auto _ : state) {
    TktZipArchive zip;
    zip.SetThreadCount(threads);
    zip.SetRootFolder(Tree().string() + "/");  // entry names as the peers store them
    zip.AddDir(Tree().string());
    zip.SaveToFile(out.string());
  }
  state.counters["bytes"] = FileSize(out);
  // The archive of one thread is the reference: every other count must give it again.
  static std::string reference;
  std::ifstream in(out, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The row of one thread has to run first, which the order of registration in main sees to. If a
  // filter leaves it out, the reference stays empty and the comparison is skipped. All of these
  // checks come after the loop and are not timed.
  if (threads == 1) reference = bytes;
  if (!reference.empty() && bytes != reference) {
    state.SkipWithError("the archive differs from the one of one thread");
  }
  if (threads == 8 && Have("unzip") &&
      std::system(("unzip -tq '" + out.string() + "' >/dev/null").c_str()) != 0) {
    state.SkipWithError("unzip -t rejects the archive");
  }
}

void BM_zip_r_6(benchmark::State& state) {
  if (!Have("zip")) return state.SkipWithError("zip is not installed");
  const fs::path out = Work().Dir / "peer.zip";
  // zip updates an archive that already exists, so the old one is deleted first; otherwise the
  // second iteration would refresh entries instead of building the archive. Changing into the tree
  // makes the stored names relative to it.
  const std::string command = "cd '" + Tree().string() + "' && rm -f '" + out.string() +
                              "' && zip -r -6 -q -X -D '" + out.string() + "' .";
  for (auto _ : state) Shell(state, command);
  state.counters["bytes"] = FileSize(out);
}

void BM_python_zipfile(benchmark::State& state) {
  if (!Have("python3")) return state.SkipWithError("python3 is not installed");
  const fs::path out = Work().Dir / "python.zip";
  // The line breaks in the literals are part of the script, since Python needs them for its loops.
  // The tree and the archive follow the script as sys.argv[1] and sys.argv[2], and each file is
  // stored under its path relative to the tree.
  const std::string command =
      "python3 -c \"import os, sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED, compresslevel=6)\n"
      "for root, dirs, files in os.walk(sys.argv[1]):\n"
      "    for f in files: p = os.path.join(root, f); z.write(p, os.path.relpath(p, sys.argv[1]))\n"
      "z.close()\" '" +
      Tree().string() + "' '" + out.string() + "'";
  for (auto _ : state) Shell(state, command);
  state.counters["bytes"] = FileSize(out);
}

#ifdef KT_TOOL
// The kt commands on 1 GiB, file to file, with their peak memory ("peak" in MiB).
void Command(benchmark::State& state, const std::string& command) {
  double peak = 0;
  for (auto _ : state) peak = std::max(peak, PeakOf(state, command));
  state.counters["peak_MiB"] = peak / (1 << 20);
}
// Single quotes, because PeakOf puts the whole command between double quotes. Calling this also
// creates the 1 GiB file, and since callers do so while building their command, that happens
// before the timed loop.
std::string BigIn() {
  return "'" + BigFile().string() + "'";
}
std::string BigOut(const char* name) {
  return "'" + (Work().Dir / name).string() + "'";
}
// The big.gz written here is the input of BM_kt_gunzip_1GiB, as peer-big.gz from BM_gzip_6_1GiB is
// that of BM_gzip_dc_1GiB. The run on eight processors writes to another name, so both results are
// there at the end.
void BM_kt_gzip_1GiB(benchmark::State& state) {
  Command(state, std::string(KT_TOOL) + " gzip --jobs 1 --level default " + BigIn() + " " +
                     BigOut("big.gz"));
}
// kt gzip's default on eight processors (taskset -c 0-7): blocks deflated on all of them.
void BM_kt_gzip_8cpus_1GiB(benchmark::State& state) {
  if (ktProcessorCount() < 8 || !Have("taskset"))
    return state.SkipWithError("cannot be measured: fewer than 8 processors (or no taskset)");
  Command(state, "taskset -c 0-7 " + std::string(KT_TOOL) + " gzip --level default " + BigIn() +
                     " " + BigOut("big-8cpus.gz"));
}
void BM_gzip_6_1GiB(benchmark::State& state) {
  if (!Have("gzip")) return state.SkipWithError("gzip is not installed");
  Command(state, "gzip -6 -c " + BigIn() + " > " + BigOut("peer-big.gz"));
}
void BM_kt_gunzip_1GiB(benchmark::State& state) {
  Command(state, std::string(KT_TOOL) + " gunzip " + BigOut("big.gz") + " " + BigOut("big.out") +
                     " > /dev/null");
}
void BM_gzip_dc_1GiB(benchmark::State& state) {
  if (!Have("gzip")) return state.SkipWithError("gzip is not installed");
  Command(state, "gzip -dc " + BigOut("peer-big.gz") + " > " + BigOut("peer-big.out"));
}

// kt unzip and unzip on zip -r's archive of the tree (BM_zip_r_6 made it; in the page cache
// after that), pinned to CPUS: extracting into a folder emptied before each run (-d), or
// testing (-t).
void Unzip(benchmark::State& state, const std::string& tool, const char* cpus, bool extract) {
  const fs::path archive = Work().Dir / "peer.zip", into = Work().Dir / "unzipped";
  if (!fs::exists(archive)) return state.SkipWithError("no archive: zip is not installed");
  if (!Have("unzip") || !Have("taskset"))
    return state.SkipWithError("unzip or taskset is not installed");
  if (std::string(cpus) == "0-7" && ktProcessorCount() < 8)
    return state.SkipWithError("cannot be measured: fewer than 8 processors");
  // Extracting on one processor gives "taskset -c 0 TOOL -q -d 'DIR/unzipped' 'DIR/peer.zip' >
  // /dev/null"; testing puts -qt in place of -q -d and the folder. Both tools take the same
  // options, so only the tool's name differs within a pair.
  const std::string run = "taskset -c " + std::string(cpus) + " " + tool +
                          (extract ? " -q -d '" + into.string() + "' '" : " -qt '") +
                          archive.string() + "' > /dev/null";
  for (auto _ : state) {
    // Deleting the files of the previous run is kept out of the time. It is needed because unzip
    // would otherwise find them there and ask whether to overwrite them.
    state.PauseTiming();
    fs::remove_all(into);
    state.ResumeTiming();
    Shell(state, run);
  }
  fs::remove_all(into);
}
void BM_kt_unzip_d_8cpus(benchmark::State& state) {
  Unzip(state, std::string(KT_TOOL) + " unzip", "0-7", true);
}
void BM_unzip_d_8cpus(benchmark::State& state) {
  Unzip(state, "unzip", "0-7", true);
}
void BM_kt_unzip_d_1cpu(benchmark::State& state) {
  Unzip(state, std::string(KT_TOOL) + " unzip", "0", true);
}
void BM_unzip_d_1cpu(benchmark::State& state) {
  Unzip(state, "unzip", "0", true);
}
void BM_kt_unzip_t_8cpus(benchmark::State& state) {
  Unzip(state, std::string(KT_TOOL) + " unzip", "0-7", false);
}
void BM_unzip_t_8cpus(benchmark::State& state) {
  Unzip(state, "unzip", "0-7", false);
}
#endif

}  // namespace

BENCHMARK(BM_ktCompressStream)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_gzip_6)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
#ifdef KT_TOOL
// Rows run in the order of their registration, so the two that compress must stay above the two
// that decompress their results.
BENCHMARK(BM_kt_gzip_1GiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_kt_gzip_8cpus_1GiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_gzip_6_1GiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_kt_gunzip_1GiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_gzip_dc_1GiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
#endif
BENCHMARK(BM_ktInflateStream)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_ktDecompressStream)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_zlib_uncompress)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_libdeflate_zlib)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
// Has to stay ahead of the unzip rows, which read the peer.zip it leaves behind.
BENCHMARK(BM_zip_r_6)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);
BENCHMARK(BM_python_zipfile)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(3);
#ifdef KT_TOOL
// The work is done in child processes, so this process uses hardly any processor time. UseRealTime
// makes the library choose the number of iterations by the clock instead; by processor time it
// would ask for far too many.
BENCHMARK(BM_kt_unzip_d_8cpus)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_unzip_d_8cpus)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_kt_unzip_d_1cpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_unzip_d_1cpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_kt_unzip_t_8cpus)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_unzip_t_8cpus)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
#endif

// A row of several repetitions counts at its fastest in the ratios: the one least disturbed
// by other work on a shared machine.
int main(int argc, char** argv) {
  const int threads[] = {1, 2, 4, 8};
  for (int n : threads) {
    // The thread count is part of the name and not a benchmark argument. An argument would follow
    // a slash, where RatioReporter cuts the name, and all four counts would end up under one key.
    benchmark::RegisterBenchmark(("BM_TktZipArchive_" + std::to_string(n) + "threads").c_str(),
                                 BM_TktZipArchive, n)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3)
        ->Repetitions(3);
  }
  benchmark::Initialize(&argc, argv);
  ktbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  // A pair prints nothing when either row has no time, so the kt lines need no #ifdef here and a
  // filtered run shows only the pairs it measured.
  reporter.PrintTime("BM_ktCompressStream", "BM_gzip_6", 1.1);
  reporter.PrintTime("BM_kt_gzip_1GiB", "BM_gzip_6_1GiB", 1.1);
  reporter.PrintSpeed("BM_kt_gzip_8cpus_1GiB", "BM_gzip_6_1GiB", 5.0);
  reporter.PrintTime("BM_kt_gunzip_1GiB", "BM_gzip_dc_1GiB", 1.2);
  reporter.PrintSpeed("BM_ktInflateStream", "BM_zlib_uncompress", 2.0);
  reporter.PrintSpeed("BM_ktDecompressStream", "BM_zlib_uncompress", 2.0);
  reporter.PrintSpeed("BM_ktInflateStream", "BM_libdeflate_zlib");
  for (int n : threads) {
    const std::string ours = "BM_TktZipArchive_" + std::to_string(n) + "threads";
    // Only eight threads have a target against zip; a target of 0 prints the speed alone.
    reporter.PrintSpeed(ours, "BM_zip_r_6", n == 8 ? 4.0 : 0.0);
    reporter.PrintSpeed(ours, "BM_python_zipfile");
  }
  reporter.PrintSpeed("BM_kt_unzip_d_8cpus", "BM_unzip_d_8cpus", 4.0);
  reporter.PrintSpeed("BM_kt_unzip_d_1cpu", "BM_unzip_d_1cpu", 1.0);
  reporter.PrintSpeed("BM_kt_unzip_t_8cpus", "BM_unzip_t_8cpus", 1.0);
  // A file that was not made counts as 0, which the conditions below use to leave out a comparison
  // and so avoid dividing by zero.
  const auto size = [](const char* name) {
    const fs::path p = Work().Dir / name;
    return fs::exists(p) ? static_cast<double>(fs::file_size(p)) : 0.0;
  };
  if (size("peer.gz") > 0 && size("ours.gz") > 0) {
    std::printf("gzip member size: %.4fx of gzip -6's (target within 1%%)\n",
                size("ours.gz") / size("peer.gz"));
  }
  if (size("peer-big.gz") > 0 && size("big-8cpus.gz") > 0) {
    std::printf("kt gzip on 8 processors, 1 GiB: %.4fx the size of gzip -6's (target within 1%%)\n",
                size("big-8cpus.gz") / size("peer-big.gz"));
  }
  // ours.zip is the archive of the last thread count that ran. If Python's archive is missing, the
  // second ratio prints as 0.0000 and the first still holds.
  if (size("peer.zip") > 0 && size("ours.zip") > 0) {
    std::printf("ZIP archive size: %.4fx of zip -r -6's, %.4fx of zipfile's (target within 1%%)\n",
                size("ours.zip") / size("peer.zip"),
                size("python.zip") > 0 ? size("ours.zip") / size("python.zip") : 0.0);
  }
  benchmark::Shutdown();
  return 0;
}

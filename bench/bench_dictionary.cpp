// TktStringDictionary against std::unordered_map<std::u16string, std::u16string> on the same
// keys, at 1k, 10k, 100k and 1M keys: inserting every key into an empty container (and
// releasing it), looking every key up (copying the value out, as a caller of TryGetValue
// gets it), and looking up as many keys that are absent. Then the memory each entry takes
// (every allocation counted at its usable size), and loading string resource files of 100k
// names whose ELF hashes are all equal against one of 100k ordinary names. Prints each
// pair's time ratio against its target at the end.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include <doZeraDazivod23/containers/ktCoreClasses.h>
#include <doZeraDazivod23/core/ktModule.h>
#include <doZeraDazivod23/localization/ktResources.h>
#include "BenchRatio.h"

// Every allocation of the process, the library's included, at its usable size. gcc takes
// the replaced operator delete's free() for a mismatch with the replaced operator new's
// malloc() wherever both are inlined: -Wmismatched-new-delete is off for this file.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
std::atomic<int64_t> gAllocated{0};
}  // namespace

void* operator new(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  gAllocated.fetch_add(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  gAllocated.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  operator delete(p);
}

namespace {

using StdMap = std::unordered_map<std::u16string, std::u16string>;

constexpr size_t kSizes[] = {1000, 10000, 100000, 1000000};

std::string SizeName(size_t n) {
  return n >= 1000000 ? std::to_string(n / 1000000) + "M" : std::to_string(n / 1000) + "k";
}

// Keys shaped like the string store's entry names, values like short captions; the absent
// keys are ones no present key equals.
struct Keys {
  std::vector<rtl::String> present, absent, values;
  explicit Keys(size_t n) {
    for (size_t i = 0; i < n; ++i) {
      present.push_back(rtl::U("StrRes_" + std::to_string(i * 7919)));
      absent.push_back(rtl::U("StrRes_" + std::to_string(i * 7919 + 1)));
      values.push_back(rtl::U("Caption " + std::to_string(i)));
    }
  }
};

const Keys& KeysOf(size_t n) {
  static std::unordered_map<size_t, Keys> cache;
  auto found = cache.find(n);
  if (found == cache.end()) found = cache.emplace(n, Keys(n)).first;
  return found->second;
}

rtl::Owned<TktStringDictionary> FilledKt(const Keys& k) {
  auto d = rtl::New<TktStringDictionary>();
  for (size_t i = 0; i < k.present.size(); ++i) d->Add(k.present[i], k.values[i]);
  return d;
}

StdMap FilledStd(const Keys& k) {
  StdMap m;
  for (size_t i = 0; i < k.present.size(); ++i) m.emplace(k.present[i], k.values[i]);
  return m;
}

void Items(benchmark::State& state, size_t n) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

void InsertKt(benchmark::State& state, size_t n) {
  const Keys& k = KeysOf(n);
  for (auto _ : state) {
    auto d = FilledKt(k);
    benchmark::DoNotOptimize(d->Count());
  }
  Items(state, n);
}

void InsertStd(benchmark::State& state, size_t n) {
  const Keys& k = KeysOf(n);
  for (auto _ : state) {
    StdMap m = FilledStd(k);
    benchmark::DoNotOptimize(m.size());
  }
  Items(state, n);
}

void LookupKt(benchmark::State& state, size_t n, bool hits) {
  const Keys& k = KeysOf(n);
  auto d = FilledKt(k);
  const auto& probes = hits ? k.present : k.absent;
  rtl::String out;
  for (auto _ : state) {
    for (const rtl::String& key : probes) {
      bool found = d->TryGetValue(key, out);
      benchmark::DoNotOptimize(found);
    }
  }
  Items(state, n);
}

void LookupStd(benchmark::State& state, size_t n, bool hits) {
  const Keys& k = KeysOf(n);
  const StdMap m = FilledStd(k);
  const auto& probes = hits ? k.present : k.absent;
  rtl::String out;
  for (auto _ : state) {
    for (const rtl::String& key : probes) {
      auto it = m.find(key);
      bool found = it != m.end();
      if (found)
        out = it->second;
      else
        out.clear();  // as TryGetValue empties its output
      benchmark::DoNotOptimize(found);
    }
  }
  Items(state, n);
}

// A resource file of the names, each with a short text.
std::string ResourceFile(const std::vector<std::string>& names) {
  std::string xml =
      R"(<?xml version="1.0" encoding="utf-8" standalone="no"?><Resources CodePage="1252">)";
  for (size_t i = 0; i < names.size(); ++i)
    xml += "<StrRes Name=\"" + names[i] + "\" Text=\"Caption " + std::to_string(i) + "\"/>";
  return xml + "</Resources>";
}

// Names of 17 pairs of "AQ" and "BA", which leave the ELF hash in the same state: all of
// them share one hash and so one bucket.
std::vector<std::string> CollidingNames(size_t n) {
  std::vector<std::string> names;
  for (size_t i = 0; i < n; ++i) {
    std::string s;
    for (int bit = 0; bit < 17; ++bit) s += (i >> bit) & 1u ? "BA" : "AQ";
    names.push_back(s);
  }
  return names;
}

std::vector<std::string> PlainNames(size_t n) {
  std::vector<std::string> names;
  for (size_t i = 0; i < n; ++i) names.push_back("StrRes_" + std::to_string(i * 7919));
  return names;
}

void LoadResources(benchmark::State& state, const std::string* xml) {
  for (auto _ : state) {
    auto stream = rtl::New<rtl::TMemoryStream>();
    stream->WriteBuffer(xml->data(), static_cast<int64_t>(xml->size()));
    stream->SetPosition(0);
    auto store = rtl::New<TktStringResources>();
    store->LoadFromStream(*stream);
    benchmark::DoNotOptimize(store->Names().size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml->size()));
}

// Bytes allocated per entry by a filled container, measured once, outside the timings.
template <class Fill>
double BytesPerEntry(size_t n, Fill fill) {
  const int64_t before = gAllocated.load();
  auto container = fill(KeysOf(n));
  const int64_t after = gAllocated.load();
  benchmark::DoNotOptimize(&container);
  return static_cast<double>(after - before) / static_cast<double>(n);
}

}  // namespace

int main(int argc, char** argv) {
  Initialize();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (size_t n : kSizes) {
    const std::string s = SizeName(n);
    const int reps = 3;
    benchmark::RegisterBenchmark(("InsertKt_" + s).c_str(), InsertKt, n)->Repetitions(reps);
    benchmark::RegisterBenchmark(("InsertStd_" + s).c_str(), InsertStd, n)->Repetitions(reps);
    benchmark::RegisterBenchmark(("HitKt_" + s).c_str(), LookupKt, n, true)->Repetitions(reps);
    benchmark::RegisterBenchmark(("HitStd_" + s).c_str(), LookupStd, n, true)->Repetitions(reps);
    benchmark::RegisterBenchmark(("MissKt_" + s).c_str(), LookupKt, n, false)->Repetitions(reps);
    benchmark::RegisterBenchmark(("MissStd_" + s).c_str(), LookupStd, n, false)->Repetitions(reps);
  }
  static const std::string colliding = ResourceFile(CollidingNames(100000));
  static const std::string plain = ResourceFile(PlainNames(100000));
  benchmark::RegisterBenchmark("LoadCollidingNames_100k", LoadResources, &colliding)
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(3);
  benchmark::RegisterBenchmark("LoadPlainNames_100k", LoadResources, &plain)
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(3);

  ktbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nTktStringDictionary against std::unordered_map (fastest of the repetitions):\n");
  for (size_t n : kSizes) {
    const std::string s = SizeName(n);
    const double target = n <= 10000 ? 1.5 : 2.0;
    for (const char* op : {"Insert", "Hit", "Miss"})
      reporter.PrintTime(std::string(op) + "Kt_" + s, std::string(op) + "Std_" + s, target);
  }
  std::printf(
      "\nMemory per entry (key \"StrRes_N\", value \"Caption N\", allocations counted at "
      "their usable size):\n");
  for (size_t n : kSizes) {
    const double kt = BytesPerEntry(n, FilledKt);
    const double peer = BytesPerEntry(n, FilledStd);
    std::printf("  %-4s keys: TktStringDictionary %6.1f bytes, std::unordered_map %6.1f bytes\n",
                SizeName(n).c_str(), kt, peer);
  }
  std::printf("\nResource files of 100k names (%.1f MB with one shared ELF hash, %.1f MB plain):\n",
              static_cast<double>(colliding.size()) / 1e6, static_cast<double>(plain.size()) / 1e6);
  reporter.PrintTime("LoadCollidingNames_100k", "LoadPlainNames_100k", 1.5);
  benchmark::Shutdown();
  Finalize();
  return 0;
}

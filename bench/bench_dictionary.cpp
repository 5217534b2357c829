// TktStringDictionary against std::unordered_map<std::u16string, std::u16string> on the same
// keys: inserting N keys into an empty container, and looking every key up (copying the
// value out, as a caller of TryGetValue gets it). Prints the time ratio of each pair.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include <doZeraDazivod23/containers/ktCoreClasses.h>

namespace {

// Keys shaped like the string store's entry names, values like short captions.
const std::vector<rtl::String>& Keys(size_t n) {
  static std::map<size_t, std::vector<rtl::String>> cache;
  auto& keys = cache[n];
  if (keys.empty())
    for (size_t i = 0; i < n; ++i) keys.push_back(rtl::U("StrRes_" + std::to_string(i * 7919)));
  return keys;
}

rtl::String ValueOf(size_t i) {
  return rtl::U("Caption " + std::to_string(i));
}

void InsertKt(benchmark::State& state) {
  const auto& keys = Keys(static_cast<size_t>(state.range(0)));
  std::vector<rtl::String> values;
  for (size_t i = 0; i < keys.size(); ++i) values.push_back(ValueOf(i));
  for (auto _ : state) {
    auto d = rtl::New<TktStringDictionary>();
    for (size_t i = 0; i < keys.size(); ++i) d->Add(keys[i], values[i]);
    benchmark::DoNotOptimize(d->Count());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void InsertStd(benchmark::State& state) {
  const auto& keys = Keys(static_cast<size_t>(state.range(0)));
  std::vector<rtl::String> values;
  for (size_t i = 0; i < keys.size(); ++i) values.push_back(ValueOf(i));
  for (auto _ : state) {
    std::unordered_map<std::u16string, std::u16string> m;
    for (size_t i = 0; i < keys.size(); ++i) m.emplace(keys[i], values[i]);
    benchmark::DoNotOptimize(m.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void LookupKt(benchmark::State& state) {
  const auto& keys = Keys(static_cast<size_t>(state.range(0)));
  auto d = rtl::New<TktStringDictionary>();
  for (size_t i = 0; i < keys.size(); ++i) d->Add(keys[i], ValueOf(i));
  rtl::String out;
  for (auto _ : state) {
    for (const rtl::String& k : keys) {
      bool found = d->TryGetValue(k, out);
      benchmark::DoNotOptimize(found);
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void LookupStd(benchmark::State& state) {
  const auto& keys = Keys(static_cast<size_t>(state.range(0)));
  std::unordered_map<std::u16string, std::u16string> m;
  for (size_t i = 0; i < keys.size(); ++i) m.emplace(keys[i], ValueOf(i));
  rtl::String out;
  for (auto _ : state) {
    for (const rtl::String& k : keys) {
      auto it = m.find(k);
      bool found = it != m.end();
      if (found) out = it->second;
      benchmark::DoNotOptimize(found);
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(InsertKt)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(InsertStd)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(LookupKt)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(LookupStd)->Arg(1000)->Arg(10000)->Arg(100000);

// Prints the usual table and keeps each benchmark's time per iteration for the ratios: the
// median when repetitions are asked for, else the single run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> Times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      const std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        Times[name] = run.GetAdjustedRealTime();
      else if (run.run_type == Run::RT_Iteration && run.repetitions <= 1)
        Times[name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nTktStringDictionary time / std::unordered_map time (below 1 is faster):\n");
  for (const char* op : {"Insert", "Lookup"}) {
    for (const char* n : {"1000", "10000", "100000"}) {
      auto kt = reporter.Times.find(std::string(op) + "Kt/" + n);
      auto peer = reporter.Times.find(std::string(op) + "Std/" + n);
      if (kt == reporter.Times.end() || peer == reporter.Times.end()) continue;
      std::printf("  %-6s %6s keys: %.2fx\n", op, n, kt->second / peer->second);
    }
  }
  benchmark::Shutdown();
  return 0;
}

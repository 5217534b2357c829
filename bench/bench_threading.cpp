// Round trip of a call marshalled to the GUI thread, next to a plain mutex and condition
// variable hand-off between two threads (the floor) and a direct call.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <doZeraDazivod23/core/ktModule.h>
#include <doZeraDazivod23/platform/winapi/Settings.h>
#include <doZeraDazivod23/threading/ktThreading.h>

namespace {

// The floor: one server thread that runs the job it is handed and hands back completion.
class THandoff {
 public:
  THandoff() : FServer([this] { Serve(); }) {}
  ~THandoff() {
    {
      std::lock_guard lock(FLock);
      FQuit = true;
    }
    FWake.notify_all();
    FServer.join();
  }
  void Call(const std::function<void()>& job) {
    std::unique_lock lock(FLock);
    FJob = &job;
    FDone = false;
    FWake.notify_all();
    FWake.wait(lock, [&] { return FDone; });
  }

 private:
  void Serve() {
    std::unique_lock lock(FLock);
    for (;;) {
      FWake.wait(lock, [&] { return FJob != nullptr || FQuit; });
      if (FQuit) return;
      const std::function<void()>* job = FJob;
      FJob = nullptr;
      lock.unlock();
      (*job)();
      lock.lock();
      FDone = true;
      FWake.notify_all();
    }
  }

  std::mutex FLock;
  std::condition_variable FWake;
  const std::function<void()>* FJob = nullptr;
  bool FDone = false;
  bool FQuit = false;
  std::thread FServer;
};

int gCounter = 0;

void BM_DirectCall(benchmark::State& state) {
  const std::function<void()> job = [] { benchmark::DoNotOptimize(++gCounter); };
  for (auto _ : state) job();
}

void BM_MutexCondVarHandoff(benchmark::State& state) {
  THandoff handoff;
  const std::function<void()> job = [] { benchmark::DoNotOptimize(++gCounter); };
  for (auto _ : state) handoff.Call(job);
}

void BM_ktThreadSynchronize(benchmark::State& state) {
  const rtl::TThreadMethod job = [] { benchmark::DoNotOptimize(++gCounter); };
  for (auto _ : state) ktThreadSynchronize(job);
}

void BM_ktSynchSendMessage(benchmark::State& state) {
  winapi::HWND target = 0;
  ktThreadSynchronize([&] {
    target = winapi::CreateMessageWindow(
        [](winapi::HWND, winapi::UINT, winapi::WPARAM w, winapi::LPARAM) -> winapi::LRESULT {
          return static_cast<winapi::LRESULT>(w);
        });
  });
  for (auto _ : state) benchmark::DoNotOptimize(ktSynchSendMessage(target, winapi::WM_USER, 1, 0));
  ktThreadSynchronize([&] { winapi::DestroyWindow(target); });
}

BENCHMARK(BM_DirectCall);
BENCHMARK(BM_MutexCondVarHandoff)->UseRealTime();
BENCHMARK(BM_ktThreadSynchronize)->UseRealTime();
BENCHMARK(BM_ktSynchSendMessage)->UseRealTime();

// Keeps each benchmark's time per iteration (the median when repeated) for the ratios.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Iteration || median)
        Times[run.run_name.str()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> Times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // A library host without an application window: a worker's first call starts the private
  // GUI thread, which then serves every thread's calls, this one's included.
  Initialize();
  std::thread([] { ktThreadSynchronize([] {}); }).join();

  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  Finalize();

  auto time = [&](const char* name) {
    auto it = reporter.Times.find(name);
    return it == reporter.Times.end() ? 0.0 : it->second;
  };
  const double floor = time("BM_MutexCondVarHandoff/real_time");
  const double direct = time("BM_DirectCall");
  for (const char* name : {"BM_ktThreadSynchronize/real_time", "BM_ktSynchSendMessage/real_time"}) {
    const double t = time(name);
    if (t == 0 || floor == 0 || direct == 0) continue;
    std::printf(
        "%-34s %.2fx the mutex/condition-variable hand-off (target <= 2x), %.0fx a direct call\n",
        name, t / floor, t / direct);
  }
  return 0;
}

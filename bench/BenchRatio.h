// A console reporter that also keeps each benchmark's real time, so that a program can
// print how its runs compare with their peers' at the end of the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace ktbench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      // The name without "/iterations:N/real_time" and the like.
      const std::string name = run.benchmark_name();
      // The fastest repetition: the least disturbed by other work on the machine.
      const std::string key = name.substr(0, name.find('/'));
      const double time = run.GetAdjustedRealTime();
      const auto found = FTimes.find(key);
      if (found == FTimes.end() || time < found->second) FTimes[key] = time;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Prints "ours runs at N x the peer's speed" (peer's time / our time), against a target
  // when one is given (> 0).
  void PrintSpeed(const std::string& ours, const std::string& peer, double target = 0) const {
    const auto a = FTimes.find(ours), b = FTimes.find(peer);
    if (a == FTimes.end() || b == FTimes.end() || a->second <= 0) return;
    const double speed = b->second / a->second;
    std::printf("%-44s %6.2fx the speed of %-28s", ours.c_str(), speed, peer.c_str());
    if (target > 0)
      std::printf(" (target >= %.2fx) %s", target, speed >= target ? "met" : "MISSED");
    std::printf("\n");
  }

  // Prints "ours takes N x the peer's time" against a target.
  void PrintTime(const std::string& ours, const std::string& peer, double target) const {
    const auto a = FTimes.find(ours), b = FTimes.find(peer);
    if (a == FTimes.end() || b == FTimes.end() || b->second <= 0) return;
    const double ratio = a->second / b->second;
    std::printf("%-44s %6.2fx the time of %-29s (target <= %.2fx) %s\n", ours.c_str(), ratio,
                peer.c_str(), target, ratio <= target ? "met" : "MISSED");
  }

 private:
  std::map<std::string, double> FTimes;
};

}  // namespace ktbench

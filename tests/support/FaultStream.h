// A stream over memory that fails on command, for sweeping a save or a load over every
// read and write it makes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <doZeraDazivod23/platform/rtl/Exceptions.h>
#include <doZeraDazivod23/platform/rtl/Streams.h>

namespace kttest {

// What the fault streams raise: a type of its own, so a test sees that the injected error
// itself reaches the caller, not a later one that it caused.
class EInjectedFault : public rtl::EStreamError {
 public:
  EInjectedFault() : rtl::EStreamError(u"injected fault") {}
};

// Counts the calls of every stream that shares it and says which one fails. Reads and
// writes are counted apart, from 1; 0 arms nothing.
struct FaultPlan {
  int64_t FailRead = 0;
  int64_t FailWrite = 0;
  // How far each stream may grow: a write that crosses the limit takes what fits and
  // returns the short count, and one that starts at the limit raises EWriteError, as a
  // file on a full disk does.
  int64_t Capacity = INT64_MAX;

  int64_t Reads = 0;
  int64_t Writes = 0;
  // Where each write ended, in order.
  std::vector<int64_t> WriteEnds;

  // Clears the counters and disarms every fault.
  void Reset() { *this = FaultPlan{}; }

  // Runs f with no fault armed and without counting its calls: for looking at a result
  // through the same streams.
  template <class F>
  void Unwatched(F f) {
    const FaultPlan saved = *this;
    FailRead = FailWrite = 0;
    Capacity = INT64_MAX;
    f();
    *this = saved;
  }
};

class TFaultStream : public rtl::TStream {
  RTL_CLASS(TFaultStream, rtl::TStream)
 public:
  explicit TFaultStream(FaultPlan& plan, std::string bytes = {})
      : FPlan(plan), FBytes(std::move(bytes)) {}

  int64_t Read(void* buffer, int64_t count) override {
    if (++FPlan.Reads == FPlan.FailRead) throw EInjectedFault();
    if (count <= 0 || FPosition >= Size()) return 0;
    const int64_t n = std::min(count, Size() - FPosition);
    std::memcpy(buffer, FBytes.data() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
  }

  int64_t Write(const void* buffer, int64_t count) override {
    if (++FPlan.Writes == FPlan.FailWrite) throw EInjectedFault();
    if (count <= 0) return 0;
    const int64_t room = FPlan.Capacity - FPosition;
    if (room <= 0) throw rtl::EWriteError(u"no space left on the stream");
    const int64_t n = std::min(count, room);
    const size_t end = static_cast<size_t>(FPosition + n);
    if (end > FBytes.size()) FBytes.resize(end);
    std::memcpy(FBytes.data() + FPosition, buffer, static_cast<size_t>(n));
    FPosition += n;
    FPlan.WriteEnds.push_back(FPosition);
    return n;
  }

  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override {
    const int64_t base = origin == rtl::TSeekOrigin::soBeginning ? 0
                         : origin == rtl::TSeekOrigin::soCurrent ? FPosition
                                                                 : Size();
    if (base + offset < 0) throw rtl::EStreamError(u"seek before the start");
    FPosition = base + offset;
    return FPosition;
  }
  using rtl::TStream::Seek;

  int64_t Size() override { return static_cast<int64_t>(FBytes.size()); }
  void SetSize(int64_t size) override {
    FBytes.resize(static_cast<size_t>(size));
    FPosition = std::min(FPosition, size);
  }

  const std::string& Bytes() const { return FBytes; }

 private:
  FaultPlan& FPlan;
  std::string FBytes;
  int64_t FPosition = 0;
};

// Equal byte strings; otherwise says where they part, without printing them whole.
inline ::testing::AssertionResult SameBytes(const std::string& actual,
                                            const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  const size_t from = at < 40 ? 0 : at - 40;
  return ::testing::AssertionFailure()
         << actual.size() << " bytes where " << expected.size() << " were expected, first "
         << "difference at " << at << ":\n  actual   ..." << actual.substr(from, 100)
         << "\n  expected ..." << expected.substr(from, 100);
}

// Runs op once with nothing armed, then once for each of its reads and each of its writes
// failing in turn, and once for the stream filling up just inside and just after each
// write (only where that is short of the whole output). Every armed run must raise: the
// injected fault as itself, a full stream as EWriteError. check(label) runs after each
// armed run to look at what the failure left behind. Returns the clean run's plan.
template <class Op, class Check>
FaultPlan SweepFaults(FaultPlan& plan, Op op, Check check) {
  plan.Reset();
  op();
  const FaultPlan clean = plan;
  const int64_t outputEnd = clean.WriteEnds.empty()
                                ? 0
                                : *std::max_element(clean.WriteEnds.begin(), clean.WriteEnds.end());

  for (int64_t n = 1; n <= clean.Reads; ++n) {
    plan.Reset();
    plan.FailRead = n;
    const std::string label = "read " + std::to_string(n) + " of " + std::to_string(clean.Reads);
    EXPECT_THROW(op(), EInjectedFault) << label;
    check(label);
  }
  for (int64_t n = 1; n <= clean.Writes; ++n) {
    plan.Reset();
    plan.FailWrite = n;
    const std::string label = "write " + std::to_string(n) + " of " + std::to_string(clean.Writes);
    EXPECT_THROW(op(), EInjectedFault) << label;
    check(label);
  }
  std::set<int64_t> capacities;
  for (int64_t end : clean.WriteEnds) {
    if (end - 1 < outputEnd) capacities.insert(end - 1);
    if (end < outputEnd) capacities.insert(end);
  }
  for (int64_t capacity : capacities) {
    plan.Reset();
    plan.Capacity = capacity;
    const std::string label = "stream full at " + std::to_string(capacity) + " of " +
                              std::to_string(outputEnd) + " bytes";
    EXPECT_THROW(op(), rtl::EWriteError) << label;
    check(label);
  }
  plan.Reset();
  return clean;
}

}  // namespace kttest

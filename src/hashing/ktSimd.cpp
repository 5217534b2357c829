// The processor's vector level, detected once, and the process-wide cap on it.
#include <doZeraDazivod23/hashing/ktSimd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// A build without vector paths (KT_NO_SIMD) detects none, so every dispatch takes the
// scalar code.
TktSimdLevel Detect() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(KT_NO_SIMD)
  // GCC requires this call before the feature tests when they run ahead of static constructors;
  // calling it again costs nothing.
  __builtin_cpu_init();
  // The levels build on each other, so a processor with avx2 but without pclmul is still reported
  // as Scalar.
  if (!__builtin_cpu_supports("pclmul") || !__builtin_cpu_supports("sse4.1"))
    return TktSimdLevel::Scalar;
  if (!__builtin_cpu_supports("avx2")) return TktSimdLevel::SSE41;
  // One missing feature of the five leaves the level at AVX2.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
      __builtin_cpu_supports("vpclmulqdq"))
    return TktSimdLevel::AVX512;
  return TktSimdLevel::AVX2;
#else
  return TktSimdLevel::Scalar;
#endif
}

// The variable can only lower the level: std::min relies on the enumerators rising from Scalar to
// AVX512, so "avx512" on an AVX2 processor gives AVX2. Names match exactly, case included.
TktSimdLevel FromEnvironment(TktSimdLevel supported) {
  const char* text = std::getenv("KT_SIMD");
  if (text == nullptr) return supported;
  static constexpr struct {
    const char* name;
    TktSimdLevel level;
  } kNames[] = {{"scalar", TktSimdLevel::Scalar},
                {"sse4.1", TktSimdLevel::SSE41},
                {"avx2", TktSimdLevel::AVX2},
                {"avx512", TktSimdLevel::AVX512}};
  for (const auto& n : kNames)
    if (std::strcmp(text, n.name) == 0) return std::min(n.level, supported);
  return supported;  // an unknown name caps nothing
}

TktSimdLevel Supported() {
  static const TktSimdLevel level = Detect();
  return level;
}

// -1 until the first use reads the environment.
std::atomic<int> gLevel{-1};

}  // namespace

TktSimdLevel ktSimdSupported() {
  return Supported();
}

TktSimdLevel ktSimdLevel() {
  int level = gLevel.load(std::memory_order_relaxed);
  if (level < 0) {
    int expected = -1;
    const int initial = static_cast<int>(FromEnvironment(Supported()));
    // The exchange succeeds only while the level is still -1, so a level stored meanwhile by
    // ktSetSimdLevel is kept; the reload then returns whichever value won.
    gLevel.compare_exchange_strong(expected, initial, std::memory_order_relaxed);
    level = gLevel.load(std::memory_order_relaxed);
  }
  return static_cast<TktSimdLevel>(level);
}

// Returns the level really set, which is lower than ALevel when the processor supports less.
TktSimdLevel ktSetSimdLevel(TktSimdLevel ALevel) {
  const TktSimdLevel level = std::clamp(ALevel, TktSimdLevel::Scalar, Supported());
  gLevel.store(static_cast<int>(level), std::memory_order_relaxed);
  return level;
}

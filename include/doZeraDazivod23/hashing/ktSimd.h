// Which vector instructions the checksums and codecs use. Each routine picks, when it is
// called, its fastest code path among those that the processor runs and the current cap
// allows; every path gives the same results.
#pragma once

#include <doZeraDazivod23/core/ktExport.h>

enum class TktSimdLevel : int {
  Scalar = 0,  // table code only; the only level on processors other than x86-64
  SSE41 = 1,   // SSE4.1 with carry-less multiply (PCLMULQDQ); the SHA extensions, if present
  AVX2 = 2,    // AVX2 with carry-less multiply
  AVX512 = 3,  // AVX-512 F, BW, VL and VBMI with VPCLMULQDQ
};

// The highest level the processor (and the operating system's saved state) supports;
// Scalar in a build made without vector paths (the CMake option KT_SIMD=OFF).
KT_API TktSimdLevel ktSimdSupported();
// The level in use: the supported one, capped by the environment variable KT_SIMD
// ("scalar", "sse4.1", "avx2" or "avx512", read once, at the first use; another value caps
// nothing) until ktSetSimdLevel sets another cap.
KT_API TktSimdLevel ktSimdLevel();
// Sets the cap for the whole process in place of KT_SIMD's (a level above the supported one
// means the supported one); returns the level now in use. For tests and measurements: set
// it while no other thread hashes or encodes.
KT_API TktSimdLevel ktSetSimdLevel(TktSimdLevel ALevel);

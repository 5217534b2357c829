// The consumer's own platform types, with the same relative name as one of the library's.
#pragma once

inline constexpr int kConsumerWord = 7;

// The consumer's own module header, with the same relative name as one of the library's.
#pragma once

inline const char* ConsumerGreeting() {
  return "hello from the consumer";
}

// The unit's header compiles on its own.
#include <doZeraDazivod23/threading/ktThreading.h>

// The unit's header compiles on its own.
#include "threading/ktThreading.h"

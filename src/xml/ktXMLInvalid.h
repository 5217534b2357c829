// The readers' format error lives with the library's other exception classes.
#pragma once

#include "core/ktCoreExceptions.h"

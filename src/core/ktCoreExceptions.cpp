#include "core/ktCoreExceptions.h"

EktException::~EktException() = default;

/*
 * Gives EktException's destructor its definition, outside the class itself.
 */
#include <doZeraDazivod23/core/ktCoreExceptions.h>

EktException::~EktException() = default;

// Placeholder for the readers' format error until the core header that owns it is in place.
#pragma once

#include "core/ktExport.h"
#include "platform/rtl/Exceptions.h"

// Raised by the XML readers on malformed input, always with "Invalid file format".
class KT_API TktInvalidXMLException : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

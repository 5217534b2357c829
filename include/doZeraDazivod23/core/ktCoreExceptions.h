// The library's own exception classes. Neither adds anything to the platform's Exception.
#pragma once

#include <doZeraDazivod23/core/ktExport.h>
#include <doZeraDazivod23/platform/rtl/Exceptions.h>

// The exception base that the library exports for its callers; it raises none itself.
class KT_API EktException : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
  EktException(const EktException&) = default;
  EktException& operator=(const EktException&) = default;
  ~EktException() override;  // out of line: the library holds its type information
};

// Raised by the XML readers on malformed input, always with "Invalid file format".
class KT_API TktInvalidXMLException : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

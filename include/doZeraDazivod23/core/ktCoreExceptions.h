// The library's own exception classes.
#pragma once

#include <cstdint>
#include <utility>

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

// Raised by the XML readers on malformed input, always with "Invalid file format". Where
// the reader knows it, the exception also tells where reading stopped: the byte offset in
// the input (from 0) and that byte's line and column (from 1, columns counted in bytes);
// where the raiser names the fault, Reason says it ("mismatched end tag </b>, expected
// </a>"), while Message stays "Invalid file format".
class KT_API TktInvalidXMLException : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
  TktInvalidXMLException(const rtl::String& message, int64_t offset, int32_t line, int32_t column,
                         rtl::String reason = {})
      : rtl::Exception(message),
        FOffset(offset),
        FLine(line),
        FColumn(column),
        FReason(std::move(reason)) {}

  // -1, 0 and 0 when the position is not known.
  int64_t Offset() const { return FOffset; }
  int32_t Line() const { return FLine; }
  int32_t Column() const { return FColumn; }
  // The fault in words; empty when the raiser names none (the strict reader names none).
  const rtl::String& Reason() const { return FReason; }

 private:
  int64_t FOffset = -1;
  int32_t FLine = 0;
  int32_t FColumn = 0;
  rtl::String FReason;
};

// The platform's exception base and the error classes that the library raises or passes on.
#pragma once

#include <exception>
#include <string>

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>

namespace rtl {

// Base of every platform and library error: a UTF-16 message, with what() in UTF-8.
class KT_PLATFORM_API Exception : public std::exception {
 public:
  explicit Exception(String message);
  explicit Exception(std::string_view utf8Message);
  Exception(const Exception&) = default;
  Exception& operator=(const Exception&) = default;
  ~Exception() override;

  const String& Message() const { return FMessage; }
  void SetMessage(String message);
  const char* what() const noexcept override { return FWhat.c_str(); }

 private:
  String FMessage;
  std::string FWhat;
};

#define RTL_DECLARE_EXCEPTION(Name, Base)    \
  class KT_PLATFORM_API Name : public Base { \
   public:                                   \
    using Base::Base;                        \
  }

RTL_DECLARE_EXCEPTION(EListError, Exception);
RTL_DECLARE_EXCEPTION(EClassNotFound, Exception);
RTL_DECLARE_EXCEPTION(EConvertError, Exception);
RTL_DECLARE_EXCEPTION(EAbstractError, Exception);
RTL_DECLARE_EXCEPTION(EInvalidCast, Exception);
RTL_DECLARE_EXCEPTION(EInvalidOperation, Exception);
RTL_DECLARE_EXCEPTION(EArgumentError, Exception);
RTL_DECLARE_EXCEPTION(EStreamError, Exception);
RTL_DECLARE_EXCEPTION(EFileStreamError, EStreamError);
RTL_DECLARE_EXCEPTION(EFOpenError, EFileStreamError);
RTL_DECLARE_EXCEPTION(EFCreateError, EFileStreamError);
RTL_DECLARE_EXCEPTION(EReadError, EStreamError);
RTL_DECLARE_EXCEPTION(EWriteError, EStreamError);
RTL_DECLARE_EXCEPTION(EResNotFound, Exception);
RTL_DECLARE_EXCEPTION(EInOutError, Exception);
// A component's name is not a valid identifier or is taken under its owner.
RTL_DECLARE_EXCEPTION(EComponentError, Exception);
// A picture that cannot be read, written or sized (bitmaps, image lists).
RTL_DECLARE_EXCEPTION(EInvalidGraphic, Exception);
RTL_DECLARE_EXCEPTION(EThread, Exception);
// An ini store was given a name or value that its text form cannot hold.
RTL_DECLARE_EXCEPTION(EIniFileException, Exception);
// Variant errors: a conversion between types that do not convert, and a value out of range.
RTL_DECLARE_EXCEPTION(EVariantError, Exception);
RTL_DECLARE_EXCEPTION(EVariantTypeCastError, EVariantError);
RTL_DECLARE_EXCEPTION(EVariantOverflowError, EVariantError);
// zlib's errors: a stream that zlib rejects, and the compression and decompression errors.
RTL_DECLARE_EXCEPTION(EZLibError, Exception);
RTL_DECLARE_EXCEPTION(EZCompressionError, EZLibError);
RTL_DECLARE_EXCEPTION(EZDecompressionError, EZLibError);

// An operating-system error with the system's error code.
class KT_PLATFORM_API EOSError : public Exception {
 public:
  EOSError(String message, uint32_t errorCode);
  uint32_t ErrorCode() const { return FErrorCode; }

 private:
  uint32_t FErrorCode;
};

// Raises EOSError for the given error code, with the system's text for it.
[[noreturn]] KT_PLATFORM_API void RaiseLastOSError(uint32_t errorCode);

}  // namespace rtl

/*
 * Builds exceptions that hold their message twice, as a String and as UTF-8 text, set together so
 * that the two agree.
 */
#include <doZeraDazivod23/platform/rtl/Exceptions.h>

namespace rtl {

// FWhat is built from FMessage because the parameter has been moved from, so FMessage must be
// declared first.
Exception::Exception(String message)
    : FMessage(std::move(message)), FWhat(StringToUtf8(FMessage)) {}

Exception::Exception(std::string_view utf8Message)
    : FMessage(Utf8ToString(utf8Message)), FWhat(utf8Message) {}

Exception::~Exception() = default;

void Exception::SetMessage(String message) {
  FMessage = std::move(message);
  FWhat = StringToUtf8(FMessage);
}

EOSError::EOSError(String message, uint32_t errorCode)
    : Exception(std::move(message)), FErrorCode(errorCode) {}

void RaiseLastOSError(uint32_t errorCode) {
  std::string text = "System Error.  Code: " + std::to_string(errorCode) + ".";
  throw EOSError(Utf8ToString(text), errorCode);
}

}  // namespace rtl

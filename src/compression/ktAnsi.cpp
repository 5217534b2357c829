#include "compression/ktAnsi.h"

#include <limits>

#include "platform/winapi/CodePages.h"

namespace ktzip_internal {

namespace {

// The platform's converters take int counts; longer texts are converted in pieces that end
// on a whole character (never between the halves of a surrogate pair).
constexpr size_t kPiece = 1 << 28;

}  // namespace

AnsiString ToAnsi(const String& text) {
  AnsiString out;
  size_t at = 0;
  while (at < text.size()) {
    size_t n = std::min(kPiece, text.size() - at);
    if (at + n < text.size() && text[at + n - 1] >= 0xD800 && text[at + n - 1] <= 0xDBFF) --n;
    const int count = static_cast<int>(n);
    const int need = winapi::WideCharToMultiByte(winapi::CP_ACP, 0, text.data() + at, count,
                                                 nullptr, 0, nullptr, nullptr);
    const size_t old = out.size();
    out.resize(old + static_cast<size_t>(need));
    if (need > 0) {
      winapi::WideCharToMultiByte(winapi::CP_ACP, 0, text.data() + at, count, out.data() + old,
                                  need, nullptr, nullptr);
    }
    at += n;
  }
  return out;
}

String FromAnsi(const AnsiString& text) {
  // Single-byte pieces would split double-byte characters: convert in one go. Names and
  // paths stay far below the int range.
  if (text.empty() || text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    return {};
  }
  const int count = static_cast<int>(text.size());
  const int need =
      winapi::MultiByteToWideChar(winapi::CP_ACP, 0, text.data(), count, nullptr, 0);
  String out(static_cast<size_t>(need), u'\0');
  if (need > 0) winapi::MultiByteToWideChar(winapi::CP_ACP, 0, text.data(), count, out.data(), need);
  return out;
}

}  // namespace ktzip_internal

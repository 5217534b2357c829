// The ZIP reader (bodies being written).
#include <doZeraDazivod23/compression/ktZipReader.h>

namespace {
[[noreturn]] void NotBuilt() {
  throw EktZipReadError(TktZipFailure::Unsupported, u"The ZIP reader is not built yet");
}
}  // namespace

class TktZipReader::Impl {};

int64_t TktZipEntry::ModificationTime() const {
  return -1;
}
TktZipReader::TktZipReader(const rtl::String&) {
  NotBuilt();
}
TktZipReader::TktZipReader(rtl::TStream&) {
  NotBuilt();
}
TktZipReader::~TktZipReader() = default;
int64_t TktZipReader::Count() const {
  return 0;
}
const TktZipEntry& TktZipReader::Entry(int64_t) const {
  NotBuilt();
}
const std::vector<TktZipEntry>& TktZipReader::Entries() const {
  NotBuilt();
}
const rtl::AnsiString& TktZipReader::Comment() const {
  NotBuilt();
}
bool TktZipReader::IsZip64() const {
  return false;
}
void TktZipReader::ReadEntry(int64_t, rtl::TStream&) {
  NotBuilt();
}
void TktZipReader::TestEntry(int64_t) {
  NotBuilt();
}
TktZipSummary TktZipReader::Test(int, const std::function<bool(const TktZipEntry&)>&,
                                 const decltype(TktZipExtractOptions::OnEntry)&) {
  NotBuilt();
}
TktZipSummary TktZipReader::Extract(const rtl::String&, const TktZipExtractOptions&) {
  NotBuilt();
}
rtl::String TktZipReader::UnsafeNameReason(const rtl::AnsiString&) {
  NotBuilt();
}

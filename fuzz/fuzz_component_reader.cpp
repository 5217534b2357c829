// Component streams: read a wide-string list's properties from arbitrary bytes; whatever
// was read must write and read back to the same items.
#include <cstdint>
#include <cstdlib>

#include <doZeraDazivod23/core/ktUnicodeUtils.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rtl::TMemoryStream input;
  input.WriteBuffer(data, static_cast<int64_t>(size));
  input.SetPosition(0);
  TktWideStringList list;
  try {
    rtl::TReader reader(input);
    reader.ReadProperties(list);
  } catch (const rtl::Exception&) {
    // Malformed input ends in the stream errors; the items read so far stay.
  }
  rtl::TMemoryStream copy;
  rtl::TWriter writer(copy);
  writer.WriteProperties(list);
  writer.WriteListEnd();
  copy.SetPosition(0);
  TktWideStringList back;
  rtl::TReader reader(copy);
  reader.ReadProperties(back);
  if (!back.Equals(list)) std::abort();
  return 0;
}

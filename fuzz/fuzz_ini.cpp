// Ini text: read arbitrary bytes as a store, write its text and read that back: the second
// store must have the same text, and every key must read back as it was read.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/rtl/IniFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rtl::TMemIniFile first;
  first.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  rtl::TMemIniFile second;
  second.SetText(first.Text());
  if (second.Text() != first.Text()) std::abort();
  rtl::TStringList sections, keys;
  first.ReadSections(sections);
  for (int s = 0; s < sections.Count(); ++s) {
    first.ReadSection(sections.Get(s), keys);
    for (int k = 0; k < keys.Count(); ++k)
      if (second.ReadString(sections.Get(s), keys.Get(k), u"\n") !=
          first.ReadString(sections.Get(s), keys.Get(k), u"\n"))
        std::abort();
  }
  return 0;
}

// Tour step: a string dictionary and the order of its keys.
#include <cstdio>
#include <string>

#include <doZeraDazivod23/containers/ktCoreClasses.h>
#include <doZeraDazivod23/hashing/ktHashUtils.h>
#include "Commands.h"

namespace {

// Fills a dictionary with five keys, replaces one value, then lists the entries as Keys() returns
// them, each with its computed bucket, to set that order against the order of adding. A last
// lookup tries a key in another case.
void ShowDictionary() {
  auto d = rtl::New<TktStringDictionary>();
  const char* inserted[] = {"Open", "Save", "Close", "Exit", "About"};
  std::printf("   added in this order:");
  for (const char* key : inserted) {
    // The value is the key behind an ampersand: "Open" gets "&Open".
    d->Add(rtl::U(key), rtl::U(std::string("&") + key));
    std::printf(" %s", key);
  }
  d->AddOrSetValue(u"Save", u"Save &as...");  // a replaced value keeps its place
  std::printf("\n   Keys() walks the 691 buckets (ELF hash mod 691):\n");
  for (const rtl::String& key : d->Keys())
    std::printf("     bucket %3d  %-6s = %s\n", ktElfHash(key) % TktMap::BucketCount,
                rtl::StringToUtf8(key).c_str(), rtl::StringToUtf8(d->GetItem(key)).c_str());
  rtl::String missing;
  // Only "Open" was added, so this lookup differs in its first letter alone.
  std::printf("   TryGetValue(\"open\"): %s (keys are case-sensitive)\n",
              d->TryGetValue(u"open", missing) ? "found" : "not found");
}

const kt::Register kContainersStep{
    kt::TourStep{30, "dictionary and its key order", ShowDictionary}};

}  // namespace

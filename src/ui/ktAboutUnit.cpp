// Set-up and tear-down of the unit ktAbout.
#include <doZeraDazivod23/core/ktUnits.h>
#include <doZeraDazivod23/localization/ktResources.h>

namespace {

// The dialog's default texts, in the store so that a loaded translation can replace them.
void Setup() {
  TktStringResources& texts = ktStringResources();
  texts.AddOrSet(u"2600", u"About Kestaval");
  texts.AddOrSet(u"2601", u"Visit our webpage for more info:");
  texts.AddOrSet(u"2602", u"Sales:");
  texts.AddOrSet(u"2603", u"Support:");
}

void Teardown() {}

}  // namespace

KT_DEFINE_UNIT(ktAbout, Setup, Teardown)

// String-keyed dictionaries over the 691-bucket hash map, and one that owns its objects.
#include <cstdio>

#include <doZeraDazivod23/containers/ktCoreClasses.h>
#include <doZeraDazivod23/core/ktModule.h>

// Any object will do as a value; the owning dictionary frees it.
class TColour : public rtl::TObject {
  RTL_CLASS(TColour, rtl::TObject)
 public:
  explicit TColour(int rgb) : RGB(rgb) {}
  int RGB;
};

int main() {
  Initialize();
  // Dictionaries are made through rtl::New, so that their map comes from the most derived
  // class; rtl::Owned frees them.
  rtl::Owned<TktStringDictionary> capitals = rtl::New<TktStringDictionary>();
  capitals->Add(u"France", u"Paris");
  capitals->AddOrSetValue(u"Peru", u"Lima");
  rtl::String city;
  const bool found = capitals->TryGetValue(u"Peru", city);
  std::printf("%d entries, Peru -> %s\n", capitals->Count(), rtl::StringToUtf8(city).c_str());

  bool duplicate = false;
  try {
    capitals->Add(u"France", u"Lyon");  // Add refuses a key that is there
  } catch (const rtl::EListError&) {
    duplicate = true;
  }

  rtl::Owned<TktNamedObjectDictionary> colours = rtl::New<TktNamedObjectDictionary>(true);
  colours->Add(u"red", new TColour(0xFF0000));
  colours->AddOrSetValue(u"red", new TColour(0xEE0000));  // frees the first object
  const int red = static_cast<TColour*>(colours->GetItem(u"red"))->RGB;
  std::printf("red is %06X\n", red);

  const bool ok = found && city == u"Lima" && duplicate && red == 0xEE0000;
  colours.reset();
  capitals.reset();
  Finalize();
  return ok ? 0 : 1;
}

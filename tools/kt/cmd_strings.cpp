// kt strings: the texts of a string resource file; the translation tour step.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <doZeraDazivod23/localization/ktResources.h>
#include <doZeraDazivod23/platform/rtl/SysUtils.h>
#include "Arguments.h"
#include "Commands.h"
#include "StreamIO.h"

namespace {

void PrintEntry(const TktStringResources& store, const rtl::String& name) {
  std::printf("%s=%s\n", rtl::StringToUtf8(name).c_str(),
              rtl::StringToUtf8(store.Get(name)).c_str());
}

// Loads FILE into a store of its own and prints NAME=TEXT through Get, for each NAME given
// or for every stored name in the store's order. Load errors reach main (exit 1).
int Strings(const kt::Args& options) {
  const kt::Args args = kt::Operands(kt::OperandsOnly(options), 1, SIZE_MAX, "needs a FILE");
  const rtl::String file = rtl::Utf8ToString(args[0]);
  // The store ignores a missing file; a user who names one wants to hear of it.
  if (args[0] != "-" && !rtl::FileExists(file)) {
    std::fprintf(stderr, "kt: %s: no such file\n", args[0].c_str());
    return 1;
  }
  auto store = rtl::New<TktStringResources>();
  if (args[0] == "-") {
    rtl::TMemoryStream in;
    kt::LoadInput("-", in);
    store->LoadFromStream(in);
  } else {
    store->LoadFromFile(file);
  }
  if (args.size() == 1) {
    for (const rtl::String& name : store->Names()) PrintEntry(*store, name);
  } else {
    for (size_t i = 1; i < args.size(); ++i) PrintEntry(*store, rtl::Utf8ToString(args[i]));
  }
  return 0;
}

const kt::Register kStrings{kt::Command{
    "strings",
    "  kt strings FILE [NAME...]  texts of a string resource file (-: standard input) as\n"
    "                             NAME=TEXT: the names given (a missing one shows as\n"
    "                             itself), or every entry",
    Strings, kt::OperandsOnly}};

// The tour's translations: two languages, each filling the same two texts.
void ApplyEnglish(TktStringResources& store) {
  store.AddOrSet(u"Yes", u"Yes");
  store.AddOrSet(u"No", u"No");
}

void ApplyGerman(TktStringResources& store) {
  store.AddOrSet(u"Yes", u"Ja");
  store.AddOrSet(u"No", u"Nein");
}

class CountingListener : public TktStringResourcesChangedListener {
 public:
  void StringResourcesChanged(TktStringResources&) override { ++Count; }
  int Count = 0;
};

const kt::Register kTour{kt::TourStep{
    50, "translation switch", [] {
      TktStringResources& store = ktStringResources();
      CountingListener listener;
      // Leaves the store as the tour found it, also when a step raises.
      struct Restore {
        TktStringResources& Store;
        CountingListener& Listener;
        rtl::String Language;
        ~Restore() {
          TktStringResources::Unregister(u"en", ApplyEnglish);
          TktStringResources::Unregister(u"de", ApplyGerman);
          Store.RemoveListener(Listener);
          Store.SetLanguage(Language);
        }
      } restore{store, listener, store.Language()};
      store.AddListener(listener);
      TktStringResources::Register(u"en", ApplyEnglish);
      TktStringResources::Register(u"de", ApplyGerman);
      std::string languages;
      for (const rtl::String& name : TktStringResources::RegistredLanguages())
        languages += " " + rtl::StringToUtf8(name);
      std::printf("   registered languages (dictionary order):%s\n", languages.c_str());
      for (const char16_t* language : {u"de", u"en", u"en"}) {
        const int before = listener.Count;
        store.SetLanguage(language);
        std::printf("   Language=%s: Yes=%s No=%s, listeners told %d time(s)\n",
                    rtl::StringToUtf8(language).c_str(),
                    rtl::StringToUtf8(store.Get(u"Yes")).c_str(),
                    rtl::StringToUtf8(store.Get(u"No")).c_str(), listener.Count - before);
      }
    }}};

}  // namespace

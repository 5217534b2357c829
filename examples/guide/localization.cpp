// The string store: texts from a resource file, a listener told once per change, and a
// language whose texts a registered procedure supplies.
#include <cstdio>

#include <doZeraDazivod23/core/ktModule.h>
#include <doZeraDazivod23/localization/ktResources.h>

// Counts the store's change notifications; a form would re-read its captions here.
class TCaptionListener : public TktStringResourcesChangedListener {
 public:
  void StringResourcesChanged(TktStringResources&) override { ++Changes; }
  int Changes = 0;
};

void German(TktStringResources& texts) {
  texts.AddStrings(u"Greeting=Guten Tag\nFarewell=Auf Wiedersehen");
}

int main() {
  Initialize();  // the store exists from here on
  TktStringResources& texts = ktStringResources();
  TCaptionListener listener;
  texts.AddListener(listener);

  // A whole resource file is one batch: the listener hears of it once.
  texts.AddXML(R"(<?xml version="1.0" encoding="utf-8" standalone="no"?>)"
               R"(<Resources CodePage="1252"><StrRes Name="Greeting" Text="Good day"/>)"
               R"(<StrRes Name="Farewell" Text="Goodbye"/></Resources>)");
  std::printf("%s (%d change)\n", rtl::StringToUtf8(texts.Get(u"Greeting")).c_str(),
              listener.Changes);

  TktStringResources::Register(u"de", German);
  texts.SetLanguage(u"de");  // runs German under one update lock
  std::printf("%s, %s (%d changes)\n", rtl::StringToUtf8(texts.Get(u"Greeting")).c_str(),
              rtl::StringToUtf8(texts.Get(u"Missing")).c_str(), listener.Changes);

  const bool ok = texts.Get(u"Farewell") == u"Auf Wiedersehen" &&
                  texts.Get(u"Missing") == u"Missing" && listener.Changes == 2;
  texts.RemoveListener(listener);
  TktStringResources::Unregister(u"de", German);
  Finalize();
  return ok ? 0 : 1;
}

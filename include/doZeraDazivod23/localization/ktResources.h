// The unit ktResources: the process-wide store of translated user-interface texts, its
// resource-file format, change listeners, the language registry and help topics.
#pragma once

#include <cstdint>
#include <vector>

#include <doZeraDazivod23/containers/ktCoreClasses.h>
#include <doZeraDazivod23/core/ktExport.h>
#include <doZeraDazivod23/platform/rtl/Classes.h>
#include <doZeraDazivod23/platform/rtl/Interfaces.h>
#include <doZeraDazivod23/platform/rtl/Object.h>
#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>
#include <doZeraDazivod23/platform/winapi/Types.h>

class TktStringResources;

// Told by the store after its texts changed (once per batch while the update lock is held).
class KT_API IktStringResourcesChangedListener : public rtl::IInterface {
 public:
  static constexpr rtl::TGUID IID{
      0x17F117AE, 0x5105, 0x40CB, {0x82, 0xED, 0x02, 0xF1, 0xCA, 0x00, 0x34, 0x8A}};
  virtual void StringResourcesChanged(TktStringResources& AResources) = 0;

 protected:
  ~IktStringResourcesChangedListener() = default;
};

// A listener base without reference counting: the store's references neither keep it alive
// nor free it, so its owner must remove it from the store before freeing it.
class KT_API TktStringResourcesChangedListener : public TktInterfacedObject,
                                                 public IktStringResourcesChangedListener {
  RTL_CLASS(TktStringResourcesChangedListener, TktInterfacedObject)
 public:
  // Offers IktStringResourcesChangedListener (and IInterface through it).
  rtl::HRESULT QueryInterface(const rtl::TGUID& iid, void** object) override;
  int32_t _AddRef() override { return TktInterfacedObject::_AddRef(); }
  int32_t _Release() override { return TktInterfacedObject::_Release(); }
  // Abstract here: derived listeners say what a change means to them.
  void StringResourcesChanged(TktStringResources& AResources) override = 0;
};

// Fills the store with one language's texts; registered with TktStringResources::Register.
using TApplyLocalizationProc = void (*)(TktStringResources& AResources);

// One help mapping: the class name of the object asking for help and its page in the file.
struct TktHelpTopic {
  rtl::String Sender;
  rtl::String Topic;
};
using TktHelpTopics = std::vector<TktHelpTopic>;

// The store. Made through rtl::New (so that GetHelpFileName reaches the most derived class);
// the process-wide instance is ktStringResources(). Used from the user-interface thread.
class KT_API TktStringResources : public rtl::TObject {
  RTL_CLASS(TktStringResources, rtl::TObject)
 public:
  TktStringResources();
  // Releases the help topics, the texts and the listener references; tells no listener.
  ~TktStringResources() override;
  // Sets HelpFile from the most derived GetHelpFileName.
  void AfterConstruction() override;

  // The help file's default name ("RUZazo.vov"); derived stores may choose another.
  virtual rtl::String GetHelpFileName();
  // Runs after a resource file has been read completely; does nothing here.
  virtual void UpdateResources();

  // The text stored under the name, or the name itself when none is; either way without
  // one leading "!".
  rtl::String Get(const rtl::String& AName) const;
  // Get of the decimal text of ID ("-" before negative numbers).
  rtl::String Get(int32_t ID) const;
  // Stores or replaces a text and calls Changed. An empty name or an empty text changes
  // nothing and tells nobody.
  void AddOrSet(const rtl::String& AName, const rtl::WideString& AValue);
  // AddOrSet of the value taken through the store's code page (that of the last file read).
  void Add(const rtl::String& AName, const rtl::String& AValue);
  // Stores each "name=value" line (CR, LF or CR LF end lines) under one update lock. The name
  // is the text before the first "=" without trailing blanks, the value everything after it;
  // lines without "=" are skipped.
  void AddStrings(const rtl::String& AValues);
  // Reads a resource file given as text in the system's 8-bit code page.
  void AddXML(const rtl::AnsiString& AValue);
  // Reads a resource file; a name that is no existing file does nothing. Others may read
  // and write the file meanwhile. Open and format errors pass to the caller.
  void LoadFromFile(const rtl::String& AFileName);
  // Reads a resource file from the stream's position under one update lock: root
  // "Resources" with a numeric "CodePage" (rtl::EConvertError otherwise), its direct "StrRes"
  // children with "Name" and twice-unescaped "Text". Another root changes nothing and skips
  // UpdateResources. On an error the entries read so far stay, listeners hear of them, and
  // the error passes (TktInvalidXMLException for malformed XML) without UpdateResources.
  void LoadFromStream(rtl::TStream& AStream);
  // Reads the resource file held in the module's raw-data resource of that name;
  // rtl::EResNotFound when the module has none.
  void AddFormResource(winapi::HMODULE AInstance, const rtl::String& AResourceName);
  // Removes every text and calls Changed, also when the store was empty.
  void Clear();

  // The update lock: nested pairs give one notification, at the outermost EndUpdate, and
  // only if something changed meanwhile. Calls must be paired.
  void BeginUpdate();
  void EndUpdate();
  bool IsUpdateLocked() const { return FLockCount > 0; }

  // Appends a listener (a second registration is told twice).
  void AddListener(IktStringResourcesChangedListener& AListener);
  // Removes the listener's first registration; nothing when it has none.
  void RemoveListener(IktStringResourcesChangedListener& AListener);
  // Under the update lock only marks a change. Otherwise tells the listeners registered at
  // this moment, in order; a listener removed meanwhile by another is skipped, one added
  // meanwhile waits for the next change. A listener's error passes at once and leaves the
  // change marked.
  void Changed();

  // The code page declared by the last resource file read; 0 before any.
  int32_t CodePage() const { return FCodePage; }
  // Every stored name, in the dictionary's order (ELF hash bucket, then first insertion).
  rtl::TStringDynArray Names() const;

  // ---- Languages

  // Records the procedure under the language (duplicates kept). If the process-wide store's
  // Language is that name, ignoring ASCII case, the procedure runs at once, outside the
  // update lock. rtl::EInvalidOperation when the unit is not set up.
  static void Register(const rtl::String& ALanguage, TApplyLocalizationProc AProc);
  // Removes the procedure's first registration under the language, and the language with its
  // last procedure. Unknown languages and procedures change nothing.
  static void Unregister(const rtl::String& ALanguage, TApplyLocalizationProc AProc);
  // The registered languages in the dictionary's order (neither sorted nor by registration).
  static rtl::TStringDynArray RegistredLanguages();

  const rtl::String& Language() const { return FLanguage; }
  // A name equal to Language (case-sensitive) does nothing. Otherwise Language becomes the
  // name and the procedures registered under exactly that name run in order under one
  // update lock; texts they do not set are kept. A procedure's error passes after the lock
  // is released, and the later procedures do not run.
  void SetLanguage(const rtl::String& AValue);

  // ---- Help

  const rtl::String& HelpFile() const { return FHelpFile; }
  void SetHelpFile(const rtl::String& AValue) { FHelpFile = AValue; }
  const TktHelpTopics& HelpTopics() const { return FHelpTopics; }
  // Appends a topic for objects of the named class (duplicates kept).
  void RegisterHelpTopic(const rtl::String& ASender, const rtl::String& ATopic);
  void RegisterHelpTopic(const TktHelpTopic& ATopic);
  // Removes every topic of the class name, ignoring ASCII case; the others keep their order.
  void UnregisterHelpTopic(const rtl::String& ASender);
  // Shows the help file (in the executable's folder) at the first topic registered for the
  // sender's class name, ignoring ASCII case, or without a page when it has none. A null
  // sender does nothing.
  void Help(rtl::TObject* Sender);

  // The language registry: language name to an owned rtl::TList of TApplyLocalizationProc.
  // Made by the unit's set-up, freed (with every list) by its tear-down; null outside.
  static TktNamedObjectDictionary* FRegistredLanguages;

 private:
  int32_t FCodePage = 0;
  bool FHasChanges = false;
  rtl::String FHelpFile;
  TktHelpTopics FHelpTopics;
  rtl::String FLanguage;
  int32_t FLockCount = 0;
  rtl::Owned<rtl::TInterfaceList> FLiseners;
  rtl::Owned<TktStringDictionary> FValues;
};

// The process-wide store, made with rtl::New on the first call (again after the unit's
// tear-down released it).
KT_API TktStringResources& ktStringResources();

// The viewer's entry point "HtmlHelpW": caller window, zero-terminated path, command, data.
using TktHtmlHelpW = winapi::HWND (*)(winapi::HWND hwndCaller, const char16_t* pszFile,
                                      winapi::UINT uCommand, uintptr_t dwData);

// Shows a help path through the viewer module "HHCtrl.OCX" (loaded on first use and kept
// until the unit's tear-down; a failed load is retried next time) with command 1 and data 0.
// A missing module or entry does nothing, silently.
KT_API void ktDisplayHHTopic(winapi::HWND AHandle, const rtl::String& ATopic);

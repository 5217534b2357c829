// A host program: loads the module, sets it up, uses a few of its services the way an
// application does, and tears it down and unloads it again. Each step prints one line;
// the first failure ends the program with exit status 1.
//
// How linking and dlopen fit together: the program links libdoZeraDazivod23 so that it can
// use the library's C++ classes through its headers (types, inline code and vtables need the
// link). The link loads the module before main runs, so dlopen does not load a second copy:
// it finds the module already mapped and takes one more reference to it, and dlsym looks the
// entry points up in that same copy. The host's lifecycle calls go through the dlsym'd
// Initialize and Finalize, as a host that loads the module by name would make them;
// dlclose drops the reference again, and the module itself goes when the process ends.
//
//   kt_host [WORK_FOLDER]   (default: a new folder under the temporary folder)

#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <doZeraDazivod23/compression/ktZip.h>
#include <doZeraDazivod23/core/ktModule.h>
#include <doZeraDazivod23/localization/ktResources.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>
#include <doZeraDazivod23/platform/winapi/Settings.h>
#include <doZeraDazivod23/threading/ktThreading.h>
#include <doZeraDazivod23/xml/ktXML.h>

namespace {

namespace fs = std::filesystem;

// A failed step: what was expected, for the last line the host prints.
struct StepFailed {
  std::string What;
};

void Check(bool ok, const std::string& what) {
  if (!ok) throw StepFailed{what};
}

void Step(const std::string& line) {
  std::printf("host: %s\n", line.c_str());
}

std::string Utf8(const rtl::String& text) {
  return rtl::StringToUtf8(text);
}

// The module's lifecycle entry points, as dlsym finds them.
struct Module {
  void* Handle = nullptr;
  void (*Initialize)() = nullptr;
  void (*Finalize)() = nullptr;
};

Module OpenModule(const char* path) {
  Module module;
  module.Handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (module.Handle == nullptr) throw StepFailed{std::string("dlopen: ") + ::dlerror()};
  module.Initialize = reinterpret_cast<void (*)()>(::dlsym(module.Handle, "Initialize"));
  module.Finalize = reinterpret_cast<void (*)()>(::dlsym(module.Handle, "Finalize"));
  Check(module.Initialize != nullptr && module.Finalize != nullptr,
        "the module exports Initialize and Finalize");
  // The same copy of the module as the one the program is linked with.
  Check(module.Initialize == &::Initialize, "dlopen returned the linked module");
  Step(std::string("opened ") + path + " (version " + ktModuleVersion() + ")");
  return module;
}

void LoadTranslation(const fs::path& file) {
  TktStringResources& texts = ktStringResources();
  const rtl::String before = texts.Get(2600);
  Check(before != u"2600", "after Initialize the store holds the about dialog's texts");
  texts.LoadFromFile(rtl::U(file.string()));
  Check(texts.Get(2601) != u"2601", "texts the translation leaves out keep their default");
  Check(texts.Get(2600) == u"\u00DCber dieses Programm", "the translation replaced text 2600");
  Check(texts.Get(u"Host.Greeting") == u"Hallo vom Gastprogramm", "the translation added a text");
  Step("translation loaded: 2600 \"" + Utf8(before) + "\" -> \"" + Utf8(texts.Get(2600)) + "\", " +
       Utf8(texts.Get(u"Host.Greeting")));
}

// Builds a document whose "orders" subtree is marked unloadable, saves it, and opens it
// again with partial loading: the subtree stays in the file until it is asked for.
void SaveDocument(const fs::path& file) {
  {
    TktXMLDocument doc;
    TktXMLItem* root = doc.Root();
    root->SetName(u"shop");
    root->Add(u"owner")->SetProp(u"name", u"Ada & Co");
    TktXMLItem* orders = root->Add(u"orders");
    orders->SetUnloadable(true);
    for (int i = 1; i <= 50; ++i) {
      TktXMLItem* order = orders->Add(u"order");
      order->SetPropAsInteger(u"id", i);
      order->SetPropAsFloat(u"total", i * 2.5);
    }
    doc.SaveToFile(rtl::U(file.string()));
  }
  TktXMLDocument doc;
  doc.LoadFromFile(rtl::U(file.string()));
  TktXMLItem* orders = doc.Root()->FindItem(u"orders");
  Check(!orders->Loaded() && orders->Count() == 0, "the marked subtree stays in the file");
  doc.Root()->Add(u"note")->SetValue(u"checked");
  doc.SaveToFile(rtl::U(file.string()));  // reads the subtree back while writing
  doc.LoadItem(doc.Root()->FindItem(u"orders"));
  orders = doc.Root()->FindItem(u"orders");
  Check(orders->Count() == 50 && orders->GetItems(49)->GetPropAsInteger(u"id") == 50,
        "the subtree loads on demand after the save");
  Step("document saved partially loaded: " + std::to_string(fs::file_size(file)) +
       " bytes, 50 orders read on demand");
}

void PackZip(const fs::path& document, const fs::path& archive) {
  TktZipArchive zip;
  zip.AddFile(document.string());
  Check(zip.Errors().Count() == 0 && zip.FileCount() == 1, "the document is in the file list");
  zip.SaveToFile(archive.string());
  std::ifstream in(archive, std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  Check(std::string(magic, 4) == "PK\x03\x04", "the archive starts with a local file header");
  Step("packed into " + archive.filename().string() + ": " +
       std::to_string(fs::file_size(archive)) + " bytes");
}

// A worker thread asks for a method to run on the GUI thread. The host has no application
// window, so the first such call starts the module's private GUI thread.
void CallFromWorker() {
  const uint32_t mainThread = winapi::GetCurrentThreadId();
  uint32_t worker = 0, ranOn = 0;
  std::exception_ptr failure;
  std::thread thread([&] {
    try {
      worker = winapi::GetCurrentThreadId();
      ktThreadSynchronize([&] { ranOn = winapi::GetCurrentThreadId(); });
    } catch (...) {
      failure = std::current_exception();
    }
  });
  thread.join();
  if (failure) std::rethrow_exception(failure);
  Check(ranOn != 0 && ranOn != worker, "the method ran on another thread than the worker");
  Check(ranOn == ktGUIThreadID.load(), "the method ran on the GUI thread");
  Step("worker " + std::to_string(worker) + " ran a method on GUI thread " + std::to_string(ranOn) +
       " (main thread " + std::to_string(mainThread) + ")");
}

fs::path WorkFolder(int argc, char** argv) {
  if (argc > 1) {
    fs::path dir = argv[1];
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
  }
  std::string pattern = (fs::temp_directory_path() / "kt_hostXXXXXX").string();
  Check(::mkdtemp(pattern.data()) != nullptr, "a work folder can be made");
  return pattern;
}

}  // namespace

int main(int argc, char** argv) {
  Module module;
  bool initialized = false;
  try {
    const fs::path work = WorkFolder(argc, argv);
    module = OpenModule(KT_MODULE_PATH);
    module.Initialize();
    initialized = true;
    Step("Initialize: every unit set up");

    LoadTranslation(KT_HOST_TRANSLATION);
    SaveDocument(work / "shop.xml");
    PackZip(work / "shop.xml", work / "shop.zip");
    CallFromWorker();

    initialized = false;
    module.Finalize();
    Step("Finalize: every unit torn down");
    Check(::dlclose(module.Handle) == 0, "dlclose drops the reference");
    module.Handle = nullptr;
    Step("module reference released");
    std::printf("host: all steps passed\n");
    return 0;
  } catch (const StepFailed& failed) {
    std::fprintf(stderr, "host: FAILED: %s\n", failed.What.c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "host: FAILED with an error: %s\n", error.what());
  }
  if (initialized) module.Finalize();
  if (module.Handle != nullptr) ::dlclose(module.Handle);
  return 1;
}

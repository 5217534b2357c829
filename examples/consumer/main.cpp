// A program of its own that uses an installed doZeraDazivod23: it has its own global String
// type and its own platform/winapi/Types.h and core/ktModule.h on an earlier include path
// (shadow/), and still builds, because the library's headers are reached only as
// <doZeraDazivod23/...> and its platform names live in their namespaces.
#include <cstdio>
#include <string>

#include "core/ktModule.h"          // the program's own header, from shadow/
#include "platform/winapi/Types.h"  // likewise

#include <doZeraDazivod23/core/ktModule.h>
#include <doZeraDazivod23/core/ktVersion.h>
#include <doZeraDazivod23/hashing/ktHashUtils.h>
#include <doZeraDazivod23/platform/winapi/Modules.h>
#include <doZeraDazivod23/ui/ktImageResources.h>
#include <doZeraDazivod23/xml/ktXML.h>

static_assert(__cplusplus >= 202002L, "the library's targets carry C++20");

// The program's own String, beside the library's rtl::String.
struct String {
  std::string Text;
};

int main() {
  const String greeting{ConsumerGreeting()};
  Initialize();
  const rtl::AnsiString digest = ktMD5String("abc");
  std::printf("%s, md5(abc) = %s\n", greeting.Text.c_str(), digest.c_str());

  TktXMLDocument doc;
  doc.Root()->SetName(u"consumer");
  doc.Root()->SetPropAsInteger(u"version", KT_VERSION_MAJOR);
  const bool xml = doc.Root()->GetPropAsInteger(u"version") == KT_VERSION_MAJOR;

  // The module registered itself with its resources, shared or statically linked alike.
  const bool logo =
      winapi::FindResourceData(ktModuleHandle(), KTX_RES_ABOUTLOGO, winapi::RT_RCDATA).has_value();
  std::printf("module %s (compiled against %s), logo resource %s\n", ktModuleVersion(),
              KT_VERSION_STRING, logo ? "found" : "missing");
  Finalize();
  return digest == "900150983cd24fb0d6963f7d28e17f72" && xml && logo && kConsumerWord == 7 ? 0 : 1;
}

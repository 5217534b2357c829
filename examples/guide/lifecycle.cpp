// Setting the module up and tearing it down; errors arrive as exceptions.
#include <cstdio>

#include <doZeraDazivod23/core/ktModule.h>
#include <doZeraDazivod23/platform/rtl/Exceptions.h>
#include <doZeraDazivod23/xml/ktXML.h>

int main() {
  Initialize();  // runs every unit's set-up, in the fixed order
  const TktPackageInfoTable* table = GetPackageInfoTable();
  std::printf("module %s, %d units\n", ktModuleVersion(), table->UnitCount);

  bool caught = false;
  try {
    ktxXMLToStr(u"&#12x;");  // a character reference whose digits are not a number
  } catch (const rtl::EConvertError& error) {
    std::printf("EConvertError: %s\n", error.what());
    caught = true;
  }

  Finalize();  // the tear-downs, in reverse
  return table->UnitCount == 19 && caught ? 0 : 1;
}

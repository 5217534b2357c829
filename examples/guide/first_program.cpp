// A first program: set the library up, use one service, tear it down.
#include <cstdio>

#include <doZeraDazivod23/core/ktModule.h>
#include <doZeraDazivod23/core/ktVersion.h>
#include <doZeraDazivod23/hashing/ktHashUtils.h>

int main() {
  Initialize();
  const rtl::AnsiString md5 = ktMD5String("hello");
  std::printf("doZeraDazivod23 %s: md5(hello) = %s\n", KT_VERSION_STRING, md5.c_str());
  Finalize();
  return md5 == "5d41402abc4b2a76b9719d911017c592" ? 0 : 1;
}

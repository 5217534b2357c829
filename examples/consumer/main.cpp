// Sets the library up, uses one service, and tears it down again.
#include <cstdio>

#include <doZeraDazivod23/core/ktModule.h>
#include <doZeraDazivod23/hashing/ktHashUtils.h>

int main() {
  Initialize();
  AnsiString digest = ktMD5String("abc");
  std::printf("md5(abc) = %s\n", digest.c_str());
  Finalize();
  return digest == "900150983cd24fb0d6963f7d28e17f72" ? 0 : 1;
}

// Checksums and encodings: MD5, CRC-32 of a stream, Base64 and the ELF hash.
#include <cstdio>

#include <doZeraDazivod23/core/ktModule.h>
#include <doZeraDazivod23/hashing/ktCRC32.h>
#include <doZeraDazivod23/hashing/ktHashUtils.h>

int main() {
  Initialize();
  const rtl::AnsiString md5 = ktMD5String("The quick brown fox jumps over the lazy dog");

  rtl::TMemoryStream stream;
  stream.WriteBuffer("123456789", 9);
  const uint32_t crc = ktCRC32(stream);  // every byte of the stream, from its first

  const rtl::AnsiString base64 = ktBase64Encode("any bytes\x01\xFF");
  const rtl::AnsiString back = ktBase64Decode(base64);
  const int32_t elf = ktElfHash(u"TktXMLItem");

  std::printf("md5    %s\ncrc32  %08X\nbase64 %s\nelf    %d\n", md5.c_str(), crc, base64.c_str(),
              elf);
  Finalize();
  return md5 == "9e107d9d372bb6826bd81d3542a419d6" && crc == 0xCBF43926 &&
                 back == "any bytes\x01\xFF"
             ? 0
             : 1;
}

// kt md5, kt crc32, kt elfhash, and the hashing tour step.
#include <cinttypes>
#include <cstdio>
#include <string>

#include <doZeraDazivod23/hashing/ktCRC32.h>
#include <doZeraDazivod23/hashing/ktHashUtils.h>
#include "Commands.h"
#include "StreamIO.h"

namespace {

// One "HEX  NAME" line per input, as md5sum prints; standard input when none is given.
// An input that cannot be read is reported and the others still run; exit 1 then.
int HashEach(const kt::Args& args, rtl::AnsiString (*hash)(rtl::TStream&)) {
  kt::Args names = args.empty() ? kt::Args{"-"} : args;
  int status = 0;
  for (const auto& name : names) {
    try {
      rtl::AnsiString hex;
      if (name == "-") {
        rtl::TMemoryStream in;
        kt::LoadInput(name, in);
        hex = hash(in);
      } else {
        rtl::TFileStream in(rtl::Utf8ToString(name), rtl::fmOpenRead | rtl::fmShareDenyWrite);
        hex = hash(in);
      }
      std::printf("%s  %s\n", hex.c_str(), name.c_str());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "kt: %s: %s\n", name.c_str(), e.what());
      status = 1;
    }
  }
  return status;
}

rtl::AnsiString Crc32Hex(rtl::TStream& s) {
  char text[9];
  std::snprintf(text, sizeof text, "%08" PRIx32, ktCRC32(s));
  return text;
}

const kt::Register kMd5{kt::Command{
    "md5", "  kt md5 [FILE...]           MD5 of each file (- or none: standard input), as md5sum",
    [](const kt::Args& args) { return HashEach(args, ktMD5Stream); }}};

const kt::Register kCrc32{kt::Command{
    "crc32",
    "  kt crc32 [FILE...]         CRC-32 of each file (- or none: standard input), 8 hex digits",
    [](const kt::Args& args) { return HashEach(args, Crc32Hex); }}};

const kt::Register kElfHash{kt::Command{
    "elfhash", "  kt elfhash TEXT...         ELF hash of each text's UTF-16 code units, in decimal",
    [](const kt::Args& args) {
      if (args.empty()) throw kt::UsageError{"elfhash needs at least one TEXT"};
      for (const auto& text : args) std::printf("%d\n", ktElfHash(rtl::Utf8ToString(text)));
      return 0;
    }}};

const kt::Register kTour{kt::TourStep{
    40, "hashing and encoding", [] {
      rtl::TMemoryStream check;
      check.WriteBuffer("123456789", 9);
      std::printf("   CRC-32 of \"123456789\":   %s\n", Crc32Hex(check).c_str());
      std::printf("   MD5 of \"abc\":            %s\n", ktMD5String("abc").c_str());
      std::printf("   Base64 of \"foobar\":      %s\n", ktBase64Encode("foobar").c_str());
      std::printf("   Base64 \"Zm9vYmFy\" back:  %s\n", ktBase64Decode("Zm9vYmFy").c_str());
      std::printf("   ELF hash of \"printf\":    %d\n", ktElfHash(u"printf"));
      TktDataHashMap pictures;
      pictures.AddPicture(rtl::U(ktMD5String("picture one")), 1);
      pictures.AddPicture(rtl::U(ktMD5String("picture two")), 2);
      pictures.AddPicture(rtl::UpperCase(rtl::U(ktMD5String("picture one"))), 3);
      std::printf("   picture map: %d digests, \"picture one\" has number %d\n", pictures.Count(),
                  pictures.GetData(pictures.FindPicture(rtl::U(ktMD5String("picture one")))));
    }}};

}  // namespace

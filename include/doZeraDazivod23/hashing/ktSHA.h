// SHA-256 and SHA-1 (FIPS 180-4): the streaming engines and the routines built on them, in
// the shape of MD5's (ktHashUtils.h). Both use the processor's SHA extensions where it has
// them and the vector level allows (ktSimd.h: SSE4.1 or above), portable code elsewhere;
// the values are the same.
#pragma once

#include <cstddef>
#include <cstdint>

#include <doZeraDazivod23/core/ktExport.h>
#include <doZeraDazivod23/platform/rtl/Object.h>
#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>

// The SHA-256 engine. Create (already initialised), Update any number of times, Finalize,
// then read Digest. After Finalize the state is zero: call Init before hashing another
// message.
class KT_API TktSHA256 : public rtl::TObject {
  RTL_CLASS(TktSHA256, rtl::TObject)
 public:
  static constexpr size_t DigestSize = 32;
  TktSHA256();
  // Starts a new message.
  void Init();
  // Adds ASize bytes; a size of 0 changes nothing.
  void Update(const uint8_t* AInput, size_t ASize);
  // Pads the message, appends its bit count and fills the digest.
  void Finalize();
  // The 32 digest bytes inside this object, valid while it lives.
  const uint8_t* Digest() const { return FDigest; }

 private:
  uint32_t FState[8];
  uint64_t FCount;  // bytes added since Init
  uint8_t FBuffer[64];
  uint8_t FDigest[DigestSize];
};

// The SHA-1 engine, used as TktSHA256.
class KT_API TktSHA1 : public rtl::TObject {
  RTL_CLASS(TktSHA1, rtl::TObject)
 public:
  static constexpr size_t DigestSize = 20;
  TktSHA1();
  void Init();
  void Update(const uint8_t* AInput, size_t ASize);
  void Finalize();
  // The 20 digest bytes inside this object, valid while it lives.
  const uint8_t* Digest() const { return FDigest; }

 private:
  uint32_t FState[5];
  uint64_t FCount;
  uint8_t FBuffer[64];
  uint8_t FDigest[DigestSize];
};

// SHA-256 of the string's bytes (no terminator), as 64 lower-case hex digits.
KT_API rtl::AnsiString ktSHA256String(const rtl::AnsiString& AValue);
// SHA-256 of every byte of the stream from its first, as 64 lower-case hex digits. The
// position is restored afterwards, also when a read fails.
KT_API rtl::AnsiString ktSHA256Stream(rtl::TStream& AStream);
// SHA-256 of a file's contents (opened for reading, other writers denied). A file that
// cannot be opened raises EFOpenError.
KT_API rtl::AnsiString ktSHA256File(const rtl::String& AFileName);
// Writes the 32-byte digest of ACount bytes at AInput to AOutput. A count of 0 or less
// hashes the empty message.
KT_API void ktSHA256Buf(const void* AInput, int32_t ACount, void* AOutput);
// The 32 bytes as 64 lower-case hex digits, high nibble first.
KT_API rtl::AnsiString ktPrintSHA256(const uint8_t* ADigest);

// The same for SHA-1: 40 hex digits, a 20-byte digest.
KT_API rtl::AnsiString ktSHA1String(const rtl::AnsiString& AValue);
KT_API rtl::AnsiString ktSHA1Stream(rtl::TStream& AStream);
KT_API rtl::AnsiString ktSHA1File(const rtl::String& AFileName);
KT_API void ktSHA1Buf(const void* AInput, int32_t ACount, void* AOutput);
KT_API rtl::AnsiString ktPrintSHA1(const uint8_t* ADigest);

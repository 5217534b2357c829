// The unit ktHashUtils: MD5, Base64, the ELF hash and the picture digest map.
#pragma once

#include <cstdint>

#include <doZeraDazivod23/core/ktExport.h>
#include <doZeraDazivod23/platform/rtl/Classes.h>
#include <doZeraDazivod23/platform/rtl/Object.h>
#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>

using Puint4 = uint32_t*;
using Puchar = uint8_t*;

// The 64 bytes from which MD5 takes its message padding: 0x80, then 63 zero bytes
// (read-only: MD5 depends on them).
KT_API extern const uint8_t PADDING[64];

// The MD5 engine (RFC 1321). Create (already initialised), Update any number of times,
// Finalize, then read Digest. After Finalize the chaining values, count and buffer are
// zero: call Init before hashing another message.
class KT_API TktMD5 : public rtl::TObject {
  RTL_CLASS(TktMD5, rtl::TObject)
 public:
  TktMD5();
  // Starts a new message; the buffer is not cleared (its bytes are never read unwritten).
  void Init();
  // Adds nInputLen bytes; a count of 0 changes nothing.
  void Update(const uint8_t* chInput, uint32_t nInputLen);
  // Pads the message, appends its bit count and fills the digest.
  void Finalize();
  // The 16 digest bytes inside this object, valid while it lives.
  Puchar Digest() { return m_Digest; }

 private:
  void Transform(const uint8_t* block);
  static void Encode(uint8_t* dest, const uint32_t* src, uint32_t nLength);

  uint32_t m_State[4];
  uint32_t m_Count[2];
  uint8_t m_Buffer[64];
  uint8_t m_Digest[16];
};

// MD5 of the string's bytes (no terminator), as 32 lower-case hex digits.
KT_API rtl::AnsiString ktMD5String(const rtl::AnsiString& AValue);
// MD5 of every byte of the stream from its first, as 32 lower-case hex digits. The position
// is restored afterwards, also when a read fails.
KT_API rtl::AnsiString ktMD5Stream(rtl::TStream& AStream);
// MD5 of a file's contents (opened for reading, other writers denied). A file that cannot
// be opened raises EFOpenError.
KT_API rtl::AnsiString ktMD5File(const rtl::String& AFileName);
// Writes the 16-byte digest of ACount bytes at AInput to AOutput. A count of 0 or less
// hashes the empty message.
KT_API void ktMD5Buf(const void* AInput, int32_t ACount, void* AOutput);
// The 16 bytes as 32 lower-case hex digits, high nibble first.
KT_API rtl::AnsiString ktPrintMD5(const uint8_t* ADigest);

// Base64 (RFC 4648, standard alphabet, '=' padding, no line breaks). Empty gives empty.
KT_API rtl::AnsiString ktBase64Encode(const rtl::AnsiString& AValue);
// Tolerant Base64 decoding: the trailing run of '=' ends the text; every other character
// outside the alphabet (a line break, an inner '=') counts as 'A'. Without padding, the
// bits of a last partial group become one more byte when they are not 0.
KT_API rtl::AnsiString ktBase64Decode(const rtl::AnsiString& AValue);
// ktBase64Decode after mapping '-' to '+', '_' to '/' and '%' to '='.
KT_API rtl::AnsiString ktBase64URLDecode(const rtl::AnsiString& AValue);

// ELF symbol hash over UTF-16 code units (each unit added whole); always in [0, 2^28).
// The empty text, and a count of 0 or less, give 0.
KT_API int32_t ktElfHash(const rtl::String& AText);
KT_API int32_t ktElfHash(const char16_t* AText, int32_t ACount);

// Picture digests mapped to integers, in insertion order; a digest is kept once, with the
// first integer given to it. Digests compare regardless of letter case.
class KT_API TktDataHashMap : public rtl::TObject {
  RTL_CLASS(TktDataHashMap, rtl::TObject)
 public:
  TktDataHashMap() = default;
  ~TktDataHashMap() override;

  int32_t Count() const { return ListKeys.Count(); }
  void Clear();
  // Adds the digest with -1, or with i1, unless it is present already.
  void AddPicture(const rtl::String& md5s);
  void AddPicture(const rtl::String& md5s, int32_t i1);
  // The digest's position, or -1.
  int32_t FindPicture(const rtl::String& md5s) const;
  // The integer at position ind; -1 at Count or beyond. A negative ind raises EListError.
  int32_t GetData(int32_t ind) const;

 private:
  rtl::TStringList ListKeys;  // unsorted, case-insensitive
  rtl::TList ListValues;      // the integers, as pointer-sized entries
};

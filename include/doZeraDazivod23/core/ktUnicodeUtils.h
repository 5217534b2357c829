// The unit ktUnicodeUtils: conversions between 8-bit code pages and UTF-16, font character
// sets mapped to code pages and locales, and the wide-string list that reads UTF-16 streams
// and keeps its items in component streams.
#pragma once

#include <cstdint>

#include <doZeraDazivod23/core/ktExport.h>
#include <doZeraDazivod23/platform/rtl/Classes.h>
#include <doZeraDazivod23/platform/rtl/ComponentStreams.h>
#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>
#include <doZeraDazivod23/platform/winapi/CodePages.h>

// 8-bit text to UTF-16. CodePage 0 takes the code page from CharSet (CharSetToCodePage, so
// EOSError for a set without one); otherwise CharSet is ignored; 1 and 2 are the system's OEM
// and Macintosh pages. Empty for empty text, for text of 2^31 bytes or more and for an
// unavailable code page (Johab, 1361, the page of character set 130, has no converter);
// invalid bytes become U+FFFD.
KT_API rtl::WideString AnsiToUnicode(const rtl::AnsiString& Text, uint32_t CharSet,
                                     int32_t CodePage);

// UTF-16 to 8-bit text, with the same choice of code page. Characters that the code page
// lacks become "?"; empty for empty text, for text of 2^30 units or more and for an
// unavailable code page.
KT_API rtl::AnsiString _UnicodeToAnsi(const rtl::WideString& Text, uint32_t CharSet,
                                      int32_t CodePage);

// The code page of a font character set: 1 (default) the system's ANSI page, 77 gives 2
// (the Macintosh page), 255 gives 1 (the OEM page), others from the platform's table.
// Raises EOSError for a character set that has no code page.
KT_API int32_t CharSetToCodePage(uint32_t CharSet);

// OEM bytes to ANSI bytes, of the same length (see winapi::OemToCharBuffA).
KT_API rtl::AnsiString OemToStr(const rtl::AnsiString& Text);

// The locale identifier of a national character set; the thread's locale for any other.
KT_API uint32_t GetLocalByCharSet(uint32_t CharSet);

// A wide-string list that loads raw UTF-16 streams and streams its items as the property
// "UTF8W" (and reads the older "Strings" and "UTF8").
class KT_API TktWideStrings : public rtl::TWideStringList {
  RTL_CLASS(TktWideStrings, rtl::TWideStringList)
 public:
  using rtl::TWideStringList::TWideStringList;

  // Replaces the items with the lines of the UTF-16LE text from the stream's position to its
  // end (CR, LF, CR LF), with 64-bit sizes. An odd last byte is read and dropped; a
  // byte-order mark is text.
  void LoadFromWStream(rtl::TStream& Stream);

  // Declares "Strings" (read by ReadData), "UTF8" (ReadDataWOld) and "UTF8W" (ReadDataW,
  // written by WriteDataW when the ancestor is not a wide-string list or holds other items,
  // or, without ancestor, when the list is not empty).
  void DefineProperties(rtl::TFiler& Filer) override;

  // Each reader clears the list and adds one item per string value of a list; on a read
  // error the items read so far stay. ReadData: any string value as text.
  void ReadData(rtl::TReader& Reader);
  // Each value as UTF-8: the bytes of an 8-bit value as stored, other values' text turned
  // into bytes with the system's ANSI code page.
  void ReadDataWOld(rtl::TReader& Reader);
  void ReadDataW(rtl::TReader& Reader);
  // The items as a list of string values.
  void WriteDataW(rtl::TWriter& Writer);
};

class KT_API TktWideStringList : public TktWideStrings {
  RTL_CLASS(TktWideStringList, TktWideStrings)
 public:
  using TktWideStrings::TktWideStrings;
};

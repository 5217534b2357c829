// Ini stores: sections of named keys with string values, read and written as strings,
// integers and Booleans. TMemIniFile keeps everything in memory (optionally loaded from and
// saved to a file); TIniFile is backed by its file and writes every change through to it.
//
// Text form: "[Section]" lines open sections, "key=value" lines give keys; lines starting
// with ';' or '#' are comments. Section and key names are trimmed of blanks and compared
// ignoring ASCII case; a value is trimmed too, and a value wrapped in matching double or
// single quotes loses them (the writer quotes values that would not survive otherwise).
// Files are UTF-8 (a leading byte-order mark is skipped) with any line ending.
//
// A damaged text reads as far as it is valid: reading stops at the first NUL byte or
// malformed UTF-8 sequence (the line cut there is dropped), lines that are neither a section,
// a key nor a comment are skipped, and so are keys before any section or after a malformed
// section line. A key given twice in a section (or in a section given twice) reads as its
// first value.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/rtl/Classes.h>
#include <doZeraDazivod23/platform/rtl/Exceptions.h>
#include <doZeraDazivod23/platform/rtl/Object.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>

namespace rtl {

class TIniSections;

// The abstract store. The typed reads fall back to their default when the key is absent or
// its text is not of the type; the typed writes store text that the typed reads take back.
class KT_PLATFORM_API TCustomIniFile : public TObject {
  RTL_CLASS(TCustomIniFile, TObject)
 public:
  explicit TCustomIniFile(String FileName);
  ~TCustomIniFile() override;

  // The file behind the store; empty for a store that only lives in memory.
  const String& FileName() const { return FFileName; }

  // The key's text, or Default when the section or key is absent.
  virtual String ReadString(const String& Section, const String& Ident, const String& Default) = 0;
  // Adds or replaces the key (and the section). EIniFileException, with nothing changed, for
  // a name or value that the text form cannot hold: an empty or blank-edged name, a
  // section name with ']', a key name with '=' or starting with ';', '#' or '[', or any
  // line break.
  virtual void WriteString(const String& Section, const String& Ident, const String& Value) = 0;

  // Decimal, or hexadecimal after "$" or "0x" (StrToInt's rules); Default otherwise.
  virtual int32_t ReadInteger(const String& Section, const String& Ident, int32_t Default);
  virtual void WriteInteger(const String& Section, const String& Ident, int32_t Value);
  // Stored as "1" and "0"; reads any integer (non-zero is true), Default for other text.
  virtual bool ReadBool(const String& Section, const String& Ident, bool Default);
  virtual void WriteBool(const String& Section, const String& Ident, bool Value);

  // Clears Strings and fills it with the section's key names, in file order (nothing for an
  // absent section).
  virtual void ReadSection(const String& Section, TStrings& Strings) = 0;
  // Clears Strings and fills it with the section names, in file order.
  virtual void ReadSections(TStrings& Strings) = 0;
  // Removes the section with its keys; an absent one changes nothing.
  virtual void EraseSection(const String& Section) = 0;
  // Removes the key; an absent one changes nothing.
  virtual void DeleteKey(const String& Section, const String& Ident) = 0;
  // True when the section holds at least one key.
  virtual bool SectionExists(const String& Section);
  virtual bool ValueExists(const String& Section, const String& Ident);
  // Writes pending changes to the file, where the store keeps any.
  virtual void UpdateFile() = 0;

 private:
  String FFileName;
};

// A store in memory. With a file name, the file is read at construction (a missing file
// gives an empty store) and UpdateFile writes the store back to it.
class KT_PLATFORM_API TMemIniFile : public TCustomIniFile {
  RTL_CLASS(TMemIniFile, TCustomIniFile)
 public:
  explicit TMemIniFile(const String& FileName = String());
  ~TMemIniFile() override;

  String ReadString(const String& Section, const String& Ident, const String& Default) override;
  void WriteString(const String& Section, const String& Ident, const String& Value) override;
  void ReadSection(const String& Section, TStrings& Strings) override;
  void ReadSections(TStrings& Strings) override;
  void EraseSection(const String& Section) override;
  void DeleteKey(const String& Section, const String& Ident) override;
  bool SectionExists(const String& Section) override;
  bool ValueExists(const String& Section, const String& Ident) override;
  // Writes the whole store to FileName (replacing the file at once); nothing without a name.
  // File errors (EFCreateError) pass to the caller.
  void UpdateFile() override;

  // The store in its text form, and the store replaced by a text (parsed as a file is).
  String Text() const;
  void SetText(const String& AText);
  // Replaces the store with the ini text in the bytes, read as a file is.
  void LoadFromBytes(std::string_view bytes);
  void Clear();

 private:
  std::unique_ptr<TIniSections> FSections;
};

// A store backed by its file: read once at construction (a missing file gives an empty
// store), and every write, erase or delete rewrites the file at once. A file that exists
// but cannot be read raises EFOpenError at construction; a rewrite that fails raises
// EFCreateError and leaves the previous file as it was.
class KT_PLATFORM_API TIniFile : public TCustomIniFile {
  RTL_CLASS(TIniFile, TCustomIniFile)
 public:
  explicit TIniFile(const String& FileName);
  ~TIniFile() override;

  String ReadString(const String& Section, const String& Ident, const String& Default) override;
  void WriteString(const String& Section, const String& Ident, const String& Value) override;
  void ReadSection(const String& Section, TStrings& Strings) override;
  void ReadSections(TStrings& Strings) override;
  void EraseSection(const String& Section) override;
  void DeleteKey(const String& Section, const String& Ident) override;
  bool SectionExists(const String& Section) override;
  bool ValueExists(const String& Section, const String& Ident) override;
  // Nothing to do: every change is in the file already.
  void UpdateFile() override;

 private:
  std::unique_ptr<TIniSections> FSections;
};

}  // namespace rtl
